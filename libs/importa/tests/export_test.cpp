/*
 * Checks the reading side of an import without a project file: opening the archive, accepting the
 * data text, then taking the header, the format version and the users out of it. The last test
 * covers the way back, where results become JSON for the caller. Tables pair a JSON text, parsed
 * by J, with the exact answer. Failures are compared by error key and parameters, since these
 * functions return errors as values.
 */
#include "importa/archivio.h"
#include "importa/quorvan.h"
#include "importa_prova.h"

#include <gtest/gtest.h>

using namespace vlm;
using namespace vlm::prove;

// Whole numbers lose their fraction and zero its sign, so 2.0 gives 2 and -0.0 gives 0. The value
// 18446744073709551615 is the largest unsigned 64-bit integer; a double cannot hold it exactly, so
// it must stay an integer on the way. Strings lose outer blanks, the no-break space included.
TEST(Export, TextFormOfValues) {
  struct Caso {
    const char* json;
    const char* atteso;
  } casi[] = {
      {"12", "12"},
      {"-3", "-3"},
      {"2.0", "2"},
      {"2", "2"},
      {"120.5", "120.5"},
      {"0.1", "0.1"},
      {"1e20", "100000000000000000000"},
      {"-0.0", "0"},
      {"1.5e-7", "1.5e-07"},
      {"18446744073709551615", "18446744073709551615"},
      {"true", "true"},
      {"false", "false"},
      {"null", ""},
      {"{}", ""},
      {"[1]", ""},
      {"\" HZ001 \\u00a0\"", "HZ001"},
  };
  for (const auto& c : casi) EXPECT_EQ(valore_export_testo(J(c.json)), c.atteso) << c.json;
  EXPECT_EQ(valore_export_testo(nullptr), "");
}

TEST(Export, UsersReferredToAnywhere) {
  Json dati = J(R"({"project":{"project_manager":"pm"},
    "hazards":[{"x":{"owner":"  u1 "}},{"author":5,"team_members":["u2",3,"", " u1"]}],
    "documents":[{"created_by":{"owner":"nested-not-walked"},"updated_by":"u7"},{"reviewed_by":" u7 "}]})");
  // Identifiers are trimmed and land in a set, so the padded forms of u1 count once and the result
  // is sorted. The author 5, the 3 and the empty team member are passed over.
  auto u = utenti_raccogli(dati);
  EXPECT_EQ(std::vector<std::string>(u.begin(), u.end()), (std::vector<std::string>{"pm", "u1", "u2", "u7"}));
  // Deep nesting is walked without recursion.
  Json profondo = Json::object();
  Json* p = &profondo;
  for (int i = 0; i < 100000; ++i) p = &((*p)["a"] = Json::object());
  (*p)["owner"] = "fondo";
  EXPECT_EQ(utenti_raccogli(profondo), (std::set<std::string>{"fondo"}));
}

TEST(Export, HeaderAndFormatVersion) {
  auto h = export_intestazione_leggi(J(R"({"project":{"name":"   ","project_code":"P-17","client_code":"C1"}})"));
  EXPECT_EQ(h.name, "P-17");
  EXPECT_EQ(h.projectCode, "P-17");
  EXPECT_EQ(h.client, "C1");
  auto vuota = export_intestazione_leggi(J(R"({"project":{}})"));
  EXPECT_EQ(vuota.name, "Quorvan project");
  EXPECT_EQ(vuota.projectCode, "QUORVAN");
  EXPECT_EQ(vuota.lingua, "");

  // A format_version key that is present decides alone: null or empty gives no version, even with
  // a usable version key beside it.
  struct Caso {
    const char* json;
    std::optional<std::string> atteso;
  } casi[] = {
      {R"({"format_version":2})", "2"},
      {R"({"version":"1.4"})", "1.4"},
      {R"({"format_version":null,"version":"1.4"})", std::nullopt},
      {R"({"format_version":"","version":"1.4"})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const auto& c : casi) EXPECT_EQ(versione_formato_leggi(J(c.json)), c.atteso) << c.json;
}

TEST(Export, DataFileChecks) {
  struct Caso {
    const char* testo;
    const char* errore;
  } casi[] = {
      {"[]", R"({"key":"quorvan.not_an_export"})"},
      {R"({"project":"x"})", R"({"key":"quorvan.not_an_export"})"},
      {R"({"hazards":[]})", R"({"key":"quorvan.not_an_export"})"},
      {"{\"project\":\n{\"name\":",
       R"({"key":"quorvan.json_invalid","params":{"detail":"EOF while parsing a value at line 2 column 9"}})"},
  };
  // The second line of the truncated text has eight characters, so its end is reported at column
  // 9.
  for (const auto& c : casi) {
    auto r = export_dati_da_testo(c.testo);
    ASSERT_FALSE(r.ok()) << c.testo;
    EXPECT_EQ(json_scrivi(errore_json(r.errore())), c.errore);
  }
  // Nesting is bounded by the reader: an error value, never a crash.
  std::string profondo = "{\"project\":{},\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  // The project object is valid here, so the refusal can come from nothing but the nesting.
  auto r = export_dati_da_testo(profondo);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.errore().key(), "quorvan.json_invalid");
  EXPECT_TRUE(export_dati_da_testo(R"({"project":{}})").ok());
}

TEST(Export, MissingArchiveOrFolder) {
  CartellaTemporanea dir;
  for (const auto& p : {dir.percorso(), dir / "manca.zip"}) {
    auto r = export_apri_zip(p);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.errore().key(), "quorvan.file_not_found");
    EXPECT_EQ(r.errore().params().at("path"), p.string());
  }
}

// Counts and parameters print sorted by key whatever the insertion order, while the outer fields
// keep a fixed order. An unset format version prints as null, not as an empty text.
TEST(Export, ResultsAsJson) {
  EsitoImport e;
  e.nomeProgetto = "N";
  e.codiceProgetto = "C";
  e.conteggi = {{"hazard", 2}, {"ce_matrix", 1}};
  e.avvisi.push_back({"quorvan.warning.code_changed", {{"to", "HZ001"}, {"entity", "hazard"}, {"from", "x"}}});
  EXPECT_EQ(
      json_scrivi(esito_import_json(e)),
      R"({"nomeProgetto":"N","codiceProgetto":"C","conteggi":{"ce_matrix":1,"hazard":2},)"
      R"("avvisi":[{"chiave":"quorvan.warning.code_changed","parametri":{"entity":"hazard","from":"x","to":"HZ001"}}],)"
      R"("utentiSenzaPassword":[],"versionUid":""})");
  AnteprimaImport a;
  EXPECT_EQ(json_scrivi(anteprima_import_json(a)),
            R"({"nomeProgetto":"","codiceProgetto":"","descrizione":"","cliente":"","sito":"","versioneFormato":null,)"
            R"("conteggi":{},"utenti":[],"problemi":[]})");
}
