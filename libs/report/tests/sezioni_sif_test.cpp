/*
 * Checks the report sections built for SIFs and for their SRS documents, from database rows to
 * printed blocks. The fixtures fill a project file with fixed SQL rows, and a test may then change
 * a few of them to reach one case. The section builders return a list of sections, and the helpers
 * pick blocks out of these by kind, heading text or table header, so that cell texts, pair counts
 * and fill colours can be compared exactly. Smaller tests feed hand-built results straight to the
 * formatting functions. The composer tests run the selection, composition and PDF steps in that
 * order and search the text read back from the PDF, and the last one also collects the keys of
 * texts that were not found.
 */
#include "report/composizione.h"
#include "report/sezioni.h"
#include "report/testi.h"

#include "prova/entita.h"
#include "prova/pdf.h"
#include "prova/risultati.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace vlm {
namespace {

// A default cell colour means no fill. Rows of colours are compared as whole vectors, so an
// unfilled cell has to be listed as NESSUNO too.
const ColoreCella NESSUNO{};
// These must equal the section code's colours to the digit. In the tests below green goes with a
// met target or a passed item, red with "No" or "Incomplete", amber with a warning or a SIL 2
// loop, and grey with a loop of SIL 0.
const ColoreCella GRIGIO{true, 242, 244, 247}, VERDE{true, 212, 237, 218}, AMBRA{true, 255, 243, 205},
    ROSSO{true, 248, 215, 218};

// Blocks of one kind, in order.
template <class T>
std::vector<const T*> blocchi_di(const SezionePdf& s) {
  // The pointers refer to blocks inside the section passed in, so the caller must keep that
  // section in a variable for as long as it uses them.
  std::vector<const T*> out;
  for (const auto& b : s.blocchi)
    if (auto* x = std::get_if<T>(&b)) out.push_back(x);
  return out;
}

// The index of the first heading with this text, or the number of blocks.
[[maybe_unused]] std::size_t titolo_indice(const SezionePdf& s, const std::string& testo) {
  for (std::size_t i = 0; i < s.blocchi.size(); ++i)
    if (auto* t = std::get_if<BloccoTitolo>(&s.blocchi[i]); t && t->testo == testo) return i;
  // Returning the block count instead of an error lets callers write "index < size" for present
  // and "index == size" for absent. Code that indexes past the heading must first check that the
  // heading was found.
  return s.blocchi.size();
}

[[maybe_unused]] bool ha_testo(const SezionePdf& s, const std::string& testo) {
  for (const auto& b : s.blocchi) {
    if (auto* t = std::get_if<BloccoTitolo>(&b); t && t->testo == testo) return true;
    if (auto* n = std::get_if<BloccoNota>(&b); n && n->testo == testo) return true;
  }
  return false;
}

// SIFs with their matrix, devices, verification, validation, proof test and SRS, written
// straight into a real project file; the calculation is the SIF chain's own.
class SezioniSif : public ::testing::Test {
 protected:
  // The time zone is set for the whole process, so it also holds for tests that run later in the
  // same program. tzset makes the C library read the changed variable.
  void SetUp() override {
    ::setenv("TZ", "Europe/Rome", 1);
    ::tzset();
    // The three SIFs differ on purpose. SIF001 has input, logic and output devices and a matrix.
    // SIF002 uses the extended model and has no logic device, so its chain is incomplete. SIF003
    // is high demand with no device at all. The expected figures below depend on these rates: 200,
    // 10 and 50 for lambda_du, with a proof test interval of 12.
    p.esegui(R"SQL(
INSERT INTO hazard (id, global_uid, hazard_id, title, severity, likelihood, risk_level, sil_target, created_at, updated_at)
  VALUES (1, 'h-1', 'HZ001', 'Overpressure', 4, 2, 'high', 2, 'T', 'T');
INSERT INTO ce_matrix (id, global_uid, hazard_id, matrix_id, sil_target, cause_description, response_time_required,
  created_at, updated_at) VALUES (1, 'm-1', 1, 'CE-01', 2, 'High pressure', 2.5, 'T', 'T');
INSERT INTO device (id, global_uid, device_type, manufacturer, model, description, lambda_sd, lambda_su, lambda_dd,
  lambda_du, sff_hft0, sff_sil, sil_capable, systematic_capability, diagnostic_test_interval_hours_hdm, lambda_du_hdm,
  pfh_value_hdm, created_at, updated_at) VALUES
  (1, 'd-1', 'input', 'Acme', 'PT3', 'Pressure transmitter', 0, 0, 300, 200, 0.6, 2, 2, 3, 1, 200, 2e-7, 'T', 'T'),
  (2, 'd-2', 'logic', 'Plcco', 'S7', 'Safety PLC', 0, 0, 0, 10, 0.99, 3, 3, 3, 1, 10, 1e-8, 'T', 'T'),
  (3, 'd-3', 'output', 'Valvco', 'XV', 'Shutdown valve', 100, 100, 0, 50, 0.8, 2, 2, 2, 1, 50, 5e-8, 'T', 'T');
INSERT INTO sif (id, global_uid, ce_matrix_id, sif_id, title, description, sil_target, demand_mode, input_voting,
  proof_test_interval, created_at, updated_at) VALUES
  (1, 's-1', 1, 'SIF001', 'High pressure trip', 'Closes **XV-101**', 2, 'low', '1oo2', 12, 'T', 'T'),
  (2, 's-2', NULL, 'SIF002', 'Extended', '', 3, 'low', '1oo1', 12, 'T', 'T'),
  (3, 's-3', NULL, 'SIF003', 'No devices', '', 1, 'high', '1oo1', 12, 'T', 'T');
UPDATE sif SET pfd_model = 'extended', mission_time_years = 10, mttr_hours = 8 WHERE id = 2;
INSERT INTO sif_device (global_uid, sif_id, device_id, subsystem, quantity, tag_numbers, trip_condition, trip_value,
  safe_state, sort_order) VALUES
  ('a-1', 1, 1, 'input', 2, 'PT-101, PT-102', '>=', 12.5, 'tripped', 0),
  ('a-2', 1, 2, 'logic', 1, 'PLC-1', '', NULL, '', 0),
  ('a-3', 1, 3, 'output', 1, 'XV-101', '', NULL, 'closed', 0),
  ('a-4', 2, 1, 'input', 1, 'PT-201', '', NULL, '', 0),
  ('a-5', 2, 3, 'output', 1, 'XV-201', '', NULL, '', 0);
)SQL");
  }
  // One argument sets both flags of the context, so text language and number format switch
  // together. An empty params object asks for every SIF, while {"sif": id} asks for one.
  Risultato<std::vector<SezionePdf>> sif(const Json& params, bool italiano = false) {
    return sezione_sif_report(ContestoReport{p.c(), italiano, italiano}, params);
  }
  // For tests that need one section. A failed call is reported here and an empty section comes
  // back, so front() is not called on a failed or empty result and a later at() throws instead of
  // reading out of range.
  SezionePdf una(std::int64_t id, bool italiano = false) {
    auto s = sif(Json{{"sif", id}}, italiano);
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : prove::errore_testo(s.errore()));
    return s.ok() && !s->empty() ? s->front() : SezionePdf{};
  }
  // A member of the fixture, and gtest builds a new fixture object for each test, so rows changed
  // by one test are not seen by the next.
  prove::ProgettoProva p;
};

