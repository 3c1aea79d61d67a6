// The workflow and closing functions called directly on a connection, as the example
// project does.
#include "progetto_registri.h"
#include "registri/chiusure.h"
#include "registri/comuni.h"
#include "registri/moc.h"
#include "registri/programmi.h"

using namespace vlm;
using namespace vlm::prove;
using namespace vlm::registri;

namespace {

// Helpers for application programs; the tests call the workflow functions directly on the
// connection c.
class Flussi : public ProgettoRegistri {
 protected:
  // The extra columns and values are SQL fragments appended as they are, so both must begin with a
  // comma and agree in number and order.
  std::int64_t programma(const std::string& codice, const std::string& versione, const std::string& stato,
                         const std::string& altro = "", const std::string& valori = "") {
    return riga("application_program", "code, name, version, status" + altro,
                "'" + codice + "', 'Logic', '" + versione + "', '" + stato + "'" + valori);
  }
  // Reads the status back from the table, so that a test sees what was stored and not only what an
  // action returned. The program must exist, or the step finds no row.
  std::string stato(std::int64_t id) {
    Istruzione s = std::move(*Istruzione::prepara(c, "SELECT status FROM application_program WHERE id = ?1"));
    EXPECT_TRUE(s.lega(1, ValoreSql::di_intero(id)).ok());
    EXPECT_TRUE(*s.passo());
    return s.testo(0);
  }
};

// Needs no project, so it is a plain TEST. Outer spaces and a time part are accepted, while a
// missing zero, another order of the parts or a day that does not exist is refused: 2024-02-29 is
// read, 2023-02-29 is not.
TEST(DateRegistri, TextDatesReadByTheirFirstTenCharacters) {
  struct Caso {
    const char* testo;
    const char* atteso;  // nullptr: "validation.date"
  } casi[] = {{" 2024-03-15 ", "2024-03-15"},
              {"2024-03-15T17:40:00Z", "2024-03-15"},
              {"2024-02-29", "2024-02-29"},
              {"2023-02-29", nullptr},
              {"2024-3-15", nullptr},
              {"15/03/2024", nullptr},
              {"", nullptr}};
  for (const auto& k : casi) {
    auto d = data_campo_leggi("end_date", k.testo);
    if (k.atteso) {
      // Must be an ASSERT: the next line reads the value, which exists only on success.
      ASSERT_TRUE(d.ok()) << k.testo;
      EXPECT_EQ(data_iso(*d), k.atteso);
    } else {
      EXPECT_EQ(errore_di(d), R"({"key":"validation.date","params":{"field":"end_date"}})") << k.testo;
    }
  }
}

// Today is 2025-01-15 and the request is dated 2025-02-01, so an approval without a date of its
// own, which takes today, would come before the request.
TEST_F(Flussi, ChangeRequestApprovalKeepsTheDateOrderAndRollsBack) {
  const auto id = riga("modification_request", "request_number, title, status, impact_analysis, request_date",
                       "'MOC-001', 'T', 'analysis', 'Checked', '2025-02-01'");
  EXPECT_EQ(errore_di(moc_azione_applica(c, chi(2), id, AzioneMoc::approve, std::nullopt, "")),
            R"({"key":"validation.date_order","params":{"after":"request_date","field":"approval_date"}})");
  // After the refusal neither the status nor the approver has changed.
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM modification_request WHERE status = 'analysis' AND approved_by IS NULL"), 1);
  // The refused approval leaves no change mark behind either; the accepted one below leaves
  // exactly one.
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM dirty_entity"), 0);
  // Roles before anything else: a team member learns nothing, a safety engineer may not approve.
  EXPECT_EQ(errore_di(moc_azione_applica(c, chi(4), 999, AzioneMoc::start_analysis, std::nullopt, "")),
            R"({"key":"auth.forbidden","params":{"roles":"amministratore, project_manager, safety_engineer"}})");
  // Approval has a narrower list of roles than starting the analysis: user 3 is missing from it.
  EXPECT_EQ(errore_di(moc_azione_applica(c, chi(3), id, AzioneMoc::approve, std::nullopt, "")),
            R"({"key":"auth.forbidden","params":{"roles":"amministratore, project_manager"}})");
  // With the request moved to 2025-01-10 the same call passes, which shows that the date order was
  // the only obstacle for user 2.
  sql("UPDATE modification_request SET request_date = '2025-01-10' WHERE id = " + std::to_string(id));
  auto r = moc_azione_applica(c, chi(2), id, AzioneMoc::approve, std::nullopt, "");
  VLM_ATTESO_OK(r);
  EXPECT_EQ((*r)["approval_date"], "2025-01-15");
  EXPECT_EQ((*r)["approved_by"], 2);
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM dirty_entity WHERE entity = 'modification_request'"), 1);
}

// Two released programs with different codes are set up so that releasing version 2 of PLC-A can
// be seen to replace only the version with the same code.
TEST_F(Flussi, ProgramTestReleaseAndSupersession) {
  const auto v1 = programma("PLC-A", "1", "released");
  const auto altro = programma("PLC-B", "1", "released");
  const auto v2 = programma("PLC-A", "2", "verified", ", test_result, verification_notes", ", 'failed', 'ok'");
  // No result given: the stored failed result is recorded again; the release then refuses it.
  auto r = programma_azione_applica(c, chi(3), v2, AzioneProgramma::test, {"Loop test", std::nullopt, std::nullopt});
  VLM_ATTESO_OK(r);
  EXPECT_EQ((*r)["test_result"], "failed");
  // No test date was given, so today is recorded.
  EXPECT_EQ((*r)["test_date"], "2025-01-15");
  EXPECT_EQ(errore_di(programma_azione_applica(c, chi(2), v2, AzioneProgramma::release, {})),
            R"({"key":"application_program.test_not_passed"})");
  // Only the stored result changes; the release that was just refused then goes through, so it
  // reads the result from the row.
  sql("UPDATE application_program SET test_result = 'passed' WHERE id = " + std::to_string(v2));
  VLM_ATTESO_OK(programma_azione_applica(c, chi(2), v2, AzioneProgramma::release, {}));
  // Releasing version 2 supersedes the earlier released version in the same action, while PLC-B
  // stays released.
  EXPECT_EQ(stato(v1), "superseded");
  EXPECT_EQ(stato(v2), "released");
  EXPECT_EQ(stato(altro), "released");
  // User 3 could record the test but may not supersede a program.
  EXPECT_EQ(errore_di(programma_azione_applica(c, chi(3), v2, AzioneProgramma::supersede, {})),
            R"({"key":"auth.forbidden","params":{"roles":"amministratore, project_manager"}})");

  // Verification with no data: the stored notes, and today without a stored date.
  const auto nuova = programma("PLC-C", "1", "development", ", verification_notes", ", ' Peer review '");
  r = programma_azione_applica(c, chi(1), nuova, AzioneProgramma::verify, {});
  VLM_ATTESO_OK(r);
  // The stored notes are taken over without their outer spaces.
  EXPECT_EQ((*r)["verification_notes"], "Peer review");
  EXPECT_EQ((*r)["verification_date"], "2025-01-15");
  EXPECT_EQ((*r)["verified_by"], 1);
  // The result is valid here, so the refusal comes from month 13 alone.
  EXPECT_EQ(errore_di(programma_azione_applica(c, chi(1), nuova, AzioneProgramma::test,
                                               {"x", std::string("passed"), std::string("2025-13-01")})),
            R"({"key":"validation.date","params":{"field":"test_date"}})");
  // A program still in development can be superseded without being verified, tested or released
  // first.
  const auto sviluppo = programma("PLC-D", "1", "development");
  VLM_ATTESO_OK(programma_azione_applica(c, chi(2), sviluppo, AzioneProgramma::supersede, {}));
  EXPECT_EQ(stato(sviluppo), "superseded");
}

// A new version keeps the design reference and the SIF links but starts without version, checksum,
// test result or verifier, since those belong to the earlier version.
TEST_F(Flussi, NewVersionCopiesReferencesAndLinks) {
  const auto s1 = sif("SIF001");
  const auto s2 = sif("SIF002");
  const auto v1 = programma("PLC-A", "1", "released", ", checksum, design_reference, test_result, verified_by",
                            ", 'abc', 'DD-7', 'passed', 3");
  // Links are inserted in the order s2, s1, against the order of the SIF ids, so that the check
  // below can tell whether the copy keeps the order of the links.
  for (auto s : {s2, s1})
    sql("INSERT INTO application_program_sif (global_uid, application_program_id, sif_id) VALUES ('" +
        global_uid_nuovo() + "', " + std::to_string(v1) + ", " + std::to_string(s) + ")");
  // User 2 may release a program but may not create a new version of it.
  EXPECT_EQ(errore_di(programma_versione_crea(c, chi(2), v1)),
            R"({"key":"auth.forbidden","params":{"roles":"amministratore, safety_engineer"}})");
  auto r = programma_versione_crea(c, chi(3), v1);
  VLM_ATTESO_OK(r);
  const Json& n = *r;
  EXPECT_EQ(n["status"], "development");
  EXPECT_EQ(n["version"], "");
  EXPECT_EQ(n["checksum"], "");
  EXPECT_EQ(n["test_result"], "");
  EXPECT_TRUE(n["verified_by"].is_null());
  EXPECT_EQ(n["design_reference"], "DD-7");
  EXPECT_EQ(n["created_by"], 3);
  // Creating a version leaves the old one released; it is superseded only when the new one is
  // released.
  EXPECT_EQ(stato(v1), "released");
  // The ids are joined without a separator and compared as one number: with s1 = 1 and s2 = 2 the
  // expected value is 21, and copying in the other order would give 12.
  EXPECT_EQ(conta(c,
                  "SELECT group_concat(sif_id, '') FROM (SELECT sif_id FROM application_program_sif WHERE "
                  "application_program_id = " +
                      n["id"].dump() + " ORDER BY id)"),
            std::stoll(std::to_string(s2) + std::to_string(s1)));
  EXPECT_EQ(errore_testo(errore_programma_non_trovato()),
            R"({"key":"db.not_found","params":{"entity":"application_program"}})");
}

TEST_F(Flussi, ClosingABypassReopenedThroughItsEndDate) {
  const auto s = sif("SIF001");
  const auto b = riga("sif_bypass", "sif_id, start_date, planned_end_date, end_date, status",
                      std::to_string(s) + ", '2024-02-25', '2024-02-28', NULL, 'active'");
  auto r = bypass_chiusura_registra(c, chi(3), b, "2024-03-01");
  VLM_ATTESO_OK(r);
  // From the planned end 2024-02-28 to 2024-03-01 there are two days because of the leap day; in a
  // common year it would be one.
  EXPECT_EQ(r->giorniRitardo, 2);  // 2024-02-29 exists
  // Compares just the first eight characters, which fixes "riga" as the first key whatever the row
  // contains.
  EXPECT_EQ(json_scrivi(esito_chiusura_bypass_json(*r)).substr(0, 8), R"({"riga":)");
  EXPECT_EQ(errore_di(bypass_chiusura_registra(c, chi(3), b, "2024-03-02")), R"({"key":"bypass.already_closed"})");
  // The generic form clears the end date: the bypass is active again and closes again.
  sql("UPDATE sif_bypass SET end_date = NULL, status = 'active' WHERE id = " + std::to_string(b));
  // The date lies one day before the planned end, so the delay is 0 and not -1.
  r = bypass_chiusura_registra(c, chi(1), b, "2024-02-27");
  VLM_ATTESO_OK(r);
  EXPECT_FALSE(r->oltreScadenza);
  EXPECT_EQ(r->giorniRitardo, 0);
  // User 3 may close a bypass, so this call gets past the roles and fails on the unknown id, which
  // the error reports.
  EXPECT_EQ(errore_di(bypass_chiusura_registra(c, chi(3), 999, "2024-02-27")),
            R"({"key":"db.not_found","params":{"entity":"sif_bypass","id":999}})");
}

}  // namespace
