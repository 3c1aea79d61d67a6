/*
 * Tests the register sections of the report: verifications, proof tests, documents, assessments,
 * competence, modifications, audits, operation, cybersecurity, application programs and the
 * validation of the calculation engine. Most tests fill a project, build one section and look up
 * rows by a known cell to check texts and background colours. Small helpers pull the notes,
 * headings and tables out of a section's mixed list of blocks. Many cases sit on either side of a
 * date limit, so they are given in days from today.
 */
#include "report/sezioni_registri.h"
#include "report/composizione.h"
#include "report/testi.h"

#include "prova/pdf.h"
#include "prova/risultati.h"
#include "registri_prova.h"

#include <gtest/gtest.h>

namespace vlm {
namespace {

using prove::giorno;

// The uncoloured value equals a default ColoreCella, so comparing with it proves that a cell has
// no background.
constexpr ColoreCella NO{};
constexpr ColoreCella VERDE{true, 212, 237, 218};
constexpr ColoreCella AMBRA{true, 255, 243, 205};
constexpr ColoreCella ARANCIO{true, 255, 229, 180};
constexpr ColoreCella ROSSO{true, 248, 215, 218};
constexpr ColoreCella GRIGIO{true, 242, 244, 247};

// Collects the blocks of one kind in the order in which they are printed. The pointers refer into
// the section, so it has to outlive them.
template <class B>
std::vector<const B*> blocchi_di(const SezionePdf& s) {
  std::vector<const B*> out;
  for (const auto& b : s.blocchi)
    if (auto* x = std::get_if<B>(&b)) out.push_back(x);
  return out;
}

// Returns copies of the texts, unlike blocchi_di, so the result may be kept after the section is
// gone.
std::vector<std::string> note(const SezionePdf& s) {
  std::vector<std::string> out;
  for (auto* n : blocchi_di<BloccoNota>(s)) out.push_back(n->testo);
  return out;
}
std::vector<std::string> titoli(const SezionePdf& s) {
  std::vector<std::string> out;
  for (auto* n : blocchi_di<BloccoTitolo>(s)) out.push_back(n->testo);
  return out;
}

// The index counts tables only, skipping notes and headings. The result refers into the section,
// so a section held in a variable is needed when the table is used over several statements.
const BloccoTabella& tabella(const SezionePdf& s, std::size_t n = 0) {
  auto t = blocchi_di<BloccoTabella>(s);
  if (n >= t.size()) {
    ADD_FAILURE() << "no table " << n << " in " << s.titolo;
    // Static so that the returned reference stays valid after a failure; the failure is recorded
    // and the caller gets an empty table.
    static const BloccoTabella vuota;
    return vuota;
  }
  return *t[n];
}

// The index of the row whose cell `colonna` reads `testo`.
std::size_t riga_con(const BloccoTabella& t, std::size_t colonna, const std::string& testo) {
  for (std::size_t i = 0; i < t.righe.size(); ++i)
    if (t.righe[i].at(colonna) == testo) return i;
  // Records the failure but still returns a usable number, so the checks that follow run against
  // the first row.
  ADD_FAILURE() << "no row with " << testo;
  return 0;
}

// Each test gets its own project, and the helpers below insert rows into it and build contexts on
// its connection.
class Registri : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "Europe/Rome", 1);
    ::tzset();
  }
  // For builders that are expected to return exactly one section. The section is moved out, so the
  // caller owns it; after an error or another count the failure is recorded and an empty section
  // comes back.
  SezionePdf una(Risultato<std::vector<SezionePdf>> r) {
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : prove::errore_testo(r.errore()));
    if (!r.ok() || r->size() != 1) {
      ADD_FAILURE() << "expected one section";
      return {};
    }
    return std::move(r->front());
  }
  // Binds the insert helper to this project, so required columns left out by a case get neutral
  // values here too.
  std::int64_t riga(const std::string& tabella, const Json& dati) { return prove::riga_inserisci(p, tabella, dati); }
  // Both switches of the context follow the language: false for English here, true for Italian
  // below.
  ContestoReport en() const { return ContestoReport{p.c(), false, false}; }
  ContestoReport it() const { return ContestoReport{p.c(), true, true}; }
  prove::ProgettoProva p;
};

// Every register section on an empty project: its title and what it holds.
TEST_F(Registri, EmptyProject) {
  using Costruttore = Risultato<std::vector<SezionePdf>> (*)(const ContestoReport&, const Json&);
  // One row per builder, with the notes and headings expected in printed order. Only the
  // assessment register keeps a table when empty, and its note lists all five stages as missing.
  // The operations register gives one "No items." under each of its four headings.
  struct Caso {
    Costruttore f;
    const char* titolo;
    std::vector<std::string> note;
    std::vector<std::string> titoli;
    std::size_t tabelle;
  } casi[] = {
      {sezione_verifications_overview, "SIL verification overview", {"No items."}, {}, 0},
      {sezione_proof_tests_register, "Proof test register", {"No items."}, {}, 0},
      {sezione_documents_register, "Document register", {"No items."}, {}, 0},
      {sezione_registers_fsa,
       "Functional safety assessment register",
       {"Stages without a recorded assessment (IEC 61511-1 §5.2.6.1): 1, 2, 3, 4, 5."},
       {},
       1},
      {sezione_registers_competence, "Competence register", {"No items."}, {}, 0},
      {sezione_registers_moc, "Modification register (MOC)", {"No items."}, {}, 0},
      {sezione_registers_audits,
       "Functional safety management audit register",
       {testo_traduci(false, "label.audit.note"), "No items."},
       {},
       0},
      {sezione_operations_register,
       "Operation & maintenance — demands, bypasses, failures, statistics",
       {"No items.", "No items.", "No items.", "No items."},
       {"Demands and trips", "Bypasses", "Detected failures",
        "Operating experience compared with design assumptions (IEC 61511-1 §16.2.9)"},
       0},
      {sezione_registers_cybersecurity,
       "Cybersecurity risk register",
       {"0 zone(s), 0 conduit(s), 0 risk(s), of which 0 open.", "No items.", "No items.",
        "The checks found no open points.", testo_traduci(false, "label.cyber.note")},
       {"Zones and conduits", "Risks", "Points to follow up"},
       0},
      {sezione_registers_application_programs,
       "Application program register",
       {"No items.", "Every SIF in validation or operation is linked to a released application program.",
        testo_traduci(false, "label.ap.note")},
       {},
       0},
  };
  for (const auto& c : casi) {
    // Each builder is called through its pointer, which works because they share one signature.
    const SezionePdf s = una(c.f(en(), Json::object()));
    EXPECT_EQ(s.titolo, c.titolo);
    EXPECT_FALSE(s.nuova_pagina) << c.titolo;
    EXPECT_EQ(note(s), c.note) << c.titolo;
    EXPECT_EQ(titoli(s), c.titoli) << c.titolo;
    EXPECT_EQ(blocchi_di<BloccoTabella>(s).size(), c.tabelle) << c.titolo;
  }
  // The assessment table keeps its headers without rows.
  const SezionePdf fsa = una(sezione_registers_fsa(en(), Json::object()));
  EXPECT_EQ(tabella(fsa).intestazioni.size(), 8u);
  EXPECT_TRUE(tabella(fsa).righe.empty());
}

