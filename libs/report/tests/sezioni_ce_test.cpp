/*
 * Tests the two cause and effect sections, the grid that gathers the matrices in one table and the
 * list with one section per matrix. Each test fills a new project through SQL, builds the sections
 * directly and inspects their blocks, cell texts and colours. The last test sends both through the
 * composer and reads the PDF back. Hazards are inserted for each test, but matrices only on
 * request, so that the empty project can be tested too.
 */
#include "report/composizione.h"
#include "report/sezioni.h"
#include "report/testi.h"

#include "prova/entita.h"
#include "prova/pdf.h"
#include "prova/risultati.h"

#include <gtest/gtest.h>

namespace vlm {
namespace {

// A default ColoreCella is what the tests expect for a cell without a background; the coloured
// ones set the leading flag to true.
const ColoreCella NESSUNO{};
const ColoreCella GRIGIO{true, 242, 244, 247}, VERDE{true, 212, 237, 218}, AMBRA{true, 255, 243, 205},
    ARANCIO{true, 255, 229, 180}, ROSSO{true, 248, 215, 218};

// GoogleTest builds a new fixture object for each test, so rows changed in one test do not reach
// the next.
class SezioniCe : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ids are written out so that the matrices can refer to them. HZ002 has an empty title, which
    // shows how a hazard is printed by its code alone.
    p.esegui(R"SQL(
INSERT INTO hazard (id, global_uid, hazard_id, title, severity, likelihood, risk_level, sil_target, created_at, updated_at)
  VALUES (1, 'h-1', 'HZ001', 'Overpressure', 4, 2, 'high', 2, 'T', 'T'),
         (2, 'h-2', 'HZ002', '', 4, 2, 'high', 2, 'T', 'T');
)SQL");
  }
  // Three matrices with targets 2, 0 and 4: one with a titled hazard, one without a hazard, one
  // whose hazard has no title. XV-101 is an output of the first two with different actions, and
  // PT-2 is inserted before PT-10 to show that the columns are sorted.
  void matrici_di_prova() {
    p.esegui(R"SQL(
INSERT INTO ce_matrix (id, global_uid, hazard_id, matrix_id, sil_target, cause_description, created_at, updated_at)
  VALUES (1, 'm-1', 1, 'CE-01', 2, 'High pressure', 'T', 'T'), (2, 'm-2', NULL, 'CE-02', 0, 'Low level', 'T', 'T'),
         (3, 'm-3', 2, 'CE-03', 4, 'Fire', 'T', 'T');
INSERT INTO ce_io (global_uid, matrix_id, io_type, tag_number, description, action_type, created_at, updated_at) VALUES
  ('io-1', 1, 'output', 'XV-101', 'Inlet valve', 'close', 'T', 'T'), ('io-2', 1, 'output', 'PT-2', '', '', 'T', 'T'),
  ('io-3', 1, 'output', 'PT-10', '', '', 'T', 'T'), ('io-4', 1, 'input', 'PT-1', 'Pressure', '', 'T', 'T'),
  ('io-5', 2, 'output', 'XV-101', 'Other', 'vent', 'T', 'T'), ('io-6', 3, 'output', 'XV-9', '', '', 'T', 'T');
)SQL");
  }
  // The one language flag fills both switches of the context.
  Risultato<std::vector<SezionePdf>> griglia(const Json& params = Json::object(), bool italiano = false) {
    return sezione_ce_grid(ContestoReport{p.c(), italiano, italiano}, params);
  }
  Risultato<std::vector<SezionePdf>> matrici(const Json& params = Json::object()) {
    return sezione_ce_matrices(ContestoReport{p.c(), false, false}, params);
  }
  prove::ProgettoProva p;
};

TEST_F(SezioniCe, NoMatricesGiveTitleAndNote) {
  struct Caso {
    bool italiano;
    bool griglia;
    const char* titolo;
    const char* nota;
  } casi[] = {
      {false, true, "Cause & Effect grid", "No items."},
      {false, false, "Cause & Effect matrices", "No items."},
      {true, true, "Griglia causa-effetto", "Nessun elemento."},
  };
  for (const auto& c : casi) {
    const ContestoReport ctx{p.c(), c.italiano, c.italiano};
    auto s = c.griglia ? sezione_ce_grid(ctx, Json::object()) : sezione_ce_matrices(ctx, Json::object());
    VLM_ATTESO_OK(s);
    ASSERT_EQ(s->size(), 1u);
    EXPECT_EQ(s->at(0).titolo, c.titolo);
    EXPECT_FALSE(s->at(0).nuova_pagina);
    ASSERT_EQ(s->at(0).blocchi.size(), 1u);
    // std::get throws if the block is of another kind, so a wrong block type also fails the test.
    EXPECT_EQ(std::get<BloccoNota>(s->at(0).blocchi.at(0)).testo, c.nota);
  }
}