// Finds a table by the text of its first header and returns a reference into the section, which
// must outlive it. On a miss the test is marked failed and a static empty table is returned, so
// the reference stays valid and the caller's at(0) throws.
const BloccoTabella& tabella_con(const SezionePdf& s, const std::string& prima_intestazione) {
  for (const auto* t : blocchi_di<BloccoTabella>(s))
    if (!t->intestazioni.empty() && t->intestazioni[0] == prima_intestazione) return *t;
  static const BloccoTabella vuota;
  ADD_FAILURE() << "no table headed " << prima_intestazione << " in " << s.titolo;
  return vuota;
}

// The table of SIL results: the one whose last header is "Target met".
const BloccoTabella& risultati_sil(const SezionePdf& s) {
  // The size is tested before index 6 is read. The header is compared in English, so this helper
  // works on sections built in English.
  for (const auto* t : blocchi_di<BloccoTabella>(s))
    if (t->intestazioni.size() == 7 && t->intestazioni[6] == "Target met") return *t;
  static const BloccoTabella vuota;
  ADD_FAILURE() << "no SIL results in " << s.titolo;
  return vuota;
}

// An empty project and an unknown id are different outcomes. With no SIF left, the request for all
// of them still gives one section with a title and a note, while asking for id 99 gives an error.
TEST_F(SezioniSif, NoSifGivesTitleAndNote) {
  p.esegui("DELETE FROM sif");
  auto s = sif(Json::object());
  VLM_ATTESO_OK(s);
  ASSERT_EQ(s->size(), 1u);
  EXPECT_EQ(s->at(0).titolo, "SIF report — architecture and SIL verification");
  // With real SIFs this flag is true for each section; the single empty section stays on the
  // current page.
  EXPECT_FALSE(s->at(0).nuova_pagina);
  ASSERT_EQ(s->at(0).blocchi.size(), 1u);
  EXPECT_EQ(std::get<BloccoNota>(s->at(0).blocchi[0]).testo, "No items.");
  EXPECT_EQ(prove::chiave(sif(Json{{"sif", 99}})), "db.not_found");
}

// Runs the real calculation for the three fixture SIFs and compares what is printed for each: a
// complete chain, one without a logic solver, and one without devices.
TEST_F(SezioniSif, ComputedChainPerSif) {
  // Both totals are stored on all three rows, so which one gets printed depends on the demand mode
  // and not on which column happens to be filled. There is no verification row, hence the "(no
  // verification)" suffix expected below.
  p.esegui("UPDATE sif SET pfd_total = 0.001, pfh_total = 1e-7");
  auto tutte = sif(Json::object());
  VLM_ATTESO_OK(tutte);
  ASSERT_EQ(tutte->size(), 3u);
  // In the results row, cell 2 is the SIL from the metric, cell 3 the architectural SIL, cell 4
  // the SIL of the loop and cell 6 the verdict. For SIF001, 3.03E-04 lies between 1E-04 and 1E-03
  // and gives SIL 3, but the architecture allows SIL 2, so the loop is SIL 2, which meets its
  // target of 2.
  struct Caso {
    const char* titolo;
    std::vector<std::size_t> coppie_valori;  // per subsystem with devices
    const char* metrica;                     // header of the requirements pair kept
    std::vector<std::string> risultati;
    // The loop colour belongs to cell 4 and the target colour to cell 6 of the results row. The
    // other five cells are expected unfilled.
    ColoreCella colore_loop, colore_target;
    bool matrice;
  } casi[] = {
      {"SIF001 — High pressure trip",
       {7, 7, 7},
       "PFD total",
       {"3.03E-04", "1.0e-03 <= PFDavg < 1.0e-02", "SIL 3", "SIL 2", "SIL 2", "Architecture (HFT / SFF)", "Yes"},
       AMBRA,
       VERDE,
       true},
      // Extended model: ten values, twelve with spurious-trip data.
      {"SIF002 — Extended",
       {12, 12},
       "PFD total",
       // No logic solver: incomplete, no figure of the SIF and no SIL claimed.
       {"—", "1.0e-04 <= PFDavg < 1.0e-03", "Incomplete", "Incomplete", "Incomplete", "—", "No"},
       ROSSO,
       ROSSO,
       false},
      // High demand, no device at all.
      {"SIF003 — No devices",
       {},
       "PFH total",
       {"—", "1.0e-06 <= PFH < 1.0e-05", "Incomplete", "Incomplete", "Incomplete", "—", "No"},
       ROSSO,
       ROSSO,
       false},
  };
  // The bound matches both the case array and the section count asserted above, so the sections
  // must come in the order SIF001, SIF002, SIF003.
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& s = tutte->at(i);
    const auto& c = casi[i];
    EXPECT_EQ(s.titolo, c.titolo);
    EXPECT_TRUE(s.nuova_pagina);
    std::vector<std::size_t> coppie;
    // Subsystems without devices add no block of values, so SIF002 gives two counts and SIF003
    // none. SIF001 has 5 basic pairs plus 2 for spurious trips, which makes 7; the extended model
    // has 10 plus 2, which makes 12.
    for (const auto* v : blocchi_di<BloccoValori>(s)) coppie.push_back(v->coppie.size());
    EXPECT_EQ(coppie, c.coppie_valori) << c.titolo;
    // pfh_total only for a high-demand SIF; the stored results say whose they are.
    const auto& requisiti = *blocchi_di<BloccoCampi>(s).at(0);
    bool pfd = false, pfh = false;
    // The label is compared whole, suffix included, so a stored total printed without saying where
    // it comes from would not count as found.
    for (const auto& x : requisiti.coppie) {
      pfd = pfd || x.etichetta == testo_traduci(false, "field.sif.pfd_total") + " (no verification)";
      pfh = pfh || x.etichetta == testo_traduci(false, "field.sif.pfh_total") + " (no verification)";
    }
    EXPECT_EQ(pfh, std::string(c.metrica) == "PFH total") << c.titolo;
    // Together with the line above, this requires exactly one of the two totals: neither both nor
    // none.
    EXPECT_EQ(pfd, !pfh) << c.titolo;
    const auto& r = risultati_sil(s);
    ASSERT_EQ(r.righe.size(), 1u);
    EXPECT_EQ(r.righe[0], c.risultati) << c.titolo;
    EXPECT_EQ(r.sfondi.at(0),
              (std::vector<ColoreCella>{NESSUNO, NESSUNO, NESSUNO, NESSUNO, c.colore_loop, NESSUNO, c.colore_target}))
        << c.titolo;
    // SIF001 alone has a ce_matrix_id; the other two hold NULL there and must not print the
    // heading.
    EXPECT_EQ(titolo_indice(s, "Cause & Effect matrix") < s.blocchi.size(), c.matrice) << c.titolo;
  }
  // SIF001: the device table, the formula, the matrix with its hazard.
  const auto& prima = tutte->at(0);
  // The interval of 12 counts as 12 × 720 = 8,640 h. The last cell is the rate times that time:
  // 200E-09 × 8,640 = 1.728E-03, printed as 1.73E-03. The quantity of 2 does not enter this
  // product.
  EXPECT_EQ(tabella_con(prima, "Device").righe.at(0),
            (std::vector<std::string>{"Acme PT3", "PT-101, PT-102", "2", "200.00", "8,640", "1.73E-03"}));
  EXPECT_EQ(blocchi_di<BloccoValori>(prima).at(0)->coppie.at(0), (CoppiaCampo{"M / N", "1 / 2"}));
  const auto paragrafi = blocchi_di<BloccoParagrafo>(prima);
  ASSERT_EQ(paragrafi.size(), 3u);
  EXPECT_EQ(paragrafi[0]->frammenti.at(0), (FrammentoTesto{"PFD = ", true}));
  // The block of fields at index 0 holds the requirements and the one at index 1 the matrix. The
  // hazard is the last pair, reached through the matrix row's hazard_id.
  const auto& matrice = *blocchi_di<BloccoCampi>(prima).at(1);
  EXPECT_EQ(matrice.coppie.back(), (CoppiaCampo{"Hazard", "HZ001 — Overpressure"}));
  // A subsystem without devices: heading then "No items.", no values.
  const auto& seconda = tutte->at(1);
  const auto logica = titolo_indice(seconda, "Logic solver — 1oo1");
  // If the heading were missing, its index would equal the block count, and this check stops the
  // test before the unchecked indexing on the next line.
  ASSERT_LT(logica + 1, seconda.blocchi.size());
  EXPECT_EQ(std::get<BloccoNota>(seconda.blocchi[logica + 1]).testo, "No items.");
  // Mission time declared: no "(= T)".
  EXPECT_EQ(blocchi_di<BloccoValori>(seconda).at(0)->coppie.at(5), (CoppiaCampo{"Mission time", "87,600 h"}));
  // In Italian: decimal commas, the Italian texts.
  const auto it = una(1, true);
  // The same cell reads "200.00" in English, so only the decimal sign changes here.
  EXPECT_EQ(tabella_con(it, "Dispositivo").righe.at(0).at(3), "200,00");
  EXPECT_LT(titolo_indice(it, "Architettura e calcolo"), it.blocchi.size());
}

