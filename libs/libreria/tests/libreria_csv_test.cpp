/*
 * Checks the CSV side of the library: how real numbers are written, how text splits into records,
 * and how rows become devices. The first two tests call plain functions, while the import test
 * opens a library file in a temporary folder, imports text and reads the stored row back with SQL.
 */
#include "core/json.h"
#include "libreria/csv.h"
#include "libreria/file.h"
#include "libreria/righe.h"
#include "prova/cartella.h"
#include "prova/risultati.h"
#include "sif/dispositivi.h"

#include <gtest/gtest.h>

using namespace vlm;

namespace {

// Whole values keep ".0". The cases fix where the exponent form starts: 1e15 and 0.0001 are
// written in full, 1e16 and 1.2e-5 are not.
TEST(CsvLibreria, RealiNelFormatoFissato) {
  struct Caso {
    double v;
    const char* atteso;
  } casi[] = {{150, "150.0"}, {0.05, "0.05"}, {1.2e-5, "1.2e-5"},           {1e16, "1e16"},        {0.0001, "0.0001"},
              {-2.5, "-2.5"}, {0, "0.0"},     {1e15, "1000000000000000.0"}, {1.5e-300, "1.5e-300"}};
  for (const Caso& k : casi) EXPECT_EQ(reale_csv_testo(k.v), k.atteso) << k.v;
}

TEST(CsvLibreria, LetturaDeiRecord) {
  // The leading byte order mark is dropped, and "\r\n", "\r" and "\n" each end a record. The blank
  // line gives no record, but a lone comma gives two empty fields.
  const auto r = csv_record_leggi(
      "\xEF\xBB\xBF"
      "a,b\r\n\n\"x,\"\"y\"\"\nz\",2\r\"\",3\n,\n");
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0], (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(r[1], (std::vector<std::string>{"x,\"y\"\nz", "2"}));
  EXPECT_EQ(r[2], (std::vector<std::string>{"", "3"}));
  EXPECT_EQ(r[3], (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(csv_record_leggi("").empty());
  EXPECT_TRUE(csv_record_leggi("\xEF\xBB\xBF").empty());
}

class CsvImporta : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sif_servizi_registra(); }
  prove::CartellaTemporanea dir;
};

TEST_F(CsvImporta, CasiDiCelle) {
  auto c = libreria_apri_db(dir / "l.vlmlib");
  ASSERT_TRUE(c.ok());
  const Connessione& db = c.valore();
  // The name "model" stands twice and the last column wins: the first row is stored as T1, not as
  // "ignorato".
  const std::string intestazione =
      "device_type,manufacturer,model,hft,sff_sil,sff_sil_manual,is_composite,"
      "proof_test_coverage,systematic_capability,sil_capable,lambda_du,model\n";
  auto r = csv_libreria_importa(db, intestazione +
                                        "input,Acme,ignorato,2.9,0,,,100,5,2,\"1,5\",T1\n"
                                        "input,Acme,x,3,,YES,,100.5,0,7,,T2\n"
                                        "logic,,,,,,,,,,,\n"
                                        "output,Acme,x,-0.4,,,,,,3,,T3\n");
  VLM_ATTESO_OK(r);
  const Json& e = r.valore();
  // Two created and two skipped account for the four rows, yet only one skipped row leaves an
  // error entry.
  EXPECT_EQ(e["creati"], 2);
  EXPECT_EQ(e["aggiornati"], 0);
  EXPECT_EQ(e["saltati"], 2);
  ASSERT_EQ(e["errori"].size(), 1u);
  EXPECT_EQ(e["errori"][0]["riga"], 3);
  auto t1 = righe_leggi(db, "SELECT * FROM library_device WHERE model = 'T1'");
  ASSERT_TRUE(t1.ok());
  ASSERT_EQ(t1.valore().size(), 1u);
  const Json& d = t1.valore()[0];
  // "2.9" is cut to 2, the capability 5 is stored as null, and the quoted "1,5" is read with a
  // decimal comma.
  EXPECT_EQ(d["hft"], 2);
  EXPECT_EQ(d["description"], "Imported from CSV");
  EXPECT_EQ(d["proof_test_coverage"], 100.0);
  EXPECT_EQ(d["systematic_capability"], nullptr);
  EXPECT_EQ(d["lambda_du"], 1.5);
  EXPECT_EQ(prove::errore_di(csv_libreria_importa(db, "\xE9")),
            R"({"key":"library.csv_invalid","params":{"detail":"UTF-8"}})");
}

}  // namespace