TEST_F(SezioniCe, GridTable) {
  matrici_di_prova();
  auto s = griglia();
  VLM_ATTESO_OK(s);
  ASSERT_EQ(s->size(), 1u);
  EXPECT_FALSE(s->at(0).nuova_pagina);
  // The reference points into s, which therefore has to stay alive and unchanged while t is used.
  const auto& t = std::get<BloccoTabella>(s->at(0).blocchi.at(0));
  // One XV-101 column for two matrices; PT-10 before PT-2; a title with an action type on two lines.
  EXPECT_EQ(t.intestazioni,
            (std::vector<std::string>{"Matrix code", "Hazard", "SIF", "SIL achieved", "Cause description", "Tag",
                                      "PT-10", "PT-2", "XV-101\nclose", "XV-9"}));
  // One weight per heading: six for the fixed columns, then 6 for each of the four outputs.
  EXPECT_EQ(t.pesi, (std::vector<std::uint64_t>{8, 7, 7, 5, 18, 8, 6, 6, 6, 6}));
  EXPECT_TRUE(t.allinea_destra.empty());
  // The target is repeated under each output the matrix has: CE-01 has three, so SIL 2 appears
  // three times. CE-02 vents XV-101, yet shares the column headed with the action "close" of
  // CE-01. A target of 0 is still printed, in grey, while an output the matrix lacks stays blank
  // and uncoloured.
  struct Caso {
    std::vector<std::string> celle;
    std::vector<ColoreCella> sfondi;
  } casi[] = {
      {{"CE-01", "HZ001", "", "", "High pressure", "PT-1", "SIL 2", "SIL 2", "SIL 2", ""},
       {NESSUNO, NESSUNO, NESSUNO, NESSUNO, NESSUNO, NESSUNO, AMBRA, AMBRA, AMBRA, NESSUNO}},
      {{"CE-02", "", "", "", "Low level", "", "", "", "SIL 0", ""},
       {NESSUNO, NESSUNO, NESSUNO, NESSUNO, NESSUNO, NESSUNO, NESSUNO, NESSUNO, GRIGIO, NESSUNO}},
      {{"CE-03", "HZ002", "", "", "Fire", "", "", "", "", "SIL 4"},
       {NESSUNO, NESSUNO, NESSUNO, NESSUNO, NESSUNO, NESSUNO, NESSUNO, NESSUNO, NESSUNO, ROSSO}},
  };
  ASSERT_EQ(t.righe.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(t.righe[i], casi[i].celle) << i;
    EXPECT_EQ(t.sfondi[i], casi[i].sfondi) << i;
  }
  // Marks 1 and 3 take green and orange.
  p.esegui("UPDATE ce_matrix SET sil_target = 1 WHERE id = 1");
  p.esegui("UPDATE ce_matrix SET sil_target = 3 WHERE id = 2");
  auto altri = griglia();
  VLM_ATTESO_OK(altri);
  const auto& t2 = std::get<BloccoTabella>(altri->at(0).blocchi.at(0));
  // Cells are addressed by column: 6 is PT-10, the first output, and 8 is XV-101, the only output
  // of CE-02.
  EXPECT_EQ(t2.sfondi.at(0).at(6), VERDE);
  EXPECT_EQ(t2.sfondi.at(1).at(8), ARANCIO);
  // One matrix by its parameter; a missing one is the read's error.
  auto una = griglia(Json{{"matrix", 2}});
  VLM_ATTESO_OK(una);
  // With CE-02 alone the same tag is headed with its own action, since CE-01 no longer contributes
  // to the column.
  EXPECT_EQ(std::get<BloccoTabella>(una->at(0).blocchi.at(0)).intestazioni.back(), "XV-101\nvent");
  EXPECT_EQ(prove::chiave(griglia(Json{{"matrix", 99}})), "db.not_found");
  EXPECT_EQ(prove::chiave(matrici(Json{{"matrix", 99}})), "db.not_found");
}

