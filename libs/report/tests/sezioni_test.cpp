/*
 * Checks the report's sections on two levels: the titles, tables, colours and notes that the
 * section builders return, and the PDF composed from them. The fixture stores one small linked
 * project before each test and keeps the row ids that the tests hand back as section parameters.
 * Tests then alter rows with plain SQL and call a builder, so the expected cells follow from what
 * is stored at that moment. Blocks are mostly picked by position and read with std::get, so a
 * block added to or moved within a section makes these tests throw or look at another block.
 */
#include "report/sezioni.h"
#include "report/composizione.h"
#include "report/testi.h"

#include "db/entita.h"
#include "prova/entita.h"
#include "prova/pdf.h"
#include "prova/risultati.h"
#include "registri_prova.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

namespace vlm {
namespace {

using prove::J;

// Guards the insertions made by the callback. mancanti() takes no lock itself, so code that may
// run beside the callback has to hold this mutex while it uses the set.
std::mutex blocco_mancanti;
// Built at the first call and kept until the process ends. As a set it holds a key once, however
// many sections ask for it, and gives the failure message a stable order.
std::set<std::string>& mancanti() {
  static std::set<std::string> s;
  return s;
}
// The callback given to the text lookup. The language prefix keeps apart a key missing in one
// language from the same key missing in the other.
void registra_mancante(bool italiano, std::string_view chiave) {
  std::lock_guard<std::mutex> l(blocco_mancanti);
  mancanti().insert((italiano ? "it:" : "en:") + std::string(chiave));
}

// A project with a hazard of each kind of reference, a HAZOP study, a LOPA scenario and
// a cause and effect matrix.
class Sezioni : public ::testing::Test {
 protected:
  // Gives back the new row's id, which the rows created later use as their reference.
  std::int64_t crea(const char* tabella, const Json& dati) { return p.crea(tabella, dati); }
  // The time zone is fixed before any row is created, so that local times do not depend on the
  // machine that runs the tests. The rows follow in order of reference: a parent comes first
  // because its id goes into the child.
  void SetUp() override {
    ::setenv("TZ", "Europe/Rome", 1);
    ::tzset();
    const auto categoria = crea("hazard_category", J(R"({"name":"Process"})"));
    pericolo = crea("hazard", Json{{"hazard_id", "HZ002"},
                                   {"title", "Gas release"},
                                   {"severity", 4},
                                   {"likelihood", 2},
                                   {"category_id", categoria},
                                   {"sil_target", 0},
                                   {"description", "Release of **gas**"}});
    // Created after HZ002 on purpose of order: a summary sorted by insertion would differ from one
    // sorted by code. It has no category, which the summary prints as a dash.
    crea("hazard", J(R"({"hazard_id":"HZ001","title":"Overpressure","severity":4,"likelihood":2})"));
    // Linked to HZ002 alone, so the summary's count of matrices is 1 for that hazard and 0 for
    // HZ001.
    matrice = crea("ce_matrix", Json{{"matrix_id", "CE-01"},
                                     {"hazard_id", pericolo},
                                     {"sil_target", 2},
                                     {"cause_description", "High pressure"}});
    crea("ce_io", Json{{"matrix_id", matrice}, {"io_type", "output"}, {"tag_number", "XV-101"}, {"trip_value", 2.5}});
    studio = crea("hazop_study", J(R"({"study_id":"HS-01","title":"Unit 100","status":"in_progress","scope":"Unit"})"));
    const auto nodo = crea("hazop_node", Json{{"study_id", studio}, {"node_number", "1"}, {"name", "Feed line"}});
    // Has no entries, so the worksheet must print a note in place of a table for it.
    crea("hazop_node", Json{{"study_id", studio}, {"node_number", "2"}, {"name", "Empty node"}});
    std::string lunghe;
    // Numbered words make a lost piece countable. The loop stops at 611 words: 10 of 8 characters,
    // 90 of 9 and 511 of 10, blanks included, give exactly 6000. The closing FINE then marks the
    // end of the text.
    for (int i = 0; lunghe.size() < 6000; ++i) lunghe += "parola" + std::to_string(i) + " ";
    lunghe += "FINE";
    conseguenze_lunghe = lunghe;
    crea("hazop_entry", Json{{"node_id", nodo},
                             {"parameter", "flow"},
                             {"guide_word", "more"},
                             {"deviation", "More flow"},
                             {"consequences", lunghe},
                             {"risk_level", "high"},
                             {"action_owner_id", p.amministratore.id}});
    scenario = crea("lopa_scenario", Json{{"scenario_id", "LS-01"},
                                          {"title", "Overflow"},
                                          {"hazard_id", pericolo},
                                          {"initiating_event_frequency", 0.2},
                                          {"target_frequency", 3e-5},
                                          {"severity", 4}});
    // The two layers multiply to 0.1 x 0.05 = 0.005, which brings the initiating frequency of 0.2
    // down to 0.001 per year. The LOPA test's expected cells rest on these numbers.
    crea("lopa_layer",
         Json{{"scenario_id", scenario}, {"layer_type", "bpcs"}, {"pfd", 0.1}, {"description", "BPCS loop"}});
    crea("lopa_layer", Json{{"scenario_id", scenario}, {"layer_type", "alarm_operator"}, {"pfd", 0.05}});
  }
  prove::ProgettoProva p;
  std::int64_t pericolo = 0, matrice = 0, studio = 0, scenario = 0;
  // The same text as the stored entry, kept so that the words found in the PDF can be counted
  // against it.
  std::string conseguenze_lunghe;
};

// Composes each section alone and then together, in both languages, while the callback collects
// the keys that have no text. An empty set at the end is the real result; the PDF size is just a
// rough sign that something was drawn.
TEST_F(Sezioni, EverySectionInBothLanguagesFindsAllItsTexts) {
  prove::registri_popola(p);
  testi_mancanti_registra(registra_mancante);
  for (const char* lingua : {"en", "it"}) {
    // Every section that has a builder, alone, then all of them together as the
    // project dossier composes them.
    Json tutte = Json::array();
    for (const auto& voce : catalogo_sezioni()) {
      // A catalogue entry may have no builder; such an entry cannot be composed and stays out of
      // the joint report too.
      if (!voce.costruttore) continue;
      const std::string id(voce.id);
      tutte.push_back(Json{{"id", id}});
      auto sel =
          selezione_leggi(Json{{"sezioni", Json::array({Json{{"id", id}}})}, {"opzioni", Json{{"lingua", lingua}}}});
      VLM_ATTESO_OK(sel);
      auto pdf = report_componi_pdf(p.c(), p.amministratore, *sel);
      VLM_ATTESO_OK(pdf);
      EXPECT_GT(pdf->size(), 1000u) << id;
    }
    auto sel = selezione_leggi(Json{{"sezioni", tutte}, {"opzioni", Json{{"lingua", lingua}}}});
    VLM_ATTESO_OK(sel);
    auto pdf = report_componi_pdf(p.c(), p.amministratore, *sel);
    VLM_ATTESO_OK(pdf);
  }
  // The callback is detached before the set is read, and the failure message lists each key on its
  // own line.
  testi_mancanti_registra(nullptr);
  EXPECT_TRUE(mancanti().empty()) << [] {
    std::string s;
    for (const auto& m : mancanti()) s += m + "\n";
    return s;
  }();
}

TEST_F(Sezioni, HazardSections) {
  const ContestoReport ctx{p.c(), false, false};
  // Both targets are written straight to the table, so the test starts from 0 and 4 whatever the
  // creation of the rows stored.
  p.esegui("UPDATE hazard SET sil_target = 0 WHERE hazard_id = 'HZ002'");
  p.esegui("UPDATE hazard SET sil_target = 4 WHERE hazard_id = 'HZ001'");
  auto sommario = sezione_hazards_summary(ctx, Json::object());
  VLM_ATTESO_OK(sommario);
  // Block 0 holds the totals, block 1 the table.
  const auto& t = std::get<BloccoTabella>(sommario->at(0).blocchi.at(1));
  ASSERT_EQ(t.righe.size(), 2u);
  // Registry order: by code.
  EXPECT_EQ(t.righe[0], (std::vector<std::string>{"HZ001", "Overpressure", "—", "4 – Major", "2 – Rare (1-10/year)",
                                                  "Medium", "SIL 4", "0", "Draft"}));
  // The first member of a colour says whether the cell has a background at all, the other three
  // are red, green and blue. Column 6 is the SIL and column 5 the risk level, each coloured on its
  // own.
  EXPECT_EQ(t.sfondi[0][6], (ColoreCella{true, 248, 215, 218}));
  EXPECT_EQ(t.sfondi[0][5], (ColoreCella{true, 255, 243, 205}));
  EXPECT_EQ(t.righe[1][2], "Process");
  // A target of 0 is a value, not a missing one: it prints as SIL 0 and gets the grey background.
  EXPECT_EQ(t.righe[1][6], "SIL 0");
  EXPECT_EQ(t.sfondi[1][6], (ColoreCella{true, 242, 244, 247}));
  EXPECT_EQ(t.righe[1][7], "1");

  auto dettaglio = sezione_hazards_detail(ctx, Json{{"hazard", pericolo}});
  VLM_ATTESO_OK(dettaglio);
  ASSERT_EQ(dettaglio->size(), 1u);
  EXPECT_TRUE(dettaglio->at(0).nuova_pagina);
  EXPECT_EQ(dettaglio->at(0).titolo, "HZ002 — Gas release");
  const auto& campi = std::get<BloccoCampi>(dettaglio->at(0).blocchi.at(1));
  EXPECT_EQ(campi.coppie.at(0), (CoppiaCampo{testo_traduci(false, "field.hazard.category_id"), "Process"}));
  // The title is searched for among the blocks, because its position depends on how many blocks
  // come before it.
  bool collegate = false;
  for (const auto& b : dettaglio->at(0).blocchi)
    if (auto* ti = std::get_if<BloccoTitolo>(&b)) collegate = collegate || ti->testo == "Related C&E matrices";
  EXPECT_TRUE(collegate);
  EXPECT_EQ(prove::chiave(sezione_hazards_detail(ctx, Json{{"hazard", 9999}})), "db.not_found");

  // Rows go in order from child to parent, so that no delete leaves a row pointing at one already
  // gone.
  p.esegui("DELETE FROM ce_io");
  p.esegui("DELETE FROM ce_matrix");
  p.esegui("DELETE FROM lopa_layer");
  p.esegui("DELETE FROM lopa_scenario");
  p.esegui("DELETE FROM hazard");
  auto vuoto = sezione_hazards_summary(ctx, Json::object());
  VLM_ATTESO_OK(vuoto);
  EXPECT_EQ(std::get<BloccoCampi>(vuoto->at(0).blocchi.at(0)).coppie.at(0), (CoppiaCampo{"Total hazards", "0"}));
  EXPECT_EQ(std::get<BloccoNota>(vuoto->at(0).blocchi.at(1)).testo, "No items.");
  // Without hazards the detail still gives one section, under the general title and without a page
  // break, rather than an empty list.
  auto vuoto_dettaglio = sezione_hazards_detail(ctx, Json::object());
  VLM_ATTESO_OK(vuoto_dettaglio);
  EXPECT_EQ(vuoto_dettaglio->at(0).titolo, "Hazard register — detail with C&E matrices");
  EXPECT_FALSE(vuoto_dettaglio->at(0).nuova_pagina);
}

TEST_F(Sezioni, RiskMatrixCells) {
  const ContestoReport ctx{p.c(), false, false};
  p.esegui("UPDATE risk_matrix SET risk_level = 'very_high', sil_target = 3 WHERE severity = 5 AND likelihood = 5");
  p.esegui("DELETE FROM risk_matrix WHERE severity = 1 AND likelihood = 1");
  auto s = sezione_risk_matrix(ctx, Json::object());
  VLM_ATTESO_OK(s);
  // Rows run from severity 5 down to 1, so severity s is at row 5 - s; column 0 holds the row's
  // heading, so likelihood n is at column n.
  const auto& t = std::get<BloccoTabella>(s->at(0).blocchi.at(0));
  EXPECT_EQ(t.intestazioni.at(1), "L1 Very Rare (< 1/year)");
  EXPECT_EQ(t.righe.at(0).at(0), "S5 Catastrophic");
  EXPECT_EQ(t.righe.at(0).at(5), "Very High\nSIL 3");
  EXPECT_EQ(t.sfondi.at(0).at(5), (ColoreCella{true, 248, 215, 218}));
  // Two hazards with severity 4, likelihood 2.
  EXPECT_EQ(t.righe.at(1).at(2).substr(t.righe.at(1).at(2).rfind('\n')), "\n(2)");
  // The deleted combination, severity 1 and likelihood 1, leaves a dash without background at row
  // 4, column 1.
  EXPECT_EQ(t.righe.at(4).at(1), "—");
  EXPECT_FALSE(t.sfondi.at(4).at(1).presente);
}

TEST_F(Sezioni, HazopWorksheetPrintsLongEntriesWhole) {
  const ContestoReport ctx{p.c(), false, false};
  auto s = sezione_hazop_worksheet(ctx, Json{{"study", studio}});
  VLM_ATTESO_OK(s);
  ASSERT_EQ(s->size(), 1u);
  EXPECT_EQ(s->at(0).titolo, "HS-01 — Unit 100");
  // Each block adds 1 when it is a note and 0 otherwise.
  int note = 0;
  for (const auto& b : s->at(0).blocchi) note += std::holds_alternative<BloccoNota>(b);
  EXPECT_EQ(note, 1);  // the node without entries
  auto pdf = report_componi_pdf(p.c(), p.amministratore,
                                *selezione_leggi(
                                    J(R"({"sezioni":[{"id":"hazop.worksheet"}],"opzioni":{"copertina":false}})")));
  VLM_ATTESO_OK(pdf);
  prove::PdfLetto l(*pdf);
  // These are the sides of a landscape A4 page in points.
  EXPECT_NE(l.info("Page size").find("841.89 x 595.276"), std::string::npos) << l.info("Page size");
  const std::string testo = prove::comando_esegui("true") + l.testo();
  // Narrow table cells can break a word across lines or pages, so blanks, line ends and form feeds
  // are removed before the search.
  std::string senza_spazi;
  for (char c : testo)
    if (c != ' ' && c != '\n' && c != '\f') senza_spazi += c;
  // Every word of the 6,000 characters is there, the last one included.
  EXPECT_NE(senza_spazi.find("parola0"), std::string::npos);
  EXPECT_NE(senza_spazi.find("FINE"), std::string::npos);
  // The search restarts one character after each hit, so a word is counted once. Equal counts show
  // that no word was dropped or printed twice.
  std::size_t parole = 0;
  for (std::size_t pos = 0; (pos = senza_spazi.find("parola", pos)) != std::string::npos; ++pos) ++parole;
  std::size_t attese = 0;
  for (std::size_t pos = 0; (pos = conseguenze_lunghe.find("parola", pos)) != std::string::npos; ++pos) ++attese;
  EXPECT_EQ(parole, attese);
}

TEST_F(Sezioni, LopaResults) {
  // The cells are, in order, the mitigated frequency, the risk reduction 1 / 0.005 = 200, whether
  // the target is met, the PFD still required and its SIL. For a target of 3e-5 the required PFD
  // is 3e-5 / 1e-3 = 0.03, which falls in SIL 1. A target of 0.001 is equalled and counts as met.
  // A target of 0 cannot be judged, so the answer is a dash without colour.
  struct Caso {
    double target;
    bool italiano;
    std::vector<std::string> celle;
    // Backgrounds expected at columns 2 and 4 of the result row.
    ColoreCella accettabile, sil;
  } casi[] = {
      {3e-5, false, {"1.00E-03", "200.0", "No", "3.00E-02", "SIL 1"}, {true, 248, 215, 218}, {true, 212, 237, 218}},
      {3e-5, true, {"1,00E-03", "200,0", "No", "3,00E-02", "SIL 1"}, {true, 248, 215, 218}, {true, 212, 237, 218}},
      {0.001, false, {"1.00E-03", "200.0", "Yes", "—", "SIL 0"}, {true, 212, 237, 218}, {true, 242, 244, 247}},
      {0.0, false, {"1.00E-03", "200.0", "—", "—", "SIL 0"}, {}, {true, 242, 244, 247}},
  };
  for (const auto& c : casi) {
    // std::to_string writes six decimals, enough for 3e-5 to arrive as 0.000030; a target below
    // 1e-6 would lose its value here.
    p.esegui("UPDATE lopa_scenario SET target_frequency = " + std::to_string(c.target));
    const ContestoReport ctx{p.c(), c.italiano, c.italiano};
    auto s = sezione_lopa_scenarios(ctx, Json::object());
    VLM_ATTESO_OK(s);
    // The results table is the last block, after however many blocks the layers take.
    const auto& r = std::get<BloccoTabella>(s->at(0).blocchi.back());
    EXPECT_EQ(r.righe.at(0), c.celle) << c.target;
    EXPECT_EQ(r.sfondi.at(0).at(2), c.accettabile) << c.target;
    EXPECT_EQ(r.sfondi.at(0).at(4), c.sil) << c.target;
    const auto& campi = std::get<BloccoCampi>(s->at(0).blocchi.at(0));
    EXPECT_EQ(campi.coppie.at(0).valore, "HZ002 — Gas release");
  }
  // With no layers nothing reduces the initiating frequency, so 0.2 comes out unchanged.
  p.esegui("DELETE FROM lopa_layer");
  auto s = sezione_lopa_scenarios(ContestoReport{p.c(), false, false}, Json{{"scenario", scenario}});
  VLM_ATTESO_OK(s);
  const auto& r = std::get<BloccoTabella>(s->at(0).blocchi.back());
  EXPECT_EQ(r.righe.at(0).at(0), "2.00E-01");
}

}  // namespace
}  // namespace vlm