TEST_F(Registri, VerificationOverview) {
  const auto r = prove::registri_popola(p);
  // Kept in a variable because t refers into it and is read again at the end, after the database
  // has been changed.
  const SezionePdf s = una(sezione_verifications_overview(en(), Json::object()));
  const auto& t = tabella(s);
  ASSERT_EQ(t.righe.size(), 3u);
  EXPECT_EQ(t.intestazioni.at(8), "Current revision");
  EXPECT_EQ(t.pesi, (std::vector<std::uint64_t>{10, 17, 9, 7, 9, 9, 12, 11, 7, 8}));
  // Two current revisions of SIF001: the higher one is shown, as the SIF report shows it.
  // Its stored figures are not those of the SIF's current data, which lack devices: its
  // SIL achieved carries the SIF's standing, as every print and the screen state it.
  EXPECT_EQ(t.righe[0],
            (std::vector<std::string>{"SIF001", "High pressure trip", "Low Demand Mode", "SIL 2", "SIL 2",
                                      "Not allowed", "SIL 1 · Incomplete · Changed since verification (revision 2)",
                                      "1.23E-03", "2", "Yes"}));
  // The background follows what is printed: the target SIL 2 takes amber, the incomplete standing
  // red and the approval green.
  EXPECT_EQ(t.sfondi[0], (std::vector<ColoreCella>{NO, NO, NO, AMBRA, NO, NO, ROSSO, NO, AMBRA, VERDE}));
  // No target, no verification, no devices: incomplete, in red.
  EXPECT_EQ(t.righe[1], (std::vector<std::string>{"SIF002", "Low level trip", "Low Demand Mode", "—", "—", "—",
                                                  "Incomplete", "—", "—", ""}));
  EXPECT_EQ(t.sfondi[1], (std::vector<ColoreCella>{NO, NO, NO, NO, NO, NO, ROSSO, NO, NO, NO}));
  // SIF003 stores an achieved SIL of 3, equal to its target, yet is expected in red, since it has
  // no devices either.
  EXPECT_EQ(t.sfondi[2][3], ARANCIO);
  EXPECT_EQ(t.sfondi[2][6], ROSSO);

  // The approval and the architectural SIL of the shown revision.
  struct Caso {
    const char* set;
    const char* architettura;
    const char* approvata;
    ColoreCella colore;
  } casi[] = {
      {"approved = 0, sil_architecture = 3", "SIL 3", "No", ROSSO},
      {"approved = 0.5, sil_architecture = NULL", "—", "No", NO},
      {"approved = 1, sil_architecture = 0", "Not allowed", "Yes", VERDE},
  };
  // Each case overwrites both columns of revision 2, so none depends on the one before. An
  // approval of 0.5 reads "No" like 0 but takes no colour; a NULL architecture gives a dash, while
  // 0 gives "Not allowed".
  for (const auto& c : casi) {
    // Values outside the schema's rules, as a file written elsewhere may hold them.
    p.esegui("PRAGMA ignore_check_constraints = ON");
    p.esegui(std::string("UPDATE sil_verification SET ") + c.set + " WHERE revision_number = 2");
    p.esegui("PRAGMA ignore_check_constraints = OFF");
    const auto sezione = una(sezione_verifications_overview(en(), Json::object()));
    EXPECT_EQ(tabella(sezione).righe[0][5], c.architettura) << c.set;
    EXPECT_EQ(tabella(sezione).righe[0][9], c.approvata) << c.set;
    EXPECT_EQ(tabella(sezione).sfondi[0][9], c.colore) << c.set;
  }

  // A revision calculated with a subsystem without devices claims no SIL: its stored 0 (or
  // any stored SIL) reads "Incomplete" in red, as the SIF's own report says.
  p.esegui("UPDATE sif SET sil_achieved = 0 WHERE sif_id = 'SIF001'");
  // The snapshot marks the third subsystem as not available while the other two are, and still
  // carries a metric of 0.01. The stored figures must then give way to "Incomplete" and a dash.
  p.esegui(
      "UPDATE sil_verification SET calculation_breakdown_snapshot = "
      "'{\"valoreMetrica\":0.01,\"dettaglio\":{\"ingresso\":{\"disponibile\":true},"
      "\"logica\":{\"disponibile\":true},\"uscita\":{\"disponibile\":false}}}' WHERE revision_number = 2");
  const auto incompleta = una(sezione_verifications_overview(en(), Json::object()));
  EXPECT_EQ(tabella(incompleta).righe[0][6], "Incomplete · Changed since verification (revision 2)");
  EXPECT_EQ(tabella(incompleta).sfondi[0][6], ROSSO);
  // Nor does it claim the SILs by probability and architecture or the metric it stores.
  EXPECT_EQ(tabella(incompleta).righe[0][4], "Incomplete");
  EXPECT_EQ(tabella(incompleta).righe[0][5], "Incomplete");
  EXPECT_EQ(tabella(incompleta).righe[0][7], "—");
  // Another SIF's revision keeps its SIL and its own mark.
  EXPECT_EQ(tabella(incompleta).righe[2][6], t.righe[2][6]);
  (void)r;
}