// Device 3 is the shutdown valve of SIF001. Setting its sff_sil to 0 makes the architecture the
// limit of the whole loop, whatever the failure probability: cell 3 says it is not allowed, and
// the loop drops to SIL 0 and misses its target of 2.
TEST_F(SezioniSif, ArchitecturalSilZeroIsNotAllowed) {
  p.esegui("UPDATE device SET sff_sil = 0 WHERE id = 3");
  const auto s = una(1);
  const auto& r = risultati_sil(s);
  EXPECT_EQ(r.righe.at(0).at(3), "Not allowed");
  EXPECT_EQ(r.righe.at(0).at(4), "SIL 0");
  EXPECT_EQ(r.sfondi.at(0).at(4), GRIGIO);
  EXPECT_EQ(r.righe.at(0).at(6), "No");
}

TEST_F(SezioniSif, MissingTargetIsNotMet) {
  // A row whose target is not an integer (written past the checks, as a damaged or
  // foreign file could hold it): a dash, no colour, instead of a pass.
  p.esegui("PRAGMA ignore_check_constraints = ON");
  // SQLite keeps a text that cannot be read as a number as text even in an integer column, so the
  // bad value really reaches the section code. The check constraints are switched off just around
  // this update.
  p.esegui("UPDATE sif SET sil_target = 'none' WHERE id = 1");
  p.esegui("PRAGMA ignore_check_constraints = OFF");
  const auto s = una(1);
  // The second tile at the top of the section shows the target, and it must agree with the dash in
  // the results row.
  EXPECT_EQ(std::get<BloccoRiquadri>(s.blocchi.at(0)).voci.at(1).valore, "—");
  const auto& r = risultati_sil(s);
  EXPECT_EQ(r.righe.at(0).at(6), "—");
  EXPECT_EQ(r.sfondi.at(0).at(6), NESSUNO);
}

TEST_F(SezioniSif, MatrixReference) {
  // A matrix that is gone prints nothing of the matrix and no error.
  p.esegui("PRAGMA foreign_keys = OFF");
  // No matrix has id 99. With foreign keys on, SQLite would refuse this update, which is why they
  // are switched off first.
  p.esegui("UPDATE sif SET ce_matrix_id = 99 WHERE id = 1");
  auto s = una(1);
  EXPECT_EQ(titolo_indice(s, "Cause & Effect matrix"), s.blocchi.size());
  // Leaving out the matrix must not cut off the parts that do not depend on it.
  EXPECT_LT(titolo_indice(s, "Architecture and calculation"), s.blocchi.size());
  // Any other failure to read it still stops the report.
  p.esegui("UPDATE sif SET ce_matrix_id = 1 WHERE id = 1");
  // Renaming the table makes the query itself fail, which is not the same as a query that finds no
  // row. The key must differ from "db.not_found", because that one case is what the section
  // tolerates for a matrix.
  p.esegui("ALTER TABLE ce_matrix RENAME TO ce_matrix_altrove");
  auto fallita = sif(Json{{"sif", 1}});
  ASSERT_FALSE(fallita.ok());
  EXPECT_NE(fallita.errore().key(), "db.not_found");
}

// A failed calculation is contained inside its section: the reason is printed as a note, the
// subsystem values are left out, and the parts after it are still built.
TEST_F(SezioniSif, CalculationFailureIsANote) {
  // A device row naming a device that is gone: the calculation fails, the section goes on.
  p.esegui("PRAGMA foreign_keys = OFF");
  // Only the logic row of SIF001 is redirected. Its input and output devices are still there, yet
  // no subsystem values may be printed, since the calculation fails as a whole.
  p.esegui("UPDATE sif_device SET device_id = 99 WHERE sif_id = 1 AND subsystem = 'logic'");
  const auto s = una(1);
  bool nota = false;
  // The reason in words, never the error's key.
  for (const auto* n : blocchi_di<BloccoNota>(s))
    nota = nota || n->testo == "Calculation not available: a record it reads is missing.";
  EXPECT_TRUE(nota);
  // This heading appears although the test stores no verification row, unlike the validation and
  // proof test heading, which is left out when there is nothing to list.
  EXPECT_LT(titolo_indice(s, "Current SIL verification"), s.blocchi.size());
  EXPECT_TRUE(blocchi_di<BloccoValori>(s).empty());
}

