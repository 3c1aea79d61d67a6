/*
 * Tests the workbook exports from the cell and sheet-name rules up to the written file. The rule
 * tests call the helpers directly; the fixture tests build exports from a small project database,
 * unzip the bytes and look at the XML parts inside. Failures are forced through hooks for
 * serialisation and for the rename, which the fixture clears after each test. The checks also
 * cover what must not happen: changed entities, leftover temporary files or a damaged target.
 */
#include "excel/esporta.h"
#include "excel/celle.h"

#include "core/file.h"
#include "db/entita.h"
#include "prova/cartella.h"
#include "prova/entita.h"
#include "prova/risultati.h"
#include "report/testi.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>

namespace vlm {
namespace {

namespace fs = std::filesystem;
using prove::J;

// The entries of a ZIP archive by name, read with libarchive.
std::map<std::string, std::string> voci_zip(const std::string& byte) {
  std::map<std::string, std::string> voci;
  archive* a = archive_read_new();
  archive_read_support_format_zip(a);
  // Bytes that are no ZIP fail the test here but still return an empty map, so a later voci.at()
  // throws.
  if (archive_read_open_memory(a, byte.data(), byte.size()) != ARCHIVE_OK) {
    ADD_FAILURE() << "not a ZIP archive: " << archive_error_string(a);
    archive_read_free(a);
    return voci;
  }
  archive_entry* e = nullptr;
  while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
    std::string dati;
    char buf[65536];
    // A result of 0 ends the entry and a negative one is an error; both stop the loop, so a
    // damaged entry keeps the bytes read so far.
    for (la_ssize_t n; (n = archive_read_data(a, buf, sizeof buf)) > 0;) dati.append(buf, static_cast<std::size_t>(n));
    voci[archive_entry_pathname(e)] = std::move(dati);
  }
  archive_read_free(a);
  return voci;
}

// The sheet names of a workbook, in order, as its workbook part lists them.
std::vector<std::string> nomi_fogli(const std::map<std::string, std::string>& voci) {
  std::vector<std::string> nomi;
  const std::string& wb = voci.at("xl/workbook.xml");
  for (std::size_t p = 0; (p = wb.find("<sheet name=\"", p)) != std::string::npos;) {
    // 13 is the length of the searched text, <sheet name=" with its quote, so p lands on the first
    // character of the name. The name is taken as raw XML, without decoding entities.
    p += 13;
    nomi.push_back(wb.substr(p, wb.find('"', p) - p));
  }
  return nomi;
}

// Lists one level only, and throws when the folder does not exist.
std::set<std::string> file_in(const fs::path& cartella) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(cartella)) out.insert(e.path().filename().string());
  return out;
}

// Each case feeds its names in order through one set of taken names. A suffix counts towards the
// limit of 31: the second name of forty x keeps 28 of them, and "(2)" fills the rest. A character
// of two units is never split: after 30 letters it would end at 32 and is dropped, after 29 it
// ends at 31 and stays.
TEST(NomeFoglio, TheRuleKeepsNamesValidAndUnique) {
  struct Caso {
    std::vector<std::string> voluti;
    std::vector<std::string> attesi;
  };
  const std::string quaranta(40, 'x');
  const Caso casi[] = {
      {{"a/b:c?d", "[x]*\\y"}, {"a_b_c_d", "_x___y"}},
      {{" blanks kept "}, {" blanks kept "}},
      {{quaranta, quaranta, quaranta},
       {std::string(31, 'x'), std::string(28, 'x') + "(2)", std::string(28, 'x') + "(3)"}},
      {{"", "   ", ""}, {"Sheet", "Sheet(2)", "Sheet(3)"}},
      // Names differing only in letter case are one name to the workbook.
      {{"SRS-1", "srs-1", "Srs-1"}, {"SRS-1", "srs-1(2)", "Srs-1(3)"}},
      {{"Élan", "éLAN"}, {"Élan", "éLAN(2)"}},
      {{"'A", "B'", "'", "it's"}, {"_A", "B_", "_", "it's"}},
      // 31 characters, not bytes.
      {{std::string(20, 'a') + "èèèèèèèèèèèèèèè"}, {std::string(20, 'a') + "èèèèèèèèèèè"}},
      // Excel counts UTF-16 units: a character beyond the BMP takes two.
      {{std::string(30, 'a') + "\xF0\x9F\x98\x80", std::string(29, 'a') + "\xF0\x9F\x98\x80"},
       {std::string(30, 'a'), std::string(29, 'a') + "\xF0\x9F\x98\x80"}},
      {{"HZ001", "HZ001", "HZ001(2)"}, {"HZ001", "HZ001(2)", "HZ001(2)(2)"}},
      {{"bad\xFFname"}, {"bad\xEF\xBF\xBDname"}},
  };
  for (const auto& caso : casi) {
    // A new set for each case, or names taken by an earlier case would add suffixes to this one.
    std::unordered_set<std::string> presi;
    std::vector<std::string> nomi;
    for (const auto& v : caso.voluti) nomi.push_back(nome_foglio_pulisci(presi, v));
    EXPECT_EQ(nomi, caso.attesi) << caso.voluti.front();
  }
}

