// The validation rules as the guarded writes of the entity layer reach them: what is
// stored after a create or update, and that a refused write leaves the file unchanged.
#include <gtest/gtest.h>

#include "core/regex.h"
#include "core/tempo.h"
#include "db/entita.h"
#include "db/identificatori.h"
#include "prova/entita.h"

using namespace vlm;
using prove::errore_di;

namespace {

using prove::J;

// Sends each write through the entity layer as the administrator, so refusals come from the
// validation rules and not from missing rights. Each test has its own project in p, and counts
// such as "one hazard" rely on that.
class RegoleEntita : public ::testing::Test {
 protected:
  Risultato<Json> crea(const std::string& tabella, const Json& dati) {
    return entita_crea_esegui(p.c(), p.amministratore, tabella, dati);
  }
  Risultato<Json> aggiorna(const std::string& tabella, std::int64_t id, const Json& dati) {
    return entita_aggiorna_esegui(p.c(), p.amministratore, tabella, id, dati);
  }
  // For rows that a test needs only as a starting point. A refusal is recorded as a failure and
  // gives -1, and the test goes on, so the first failure reported is the one to read.
  std::int64_t crea_id(const std::string& tabella, const Json& dati) {
    auto r = crea(tabella, dati);
    if (!r.ok()) {
      ADD_FAILURE() << "create " << tabella << ": " << errore_di(r);
      return -1;
    }
    return (*r)["id"].get<std::int64_t>();
  }
  // A table name cannot be bound as an SQL parameter, so it is turned into an identifier before it
  // joins the query text.
  std::int64_t righe(const std::string& tabella) {
    return p.intero("SELECT COUNT(*) FROM " + identificatore_sql(tabella));
  }

  prove::ProgettoProva p;
};

}  // namespace

TEST_F(RegoleEntita, HazardsAreStoredWithNormalisedCodeAndTheirRiskCell) {
  // risk_level and sil_target sent by the client are dropped and derived again.
  auto r = crea("hazard", J(R"({"hazard_id":" hz001-a ","title":"Overpressure","severity":3,"likelihood":4,
                                 "risk_level":"low","sil_target":0})"));
  VLM_ATTESO_OK(r);
  // The code is trimmed and put in upper case before it is stored, so " hz001-a " becomes HZ001-A.
  // The duplicate check below therefore meets the normalised form.
  EXPECT_EQ((*r)["hazard_id"], "HZ001-A");
  // Severity 3 with likelihood 4 leads to the matrix cell "high" with SIL target 2, which replaces
  // the "low" and 0 sent by the client.
  EXPECT_EQ((*r)["risk_level"], "high");
  EXPECT_EQ((*r)["sil_target"], 2);
  auto id = (*r)["id"].get<std::int64_t>();

  struct Rifiuto {
    const char* dati;
    const char* errore;
  } rifiuti[] = {
      {R"({"hazard_id":"HZ001-A","title":"Again","severity":1,"likelihood":1})",
       R"({"key":"validation.duplicate_code","params":{"field":"hazard_id","value":"HZ001-A"}})"},
      {R"({"hazard_id":"HZ01","title":"Short","severity":1,"likelihood":1})",
       R"({"key":"validation.hazard_id_format","params":{"value":"HZ01"}})"},
      {R"({"hazard_id":"HZ002","title":"No likelihood","severity":1})",
       R"({"key":"validation.required","params":{"field":"likelihood"}})"},
  };
  for (const auto& c : rifiuti) {
    EXPECT_EQ(errore_di(crea("hazard", J(c.dati))), c.errore) << c.dati;
    // Checked after each refusal, so a row written before its error was found would be caught at
    // the case that caused it.
    EXPECT_EQ(righe("hazard"), 1);
  }

  // A pair without a cell in the project's matrix: refused on insert and on an update
  // that moves onto it, while other edits of the row keep their stored level.
  p.esegui("DELETE FROM risk_matrix WHERE severity = 5 AND likelihood = 5");
  EXPECT_EQ(errore_di(crea("hazard", J(R"({"hazard_id":"HZ003","title":"T","severity":5,"likelihood":5})"))),
            R"({"key":"validation.risk_matrix_cell_missing","params":{"likelihood":5,"severity":5}})");
  EXPECT_EQ(errore_di(aggiorna("hazard", id, J(R"({"severity":5,"likelihood":5})"))),
            R"({"key":"validation.risk_matrix_cell_missing","params":{"likelihood":5,"severity":5}})");
  // Reads the row again from the database, because the refused update must not have stored the new
  // severity while failing to find a level for it.
  auto dopo = entita_carica(p.c(), "hazard", id);
  VLM_ATTESO_OK(dopo);
  EXPECT_EQ((*dopo)["severity"], 3);
  EXPECT_EQ((*dopo)["risk_level"], "high");
  p.esegui("DELETE FROM risk_matrix WHERE severity = 3 AND likelihood = 4");
  // The cell for 3 and 4 is gone by now, so looking it up again would refuse this edit. It passes
  // because neither severity nor likelihood changes, and the stored level and target stay.
  auto titolo = aggiorna("hazard", id, J(R"({"title":"Renamed"})"));
  VLM_ATTESO_OK(titolo);
  EXPECT_EQ((*titolo)["risk_level"], "high");
  EXPECT_EQ((*titolo)["sil_target"], 2);
}