TEST_F(Registri, ProofTests) {
  const auto r = prove::registri_popola(p);
  // Turned off so that rows may point to a user or SIF 9999 that does not exist, which the
  // register still has to print.
  p.esegui("PRAGMA foreign_keys = OFF");
  struct Caso {
    int data;  // test date, days from today: identifies the row
    int prossima;
    Json esito;
    Json eseguita_da;
    ColoreCella colore_prossima, colore_esito;
    const char* utente;
  } casi[] = {
      {-50, 0, 1, 9999, NO, VERDE, ""},
      {-51, 1, 0, nullptr, NO, ROSSO, ""},
      {-52, -1, nullptr, p.amministratore.id, ROSSO, ROSSO, "admin"},
  };
  for (const auto& c : casi)
    riga("proof_test", Json{{"sif_id", r.sif3},
                            {"test_date", giorno(c.data)},
                            {"next_test_date", giorno(c.prossima)},
                            {"test_result", c.esito},
                            {"performed_by", c.eseguita_da}});
  riga("proof_test", Json{{"sif_id", 9999}, {"test_date", giorno(-53)}, {"test_result", 1}});
  const SezionePdf s = una(sezione_proof_tests_register(en(), Json::object()));
  const auto& t = tabella(s);
  // One row from the populated project, the three cases and the test of the unknown SIF, which
  // must not be dropped.
  ASSERT_EQ(t.righe.size(), 5u);
  EXPECT_EQ(t.righe[0][1], giorno(-50));  // latest test first
  for (const auto& c : casi) {
    // The register is sorted by date, so the row is looked up by its test date, which is different
    // for each case.
    const auto i = riga_con(t, 1, giorno(c.data));
    EXPECT_EQ(t.righe[i][0], "SIF003 — High temperature trip");
    EXPECT_EQ(t.sfondi[i][2], c.colore_prossima) << c.data;
    EXPECT_EQ(t.sfondi[i][3], c.colore_esito) << c.data;
    EXPECT_EQ(t.righe[i][7], c.utente) << c.data;
  }
  // The row stays in the register with an empty SIF cell when its SIF cannot be found.
  EXPECT_EQ(t.righe[riga_con(t, 1, giorno(-53))][0], "");
}

TEST_F(Registri, Documents) {
  // DOC-002 is inserted first although DOC-001 is expected on top, so the order has to come from
  // the document number.
  riga("document", Json{{"document_number", "DOC-002"},
                        {"title", "Old procedure"},
                        {"document_type", "procedure"},
                        {"status", "obsolete"},
                        {"effective_date", "2024-03-01"}});
  riga("document", Json{{"document_number", "DOC-001"},
                        {"title", "Archived"},
                        {"document_type", "procedure"},
                        {"status", "archived"},
                        {"next_review_date", "2025-12-31"},
                        {"file_name", "a.pdf"}});
  const SezionePdf s = una(sezione_documents_register(en(), Json::object()));
  const auto& t = tabella(s);
  ASSERT_EQ(t.righe.size(), 2u);
  EXPECT_EQ(t.righe[0][0], "DOC-001");
  EXPECT_EQ(t.righe[0][5], "2025-12-31");
  EXPECT_EQ(t.righe[0][6], "a.pdf");
  EXPECT_EQ(t.righe[1][4], "2024-03-01");
  EXPECT_EQ(t.righe[1][5], "");
  EXPECT_EQ(t.righe[1][6], "");
  // This register has no colours at all: the grid of backgrounds is empty, not filled with
  // uncoloured cells.
  EXPECT_TRUE(t.sfondi.empty());
  // The same rows in Italian: the type is translated and the date is turned to day, month and
  // year.
  const SezionePdf si = una(sezione_documents_register(it(), Json::object()));
  const auto& ti = tabella(si);
  EXPECT_EQ(ti.righe[1][2], "Procedura");
  EXPECT_EQ(ti.righe[1][4], "01/03/2024");
}