// An input does not open a column; its tag goes into the fixed ones, so the table keeps its row
// without any output column.
TEST_F(SezioniCe, GridWithoutOutputsHasTheSixFixedColumns) {
  p.esegui(R"SQL(
INSERT INTO ce_matrix (id, global_uid, matrix_id, created_at, updated_at) VALUES (1, 'm-1', 'CE-01', 'T', 'T');
INSERT INTO ce_io (global_uid, matrix_id, io_type, tag_number, created_at, updated_at) VALUES ('io-1', 1, 'input', 'PT-1', 'T', 'T');
)SQL");
  auto s = griglia();
  VLM_ATTESO_OK(s);
  const auto& t = std::get<BloccoTabella>(s->at(0).blocchi.at(0));
  EXPECT_EQ(t.intestazioni.size(), 6u);
  EXPECT_EQ(t.righe.at(0).size(), 6u);
  EXPECT_EQ(t.sfondi.at(0), std::vector<ColoreCella>(6));
}

// The first section does not ask for a new page and the later ones do. The hazard is printed as
// code and title joined by a dash, as the code alone when the title is empty, and as a dash when
// there is none.
TEST_F(SezioniCe, OneSectionPerMatrix) {
  matrici_di_prova();
  auto s = matrici();
  VLM_ATTESO_OK(s);
  ASSERT_EQ(s->size(), 3u);
  struct Caso {
    const char* titolo;
    bool nuova_pagina;
    const char* pericolo;
    const char* sil;
  } casi[] = {
      {"Cause & Effect matrix — CE-01", false, "HZ001 — Overpressure", "SIL 2"},
      {"Cause & Effect matrix — CE-02", true, "—", "SIL 0"},      // no hazard
      {"Cause & Effect matrix — CE-03", true, "HZ002", "SIL 4"},  // a hazard with an empty title
  };
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& sez = s->at(i);
    EXPECT_EQ(sez.titolo, casi[i].titolo);
    EXPECT_EQ(sez.nuova_pagina, casi[i].nuova_pagina);
    const auto& r = std::get<BloccoRiquadri>(sez.blocchi.at(0));
    // Boxes are read by position: the third holds the hazard, the fourth the SIL.
    EXPECT_EQ(r.voci.at(2).valore, casi[i].pericolo) << i;
    EXPECT_EQ(r.voci.at(3).valore, casi[i].sil) << i;
  }
  // A matrix with outputs only: the inputs heading, then "No items.", then the outputs table.
  const auto& b = s->at(1).blocchi;
  // The inputs heading is searched for instead of assuming how many blocks come before it.
  std::size_t i = 0;
  while (i < b.size() &&
         !(std::holds_alternative<BloccoTitolo>(b[i]) && std::get<BloccoTitolo>(b[i]).testo == "Inputs"))
    ++i;
  // Checked before the next three blocks are read, as b[i + 3] would otherwise run past the end
  // when the heading is not found.
  ASSERT_LT(i + 3, b.size());
  EXPECT_EQ(std::get<BloccoNota>(b[i + 1]).testo, "No items.");
  EXPECT_EQ(std::get<BloccoTitolo>(b[i + 2]).testo, "Outputs");
  EXPECT_EQ(std::get<BloccoTabella>(b[i + 3]).righe.at(0).at(0), "XV-101");
}

// Runs the whole path in both languages, from the selection as JSON to the text read back from the
// PDF, with no cover so that the page count covers the report alone.
TEST_F(SezioniCe, PrintedThroughTheComposer) {
  matrici_di_prova();
  for (const char* lingua : {"en", "it"}) {
    auto sel =
        selezione_leggi(Json{{"sezioni", Json::array({Json{{"id", "ce.grid"}}, Json{{"id", "ce.matrices"}}})},
                             {"opzioni", Json{{"lingua", lingua}, {"copertina", false}, {"orizzontale", true}}}});
    VLM_ATTESO_OK(sel);
    auto pdf = report_componi_pdf(p.c(), p.amministratore, *sel);
    VLM_ATTESO_OK(pdf);
    prove::PdfLetto l(*pdf);
    const std::string testo = l.testo();
    const bool it = std::string(lingua) == "it";
    for (const char* atteso :
         {it ? "Griglia causa-effetto" : "Cause & Effect grid", "PT-10", "XV-101", "SIL 2", "SIL 0", "CE-03"})
      EXPECT_NE(testo.find(atteso), std::string::npos) << lingua << " " << atteso << "\n" << testo;
    // The grid, then the three matrices on pages of their own after the first.
    EXPECT_EQ(l.info("Pages"), "4") << lingua;
    // CE-03 is the last matrix, so finding it on page 4 confirms that the order is kept up to the
    // end.
    EXPECT_NE(l.testo(4).find("CE-03"), std::string::npos) << lingua;
  }
}

}  // namespace
}  // namespace vlm