TEST_F(RegoleEntita, NumbersAndCodesGeneratedOnCreate) {
  crea_id("modification_request", J(R"({"title":"A","request_number":"MOC-007"})"));
  crea_id("modification_request", J(R"({"title":"B","request_number":"MOC-12"})"));
  auto moc = crea("modification_request", J(R"({"title":"C"})"));
  VLM_ATTESO_OK(moc);
  // The counter reads the digits as a number whatever their padding: 7 and 12 are in use, so the
  // next is 13, written with three digits as MOC-013.
  EXPECT_EQ((*moc)["request_number"], "MOC-013");
  EXPECT_EQ((*moc)["request_date"], data_oggi());

  auto audit = crea("fs_audit", J(R"({"title":"Audit"})"));
  VLM_ATTESO_OK(audit);
  EXPECT_EQ((*audit)["audit_number"], "AUD-001");

  auto rischio = crea("cyber_risk", J(R"({"threat":"Remote access","risk_level":"low"})"));
  VLM_ATTESO_OK(rischio);
  EXPECT_EQ((*rischio)["risk_number"], "CR-001");
  // Likelihood and severity were not sent and both become 3. The level is then derived from that
  // pair, so the "low" in the request gives way to "medium".
  EXPECT_EQ((*rischio)["likelihood"], 3);
  EXPECT_EQ((*rischio)["severity"], 3);
  EXPECT_EQ((*rischio)["risk_level"], "medium");
  // Nothing about the residual risk was sent, so its level is empty text and does not borrow the
  // derived "medium".
  EXPECT_EQ((*rischio)["residual_risk_level"], "");

  static const Regex pid(R"(^PID-[A-Z0-9]{15}$)");
  auto doc = crea("document", J(R"({"title":"P&ID unit 100","document_type":"p_id"})"));
  VLM_ATTESO_OK(doc);
  // The generated part is not predictable, so only its shape is checked: the prefix for this
  // document type and 15 capital letters or digits.
  EXPECT_TRUE(pid.trova((*doc)["document_number"].get<std::string>())) << (*doc)["document_number"];
  // A length of 27 rules out a plain date of 10 characters: the revision date carries a time as
  // well.
  EXPECT_EQ((*doc)["revision_date"].get<std::string>().size(), 27u);

  // Counters at the top of the range refuse the next number and write nothing.
  crea_id("modification_request", J(R"({"title":"Z","request_number":"MOC-18446744073709551615"})"));
  EXPECT_EQ(errore_di(crea("modification_request", J(R"({"title":"D"})"))),
            R"({"key":"validation.number_overflow","params":{"field":"request_number"}})");
  // The four rows are A, B, C and Z. The refused D must not be among them.
  EXPECT_EQ(righe("modification_request"), 4);
}

TEST_F(RegoleEntita, SifVotingAndProofTests) {
  // A voting of 3oo2 would ask for three votes out of two channels, so it is refused although it
  // is written in the right form.
  EXPECT_EQ(errore_di(crea("sif", J(R"({"sif_id":"SIF001","title":"T","sil_target":2,"input_voting":"3oo2"})"))),
            R"({"key":"validation.voting","params":{"field":"input_voting","value":"3oo2"}})");
  auto sif =
      crea("sif", J(R"({"sif_id":"sif001","title":"T","sil_target":2,"proof_test_interval":1,"logic_voting":"2oo3"})"));
  VLM_ATTESO_OK(sif);
  EXPECT_EQ((*sif)["sif_id"], "SIF001");
  // Input voting was not sent and becomes 1oo1, while the logic voting that was sent is kept.
  EXPECT_EQ((*sif)["input_voting"], "1oo1");
  EXPECT_EQ((*sif)["logic_voting"], "2oo3");

  auto prova = crea("proof_test", {{"sif_id", (*sif)["id"]},
                                   {"test_date", "2024-01-31"},
                                   {"sensor_trigger_test_ok", 1},
                                   {"final_element_trigger_test_ok", 1},
                                   {"loop_sicurezza_test_ok", 1}});
  VLM_ATTESO_OK(prova);
  // The interval of 1 month comes from the SIF, not from the test record. One month after 31
  // January would be 31 February, so the date falls back to the last day of that month, the 29th
  // in the leap year 2024.
  EXPECT_EQ((*prova)["next_test_date"], "2024-02-29");
  // The overall result was not sent either; with the three partial checks at 1 it is stored as 1.
  EXPECT_EQ((*prova)["test_result"], 1);

  // A device needs its identity columns.
  EXPECT_EQ(errore_di(crea("device", J(R"({"device_type":"input","manufacturer":"ACME","sil_capable":2})"))),
            R"({"key":"validation.required","params":{"field":"model"}})");
  auto uscita = crea_id("device", J(R"({"device_type":"output","manufacturer":"ACME","model":"V1","sil_capable":2})"));
  // The same model may be installed several times in a project.
  crea_id("device", J(R"({"device_type":"output","manufacturer":"ACME","model":"V1","sil_capable":2})"));
  // The device exists and so does the SIF; the refusal is about the pair, since an output device
  // may not be placed in the logic subsystem.
  EXPECT_EQ(errore_di(crea("sif_device", {{"sif_id", (*sif)["id"]}, {"device_id", uscita}, {"subsystem", "logic"}})),
            R"({"key":"validation.device_subsystem_mismatch","params":{"deviceType":"output","subsystem":"logic"}})");
  EXPECT_EQ(righe("sif_device"), 0);
}