TEST_F(Registri, AssessmentRegister) {
  prove::registri_popola(p);
  SezionePdf s = una(sezione_registers_fsa(en(), Json::object()));
  EXPECT_EQ(note(s).at(0), "Stages without a recorded assessment (IEC 61511-1 §5.2.6.1): 3, 5.");
  // Planned, with a planned date of yesterday: red; no outcome: no colour.
  EXPECT_EQ(tabella(s).sfondi.at(0).at(6), ROSSO);
  EXPECT_EQ(tabella(s).sfondi.at(0).at(7), NO);
  // Stage 1 has findings (and a scope), no recommendations: its heading and two texts.
  EXPECT_EQ(titoli(s), (std::vector<std::string>{"FSA stage 1 — Assessment 1", "Scope", "Findings"}));
  // The assessor created the SIF in scope.
  EXPECT_EQ(note(s).back(),
            "Stage 1 — Assessment 1: the assessor admin also worked on items in the assessed scope: SIF001 (Created "
            "by). Check that the required independence is still met (IEC 61511-1 §5.2.6.1).");

  struct Caso {
    Json fase;
    const char* stato;
    int prevista;
    const char* esito;
    ColoreCella stato_colore, esito_colore;
    const char* mancanti;
  } casi[] = {
      {"five", "planned", 0, "", GRIGIO, NO, "3, 5"},  // a stage written as text counts for nothing
      {3, "planned", 0, "passed", GRIGIO, VERDE, "5"},
      {3, "in_progress", -9, "passed_with_actions", AMBRA, AMBRA, "5"},
      {3, "completed", -9, "failed", VERDE, ROSSO, "5"},
  };
  // Each round deletes the row of the previous one, since riga_con would otherwise stop at the
  // first row titled "Case" and the missing stages would add up. A planned date of today keeps the
  // grey of "planned"; nine days past does not redden an assessment in progress or completed.
  for (const auto& c : casi) {
    p.esegui("DELETE FROM fs_assessment WHERE title = 'Case'");
    // riga sets and clears this switch around its own insert as well.
    p.esegui("PRAGMA ignore_check_constraints = ON");  // the stage as text
    riga("fs_assessment", Json{{"stage", c.fase},
                               {"title", "Case"},
                               {"status", c.stato},
                               {"planned_date", giorno(c.prevista)},
                               {"outcome", c.esito}});
    p.esegui("PRAGMA ignore_check_constraints = OFF");
    s = una(sezione_registers_fsa(en(), Json::object()));
    const auto i = riga_con(tabella(s), 1, "Case");
    EXPECT_EQ(tabella(s).sfondi[i][6], c.stato_colore) << c.stato;
    EXPECT_EQ(tabella(s).sfondi[i][7], c.esito_colore) << c.stato;
    EXPECT_EQ(note(s).at(0),
              std::string("Stages without a recorded assessment (IEC 61511-1 §5.2.6.1): ") + c.mancanti + ".")
        << c.stato;
  }
  // The last round left a row for stage 3, so adding stage 5 completes 1 to 5 and the note changes
  // to the one for full coverage.
  riga("fs_assessment", Json{{"stage", 5}, {"title", "Last"}});
  s = una(sezione_registers_fsa(it(), Json::object()));
  EXPECT_EQ(note(s).at(0), testo_traduci(true, "label.fsa.all_stages"));
  EXPECT_EQ(titoli(s).at(0), "Fase della FSA 1 — Assessment 1");

  // A title that names its own stage, in either language's wording, is not given the stage
  // again, neither in its heading nor in the independence note.
  for (const char* titolo : {"FSA stage 1 — Assessment 1", "fsa fase 1 — Assessment 1"}) {
    p.esegui(std::string("UPDATE fs_assessment SET title = '") + titolo + "' WHERE stage = 1");
    s = una(sezione_registers_fsa(en(), Json::object()));
    EXPECT_EQ(titoli(s).at(0), titolo);
    // A search that may match only at position 0 makes this a test of how the note begins,
    // whatever follows.
    EXPECT_EQ(note(s).back().rfind("Stage 1 — Assessment 1: the assessor", 0), 0u) << note(s).back();
  }
  // A stage number alone in a title that does not name the stage keeps the prefix.
  p.esegui("UPDATE fs_assessment SET title = 'Unit 1 — Assessment' WHERE stage = 1");
  // "Unit 1" contains the number 1 but no word for the stage, so the prefix is still expected.
  EXPECT_EQ(titoli(una(sezione_registers_fsa(en(), Json::object()))).at(0), "FSA stage 1 — Unit 1 — Assessment");
}

TEST_F(Registri, CompetenceRegister) {
  // Case B names an assessor that does not exist; the cell is expected to be empty, as it is
  // without an assessor.
  p.esegui("PRAGMA foreign_keys = OFF");
  struct Caso {
    const char* nome;
    int revisione;
    Json valutatore;
    ColoreCella colore;
    const char* cella_valutatore;
  } casi[] = {
      {"A", 60, p.amministratore.id, AMBRA, "admin"},
      {"B", 61, 9999, NO, ""},
      {"C", -1, nullptr, ROSSO, ""},
      {"D", 0, nullptr, AMBRA, ""},
  };
  for (const auto& c : casi)
    riga("competence_record",
         Json{{"person_name", c.nome}, {"next_review_date", giorno(c.revisione)}, {"assessed_by", c.valutatore}});
  const SezionePdf s = una(sezione_registers_competence(en(), Json::object()));
  // Just the table: these records open no headings or notes of their own.
  EXPECT_EQ(s.blocchi.size(), 1u);
  const auto& t = tabella(s);
  for (const auto& c : casi) {
    const auto i = riga_con(t, 0, c.nome);
    EXPECT_EQ(t.sfondi[i][7], c.colore) << c.nome;
    EXPECT_EQ(t.righe[i][5], c.cella_valutatore) << c.nome;
  }
}

TEST_F(Registri, ChangeRegister) {
  const auto r = prove::registri_popola(p);
  struct Caso {
    const char* stato;
    // One request per status. "other" is no known status and must print without a colour; it can
    // be stored because riga suspends the value checks during its insert.
    ColoreCella colore;
  } casi[] = {{"requested", GRIGIO}, {"analysis", AMBRA}, {"approved", ARANCIO}, {"implemented", ARANCIO},
              {"verified", VERDE},   {"rejected", ROSSO}, {"other", NO}};
  for (const auto& c : casi)
    riga("modification_request", Json{{"request_number", std::string("MOC-") + c.stato},
                                      {"title", "T"},
                                      {"status", c.stato},
                                      {"sif_id", nullptr}});
  const SezionePdf s = una(sezione_registers_moc(en(), Json::object()));
  const auto& t = tabella(s);
  for (const auto& c : casi) {
    // The number is built from the status, so each case finds its own row among those of the
    // populated project.
    const auto i = riga_con(t, 0, std::string("MOC-") + c.stato);
    EXPECT_EQ(t.sfondi[i][3], c.colore) << c.stato;
    EXPECT_EQ(t.righe[i][2], "") << c.stato;
  }
  const auto i = riga_con(t, 0, "MOC-001");
  EXPECT_EQ(t.righe[i][2], "SIF001");
  EXPECT_EQ(t.righe[i][4], "admin");
  // Only the request with a long text gets a heading.
  EXPECT_EQ(titoli(s), (std::vector<std::string>{"MOC-001 — New trip",
                                                 etichetta_campo(false, "modification_request", "description")}));
  (void)r;
}