// Covers the records kept beside the calculation: which verification revision is chosen, how its
// checklist is printed, and the order and colouring of the proof tests.
TEST_F(SezioniSif, VerificationValidationAndProofTests) {
  p.esegui("PRAGMA foreign_keys = OFF");  // an approver that no longer exists
  // Revisions 2 and 3 are both marked current, so the flag alone does not decide and the higher
  // revision number must win. Revision 1 is not current. The approver 999 matches no user.
  p.esegui(R"SQL(
INSERT INTO sil_verification (global_uid, sif_id, is_current, revision_number, pfd_calculated, sil_achieved,
  verification_date, approved, approved_by, probabilistic_constraint_confirmed, architecture_constraint_confirmed,
  device_data_confirmed, device_data_notes, assumptions, created_at, updated_at) VALUES
  ('v-1', 1, 0, 1, 1e-3, 2, '2024-01-01', 0, NULL, 0, 0, 0, '', '', 'T', 'T'),
  ('v-2', 1, 1, 2, 1e-3, 2, '2024-01-15', 0, NULL, 0, 0, 0, '', '', 'T', 'T'),
  ('v-3', 1, 1, 3, 1e-3, 2, '2024-02-01', 1, 999, 1, 0, 1, 'Datasheets rev. B', 'Clean gas', 'T', 'T');
INSERT INTO sil_validation (global_uid, sif_id, status, design_review, created_at, updated_at)
  VALUES ('sv-1', 1, 'completed', 1, 'T', 'T');
INSERT INTO proof_test (global_uid, sif_id, test_date, next_test_date, test_result, created_at, updated_at) VALUES
  ('pt-1', 1, '2024-01-10', '2025-01-10', 1, 'T', 'T'), ('pt-2', 1, '2024-06-10', '2025-06-10', 0, 'T', 'T');
)SQL");
  const auto s = una(1);
  const auto verifica = titolo_indice(s, "Current SIL verification");
  // The fields and the checklist are read at the two positions right after the heading, so both
  // must exist before the unchecked indexing below.
  ASSERT_LT(verifica + 2, s.blocchi.size());
  // The highest current revision (written last, so not the first by id); its approver is no
  // known user: no pair.
  const auto& campi = std::get<BloccoCampi>(s.blocchi[verifica + 1]);
  EXPECT_EQ(campi.coppie.at(0).valore, "3");
  for (const auto& c : campi.coppie) EXPECT_NE(c.etichetta, testo_traduci(false, "field.sil_verification.approved_by"));
  const auto& lista = std::get<BloccoTabella>(s.blocchi[verifica + 2]);
  EXPECT_EQ(lista.intestazioni, (std::vector<std::string>{"Verification checklist", "Confirmed", "Notes"}));
  // The relative widths of the three columns; they add up to 100.
  EXPECT_EQ(lista.pesi, (std::vector<std::uint64_t>{40, 12, 48}));
  // The expected rows follow the flags stored with revision 3: probabilistic 1, architecture 0,
  // device data 1. Of the three, device data alone has notes.
  struct Riga {
    const char* confermato;
    ColoreCella colore;
    const char* note;
  } righe[] = {{"Yes", VERDE, ""}, {"No", ROSSO, ""}, {"Yes", VERDE, "Datasheets rev. B"}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(lista.righe.at(i).at(1), righe[i].confermato) << i;
    EXPECT_EQ(lista.sfondi.at(i), (std::vector<ColoreCella>{NESSUNO, righe[i].colore, NESSUNO})) << i;
    EXPECT_EQ(lista.righe.at(i).at(2), righe[i].note) << i;
  }
  EXPECT_LT(titolo_indice(s, testo_traduci(false, "field.sil_verification.assumptions")), s.blocchi.size());
  ASSERT_LT(titolo_indice(s, "Validation and proof tests"), s.blocchi.size());
  const auto& prove_t = tabella_con(s, testo_traduci(false, "field.proof_test.test_date"));
  ASSERT_EQ(prove_t.righe.size(), 2u);
  // Newest first; the result cell only is filled.
  EXPECT_EQ(prove_t.righe[0].at(0), "2024-06-10");
  // Test pt-2 is the later one and has result 0, so its result cell is red. The earlier pt-1 has
  // result 1 and is green on the next line.
  EXPECT_EQ(prove_t.sfondi[0], (std::vector<ColoreCella>{NESSUNO, NESSUNO, ROSSO, NESSUNO, NESSUNO, NESSUNO}));
  EXPECT_EQ(prove_t.sfondi[1].at(2), VERDE);
  const auto& val = tabella_con(s, testo_traduci(false, "field.sil_validation.status"));
  EXPECT_EQ(val.righe.size(), 1u);
  // Empty colours and weights mean that the table sets neither, which differs from a table that
  // lists unfilled cells one by one.
  EXPECT_TRUE(val.sfondi.empty());
  EXPECT_TRUE(val.pesi.empty());
  // Without any: no heading.
  const auto altra = una(2);
  EXPECT_EQ(titolo_indice(altra, "Validation and proof tests"), altra.blocchi.size());
}

// The results stored on the SIF are those of its current revision: printed beside the SIF's
// requirements when the revision is complete, never when its calculation had an empty
// subsystem (the stored SIL, metric and RRF are then those of the other subsystems alone).
TEST_F(SezioniSif, AnIncompleteStoredRevisionPrintsNoneOfItsFigures) {
  // The stored figures fit together: 1 / 0.00123 is about 813, the stored RRF, and 0.00123 falls
  // in the SIL 2 band. The snapshot marks the three subsystems as available, so this revision
  // counts as complete.
  p.esegui(R"SQL(
UPDATE sif SET sil_achieved = 2, pfd_total = 0.00123, rrf_achieved = 813 WHERE id = 1;
INSERT INTO sil_verification (global_uid, sif_id, is_current, revision_number, pfd_calculated, sil_achieved,
  verification_date, calculation_breakdown_snapshot, created_at, updated_at) VALUES ('v-1', 1, 1, 4, 0.00123, 2,
  '2024-03-01',
  '{"valoreMetrica": 0.00123, "dettaglio": {"ingresso": {"disponibile": true}, "logica": {"disponibile": true},
    "uscita": {"disponibile": true}}}', 'T', 'T');
)SQL");
  // The pairs of the stored results, in the order sil_achieved, pfd_total, rrf_achieved.
  const auto figure = [&] {
    // The section is built again on each call, so the second call sees the snapshot changed in
    // between.
    const SezionePdf s = una(1);
    std::vector<std::string> valori;
    for (const char* col : {"sil_achieved", "pfd_total", "rrf_achieved"}) {
      // What follows the label in brackets depends on the state of the revision, so the search
      // below matches the label plus " (" as a prefix and not the full text.
      const std::string etichetta = testo_traduci(false, std::string("field.sif.") + col);
      for (const auto& c : std::get<BloccoCampi>(s.blocchi.at(1)).coppie)
        if (c.etichetta.rfind(etichetta + " (", 0) == 0) valori.push_back(c.valore);
    }
    return valori;
  };
  const auto completa = figure();
  // Checked before completa[0] is read. Three values also mean that each of the three columns was
  // found once.
  ASSERT_EQ(completa.size(), 3u);
  // The fixture's revision row was not written from its current data: the SIL it stores
  // carries the mark of the change.
  EXPECT_EQ(completa[0], "2 · Changed since verification (revision 4)");
  // Only the availability of "logica" changes, from true to false. The stored SIL, PFD and RRF
  // stay in the row, so a difference in the output comes from the snapshot alone.
  p.esegui(R"SQL(
UPDATE sil_verification SET calculation_breakdown_snapshot =
  '{"valoreMetrica": 0.00123, "dettaglio": {"ingresso": {"disponibile": true}, "logica": {"disponibile": false},
    "uscita": {"disponibile": true}}}';
)SQL");
  const auto incompleta = figure();
  EXPECT_EQ(incompleta, (std::vector<std::string>{"Incomplete · Changed since verification (revision 4)", "—", "—"}));
  // A second check that does not depend on the exact wording: no value printed for the complete
  // revision may appear among those of the incomplete one.
  for (const auto& stampata : completa) EXPECT_EQ(std::count(incompleta.begin(), incompleta.end(), stampata), 0);
}