// Each of the three entities is edited once as a draft and again after its status has moved on.
// The first edits prove that the same user and columns are accepted, so the later refusals can
// only come from the status.
TEST_F(RegoleEntita, WorkflowLocksOfSrsChangeRequestsAndPrograms) {
  auto sif = crea_id("sif", J(R"({"sif_id":"SIF001","title":"T","sil_target":2})"));
  auto srs = crea_id("srs", {{"sif_id", sif},
                             {"document_number", "SRS-001"},
                             {"title", "SRS"},
                             {"sil_requirement", 2},
                             {"pfd_target", 0.01},
                             {"response_time_requirement", 2.0},
                             {"proof_test_interval", 12}});
  auto moc = crea_id("modification_request", J(R"({"title":"Change"})"));
  auto prog = crea_id("application_program", J(R"({"code":" PLC-01 ","name":"Logic","version":"1.0"})"));
  // A draft is freely editable.
  VLM_ATTESO_OK(aggiorna("srs", srs, J(R"({"title":"SRS rev"})")));
  VLM_ATTESO_OK(aggiorna("modification_request", moc, J(R"({"title":"Change rev"})")));
  VLM_ATTESO_OK(aggiorna("application_program", prog, J(R"({"checksum":"0xAB"})")));

  // The workflows move on (their status columns are not writable through the generic layer).
  p.esegui("UPDATE srs SET status = 'approved' WHERE id = " + std::to_string(srs));
  // Direct SQL goes past the entity layer and its rules, which puts the row in the wanted state
  // without running a workflow.
  p.esegui("UPDATE modification_request SET status = 'approved' WHERE id = " + std::to_string(moc));
  p.esegui("UPDATE application_program SET status = 'released' WHERE id = " + std::to_string(prog));

  // The lock works by column: an approved SRS still takes approval_comments and an approved change
  // request still takes verification_notes, while their titles are refused. For the released
  // program the table tries the checksum, which was editable in the draft.
  struct Caso {
    const char* tabella;
    std::int64_t id;
    const char* dati;
    const char* errore;  // nullptr: accepted
  } casi[] = {
      {"srs", srs, R"({"title":"Other"})", R"({"key":"srs.not_editable","params":{"status":"approved"}})"},
      {"srs", srs, R"({"approval_comments":"Fine"})", nullptr},
      {"modification_request", moc, R"({"title":"Other"})",
       R"({"key":"moc.not_editable","params":{"status":"approved"}})"},
      {"modification_request", moc, R"({"verification_notes":"Checked"})", nullptr},
      {"application_program", prog, R"({"checksum":"0xCD"})",
       R"({"key":"application_program.not_editable","params":{"status":"released"}})"},
  };
  for (const auto& c : casi) {
    auto r = aggiorna(c.tabella, c.id, J(c.dati));
    if (c.errore) {
      EXPECT_EQ(errore_di(r), c.errore) << c.tabella << " " << c.dati;
    } else {
      EXPECT_TRUE(r.ok()) << c.tabella << " " << c.dati << ": " << errore_di(r);
    }
  }
  // The title is still the one given in the draft, so the refused "Other" was not written and the
  // accepted comment left the title alone.
  EXPECT_EQ(p.intero("SELECT COUNT(*) FROM srs WHERE title = 'SRS rev'"), 1);
  // The lock reaches the link table too: tying a SIF to a released program counts as changing the
  // program, and the error names the program's status.
  EXPECT_EQ(errore_di(crea("application_program_sif", {{"application_program_id", prog}, {"sif_id", sif}})),
            R"({"key":"application_program.not_editable","params":{"status":"released"}})");
}