TEST_F(Registri, OperationsRegister) {
  const auto r = prove::registri_popola(p);
  const auto s4 = riga("sif", Json{{"sif_id", "SIF004"}, {"title", "Four"}});
  const auto s5 = riga("sif", Json{{"sif_id", "SIF005"}, {"title", "Five"}});
  const auto s6 = riga("sif", Json{{"sif_id", "SIF006"}, {"title", "Six"}});
  // Sets up the counts checked in the statistics: SIF004 has one active bypass past its planned
  // end and one not yet due, SIF005 two not yet due. The first pair names its type, from which the
  // bare ones take theirs.
  for (auto [sif, prevista] : {std::pair{s4, -1}, {s4, 10}, {s5, 10}, {s5, 20}})
    riga("sif_bypass", Json{{"sif_id", sif},
                            {"start_date", giorno(-30)},
                            {"planned_end_date", giorno(prevista)},
                            {"status", "active"}});
  riga("sif_bypass", Json{{"sif_id", s6}, {"start_date", giorno(-30)}, {"status", "active"}, {"reason", "No end"}});
  // Planned to end yesterday but ended today: late, though closed, so it must not count as active.
  riga("sif_bypass", Json{{"sif_id", s5},
                          {"start_date", giorno(-40)},
                          {"planned_end_date", giorno(-1)},
                          {"end_date", giorno(0)},
                          {"status", "closed"},
                          {"reason", "Closed late"}});
  riga("sif_failure", Json{{"sif_id", s4},
                           {"tag_number", "TT-1"},
                           {"detected_date", giorno(-5)},
                           {"failure_mode", "safe_detected"},
                           {"detected_by", "diagnostics"}});
  riga("sif_demand", Json{{"sif_id", s4}, {"event_date", giorno(-3)}, {"event_type", "test"}, {"outcome", "success"}});

  const SezionePdf s = una(sezione_operations_register(en(), Json::object()));
  const auto& domande = tabella(s, 0);
  const auto d = riga_con(domande, 1, giorno(-3));
  // A successful test colours only the outcome; the event type takes a colour for the real demand
  // checked next.
  EXPECT_EQ(domande.sfondi[d], (std::vector<ColoreCella>{NO, NO, NO, VERDE, NO, NO, NO, NO}));
  const auto d1 = riga_con(domande, 1, giorno(-300));
  EXPECT_EQ(domande.sfondi[d1][2], ARANCIO);
  EXPECT_EQ(domande.righe[d1][7], "admin");

  const auto& bypass = tabella(s, 1);
  // Three bypasses have a planned end of yesterday and riga_con stops at the first, so this relies
  // on SIF001's, the one started last, being listed before the others.
  const auto b1 = riga_con(bypass, 5, giorno(-1));  // SIF001's active bypass past its planned end
  EXPECT_EQ(bypass.sfondi[b1][5], ROSSO);
  EXPECT_EQ(bypass.sfondi[b1][8], AMBRA);
  const auto b2 = riga_con(bypass, 2, "No end");
  // Without a planned end nothing can be overdue, so only the status of an active bypass is
  // coloured.
  EXPECT_EQ(bypass.sfondi[b2], (std::vector<ColoreCella>{NO, NO, NO, NO, NO, NO, NO, NO, AMBRA}));
  const auto b3 = riga_con(bypass, 2, "Closed late");
  // For a closed bypass the delay is marked on the actual end date, not on the planned one as for
  // an active bypass.
  EXPECT_EQ(bypass.sfondi[b3][6], ROSSO);
  EXPECT_EQ(bypass.sfondi[b3][5], NO);
  EXPECT_EQ(bypass.sfondi[b3][8], VERDE);

  const auto& guasti = tabella(s, 2);
  const auto g = riga_con(guasti, 1, "TT-1");
  // The failure mode sets the colour: grey for a safe detected failure here, red for the dangerous
  // undetected one below.
  EXPECT_EQ(guasti.sfondi[g][4], GRIGIO);
  EXPECT_EQ(guasti.sfondi[g][8], AMBRA);
  const auto g1 = riga_con(guasti, 1, "PT-101");
  EXPECT_EQ(guasti.righe[g1][2], "Acme — PT-1");
  EXPECT_EQ(guasti.sfondi[g1][4], ROSSO);

  const auto& stat = tabella(s, 3);
  // The three SIFs of the populated project and the three added here, including SIF002 and SIF003,
  // which have no events.
  ASSERT_EQ(stat.righe.size(), 6u);
  struct Caso {
    const char* sif;
    const char* cella;
    ColoreCella colore;
  } casi[] = {
      {"SIF004", "2 / 1", ROSSO}, {"SIF005", "2 / 0", AMBRA}, {"SIF006", "1 / 0", AMBRA}, {"SIF003", "0 / 0", NO}};
  for (const auto& c : casi) {
    const auto i = riga_con(stat, 0, c.sif);
    EXPECT_EQ(stat.righe[i][10], c.cella) << c.sif;
    EXPECT_EQ(stat.sfondi[i][10], c.colore) << c.sif;
  }
  // SIF003 has no operating record: no start, no years, no rates, no colour.
  const auto s3 = riga_con(stat, 0, "SIF003");
  EXPECT_EQ(stat.righe[s3][1], "— → " + giorno(0));
  EXPECT_EQ(stat.righe[s3][2], "—");
  EXPECT_EQ(stat.righe[s3][6], "—");
  EXPECT_EQ(stat.sfondi[s3][6], NO);
  // SIF001: two real demands in about 400 days, one failed, in low demand mode.
  const auto s1 = riga_con(stat, 0, "SIF001");
  EXPECT_EQ(stat.sfondi[s1][4], ROSSO);
  EXPECT_EQ(stat.sfondi[s1][6], ROSSO);
  const auto n = note(s);
  EXPECT_NE(
      std::find(n.begin(), n.end(),
                "SIF001: more than one real demand per year — the low demand mode assumption should be reviewed."),
      n.end());
  // The fifth heading, which an empty project does not have: it appears once failures are
  // recorded, and its table comes fifth too.
  EXPECT_EQ(titoli(s).at(4), "Failures by device");
  const auto& dispositivi = tabella(s, 4);
  EXPECT_EQ(dispositivi.intestazioni.at(4), "DD");
  const auto dv = riga_con(dispositivi, 0, "SIF001");
  EXPECT_EQ(dispositivi.sfondi[dv][5], ROSSO);
  EXPECT_EQ(dispositivi.sfondi[dv][8], AMBRA);
  EXPECT_EQ(n.back(), testo_traduci(false, "label.ops.note_estimate"));

  // A chosen SIF filters the registers and the statistics; a parameter that is no integer
  // means all SIFs; an unknown SIF fails through the statistics.
  const SezionePdf una_sif = una(sezione_operations_register(en(), Json{{"sif", r.sif1}}));
  // Only one of the seven bypasses in the project belongs to SIF001.
  EXPECT_EQ(tabella(una_sif, 3).righe.size(), 1u);
  EXPECT_EQ(tabella(una_sif, 1).righe.size(), 1u);
  // Text, a fraction and null are all treated as no choice, so the six SIFs come back. The table
  // refers into a temporary section, which lives until its row count has been taken within the
  // same expression.
  for (const Json& param : {Json("12"), Json(12.5), Json(nullptr)})
    EXPECT_EQ(tabella(una(sezione_operations_register(en(), Json{{"sif", param}})), 3).righe.size(), 6u);
  EXPECT_EQ(prove::chiave(sezione_operations_register(en(), Json{{"sif", 9999}})), "db.not_found");
  // Decimal commas in Italian.
  const SezionePdf si = una(sezione_operations_register(it(), Json{{"sif", r.sif1}}));
  // The figure in column 2 is the one shown as a dash for a SIF without records; for SIF001 it has
  // decimals, so a comma must appear.
  EXPECT_NE(tabella(si, 3).righe[0][2].find(','), std::string::npos) << tabella(si, 3).righe[0][2];
}