// Tests the wording of the checks without running the calculation: titles, messages filled with
// parameters, number formats per language, and the choice of the worst outcome in a group.
TEST(Controlli, TitlesMessagesAndWorstOutcome) {
  prove::ProgettoProva p;
  const ContestoReport en{p.c(), false, false}, it{p.c(), true, true};
  auto controllo = [](std::string codice, std::string messaggio, std::map<std::string, std::string> parametri,
                      std::optional<Sottosistema> s = std::nullopt) {
    // Builds a check from its parts. The subsystem is optional, and when set its name is what
    // follows the dash in the title.
    Controllo c;
    c.codice = std::move(codice);
    c.messaggio = std::move(messaggio);
    c.parametri = std::move(parametri);
    c.sottosistema = s;
    return c;
  };
  // The cases show the rules for filling in. A tag of blanks is dropped from the title and " PT-1
  // " is trimmed. A missing parameter leaves its placeholder in braces, and an unknown one such as
  // "altro" is ignored. The extra sentence on internal fault tolerance is added when hftInterno is
  // "1" and left out when it is "0".
  struct Caso {
    Controllo c;
    const char* titolo;
    const char* messaggio;
  } casi[] = {
      {controllo("capacita_sistematica", "sc_ok",
                 {{"dispositivo", "Acme PT3"}, {"tag", "  "}, {"sc", "3"}, {"silTarget", "2"}}),
       "Systematic capability — Acme PT3", "SC 3, at least SIL 2."},
      {controllo("capacita_sistematica", "sc_ok", {{"dispositivo", "Acme PT3"}, {"tag", " PT-1 "}}),
       "Systematic capability — Acme PT3 (PT-1)", "SC {sc}, at least SIL {silTarget}."},
      {controllo("capacita_sistematica", "sc_ok", {}), "Systematic capability", "SC {sc}, at least SIL {silTarget}."},
      {controllo("hft_minima", "hft_ok",
                 {{"voting", "1oo2"},
                  {"m", "1"},
                  {"n", "2"},
                  {"hft", "1"},
                  {"richiesta", "0"},
                  {"silTarget", "2"},
                  {"hftInterno", "1"},
                  {"hftVoting", "1"},
                  {"altro", "x"}},
                 Sottosistema::output),
       "Minimum hardware fault tolerance — Final elements",
       "1oo2 (M=1, N=2): HFT 1, at least the 0 required for SIL 2. The voting 1oo2 gives the fault tolerance of the "
       "subsystem; the devices add an internal HFT of 1."},
      {controllo("hft_minima", "hft_ok",
                 {{"voting", "1oo1"},
                  {"m", "1"},
                  {"n", "1"},
                  {"hft", "0"},
                  {"richiesta", "0"},
                  {"silTarget", "1"},
                  {"hftInterno", "0"}},
                 Sottosistema::input),
       "Minimum hardware fault tolerance — Input", "1oo1 (M=1, N=1): HFT 0, at least the 0 required for SIL 1."},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(controllo_titolo(en, c.c), c.titolo);
    EXPECT_EQ(controllo_messaggio(en, c.c), c.messaggio);
  }
  // The demand mode parameter prints as its label, in the report language.
  Controllo modo = controllo("modo_domanda", "modo_domanda_ok", {{"frequenza", "0.1"}, {"modo", "high"}});
  // The parameter holds the stored code "high". The expected text takes its label from the same
  // lookup the rest of the report uses, so a changed label does not break this test.
  EXPECT_EQ(controllo_messaggio(en, modo), "Demand rate 0.1 /yr, consistent with the SIF demand mode (" +
                                               etichetta_enum(false, "sif", "demand_mode", "high") + ").");
  EXPECT_NE(controllo_messaggio(it, modo).find(etichetta_enum(true, "sif", "demand_mode", "high")), std::string::npos)
      << controllo_messaggio(it, modo);

  // The engine's figures print in the report language's form, with the engine's digits;
  // a text that is no number stays as it is.
  struct Numeri {
    // For example "12345.5" becomes "12,345.5" in English and "12.345,5" in Italian, and
    // "1.00e-06" becomes "1.00E-06" or "1,00E-06". The number of digits is kept, so "1e+05" gains
    // no decimals. "3." and "2e" do not count as numbers and pass unchanged, as does the dash.
    Controllo c;
    const char* inglese;
    const char* italiano;
  } numeri[] = {
      {controllo("srs_misura_target", "misura_target_ok",
                 {{"metrica", "PFH"},
                  {"valore", "1.00e-06"},
                  {"minimo", "1.00e-07"},
                  {"massimo", "1.00e-06"},
                  {"silTarget", "2"}}),
       "PFH target 1.00E-06, within the SIL 2 band (1.00E-07 – 1.00E-06).",
       "PFH target 1,00E-06, nella banda di SIL 2 (1,00E-07 – 1,00E-06)."},
      {controllo("intervento_spurio", "str_ok", {{"str", "0.0301"}, {"massimo", "12345.5"}}),
       "Estimated spurious trip rate 0.0301 /yr, within the 12,345.5 /yr allowed by the SRS.",
       "Frequenza di intervento spurio stimata 0,0301 /anno, entro i 12.345,5 /anno ammessi dalla SRS."},
      {controllo("srs_tempo_risposta", "tempo_risposta_ok",
                 {{"tempoRisposta", "-2"}, {"pst", "1e+05"}, {"limite", "—"}}),
       "Response time -2 s, within half the process safety time (1E+05 s / 2 = — s).",
       "Tempo di risposta -2 s, entro metà del tempo di sicurezza del processo (1E+05 s / 2 = — s)."},
      {controllo("capacita_sistematica", "sc_ok", {{"sc", "3."}, {"silTarget", "2e"}}), "SC 3., at least SIL 2e.",
       "SC 3., almeno SIL 2e."},
  };
  // The same check is printed through both contexts, so its parameters must stay neutral and be
  // formatted only when the message is written.
  for (const auto& n : numeri) {
    EXPECT_EQ(controllo_messaggio(en, n.c), n.inglese);
    EXPECT_EQ(controllo_messaggio(it, n.c), n.italiano);
  }

  // Each group mixes outcomes in an order where the worst is not just the first or the last: in
  // the third one "non_conforme" stands between the others and must still win.
  struct Peggiore {
    std::vector<EsitoControllo> esiti;
    const char* testo;
  } peggiori[] = {
      {{EsitoControllo::ok, EsitoControllo::avviso}, "Warning"},
      {{EsitoControllo::info}, "Information"},
      {{EsitoControllo::ok, EsitoControllo::non_conforme, EsitoControllo::avviso}, "Not compliant"},
      {{EsitoControllo::da_verificare, EsitoControllo::info}, "To be checked"},
  };
  for (const auto& k : peggiori) {
    std::vector<Controllo> tutti;
    for (auto e : k.esiti) {
      Controllo c;
      c.esito = e;
      tutti.push_back(std::move(c));
    }
    std::vector<const Controllo*> ptr;
    // The addresses are taken only once the vector of checks is full. Taking them while it grows
    // would leave dangling pointers, because push_back may move its elements.
    for (const auto& c : tutti) ptr.push_back(&c);
    EXPECT_EQ(esito_testo(en, esito_peggiore(ptr)), k.testo);
  }
  EXPECT_EQ(colore_esito(EsitoControllo::avviso), AMBRA);
  // Information and items still to be checked get no fill, so a coloured cell stands for a
  // judgement already made.
  EXPECT_EQ(colore_esito(EsitoControllo::info), NESSUNO);
  EXPECT_EQ(colore_esito(EsitoControllo::da_verificare), NESSUNO);
}

