// The register tables of the block placeholders on a real project file, in both languages.
#include "documenti/tabelle_blocco.h"

#include "progetto_documenti.h"

#include <gtest/gtest.h>

namespace vlm {
namespace {

using prove::errore_di;

// Adds a shortcut to the project fixture, so that a test can compare a rendered block directly
// with its text.
class TabelleBloccoTest : public prove::ProgettoDocumenti {
 protected:
  // EXPECT_TRUE records a failure without leaving the function, so the result must be tested again
  // before it is dereferenced. The "<error>" text then makes the caller's comparison fail as well,
  // next to the recorded error.
  std::string blocco(BloccoRegistro b, bool italiano = false) {
    auto r = blocco_registro(c, b, italiano);
    EXPECT_TRUE(r.ok()) << errore_di(r);
    return r.ok() ? *r : "<error>";
  }
};

// A pipe inside a cell would end it, so it becomes a slash. CR and LF each turn into a blank,
// hence the two blanks in "line  break", and outer blanks are trimmed. An empty cell shows a dash.
// With no rows the header is dropped too, and only the sentence is printed in italics.
TEST(TabellaMarkdown, HeaderRowsAndEmptySentence) {
  const std::vector<std::string_view> titoli{"A", "B"};
  EXPECT_EQ(tabella_markdown(titoli, {{"x|y", ""}, {" line\r\nbreak ", "z"}}, "None."),
            "\n| A | B |\n| --- | --- |\n| x/y | — |\n| line  break | z |\n");
  EXPECT_EQ(tabella_markdown(titoli, {}, "None."), "\n*None.*\n");
}

TEST_F(TabelleBloccoTest, EmptyRegistersGiveTheirSentence) {
  // The project file starts with active users, so they must be switched off before the user table
  // can be empty.
  esegui("UPDATE user_profile SET active = 0");
  const struct {
    BloccoRegistro b;
    const char* en;
    const char* it;
  } casi[] = {
      {BloccoRegistro::utenti_ruoli, "No active users.", "Nessun utente attivo."},
      {BloccoRegistro::pericoli, "No hazards recorded in the project.", "Nessun pericolo registrato nel progetto."},
      {BloccoRegistro::sif, "No SIF defined in the project.", "Nessuna SIF definita nel progetto."},
      {BloccoRegistro::registro_srs, "No SRS created for the SIF yet.", "Nessuna SRS ancora creata per le SIF."},
      {BloccoRegistro::requisiti_sif, "No SRS created for the SIF yet.", "Nessuna SRS ancora creata per le SIF."},
      {BloccoRegistro::valutazioni_fsa, "No functional safety assessment planned yet.",
       "Nessuna valutazione della sicurezza funzionale ancora pianificata."},
      {BloccoRegistro::competenze, "No competence records yet.", "Nessuna registrazione di competenza."},
      {BloccoRegistro::modifiche, "No modification requests recorded.", "Nessuna richiesta di modifica registrata."},
      {BloccoRegistro::documenti, "No documents in the project register.",
       "Nessun documento nel registro di progetto."},
  };
  // The SRS register and the requirements block share one sentence, since both list SRS rows.
  for (const auto& k : casi) {
    EXPECT_EQ(blocco(k.b), "\n*" + std::string(k.en) + "*\n");
    EXPECT_EQ(blocco(k.b, true), "\n*" + std::string(k.it) + "*\n");
  }
}

TEST_F(TabelleBloccoTest, UsersWithRoleLabelsInCodeOrder) {
  // An inactive user must disappear from the table, whatever roles they still hold.
  esegui("UPDATE user_profile SET active = 0 WHERE id = 3");
  // The role is added last but printed first, because roles are sorted by stored code. The Italian
  // row below proves that labels play no part: "Safety engineer" stays ahead of "Membro del team".
  esegui("INSERT INTO user_role (user_profile_id, role, global_uid) VALUES (4, 'amministratore', 'r-4c')");
  EXPECT_EQ(blocco(BloccoRegistro::utenti_ruoli),
            "\n| Name | User ID | Job title | Application roles |\n| --- | --- | --- | --- |\n"
            "| Administrator | admin | — | Administrator |\n"
            "| Paola Manager | pmanager | Project lead | Project manager |\n"
            "| Sara Engineer | sengineer | SIS / lead | Administrator, Safety engineer, Team member |\n");
  EXPECT_NE(blocco(BloccoRegistro::utenti_ruoli, true)
                .find("| Sara Engineer | sengineer | SIS / lead | Amministratore, Safety engineer, Membro del team |"),
            std::string::npos);
}

TEST_F(TabelleBloccoTest, HazardsAndSifsWithLabels) {
  // The values are SQL expressions, so char(10) puts a real line feed into the title. The later
  // code is inserted first to show that the table sorts by code and not by insertion.
  riga("hazard", "hazard_id, title, severity, likelihood, risk_level, sil_target, status",
       "'HZ002', 'Leak | flange' || char(10) || 'at pump', 3, 2, 'very_high', 1, 'approved'");
  // No status is given, and the row reads "Draft".
  riga("hazard", "hazard_id, title, severity, likelihood, risk_level, sil_target",
       "'HZ001', 'Fire', 4, 3, 'medium', 2");
  EXPECT_EQ(blocco(BloccoRegistro::pericoli),
            "\n| Code | Hazard | Severity | Likelihood | Risk | SIL target | Status |\n"
            "| --- | --- | --- | --- | --- | --- | --- |\n"
            "| HZ001 | Fire | 4 | 3 | Medium | 2 | Draft |\n"
            "| HZ002 | Leak / flange at pump | 3 | 2 | Very high | 1 | Approved |\n");
  EXPECT_NE(blocco(BloccoRegistro::pericoli, true)
                .find("| HZ002 | Leak / flange at pump | 3 | 2 | Molto alto | 1 | Approvato |"),
            std::string::npos);

  // Again the later code goes in first. The other SIF omits mode and status, which then print as
  // "Low demand" and "Design".
  riga("sif", "sif_id, title, sil_target, demand_mode, status", "'SIF002', 'Trip', 3, 'high', 'operational'");
  riga("sif", "sif_id, title, sil_target, sil_achieved", "'SIF001', 'Shutdown', 2, 2");
  // Neither SIF has devices: each reads "Incomplete" beside what it stores, in the SIF's
  // standing as every print states it.
  EXPECT_EQ(blocco(BloccoRegistro::sif),
            "\n| SIF | Title | SIL target | Mode of operation | SIL achieved | Status |\n"
            "| --- | --- | --- | --- | --- | --- |\n"
            "| SIF001 | Shutdown | 2 | Low demand | 2 · Incomplete | Design |\n"
            "| SIF002 | Trip | 3 | High demand | Incomplete | Operational |\n");
  EXPECT_NE(blocco(BloccoRegistro::sif, true).find("| SIF002 | Trip | 3 | Alta domanda | Incompleta | In esercizio |"),
            std::string::npos);

  // A current verification calculated with a subsystem without devices claims no SIL: its
  // stored 0 reads "Incomplete"; the current data differ from any revision's figures.
  const auto verifica = [&](const char* uid, int revisione, int corrente, bool logica) {
    // The subquery finds the row id from the SIF code. The flag logica decides whether the stored
    // breakdown marks the logic subsystem as available, which is what separates the two cases
    // below; the PFD of 0.5 and the SIL of 0 are the same in each call.
    riga("sil_verification",
         "global_uid, sif_id, revision_number, is_current, pfd_calculated, sil_achieved, verification_date, "
         "calculation_breakdown_snapshot",
         std::string("'") + uid + "', (SELECT id FROM sif WHERE sif_id = 'SIF002'), " + std::to_string(revisione) +
             ", " + std::to_string(corrente) + ", 0.5, 0, '2026-01-01', '{\"valoreMetrica\":0.5,\"dettaglio\":" +
             "{\"logica\":{\"disponibile\":" + (logica ? "true" : "false") + "}}}'");
  };
  // Gives the SIF a stored 0, so the cases below can tell a printed 0 from one that is withheld.
  esegui("UPDATE sif SET sil_achieved = 0 WHERE sif_id = 'SIF002'");
  // Revision 1 is not current and is never named in the status texts below.
  verifica("v-1", 1, 0, false);
  verifica("v-2", 2, 1, true);
  // The logic subsystem was available in revision 2, so its 0 is a real result and is printed
  // before "Incomplete".
  EXPECT_NE(blocco(BloccoRegistro::sif)
                .find("| SIF002 | Trip | 3 | High demand | 0 · Incomplete · Changed since verification (revision 2) |"),
            std::string::npos);
  // Now the breakdown lacks the logic subsystem, so the 0 is withheld and "Incomplete" comes
  // first. Revision 2 was also inserted as current, yet the text names revision 3.
  verifica("v-3", 3, 1, false);
  EXPECT_NE(blocco(BloccoRegistro::sif)
                .find("| SIF002 | Trip | 3 | High demand | Incomplete · Changed since verification (revision 3) |"),
            std::string::npos);
  EXPECT_NE(blocco(BloccoRegistro::sif, true)
                .find("| SIF002 | Trip | 3 | Alta domanda | Incompleta · Modificata dopo la verifica (revisione 3) |"),
            std::string::npos);
  // The verifications belong to SIF002, so the row of the other SIF must read as it did before.
  EXPECT_NE(blocco(BloccoRegistro::sif).find("| SIF001 | Shutdown | 2 | Low demand | 2 · Incomplete | Design |"),
            std::string::npos);
}

TEST_F(TabelleBloccoTest, SrsRegisterAndRequirements) {
  // The first SIF inserted gets row id 1, and the SRS rows below refer to these ids, not to the
  // codes: SRS-2 belongs to SIF002 and SRS-1 to SIF001. Swapping the two inserts would swap the
  // documents.
  riga("sif", "sif_id, title, sil_target", "'SIF002', 'Second', 2");
  riga("sif", "sif_id, title, sil_target", "'SIF001', 'First | one', 2");
  // The blank trip_settings must count as empty and produce no requirement line. No revision is
  // given here, and the document prints 01.
  riga("srs",
       "sif_id, document_number, title, sil_requirement, pfd_target, response_time_requirement, "
       "proof_test_interval, status, energize_to_trip, trip_settings, mttr_hours",
       "1, 'SRS-2', 'S2', 2, 0.01, 2.5, 12, 'implemented', 1, '  ', 8");
  // The revision is text, so its leading zero survives. Leaving out energize_to_trip still prints
  // a line, with "No".
  riga("srs",
       "sif_id, document_number, title, sil_requirement, pfd_target, response_time_requirement, "
       "proof_test_interval, revision, functional_requirement",
       "2, 'SRS-1', 'S1', 3, 0.0001, 1, 24, '03', 'Close XV-1' || char(10) || 'and XV-2'");
  // Rows follow the SIF code. The target uses both number layouts: 0.0001 lies below 0.001 and
  // prints as 1.00E-4, while 0.01 stays plain.
  EXPECT_EQ(blocco(BloccoRegistro::registro_srs),
            "\n| SIF | SRS number | Revision | Status | Required SIL | Target PFDavg / PFH |\n"
            "| --- | --- | --- | --- | --- | --- |\n"
            "| SIF001 | SRS-1 | 03 | Draft | 3 | 1.00E-4 |\n"
            "| SIF002 | SRS-2 | 01 | Implemented | 2 | 0.01 |\n");
  const std::string it = blocco(BloccoRegistro::registro_srs, true);
  EXPECT_NE(it.find("| SIF001 | SRS-1 | 03 | Bozza | 3 | 1,00E-4 |"), std::string::npos) << it;
  EXPECT_NE(it.find("| SIF002 | SRS-2 | 01 | Implementata | 2 | 0,01 |"), std::string::npos) << it;

  // Each SIF has its own heading, SRS reference and table. Fields without a value are skipped here
  // instead of showing a dash, so the two tables differ in length: only SIF002 has a restoration
  // time, only SIF001 a functional requirement.
  EXPECT_EQ(blocco(BloccoRegistro::requisiti_sif),
            "\n### SIF001 — First / one\n\nSRS SRS-1, revision 03\n"
            "\n| Requirement | Value |\n| --- | --- |\n"
            "| Functional requirement | Close XV-1 and XV-2 |\n"
            "| Required SIL | 3 |\n"
            "| Target PFDavg / PFH | 1.00E-4 |\n"
            "| Required response time | 1 |\n"
            "| Energise to trip | No |\n"
            "| Proof test interval (months) | 24 |\n"
            "\n### SIF002 — Second\n\nSRS SRS-2, revision 01\n"
            "\n| Requirement | Value |\n| --- | --- |\n"
            "| Required SIL | 2 |\n"
            "| Target PFDavg / PFH | 0.01 |\n"
            "| Required response time | 2.5 |\n"
            "| Energise to trip | Yes |\n"
            "| Mean time to restoration (h) | 8 |\n"
            "| Proof test interval (months) | 12 |\n");
  const std::string req_it = blocco(BloccoRegistro::requisiti_sif, true);
  // Fragments are enough for the Italian text, as the structure is already compared in full above.
  // On failure the missing fragment and the whole block are printed.
  for (const char* riga_it : {"SRS SRS-2, revisione 01\n", "| Intervento per eccitazione | Sì |",
                              "| Tempo di risposta richiesto | 2,5 |", "| PFDavg / PFH obiettivo | 1,00E-4 |"})
    EXPECT_NE(req_it.find(riga_it), std::string::npos) << riga_it << "\n" << req_it;
}

TEST_F(TabelleBloccoTest, AssessmentsCompetenceChangesAndDocuments) {
  // Stage 3 is inserted before stage 1, so the expected order shows sorting by stage.
  riga("fs_assessment", "stage, title, planned_date, independence, status, outcome",
       "3, 'Before start-up', '2024-09-01', 'independent_department', 'completed', 'passed_with_actions'");
  // With only stage and title given, independence and status still print, as "Independent person"
  // and "Planned", while dates, assessor and outcome show a dash.
  riga("fs_assessment", "stage, title", "1, 'After H&RA'");
  EXPECT_EQ(
      blocco(BloccoRegistro::valutazioni_fsa),
      "\n| Stage | Title | Planned | Performed | Lead assessor | Independence | Status | Outcome |\n"
      "| --- | --- | --- | --- | --- | --- | --- | --- |\n"
      "| 1 | After H&RA | — | — | — | Independent person | Planned | — |\n"
      "| 3 | Before start-up | 2024-09-01 | — | — | Independent department | Completed | Passed with actions |\n");
  // Dates keep the ISO order in English and become day/month/year in Italian, so 2024-09-01 reads
  // 01/09/2024.
  EXPECT_NE(
      blocco(BloccoRegistro::valutazioni_fsa, true)
          .find(
              "| 3 | Before start-up | 01/09/2024 | — | — | Reparto indipendente | Completata | Superata con azioni |"),
      std::string::npos);

  // Inserted first but listed second, since the records are ordered by name.
  riga("competence_record", "person_name, lifecycle_role, assessment_date", "'bruno', 'Verifier', '2024-02-03'");
  riga("competence_record", "person_name, qualifications", "'Anna', 'TÜV FS Eng'");
  EXPECT_EQ(blocco(BloccoRegistro::competenze, true),
            "\n| Persona | Ruolo nel ciclo di vita | Qualifiche | Formazione | Valutata il | Prossimo riesame |\n"
            "| --- | --- | --- | --- | --- | --- |\n"
            "| Anna | — | TÜV FS Eng | — | — | — |\n"
            "| bruno | Verifier | — | — | 03/02/2024 | — |\n");

  // The change request below refers to this SIF by row id 1, and the table must show its code
  // instead.
  riga("sif", "sif_id, title, sil_target", "'SIF001', 'Trip', 2");
  // The stored value is a full timestamp, of which the table keeps the date part.
  riga("modification_request", "request_number, title, sif_id, status, request_date",
       "'MOC-002', 'Raise setpoint', 1, 'analysis', '2024-04-05T08:00:00.000000Z'");
  // A request without a SIF must still be listed, with a dash in that column.
  riga("modification_request", "request_number, title", "'MOC-001', 'New alarm'");
  EXPECT_EQ(blocco(BloccoRegistro::modifiche),
            "\n| Number | Title | SIF | Status | Requested | Approved |\n| --- | --- | --- | --- | --- | --- |\n"
            "| MOC-001 | New alarm | — | Requested | — | — |\n"
            "| MOC-002 | Raise setpoint | SIF001 | Impact analysis | 2024-04-05 | — |\n");

  // The type is stored as a code and printed as its label, "P&ID". The timestamp loses its time
  // before it takes the Italian layout.
  riga("document", "document_number, title, document_type, revision_date, status",
       "'P-01', 'Loop drawing', 'p_id', '2024-07-08T09:10:11.000000Z', 'active'");
  EXPECT_EQ(blocco(BloccoRegistro::documenti, true),
            "\n| Numero | Titolo | Tipo | Data revisione | Stato |\n| --- | --- | --- | --- | --- |\n"
            "| P-01 | Loop drawing | P&ID | 08/07/2024 | Attivo |\n");
}

TEST_F(TabelleBloccoTest, AFailedQueryIsTheBlockError) {
  // With enforcement on, SQLite deletes a table's rows before dropping it, and rows that refer to
  // them could make the drop fail.
  esegui("PRAGMA foreign_keys = OFF");
  esegui("DROP TABLE document_sif");
  esegui("DROP TABLE document");
  // An unreadable register must come back as an error and not as the sentence for an empty one,
  // which would state something false in the document. The function is called directly because the
  // fixture's blocco would count the expected error as a test failure.
  EXPECT_EQ(prove::chiave(blocco_registro(c, BloccoRegistro::documenti, false)), "db.error");
}

}  // namespace
}  // namespace vlm