TEST_F(Registri, CybersecurityRegister) {
  prove::registri_popola(p);
  SezionePdf s = una(sezione_registers_cybersecurity(en(), Json::object()));
  EXPECT_EQ(note(s).at(0), "1 zone(s), 0 conduit(s), 1 risk(s), of which 1 open.");
  EXPECT_EQ(tabella(s, 0).sfondi[0][5], ROSSO);  // SIS zone without an achieved level
  const auto& rischi = tabella(s, 1);
  EXPECT_EQ(rischi.righe[0][1], "Z1");
  EXPECT_EQ(rischi.righe[0][7], "High");
  EXPECT_EQ(rischi.sfondi[0][7], ARANCIO);
  // The residual level is followed by its likelihood and severity, 2 and 3 in the populated risk.
  EXPECT_EQ(rischi.righe[0][9], "Low (2×3)");
  EXPECT_EQ(rischi.sfondi[0][9], VERDE);
  EXPECT_EQ(rischi.sfondi[0][11], AMBRA);
  EXPECT_EQ(titoli(s), (std::vector<std::string>{"Zones and conduits", "Risks", "CR-001 — Malware", "Consequence",
                                                 "Points to follow up"}));
  // The follow-up points are the last Markdown block; texts of single risks, such as the
  // consequence, come before it.
  const auto* punti = blocchi_di<BloccoMarkdown>(s).back();
  EXPECT_EQ(punti->testo,
            "- Z1 (SIS network) contains SIS equipment: achieved security level not assessed, target SL 2.\n"
            "- CR-001 (Malware): open risk without countermeasures.\n"
            "- CR-001 (Malware): risk without a review date.");

  struct Caso {
    const char* set;
    const char* residuo;
    ColoreCella colore_residuo, colore_riesame;
  } casi[] = {
      {"residual_severity = NULL", "", VERDE, NO},
      {"residual_severity = 3, status = 'closed', review_date = '2000-01-01'", "Low (2×3)", VERDE, NO},
      {"status = 'mitigated', review_date = date('now')", "Low (2×3)", VERDE, AMBRA},
      {"status = 'open', review_date = date('now', '-1 day')", "Low (2×3)", VERDE, ROSSO},
      {"status = 'open', review_date = date('now', '+61 day')", "Low (2×3)", VERDE, NO},
  };
  // The changes build on one another: the first case clears the residual severity, which empties
  // the text but keeps the colour of the level, and the second restores it to 3 for the cases
  // after it. A review due today is amber, yesterday red, in 61 days uncoloured, and on a closed
  // risk uncoloured however old.
  for (const auto& c : casi) {
    p.esegui("UPDATE cyber_risk SET " + std::string(c.set));
    s = una(sezione_registers_cybersecurity(en(), Json::object()));
    EXPECT_EQ(tabella(s, 1).righe[0][9], c.residuo) << c.set;
    EXPECT_EQ(tabella(s, 1).sfondi[0][9], c.colore_residuo) << c.set;
    EXPECT_EQ(tabella(s, 1).sfondi[0][12], c.colore_riesame) << c.set;
  }
  // A closed risk past its review date gives no overdue line.
  p.esegui("UPDATE cyber_risk SET status = 'closed', review_date = '2000-01-01'");
  // With the risk closed and the zone no longer holding SIS equipment, each cause of a follow-up
  // point is gone.
  p.esegui("UPDATE cyber_zone SET includes_sis = 0");
  s = una(sezione_registers_cybersecurity(en(), Json::object()));
  EXPECT_EQ(tabella(s, 0).sfondi[0][5], NO);
  EXPECT_EQ(note(s).at(1), "The checks found no open points.");
}