// "statuses" and "residual_likelihood" are wide although they contain narrow names, so containing
// such a word is not enough to make a column narrow.
TEST(Larghezze, FromColumnNames) {
  EXPECT_EQ(larghezze_colonne({"approval_date", "risk_level", "kind", "status", "outcome", "severity", "likelihood",
                               "date", "id", "code", "name", "sif", "statuses", "residual_likelihood"}),
            (std::vector<double>{13, 13, 13, 13, 13, 13, 13, 13, 26, 26, 26, 26, 26, 26}));
}

// Control characters, broken UTF-8 and non-characters become U+FFFD, while tab and line breaks
// stay. A text that looks like the workbook format's own escape, _x0041_, gets its first
// underscore escaped so that it reads back as typed; _x12_ has too few digits to be one. The NUL
// case gives its length, because the literal would otherwise end at the NUL.
TEST(TestoCella, TextsAreKeptOrMadeSafe) {
  const std::pair<std::string, std::string> casi[] = {
      {"=1+1", "=1+1"},
      {"plain text\twith\nbreaks\r", "plain text\twith\nbreaks\r"},
      {"Gravità λ ≤ 3", "Gravità λ ≤ 3"},
      {"a\x01"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {std::string("nul\0x", 5), "nul\xEF\xBF\xBDx"},
      {"bad \xC3( byte", "bad \xEF\xBF\xBD( byte"},
      {"non-char \xEF\xBF\xBE \xEF\xBF\xBF", "non-char \xEF\xBF\xBD \xEF\xBF\xBD"},
      {"_x0041_ and _x12_", "_x005F_x0041_ and _x12_"},
  };
  for (const auto& [in, atteso] : casi) EXPECT_EQ(testo_per_cella(in), atteso) << in;
}

// A real project file with a few rows; every export runs on it.
class Esporta : public ::testing::Test {
 protected:
  std::int64_t crea(const char* tabella, const Json& dati) { return p.crea(tabella, dati); }
  void SetUp() override {
    // The title looks like a formula on purpose: the string cell test searches for it.
    pericolo = crea("hazard", J(R"({"hazard_id":"HZ001","title":"=1+1","severity":4,"likelihood":2})"));
    const auto a = crea("sif", J(R"({"sif_id":"SIF001","title":"Trip","sil_target":2,"demand_mode":"low",
                                     "pfd_model":"extended"})"));
    const auto b = crea("sif", J(R"({"sif_id":"SIF002","title":"Trip","sil_target":1})"));
    // The two document numbers differ only in letter case, which makes their sheet names collide.
    for (const auto& [numero, sif] : {std::pair{"SRS-1", a}, std::pair{"srs-1", b}})
      crea("srs", Json{{"document_number", numero},
                       {"title", "One"},
                       {"sif_id", sif},
                       {"sil_requirement", 2},
                       {"pfd_target", 0.005},
                       {"response_time_requirement", 2.0},
                       {"proof_test_interval", 12}});
    fs::create_directories(tmp);
    fs::create_directories(uscita);
  }
  // Runs even when an ASSERT ends a test early, so a hook set there cannot reach the next test.
  void TearDown() override {
    file_atomico_prima_di_rinominare(nullptr);
    excel_guasto_serializzazione_imposta(nullptr);
  }
  Esito esporta(std::string_view tipo, const Json& params, const fs::path& percorso) {
    return excel_cartella_scrivi(p.c(), tipo, params, false, tmp, percorso);
  }
  prove::ProgettoProva p;
  // Must stay declared before tmp and uscita, whose initialisers use it.
  prove::CartellaTemporanea cartella;
  fs::path tmp = cartella / "privata";
  fs::path uscita = cartella / "uscita";
  std::int64_t pericolo = 0;
};

TEST_F(Esporta, EveryTypeGivesAWorkbookAndChangesNothing) {
  // The count taken before the exports is compared with the one after all of them, so an export
  // that marks an entity as changed is noticed.
  const auto prima = prove::conta(p.c(), "SELECT COUNT(*) FROM dirty_entity");
  for (const char* tipo : {"hazards", "ce", "sif", "srs", "documents", "proof_tests", "operations", "cybersecurity",
                           "application_programs", "audits"}) {
    for (bool italiano : {false, true}) {
      auto byte = excel_cartella_costruisci(p.c(), tipo, nullptr, italiano, tmp);
      VLM_ATTESO_OK(byte);
      const auto voci = voci_zip(*byte);
      EXPECT_TRUE(voci.count("xl/workbook.xml")) << tipo;
      EXPECT_FALSE(nomi_fogli(voci).empty()) << tipo;
    }
  }
  EXPECT_EQ(prove::conta(p.c(), "SELECT COUNT(*) FROM dirty_entity"), prima);
  // The temporary folder must be empty again although the workbooks were built with it.
  EXPECT_TRUE(file_in(tmp).empty());
}

TEST_F(Esporta, SheetNamesOfOneWorkbookDifferBeyondLetterCase) {
  auto byte = excel_cartella_costruisci(p.c(), "srs", nullptr, false, tmp);
  VLM_ATTESO_OK(byte);
  // The list sheet comes first, then one sheet per document; the second number gets "(2)" because
  // only its case differs.
  EXPECT_EQ(nomi_fogli(voci_zip(*byte)), (std::vector<std::string>{"SRS List", "SRS-1", "srs-1(2)"}));
}

TEST_F(Esporta, TextsAreStringCellsNeverFormulas) {
  auto byte = excel_cartella_costruisci(p.c(), "hazards", nullptr, false, tmp);
  VLM_ATTESO_OK(byte);
  const auto voci = voci_zip(*byte);
  // The surrounding > and < require the whole text of an element to be =1+1, with nothing added or
  // escaped.
  EXPECT_NE(voci.at("xl/sharedStrings.xml").find(">=1+1<"), std::string::npos);
  for (const auto& [nome, dati] : voci) {
    // rfind with position 0 tests for a prefix, so only the sheet parts are searched for formula
    // elements.
    if (nome.rfind("xl/worksheets/", 0) == 0) {
      EXPECT_EQ(dati.find("<f>"), std::string::npos) << nome;
    }
  }
}

TEST_F(Esporta, AFailureLeavesTheFileAsItWasAndNoTemporaryFile) {
  const fs::path bersaglio = uscita / "registro.xlsx";
  // Known content in the target lets each failing case prove that the file was not touched.
  ASSERT_TRUE(file_scrivi_atomico(bersaglio, "old bytes").ok());
  struct Caso {
    const char* nome;
    std::string tipo;
    Json params;
    int guasto_serializzazione;
    bool guasto_rinomina;
    std::string atteso;
  };
  const Caso casi[] = {
      {"unknown type", "Hazards", nullptr, 0, false, R"({"key":"excel.unknown_export","params":{"type":"Hazards"}})"},
      {"type by one letter", "hazard", nullptr, 0, false,
       R"({"key":"excel.unknown_export","params":{"type":"hazard"}})"},
      {"missing row", "hazards", J(R"({"hazard":999})"), 0, false,
       R"({"key":"db.not_found","params":{"entity":"hazard","id":999}})"},
      {"serialisation", "hazards", nullptr, 10, false,
       R"({"key":"excel.failed","params":{"detail":"Unknown zip error when closing xlsx file."}})"},
      {"rename", "hazards", nullptr, 0, true, R"({"key":"io.error","params":{"detail":"injected"}})"},
  };
  for (const Caso& caso : casi) {
    // Static because a lambda turned into a plain function pointer by the unary plus cannot
    // capture; the value is set again for each case, and 0 means no hook.
    static int guasto = 0;
    guasto = caso.guasto_serializzazione;
    excel_guasto_serializzazione_imposta(guasto ? +[] { return guasto; } : nullptr);
    static std::vector<std::string> temporanei;
    temporanei.clear();
    // Notes the temporary name and then returns an error in place of the rename, the last moment
    // at which an export can still fail.
    file_atomico_prima_di_rinominare(caso.guasto_rinomina ? +[](const fs::path& t) -> Esito {
      temporanei.push_back(t.filename().string());
      return errore_da_io_testo("injected");
    }
                                                          : nullptr);
    EXPECT_EQ(prove::errore_di(esporta(caso.tipo, caso.params, bersaglio)), caso.atteso) << caso.nome;
    auto letto = file_leggi(bersaglio);
    VLM_ATTESO_OK(letto);
    EXPECT_EQ(*letto, "old bytes") << caso.nome;
    // Comparing the whole folder also catches a temporary sibling left beside the target.
    EXPECT_EQ(file_in(uscita), std::set<std::string>{"registro.xlsx"}) << caso.nome;
    EXPECT_TRUE(file_in(tmp).empty()) << caso.nome;
    if (caso.guasto_rinomina) {
      // The bytes had reached a hidden sibling of the target before the rename.
      ASSERT_EQ(temporanei.size(), 1u);
      // The name must start with a dot, the target's name and another dot; what follows is left
      // open.
      EXPECT_EQ(temporanei[0].rfind(".registro.xlsx.", 0), 0u) << temporanei[0];
    }
  }
  // Both hooks must be off here: the next export expects the real system error and the one after
  // it must succeed.
  file_atomico_prima_di_rinominare(nullptr);
  excel_guasto_serializzazione_imposta(nullptr);

  EXPECT_EQ(prove::errore_di(esporta("hazards", nullptr, uscita / "missing" / "x.xlsx")),
            R"x({"key":"io.error","params":{"detail":"No such file or directory (os error 2)"}})x");
  // A selected row that is no integer selects nothing: every hazard is exported.
  ASSERT_TRUE(esporta("hazards", J(R"({"hazard":"5","matrix":3})"), bersaglio).ok());
  // The same target that kept "old bytes" through the failures must now hold a readable workbook.
  auto letto = file_leggi(bersaglio);
  VLM_ATTESO_OK(letto);
  EXPECT_EQ(nomi_fogli(voci_zip(*letto)), (std::vector<std::string>{"Hazard List", "HZ001"}));
  EXPECT_EQ(file_in(uscita), std::set<std::string>{"registro.xlsx"});
  EXPECT_TRUE(file_in(tmp).empty());
}

std::mutex blocco_mancanti;
// A function-local set, because the callback is a plain function without a place for state of its
// own. The language prefix keeps a key missing in both languages as two entries.
std::set<std::string>& mancanti() {
  static std::set<std::string> s;
  return s;
}
void registra_mancante(bool italiano, std::string_view chiave) {
  std::lock_guard<std::mutex> l(blocco_mancanti);
  mancanti().insert((italiano ? "it:" : "en:") + std::string(chiave));
}

TEST_F(Esporta, EveryTextIsInBothLanguages) {
  testi_mancanti_registra(registra_mancante);
  for (const char* tipo : {"hazards", "ce", "sif", "srs", "documents", "proof_tests", "operations", "cybersecurity",
                           "application_programs", "audits"})
    for (bool italiano : {false, true}) VLM_ATTESO_OK(excel_cartella_costruisci(p.c(), tipo, nullptr, italiano, tmp));
  // The callback is removed before the set is read, since the loop below takes no lock.
  testi_mancanti_registra(nullptr);
  // The field names that only English has are English in an Italian workbook too.
  std::set<std::string> attesi;
  // These keys are tolerated, not required: one that gains an Italian text does not fail the test.
  // Another missing key does, and so does one of these missing in English, because its entry
  // starts with "en:".
  for (const char* c : {"pfd_model", "mission_time_years", "mttr_hours", "input_beta_d", "logic_beta_d",
                        "output_beta_d", "spurious_trip_rate"})
    attesi.insert(std::string("it:field.sif.") + c);
  std::set<std::string> altri;
  for (const auto& m : mancanti())
    if (!attesi.count(m)) altri.insert(m);
  // The lambda runs only when the check fails, and lists the unexpected keys one per line.
  EXPECT_TRUE(altri.empty()) << [&] {
    std::string t;
    for (const auto& m : altri) t += m + "\n";
    return t;
  }();
}

}  // namespace
}  // namespace vlm