// Builds a subsystem result by hand and checks which pairs are printed. There are 5 basic pairs;
// spurious trips add 2 and the extended model adds 5, which gives 5, 7, 10 and 12 for the four
// cases.
TEST(ValoriSottosistema, PairsByModelAndSpuriousTrips) {
  prove::ProgettoProva p;
  const ContestoReport ctx{p.c(), false, false};
  struct Caso {
    bool esteso, spurio, dichiarato;
    std::size_t coppie;
  } casi[] = {{false, false, true, 5}, {false, true, true, 7}, {true, false, true, 10}, {true, true, false, 12}};
  for (const auto& c : casi) {
    RisultatoSottosistema s;
    s.sottosistema = Sottosistema::logic;
    s.m = 2;
    s.n = 3;
    // Set by hand to agree with M and N: 3 − 2 + 1 = 2, the value expected beside the label k =
    // N−M+1.
    s.kPfh = 2;
    s.beta = 0.1;
    s.pfhSottosistema = 1.5e-8;
    s.disponibile = true;
    s.dispositivi.push_back(RigaDispositivo{});
    // The mission time is 8,760 h in both extended cases, and the flag alone decides whether "(=
    // T)" is added to say that it was not declared but taken from T.
    if (c.esteso) s.esteso = DatiEsteso{.tempoMissioneOre = 8760, .tempoMissioneDichiarato = c.dichiarato};
    if (c.spurio) s.spurio = SpurioSottosistema{};
    const auto v = valori_sottosistema(ctx, s, true);
    ASSERT_EQ(v.coppie.size(), c.coppie);
    EXPECT_EQ(v.coppie[0], (CoppiaCampo{"M / N", "2 / 3"}));
    EXPECT_EQ(v.coppie[1], (CoppiaCampo{"k = N−M+1", "2"}));
    EXPECT_EQ(v.coppie[2], (CoppiaCampo{"β", "0.100"}));
    EXPECT_EQ(v.coppie[4], (CoppiaCampo{"PFH Logic solver", "1.50E-08"}));
    if (c.esteso) {
      EXPECT_EQ(v.coppie[5].valore, c.dichiarato ? "8,760 h" : "8,760 h (= T)");
    }
    // A device without its failure rate leaves the subsystem without a figure of its own.
    s.dispositivi.back().datoMancante = "lambda_du";
    const auto senza = valori_sottosistema(ctx, s, true);
    EXPECT_EQ(senza.coppie[3], (CoppiaCampo{"λDU [1/h]", "—"}));
    EXPECT_EQ(senza.coppie[4], (CoppiaCampo{"PFH Logic solver", "—"}));
  }
}

// Takes SIF001 through the whole path in both languages: JSON selection, composition, PDF and back
// to text. This catches what block tests cannot, such as Greek letters or dashes lost in the PDF.
TEST_F(SezioniSif, PrintedThroughTheComposer) {
  // Makes the architecture fail, so that "Not allowed" or its Italian form has to be printed too.
  p.esegui("UPDATE device SET sff_sil = 0 WHERE id = 3");
  for (const char* lingua : {"en", "it"}) {
    auto sel =
        selezione_leggi(Json{{"sezioni", Json::array({Json{{"id", "sif.report"}, {"params", Json{{"sif", 1}}}}})},
                             {"opzioni", Json{{"lingua", lingua}, {"copertina", false}}}});
    // The selection is dereferenced right after this, so a failed parse has to end the test here.
    VLM_ATTESO_OK(sel);
    auto pdf = report_componi_pdf(p.c(), p.amministratore, *sel);
    VLM_ATTESO_OK(pdf);
    prove::PdfLetto l(*pdf);
    const std::string testo = l.testo();
    const bool it = std::string(lingua) == "it";
    for (const char* atteso :
         {"SIF001", it ? "Architettura e calcolo" : "Architecture and calculation", it ? "Non ammesso" : "Not allowed",
          it ? "Matrice causa-effetto" : "Cause & Effect matrix", "λDU [FIT]", "PT-101, PT-102",
          "HZ001 — Overpressure"})
      EXPECT_NE(testo.find(atteso), std::string::npos) << lingua << " " << atteso << "\n" << testo;
  }
}

// SRS rows for the three SIFs: a rich one, one with every text empty, one without SIF data.
class SezioniSrs : public SezioniSif {
 protected:
  // The base rows come first, because these statements refer to and change the SIFs they create.
  // SIF002 loses its output device and gains a second input, so it prints an inputs table without
  // an outputs one.
  void SetUp() override {
    SezioniSif::SetUp();
    // The rows below name a SIF 99 and a reviser 99 that do not exist, which SQLite would refuse
    // with foreign keys on.
    p.esegui("PRAGMA foreign_keys = OFF");
    p.esegui(R"SQL(
INSERT INTO srs (id, global_uid, sif_id, document_number, revision, title, sil_requirement, pfd_target,
  response_time_requirement, proof_test_interval, safety_function_description, dangerous_output_combinations,
  mttr_hours, safe_failure_fraction, energize_to_trip, status, reviewed_by, review_date, approved_by, approval_date,
  created_at, updated_at) VALUES
  (1, 'r-1', 1, 'SRS-002', 'B', 'High pressure', 2, 0.005, 2, 12, 'Close **XV-101**', '', 8, 0.9, 0, 'approved',
   NULL, '2024-03-01', 1, '2024-03-05', 'T', 'T'),
  (2, 'r-2', 2, 'SRS-001', '01', 'Extended', 3, 0.0005, 2, 12, '', 'XV-201 open with PT-201 high', NULL, NULL, 0,
   'draft', NULL, NULL, NULL, NULL, 'T', 'T'),
  (3, 'r-3', 99, 'SRS-003', '01', '', 1, 0.05, 1, 12, '', '', NULL, NULL, 0, 'draft', NULL, NULL, NULL, NULL, 'T', 'T');
INSERT INTO srs_revision (global_uid, srs_id, revision_number, revision_date, revised_by, revision_description, approved,
  created_at, updated_at) VALUES
  ('rv-1', 1, 'A', '2024-01-01', 1, 'First issue', 1, 'T', 'T'),
  ('rv-2', 1, 'B', '2024-03-01', 99, 'Trip value changed', 0, 'T', 'T');
INSERT INTO srs_cross_reference (global_uid, srs_id, reference_type, reference_number, reference_title, relationship,
  created_at, updated_at) VALUES ('x-1', 1, 'pid', 'P&ID-100', 'Compressor', 'Shows PT-101', 'T', 'T');
DELETE FROM sif_device WHERE sif_id = 2 AND subsystem = 'output';
INSERT INTO sif_device (global_uid, sif_id, device_id, subsystem, tag_numbers, trip_value, sort_order)
  VALUES ('a-6', 2, 1, 'input', 'PT-202', NULL, 1);
)SQL");
    // Switching the checks back on does not test the rows already stored, so the broken references
    // stay in place for the tests.
    p.esegui("PRAGMA foreign_keys = ON");
  }
  Risultato<std::vector<SezionePdf>> srs(const Json& params, bool italiano = false) {
    return sezione_srs_document(ContestoReport{p.c(), italiano, italiano}, params);
  }
};

// Decides which SRS columns print as long text. The endings of the names carry the rule, with
// named exceptions: "other_range" is long while "input_range", "humidity_range" and
// "temperature_range" are not, and "diagnostic_testing" is long while "partial_stroke_testing" is
// not. Case matters, so "Description" does not match.
TEST(CampoTestoLungo, SuffixesAndExceptions) {
  struct Caso {
    const char* colonna;
    bool lungo;
  } casi[] = {
      {"safety_function_description", true},
      {"functional_requirement", true},
      {"bypass_requirements", true},
      {"process_conditions", true},
      {"process_hazards", true},
      {"trip_settings", true},
      {"output_actions", true},
      {"fail_safe_state", true},
      {"diagnostic_testing", true},
      {"maintenance_procedure", true},
      {"acceptance_criteria", true},
      {"input_range", false},
      {"humidity_range", false},
      {"temperature_range", false},
      {"sil_requirement", false},
      {"partial_stroke_testing", false},
      {"response_time_requirement", false},
      {"dangerous_output_combinations", false},
      {"input_accuracy_required", false},
      {"mttr_hours", false},
      {"Description", false},
      {"other_range", true},
  };
  for (const auto& c : casi) EXPECT_EQ(campo_testo_lungo(c.colonna), c.lungo) << c.colonna;
}