TEST_F(Registri, ApplicationPrograms) {
  const auto r = prove::registri_popola(p);
  SezionePdf s = una(sezione_registers_application_programs(en(), Json::object()));
  EXPECT_EQ(tabella(s).intestazioni.at(12), "Linked SIFs");
  EXPECT_EQ(tabella(s).righe[0][12], "SIF001, SIF003");
  EXPECT_EQ(tabella(s).sfondi[0][5], GRIGIO);
  EXPECT_EQ(titoli(s).at(0), "PLC-01 1.0 — ESD logic");
  // The blocks are read by position: the table, the program's heading, then its fields. Empty
  // fields are left out, so a single pair remains.
  EXPECT_EQ(std::get<BloccoCampi>(s.blocchi.at(2)).coppie.size(), 1u);  // the checksum only
  const std::string validazione = etichetta_enum(false, "sif", "status", "validation");
  // SIF003 is still in design and gets no line. SIF001 gets one although a program is linked to
  // it, because that program is in development and not released.
  EXPECT_EQ(note(s),
            (std::vector<std::string>{"SIF001 (In operation) has no released application program linked to it.",
                                      "SIF002 (" + validazione + ") has no released application program linked to it.",
                                      testo_traduci(false, "label.ap.note")}));
  // A second version released for SIF001, the first superseded.
  p.esegui("UPDATE application_program SET status = 'superseded'");
  p.esegui("PRAGMA foreign_keys = OFF");
  // The user and the modification request do not exist, so both cells must come out empty while
  // the row itself is printed.
  const auto v2 = riga("application_program", Json{{"code", "PLC-01"},
                                                   {"name", "ESD logic"},
                                                   {"version", "2.0"},
                                                   {"status", "released"},
                                                   {"test_result", "passed"},
                                                   {"released_by", 9999},
                                                   {"modification_request_id", 9999}});
  riga("application_program_sif", Json{{"application_program_id", v2}, {"sif_id", r.sif1}});
  s = una(sezione_registers_application_programs(en(), Json::object()));
  const auto& t = tabella(s);
  ASSERT_EQ(t.righe.size(), 2u);
  EXPECT_EQ(t.righe[1][2], "2.0");
  // Superseded takes no colour, released takes green.
  EXPECT_EQ(t.sfondi[0][5], NO);
  EXPECT_EQ(t.sfondi[1][5], VERDE);
  EXPECT_EQ(t.sfondi[1][8], VERDE);
  EXPECT_EQ(t.righe[1][10], "");
  EXPECT_EQ(t.righe[1][13], "");
  // The released version now covers SIF001, so its line disappears and the one for SIF002 moves to
  // the front.
  EXPECT_EQ(note(s).at(0), "SIF002 (" + validazione + ") has no released application program linked to it.");
}

TEST_F(Registri, Audits) {
  p.esegui("PRAGMA foreign_keys = OFF");
  struct Caso {
    const char* numero;
    const char* stato;
    int prevista;
    int follow_up;
    const char* auditor;
    Json utente;
    ColoreCella prevista_colore, stato_colore, follow_up_colore;
    const char* cella_auditor;
  } casi[] = {
      {"AUD-001", "planned", -1, 99, "", nullptr, ROSSO, GRIGIO, NO, ""},
      {"AUD-002", "planned", 30, 99, "Mario", p.amministratore.id, AMBRA, GRIGIO, NO, "Mario"},
      {"AUD-003", "in_progress", 90, 99, " ", p.amministratore.id, NO, AMBRA, NO, "admin"},
      {"AUD-004", "completed", -9, -2, "", 9999, NO, ARANCIO, ROSSO, ""},
      {"AUD-005", "closed", -9, -2, "", nullptr, NO, VERDE, NO, ""},
  };
  // The case planned for yesterday carries a time of day after the date, to check that such a
  // value is still recognised as past.
  for (const auto& c : casi)
    riga("fs_audit", Json{{"audit_number", c.numero},
                          {"title", "Audit"},
                          {"status", c.stato},
                          {"planned_date", giorno(c.prevista) + (c.prevista == -1 ? "T10:00:00Z" : "")},
                          {"follow_up_date", giorno(c.follow_up)},
                          {"auditor", c.auditor},
                          {"auditor_user_id", c.utente},
                          {"scope", std::string(c.numero) == "AUD-002" ? "All" : ""}});
  const SezionePdf s = una(sezione_registers_audits(en(), Json::object()));
  const auto& t = tabella(s);
  for (const auto& c : casi) {
    const auto i = riga_con(t, 0, c.numero);
    EXPECT_EQ(t.sfondi[i][2], c.prevista_colore) << c.numero;
    EXPECT_EQ(t.sfondi[i][6], c.stato_colore) << c.numero;
    EXPECT_EQ(t.sfondi[i][8], c.follow_up_colore) << c.numero;
    EXPECT_EQ(t.righe[i][4], c.cella_auditor) << c.numero;
  }
  const auto n = note(s);
  // The fixed note, then one line for each audit with an open date: AUD-001 for the planned date
  // and AUD-004 for the follow-up.
  ASSERT_EQ(n.size(), 3u);
  EXPECT_EQ(n[0], testo_traduci(false, "label.audit.note"));
  EXPECT_EQ(n[1].rfind("AUD-001 — Audit: the planned date " + giorno(-1), 0), 0u) << n[1];
  EXPECT_NE(n[1].find("has passed and the audit is not completed."), std::string::npos) << n[1];
  EXPECT_EQ(n[2], "AUD-004 — Audit: follow-up was due on " + giorno(-2) + " and the audit is not closed.");
  EXPECT_EQ(titoli(s), (std::vector<std::string>{"AUD-002 — Audit", etichetta_campo(false, "fs_audit", "scope")}));
  const SezionePdf si = una(sezione_registers_audits(it(), Json::object()));
  const std::string g = giorno(-2);
  // Rebuilds the Italian form from the ISO text: "2024-03-05" is cut into "05", "03" and "2024"
  // and joined as "05/03/2024".
  EXPECT_NE(note(si).back().find(g.substr(8, 2) + "/" + g.substr(5, 2) + "/" + g.substr(0, 4)), std::string::npos)
      << note(si).back();
}

