// The register summaries and the independence check on real project files.
#include "registri/riepilogo.h"
#include "progetto_registri.h"

#include "db/entita.h"

using namespace vlm;
using namespace vlm::prove;
using namespace vlm::registri;

namespace {

// Each test runs on its own new project file, so row ids start again at 1 and the expected JSON
// texts can hold them as literals.
class Riepilogo : public ProgettoRegistri {
 protected:
  // Inserts one risk and returns its id. `riesame` enters the SQL as it stands, so the caller
  // passes NULL or a date with its own quotes; the other arguments are quoted here, so "" is
  // stored as an empty text, not as NULL.
  std::int64_t rischio(const std::string& numero, const std::string& stato, const std::string& livello,
                       const std::string& residuo, const std::string& riesame, const std::string& contromisure) {
    return riga("cyber_risk",
                "risk_number, threat, status, risk_level, residual_risk_level, review_date, countermeasures",
                "'" + numero + "', 'Threat', '" + stato + "', '" + livello + "', '" + residuo + "', " + riesame +
                    ", '" + contromisure + "'");
  }
  // Joins the risk numbers with single spaces in the order received, so one comparison checks both
  // which risks are listed and their order. An empty list gives "".
  std::string nomi(const std::vector<RischioCyber>& v) {
    std::string s;
    for (const auto& r : v) s += (s.empty() ? "" : " ") + r.numero;
    return s;
  }
};

TEST_F(Riepilogo, CyberZonesAndRisks) {
  // `raggiunto` is SQL text, so "NULL" stores a real null. `elencata` says whether the summary
  // must report the zone as short of its target: Z1 (1 of 2), Z4 (2 of 3) and Z5 (nothing
  // achieved) are, Z3 (3 of 3) is not, and Z2 is left out because it includes no SIS, although its
  // level is null too.
  struct Zona {
    const char* codice;
    const char* tipo;
    int sis, target;
    const char* raggiunto;
    bool elencata;
  } zone[] = {{"Z1", "conduit", 1, 2, "1", true},
              {"Z2", "zone", 0, 2, "NULL", false},
              {"Z3", "zone", 1, 3, "3", false},
              {"Z4", "zone", 1, 3, "2", true},
              {"Z5", "zone", 1, 3, "NULL", true}};
  std::string attese;
  for (const auto& z : zone) {
    riga("cyber_zone", "code, name, kind, includes_sis, security_level_target, security_level_achieved",
         std::string("'") + z.codice + "', 'N', '" + z.tipo + "', " + std::to_string(z.sis) + ", " +
             std::to_string(z.target) + ", " + z.raggiunto);
    if (z.elencata) attese += (attese.empty() ? "" : " ") + std::string(z.codice);
  }
  // Today is 2025-01-15.
  rischio("CR-01", "open", "very_high", "", "'2025-01-15'", "Firewall");
  // Yesterday's date with a time part must count as past, and countermeasures of blanks and a line
  // feed must count as missing.
  rischio("CR-02", "open", "very_high", "medium", "'2025-01-14T10:00:00Z'", " \n ");
  rischio("CR-03", "mitigated", "low", "high", "NULL", "");
  rischio("CR-04", "closed", "high", "high", "NULL", "");
  rischio("CR-05", "accepted", "", "", "''", "");
  auto r = riepilogo_cyber_calcola(c);
  VLM_ATTESO_OK(r);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  // The five rows divide by kind: four zones and one conduit.
  EXPECT_EQ((std::pair{r->zone, r->condotti}), (std::pair{std::int64_t{4}, std::int64_t{1}}));
  std::string elencate;
  for (const auto& z : r->zoneSl) elencate += (elencate.empty() ? "" : " ") + z.codice;
  EXPECT_EQ(elencate, attese);
  // The total includes the closed CR-04; just CR-01 and CR-02 have the status open.
  EXPECT_EQ((std::pair{r->rischi, r->rischiAperti}), (std::pair{std::int64_t{5}, std::int64_t{2}}));
  // CR-01 has no residual level, so its very_high risk level counts instead. CR-02 drops out
  // because its medium residual level takes precedence, and CR-03 because it is mitigated, despite
  // a high residual level.
  EXPECT_EQ(nomi(r->residuoAlto), "CR-01");
  EXPECT_EQ(nomi(r->senzaContromisure), "CR-02");
  // A null date and an empty one both mean no review. CR-04 has a null date too, but it is closed.
  EXPECT_EQ(nomi(r->senzaRiesame), "CR-03 CR-05");
  // CR-01 is due today and is not yet overdue.
  EXPECT_EQ(nomi(r->riesameScaduto), "CR-02");
  const Json j = riepilogo_cyber_json(*r);
  // The closed CR-04 is not counted, so the values add up to four, and a risk without a level is
  // counted under the empty key.
  EXPECT_EQ(j["perLivello"].dump(), R"({"":1,"low":1,"very_high":2})");
  EXPECT_EQ(j["perLivelloResiduo"].dump(), R"({"":2,"high":1,"medium":1})");
  EXPECT_EQ(j["zoneSl"][0].dump(),
            R"({"id":1,"codice":"Z1","nome":"N","tipo":"conduit","slTarget":2,"slRaggiunto":1})");
  // The stored time survives in the JSON, even though the overdue test goes by the day.
  EXPECT_EQ(j["riesameScaduto"][0]["reviewDate"], "2025-01-14T10:00:00Z");
}

TEST_F(Riepilogo, AuditsPastADateAndSifsWithoutARelease) {
  // `motivo` is the reason expected in the list. A planned date counts while the audit is not
  // done: AUD-1 is a day late, AUD-2 is due today, AUD-3 is completed. A follow-up date still
  // counts after completion (AUD-4) but not after closure (AUD-5).
  struct Audit {
    const char* numero;
    const char* stato;
    const char* pianificata;
    const char* verifica;
    const char* motivo;  // nullptr: not listed
  } audit[] = {{"AUD-1", "in_progress", "'2025-01-14'", "NULL", "planned_overdue"},
               {"AUD-2", "planned", "'2025-01-15'", "NULL", nullptr},
               {"AUD-3", "completed", "'2020-01-01'", "NULL", nullptr},
               {"AUD-4", "completed", "NULL", "'2024-12-31T08:00'", "follow_up_overdue"},
               {"AUD-5", "closed", "'2020-01-01'", "'2020-01-01'", nullptr}};
  std::string attese;
  for (const auto& a : audit) {
    // Every row gets an outcome and a closed date, even the one in progress, so the result has to
    // follow from the status.
    riga("fs_audit", "audit_number, title, status, planned_date, follow_up_date, outcome, closed_date",
         std::string("'") + a.numero + "', 'A', '" + a.stato + "', " + a.pianificata + ", " + a.verifica +
             ", 'compliant', '2020-01-01'");
    if (a.motivo) attese += std::string(a.numero) + ":" + a.motivo + " ";
  }
  auto r = riepilogo_audit_calcola(c);
  VLM_ATTESO_OK(r);
  std::string elencati;
  for (const auto& a : *r) elencati += a.numero + ":" + a.motivo + " ";
  EXPECT_EQ(elencati, attese);
  // The second entry is AUD-4, whose stored 2024-12-31T08:00 is reported as the date alone.
  EXPECT_EQ((*r)[1].data, "2024-12-31");

  const auto operativa = sif("SIF001", "status", "'operational'");
  const auto validazione = sif("SIF002", "status", "'validation'");
  sif("SIF003", "status", "'design'");
  const auto provato = riga("application_program", "code, name, version, status", "'P', 'L', '1', 'tested'");
  const auto rilasciato = riga("application_program", "code, name, version, status", "'P', 'L', '2', 'released'");
  // Links a program to a SIF. The insert is written out because `riga` would add the two stamp
  // columns, which this one does not fill.
  auto collega = [&](std::int64_t p, std::int64_t s) {
    sql("INSERT INTO application_program_sif (global_uid, application_program_id, sif_id) VALUES ('" +
        global_uid_nuovo() + "', " + std::to_string(p) + ", " + std::to_string(s) + ")");
  };
  collega(provato, operativa);
  collega(rilasciato, validazione);
  // SIF001 is listed although it has a program, because that program is just tested. SIF002 has a
  // released one, and SIF003 has none but is still in design.
  auto senza = sif_senza_programma_elenca(c);
  VLM_ATTESO_OK(senza);
  ASSERT_EQ(senza->size(), 1u);
  EXPECT_EQ(sif_senza_programma_json((*senza)[0]).dump(),
            R"({"sifId":1,"codice":"SIF001","titolo":"Trip SIF001","stato":"operational"})");
}

TEST_F(Riepilogo, IndependenceOfTheAssessor) {
  const std::string H_COLONNE = "hazard_id, title, created_by, severity, likelihood, risk_level, sil_target";
  const std::string V_COLONNE =
      "sif_id, is_current, revision_number, verified_by, pfd_calculated, sil_achieved, verification_date";
  // Starts with a comma because it is appended right after the verifier's id, the fourth value of
  // `V_COLONNE`.
  const std::string V_VALORI = ", 0.001, 2, '2024-01-01'";
  // SIF001 with its SRS, two verification revisions and a hazard through its matrix;
  // SIF002 with a LOPA layer.
  const auto h1 = riga("hazard", H_COLONNE, "'HZ001', 'H', 3, 3, 3, 'medium', 1");
  // No matrix points to HZ002, so it must not appear among the involvements even though user 3
  // created it.
  riga("hazard", H_COLONNE, "'HZ002', 'H', 3, 3, 3, 'medium', 1");
  // This matrix is the one path from SIF001 to HZ001.
  const auto m = riga("ce_matrix", "matrix_id, hazard_id", "'CE-1', " + std::to_string(h1));
  const auto s1 = sif("SIF001", "ce_matrix_id, created_by", std::to_string(m) + ", 2");
  const auto s2 = sif("SIF002", "created_by, updated_by", "3, 3");
  riga("srs",
       "sif_id, document_number, title, sil_requirement, pfd_target, response_time_requirement, "
       "proof_test_interval, created_by, approved_by",
       std::to_string(s1) + ", 'SRS-1', 'S', 2, 0.01, 1, 12, 3, 3");
  // The superseded revision has the same verifier as the current one; the expected texts name rev.
  // 2 alone.
  riga("sil_verification", V_COLONNE, std::to_string(s1) + ", 0, 1, 3" + V_VALORI);
  const auto rev2 = riga("sil_verification", V_COLONNE, std::to_string(s1) + ", 1, 2, 3" + V_VALORI);
  const auto sc =
      riga("lopa_scenario", "scenario_id, title, created_by, initiating_event_frequency, severity, target_frequency",
           "'LS-1', 'L', 3, 0.1, 3, 1e-4");
  // The scenario row names no SIF itself; this layer's `linked_sif_id` ties LS-1 to SIF002.
  riga("lopa_layer", "scenario_id, layer_type, pfd, linked_sif_id",
       std::to_string(sc) + ", 'sis', 0.01, " + std::to_string(s2));

  // Flattens a check into one text: the error, "none", or how the user was found ("id" or "name"),
  // the user's id, and each involvement as entity/code/role in the order returned.
  auto verifica = [&](const std::string& dati) -> std::string {
    auto v = json_leggi(dati);
    EXPECT_TRUE(v.ok());
    auto r = fsa_indipendenza_verifica(c, *v);
    if (!r.ok()) return errore_testo(r.errore());
    if (!*r) return "none";
    std::string s = (**r).daNome ? "name " : "id ";
    s += std::to_string((**r).utenteId) + ":";
    for (const auto& k : (**r).coinvolgimenti) s += " " + k.entita + "/" + k.codice + "/" + k.ruolo;
    return s;
  };
  const std::string s1t = std::to_string(s1);
  // The lead assessor's name is trimmed and matched without regard to case, against the display
  // name or the `user_uid`. An assessor id takes precedence: 99 matches nobody, and the result is
  // "none" even though "pm" would have matched. "tm" is a real user with no involvement, which
  // also gives "none".
  struct Caso {
    std::string dati;
    std::string atteso;
  } casi[] = {
      {R"({"id":1,"stage":3,"assessor_user_id":3,"lead_assessor":""})",
       "id 3: sif/SIF002/created_by sif/SIF002/updated_by srs/SRS-1/created_by srs/SRS-1/approved_by "
       "sil_verification/SIF001 rev. 2/verified_by"},
      {R"({"id":1,"stage":1,"sif_id":)" + s1t + R"(,"lead_assessor":"  SERGIO engineer "})",
       "name 3: srs/SRS-1/created_by srs/SRS-1/approved_by sil_verification/SIF001 rev. 2/verified_by "
       "hazard/HZ001/created_by"},
      {R"({"id":1,"stage":1,"sif_id":)" + std::to_string(s2) + R"(,"lead_assessor":"se"})",
       "name 3: sif/SIF002/created_by sif/SIF002/updated_by lopa_scenario/LS-1/created_by"},
      {R"({"id":1,"stage":2,"sif_id":)" + s1t + R"(,"lead_assessor":"pm"})", "name 2: sif/SIF001/created_by"},
      {R"({"id":1,"stage":2,"assessor_user_id":99,"lead_assessor":"pm"})", "none"},
      {R"({"id":1,"stage":2,"lead_assessor":"Someone else"})", "none"},
      {R"({"id":1,"stage":2,"lead_assessor":"  "})", "none"},
      {R"({"id":1,"stage":2,"lead_assessor":"tm"})", "none"},
  };
  for (const auto& k : casi) EXPECT_EQ(verifica(k.dati), k.atteso) << k.dati;
  (void)rev2;

  // Two users answer to the same name: the lower id wins.
  sql("UPDATE user_profile SET display_name = 'pm' WHERE id = 3");
  // "PM" matches user 2 by `user_uid` and user 3 by the new display name, so both columns compete
  // on equal terms.
  EXPECT_EQ(verifica(R"({"id":1,"stage":2,"lead_assessor":"PM"})"), "name 2: sif/SIF001/created_by");

  // The list keeps the assessments with a warning, in the register's order.
  riga("fs_assessment", "stage, title, lead_assessor, planned_date", "2, ' B ', 'nobody', '2024-01-01'");
  // User 2 created SIF001, so this assessment gets a warning; the one before it names nobody known
  // and drops out of the list.
  const auto a = riga("fs_assessment", "stage, title, assessor_user_id", "1, ' A ', 2");
  auto elenco = fsa_indipendenza_elenca(c);
  VLM_ATTESO_OK(elenco);
  ASSERT_EQ(elenco->size(), 1u);
  // The title comes out trimmed, and `daNome` is false because the assessor was given by id.
  EXPECT_EQ(indipendenza_fsa_json((*elenco)[0]).dump(),
            R"({"fsaId":)" + std::to_string(a) +
                R"(,"stage":1,"titolo":"A","utenteId":2,"utente":"Paola Manager","daNome":false,"coinvolgimenti":[)"
                R"({"entita":"sif","id":1,"codice":"SIF001","ruolo":"created_by"}]})");
}

}  // namespace