// Codes that start with "srs_" are kept, and so are "intervento_spurio" and "modo_domanda" as
// whole codes. The near misses "srs" and "modo_domanda_x" make sure that the first test needs the
// underscore and the second is not a prefix match.
TEST(ControlloDellaSrs, KeptFindings) {
  struct Caso {
    const char* codice;
    bool tenuto;
  } casi[] = {{"hft_minima", false},    {"capacita_sistematica", false},
              {"srs_sil", true},        {"srs_proof_test", true},
              {"srs_presente", true},   {"intervento_spurio", true},
              {"modo_domanda", true},   {"srs", false},
              {"modo_domanda_x", false}};
  for (const auto& c : casi) {
    Controllo k;
    k.codice = c.codice;
    EXPECT_EQ(controllo_della_srs(k), c.tenuto) << c.codice;
  }
}

// The same rule as for SIFs: nothing to list gives a title and a note, while an unknown id is an
// error.
TEST_F(SezioniSrs, NoSrsGivesTitleAndNote) {
  p.esegui("DELETE FROM srs");
  auto s = srs(Json::object());
  VLM_ATTESO_OK(s);
  ASSERT_EQ(s->size(), 1u);
  EXPECT_EQ(s->at(0).titolo, "Safety Requirements Specification");
  EXPECT_FALSE(s->at(0).nuova_pagina);
  EXPECT_EQ(std::get<BloccoNota>(s->at(0).blocchi.at(0)).testo, "No items.");
  EXPECT_EQ(prove::chiave(srs(Json{{"srs", 99}})), "db.not_found");
}

// The sections follow the document number and not the row id: SRS-001 has id 2 and comes first.
TEST_F(SezioniSrs, OneSectionPerSrs) {
  auto tutte = srs(Json::object());
  VLM_ATTESO_OK(tutte);
  ASSERT_EQ(tutte->size(), 3u);
  // An empty string for the SIF stands for one that no longer exists. That SRS still prints its
  // own requirements, but has no device tables and no conformity checks, since both need the SIF.
  struct Caso {
    const char* titolo;
    const char* sif;
    std::vector<std::string> gruppi;  // level-2 headings of the requirement groups
    std::vector<std::string> dispositivi;
    bool conformita;
  } casi[] = {
      // Every text empty: only the groups of the always-filled number and Yes/No columns.
      {"SRS-001 — Extended",
       "SIF002",
       {"Safety function and safe state", "Demand, SIL and timing", "Outputs, logic and trip mode", "Proof test"},
       {"Inputs (SIF002)"},
       true},
      {"SRS-002 — High pressure",
       "SIF001",
       {"Safety function and safe state", "Demand, SIL and timing", "Outputs, logic and trip mode",
        "Fault response and repair", "Hardware integrity and common cause", "Proof test"},
       {"Inputs (SIF001)", "Outputs (SIF001)"},
       true},
      // A SIF that is gone: no SIF data and no checks, the SRS still prints.
      {"SRS-003 — ", "", {"Demand, SIL and timing", "Outputs, logic and trip mode", "Proof test"}, {}, false},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& s = tutte->at(i);
    const auto& c = casi[i];
    EXPECT_EQ(s.titolo, c.titolo);
    EXPECT_TRUE(s.nuova_pagina);
    // The third tile names the SIF and is kept with an empty value when the SIF is gone, so the
    // row of tiles has the same shape for each SRS.
    EXPECT_EQ(std::get<BloccoRiquadri>(s.blocchi.at(0)).voci.at(2), (CoppiaCampo{"SIF", c.sif}));
    std::vector<std::string> gruppi, dispositivi;
    for (const auto* t : blocchi_di<BloccoTitolo>(s)) {
      // Revisions and cross references also use level-2 headings but are not requirement groups,
      // so they are left out of the comparison.
      if (t->livello == 2 && t->testo != "SRS revision" && t->testo != "SRS cross-reference")
        gruppi.push_back(t->testo);
      if (t->testo.starts_with("Inputs (") || t->testo.starts_with("Outputs (")) dispositivi.push_back(t->testo);
    }
    EXPECT_EQ(gruppi, c.gruppi) << c.titolo;
    EXPECT_EQ(dispositivi, c.dispositivi) << c.titolo;
    EXPECT_EQ(titolo_indice(s, "Conformity checks") < s.blocchi.size(), c.conformita) << c.titolo;
  }
  // A group whose only value is the dangerous output combinations: a pair, no Markdown.
  const auto& estesa = tutte->at(0);
  const auto gruppo = titolo_indice(estesa, "Safety function and safe state");
  EXPECT_EQ(std::get<BloccoCampi>(estesa.blocchi.at(gruppo + 1)).coppie,
            (std::vector<CoppiaCampo>{
                {testo_traduci(false, "field.srs.dangerous_output_combinations"), "XV-201 open with PT-201 high"}}));
  // A heading right after the pairs shows that the group printed nothing more, in particular no
  // empty long texts.
  EXPECT_TRUE(std::holds_alternative<BloccoTitolo>(estesa.blocchi.at(gruppo + 2)));
  // Two input devices, no output: the inputs table only; a device without trip value shows an empty cell.
  const auto& ingressi = tabella_con(estesa, "Tag");
  EXPECT_EQ(ingressi.pesi, (std::vector<std::uint64_t>{16, 34, 14, 14, 22}));
  ASSERT_EQ(ingressi.righe.size(), 2u);
  // The second row is PT-202, whose sort_order is 1; PT-201 has 0 and comes first.
  EXPECT_EQ(ingressi.righe[1].at(0), "PT-202");
  EXPECT_EQ(ingressi.righe[1].at(3), "");
  // No signature at all: the block is there, empty.
  EXPECT_TRUE(std::get<BloccoCampi>(estesa.blocchi.back()).coppie.empty());
}