TEST_F(Registri, ToolValidation) {
  // The real run: every case passes.
  auto tutte = sezione_tool_validation(en(), Json::object());
  VLM_ATTESO_OK(tutte);
  ASSERT_EQ(tutte->size(), 6u);
  EXPECT_EQ((*tutte)[0].titolo, "Scope and limits");
  EXPECT_EQ(((*tutte)[3].nuova_pagina), true);
  const auto& campi = std::get<BloccoCampi>((*tutte)[2].blocchi.at(0));
  EXPECT_EQ(campi.coppie.at(0).valore, "0.1.0");
  EXPECT_EQ(campi.coppie.at(2).valore, "vlm-calc");
  EXPECT_EQ(campi.coppie.at(3).valore, "129");
  // Passed cases over all cases, the figure that drops when the test breaks two of them further
  // down.
  EXPECT_EQ(campi.coppie.at(4).valore, "129 / 129");
  EXPECT_EQ(campi.coppie.at(5).valore, "1E-09");
  const auto& esito = (*tutte)[5];
  EXPECT_EQ(std::get<BloccoMarkdown>(esito.blocchi.at(0)).testo,
            testo_compila(testo_traduci(false, "validation.outcome.ok"), {{"n", "129"}}));
  EXPECT_EQ(esito.blocchi.size(), 2u);
  EXPECT_EQ(titoli((*tutte)[3]).size(), 11u);

  // Two failed cases of 129, one by a wrong expected value and one by an error; an
  // expected "not allowed" prints in the report language.
  auto casi = casi_verifica_catalogo();
  // Fixes the size of the catalogue: adding or removing a case means updating the counts here and
  // in the texts below.
  ASSERT_EQ(casi.size(), 129u);
  std::size_t numerico = 0;
  while (!casi[numerico].atteso.numerico()) ++numerico;
  // Doubling and adding one changes the expected number even when it is 0, so the case fails (only
  // -1 would map to itself).
  casi[numerico].atteso = ValoreIngresso::numero(std::get<double>(casi[numerico].atteso.valore) * 2 + 1);
  // The function of case 5 now returns an error. The count of two failures holds only if the
  // numeric case chosen above is a different one.
  casi[5].funzione = []() -> UscitaCaso { return ErroreCaso{"calc.broken"}; };
  std::size_t testuale = 0;
  while (casi[testuale].atteso.numerico()) ++testuale;
  auto esiti = casi_verifica_giudica(casi);
  // Changed after the judging, so that the translated text can be checked without adding a third
  // failure.
  esiti[testuale].atteso = ValoreIngresso::testo("not allowed");
  esiti[testuale].superato = true;
  const auto sezioni = sezioni_validazione(it(), esiti);
  const auto& ko = sezioni[5];
  EXPECT_EQ(std::get<BloccoMarkdown>(ko.blocchi.at(0)).testo,
            "2 casi di riferimento su 129 non sono superati (elencati qui sotto). Finché la causa di ogni mancato "
            "superamento non è stata trovata ed eliminata, i risultati del motore di calcolo non vanno usati come "
            "evidenza di verifica.");
  // The failed cases are listed in catalogue order, hence the smaller of the two indexes first,
  // whichever kind of failure it is.
  EXPECT_EQ(std::get<BloccoElenco>(ko.blocchi.at(1)).voci,
            (std::vector<std::string>{std::string(esiti[std::min<std::size_t>(numerico, 5)].id),
                                      std::string(esiti[std::max<std::size_t>(numerico, 5)].id)}));
  // 129 cases less the two broken ones.
  EXPECT_EQ(std::get<BloccoCampi>(sezioni[2].blocchi.at(0)).coppie.at(4).valore, "127 / 129");
  // The cases are spread over several tables, so each flag is set where its row turns up and stays
  // false if the row is never printed.
  bool rosso = false, errore = false, non_ammesso = false;
  for (auto* t : blocchi_di<BloccoTabella>(sezioni[3]))
    for (std::size_t i = 0; i < t->righe.size(); ++i) {
      if (t->righe[i][0] == esiti[5].id) {
        // A case that ended in an error shows a dash in place of the result, with the error key on
        // a second line.
        errore = t->righe[i][4] == "—\ncalc.broken";
        rosso = t->sfondi[i][6] == ROSSO && t->righe[i][6] == "Non superato";
      }
      if (t->righe[i][0] == esiti[testuale].id) non_ammesso = t->righe[i][3] == "non ammesso";
    }
  EXPECT_TRUE(rosso);
  EXPECT_TRUE(errore);
  EXPECT_TRUE(non_ammesso);
}

// The register prints through the composer: texts and pages read back from the PDF.
TEST_F(Registri, PrintsReadBack) {
  prove::registri_popola(p);
  std::string lunghe;
  // Numbered words up to at least 7000 characters make one cell too long for a page. The prefix is
  // unlikely in any other text, so its occurrences can be counted.
  for (int i = 0; lunghe.size() < 7000; ++i) lunghe += "zqw" + std::to_string(i) + " ";
  // The SIF is given as id 1, counting on SIF001 being the first SIF inserted into a new project.
  riga("sif_demand", Json{{"sif_id", 1}, {"event_date", giorno(-1)}, {"event_type", "test"}, {"description", lunghe}});
  auto sel = selezione_leggi(
      Json{{"sezioni", Json::array({Json{{"id", "operations.register"}}, Json{{"id", "registers.audits"}}})},
           {"opzioni", Json{{"lingua", "it"}, {"copertina", false}}}});
  VLM_ATTESO_OK(sel);
  auto pdf = report_componi_pdf(p.c(), p.amministratore, *sel);
  VLM_ATTESO_OK(pdf);
  prove::PdfLetto l(*pdf);
  const std::string testo = l.testo();
  EXPECT_NE(testo.find("Domande e interventi"), std::string::npos);
  EXPECT_NE(testo.find("AUD-001"), std::string::npos);
  // Line and page breaks may fall inside a word, so spaces, line feeds and form feeds are removed
  // before searching.
  std::string senza_spazi;
  for (char c : testo)
    if (c != ' ' && c != '\n' && c != '\f') senza_spazi += c;
  // The long cell continues over the pages, whole.
  EXPECT_NE(senza_spazi.find("zqw0"), std::string::npos);
  std::size_t parole = 0;
  // Moving one character on after each match lets the next search start beyond it; without that
  // step the loop would find the same place for ever.
  for (std::size_t q = 0; (q = senza_spazi.find("zqw", q)) != std::string::npos; ++q) ++parole;
  std::size_t attese = 0;
  for (std::size_t q = 0; (q = lunghe.find("zqw", q)) != std::string::npos; ++q) ++attese;
  // Equal counts mean that no word was lost at a page break and none was printed twice.
  EXPECT_EQ(parole, attese);
}

}  // namespace
}  // namespace vlm