// Prints the SRS with the most data in both languages. Its reviewed_by is NULL but its review date
// is set, so the signature shows the date alone, while approver 1 prints as "admin" followed by
// the date.
TEST_F(SezioniSrs, RichSrs) {
  for (bool italiano : {false, true}) {
    auto tutte = srs(Json{{"srs", 1}}, italiano);
    VLM_ATTESO_OK(tutte);
    ASSERT_EQ(tutte->size(), 1u);
    const auto& s = tutte->at(0);
    const auto& b = s.blocchi;
    // Requirements: SIL and target, then the SIF's demand mode and required range.
    const auto& requisiti = std::get<BloccoCampi>(b.at(1));
    // The count is checked first because the lines below read positions 2 and 3 without a bounds
    // check.
    ASSERT_EQ(requisiti.coppie.size(), 4u);
    EXPECT_EQ(requisiti.coppie[2].valore, etichetta_enum(italiano, "sif", "demand_mode", "low"));
    EXPECT_EQ(requisiti.coppie[3].etichetta, italiano ? "Intervallo richiesto" : "Required range");
    // The trip value with three decimals in the report's separator, one row per tag.
    const auto& ingressi = tabella_con(s, "Tag");
    ASSERT_GE(ingressi.righe.size(), 1u);
    // The stored 12.5 is padded to three decimals. The Italian "12,500" is therefore twelve and a
    // half and not twelve thousand five hundred.
    EXPECT_EQ(ingressi.righe[0].at(3), italiano ? "12,500" : "12.500");
    // Checks of the SRS only, the result cell coloured.
    const auto& controlli = tabella_con(s, italiano ? "Verifica" : "Check");
    EXPECT_EQ(controlli.pesi, (std::vector<std::uint64_t>{26, 16, 12, 46}));
    for (std::size_t i = 0; i < controlli.righe.size(); ++i) {
      // Checks on the devices belong to the SIF report, and controllo_della_srs drops them here.
      // The title would start with this word if one slipped through.
      EXPECT_FALSE(controlli.righe[i][0].starts_with(italiano ? "Capacità" : "Systematic")) << controlli.righe[i][0];
      EXPECT_FALSE(controlli.sfondi[i][0].presente);
      EXPECT_FALSE(controlli.sfondi[i][3].presente);
    }
    // The checks below compare English words and labels, so the Italian pass ends here.
    if (italiano) continue;
    // Yes/No and four-decimal columns.
    bool energia = false, frazione = false, mttr = false;
    // The group a column falls in does not matter here, so the pairs of all field blocks are
    // searched.
    for (const auto* c : blocchi_di<BloccoCampi>(s))
      for (const auto& x : c->coppie) {
        energia = energia || (x.etichetta == testo_traduci(false, "field.srs.energize_to_trip") && x.valore == "No");
        // A stored 0.9 prints without padding, unlike the trip value with its three fixed
        // decimals.
        frazione =
            frazione || (x.etichetta == testo_traduci(false, "field.srs.safe_failure_fraction") && x.valore == "0.9");
        mttr = mttr || (x.etichetta == testo_traduci(false, "field.srs.mttr_hours") && x.valore == "8");
      }
    EXPECT_TRUE(energia);
    EXPECT_TRUE(frazione);
    EXPECT_TRUE(mttr);
    // Revisions newest first, an unknown reviser empty; cross references.
    const auto& revisioni = tabella_con(s, testo_traduci(false, "field.srs_revision.revision_number"));
    // Reviser 1 is a known user and prints as "admin". Reviser 99 is unknown and leaves an empty
    // cell, but the row is kept.
    EXPECT_EQ(revisioni.righe,
              (std::vector<std::vector<std::string>>{{"B", "2024-03-01", "", "Trip value changed", "No"},
                                                     {"A", "2024-01-01", "admin", "First issue", "Yes"}}));
    const auto& riferimenti = tabella_con(s, testo_traduci(false, "field.srs_cross_reference.reference_type"));
    EXPECT_EQ(riferimenti.righe.at(0).at(1), "P&ID-100");
    // Signatures: a reviewer who is gone shows the date alone.
    EXPECT_EQ(std::get<BloccoCampi>(b.back()).coppie,
              (std::vector<CoppiaCampo>{{testo_traduci(false, "field.srs.reviewed_by"), "2024-03-01"},
                                        {testo_traduci(false, "field.srs.approved_by"), "admin 2024-03-05"}}));
  }
}

// No parameters are given for the section, so the three SRS documents are printed together into
// one PDF.
TEST_F(SezioniSrs, PrintedThroughTheComposer) {
  auto sel = selezione_leggi(prove::J(R"({"sezioni":[{"id":"srs.document"}],"opzioni":{"copertina":false}})"));
  VLM_ATTESO_OK(sel);
  auto pdf = report_componi_pdf(p.c(), p.amministratore, *sel);
  VLM_ATTESO_OK(pdf);
  prove::PdfLetto l(*pdf);
  // Each SRS starts a new page, so three of them need at least three pages. Longer sections may
  // take more.
  EXPECT_GE(std::stoi(l.info("Pages")), 3);
  const std::string testo = l.testo();
  for (const char* atteso : {"SRS-002", "Inputs (SIF001)", "12.500", "Trip value changed", "Conformity checks"})
    EXPECT_NE(testo.find(atteso), std::string::npos) << atteso << "\n" << testo;
}

// Shared by the callback below and the test that installs it, since a plain function cannot
// capture the test's own variables. The set removes repeats and keeps the list sorted for the
// failure message.
std::set<std::string>& mancanti() {
  static std::set<std::string> m;
  return m;
}
void registra_mancante(bool italiano, std::string_view chiave) {
  // The key is copied into a string because the view need not stay valid after the callback
  // returns. The prefix keeps the same key apart for the two languages.
  mancanti().insert((italiano ? "it:" : "en:") + std::string(chiave));
}

// Prints six sections in both languages and expects that no text lookup fails. A text can only be
// missed if its part of the report is printed, so the rows are there to open the optional parts.
TEST_F(SezioniSrs, EveryTextFoundInBothLanguages) {
  // Adds matrix inputs and outputs, a verification, a validation and a proof test, and gives the
  // safety documents a heading and a placeholder to fill, so that these parts are not skipped as
  // empty.
  p.esegui(R"SQL(
INSERT INTO ce_io (global_uid, matrix_id, io_type, tag_number, description, action_type, created_at, updated_at) VALUES
  ('io-1', 1, 'output', 'XV-101', 'Inlet valve', 'close', 'T', 'T'), ('io-2', 1, 'input', 'PT-101', '', '', 'T', 'T');
INSERT INTO sil_verification (global_uid, sif_id, pfd_calculated, sil_achieved, verification_date, assumptions,
  created_at, updated_at) VALUES ('v-1', 1, 1e-3, 2, '2024-02-01', 'Clean gas', 'T', 'T');
INSERT INTO sil_validation (global_uid, sif_id, status, created_at, updated_at) VALUES ('sv-1', 1, 'completed', 'T', 'T');
INSERT INTO proof_test (global_uid, sif_id, test_date, next_test_date, created_at, updated_at)
  VALUES ('pt-1', 1, '2024-01-10', '2025-01-10', 'T', 'T');
UPDATE safety_document SET content = '# 1. Purpose' || char(10) || 'For {{project.name}}.', status = 'approved';
)SQL");
  // Installed after the rows are written and before the first composition, so the lookups of both
  // passes are recorded.
  testi_mancanti_registra(registra_mancante);
  for (const char* lingua : {"en", "it"}) {
    Json sezioni = Json::array();
    for (const char* id : {"ce.grid", "ce.matrices", "sif.report", "srs.document", "doc.fsmp", "doc.srs_overall"})
      sezioni.push_back(Json{{"id", id}});
    auto sel = selezione_leggi(Json{{"sezioni", sezioni}, {"opzioni", Json{{"lingua", lingua}}}});
    VLM_ATTESO_OK(sel);
    auto pdf = report_componi_pdf(p.c(), p.amministratore, *sel);
    VLM_ATTESO_OK(pdf);
  }
  // The callback is removed before the result is judged, so lookups made by later tests do not add
  // to the set.
  testi_mancanti_registra(nullptr);
  std::string elenco;
  for (const auto& m : mancanti()) elenco += m + "\n";
  // The collected keys are printed on failure, one per line, so a single run names each missing
  // text and its language.
  EXPECT_TRUE(mancanti().empty()) << elenco;
}

}  // namespace
}  // namespace vlm
