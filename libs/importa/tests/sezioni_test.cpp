// The sections after the hazards, on real project files: HAZOP, devices, SIFs, LOPA.
#include "db/blob.h"
#include "importa_prova.h"
#include "zip/scrittore.h"

#include <gtest/gtest.h>

using namespace vlm;
using namespace vlm::prove;

namespace {

// Adds real attachments to the shared fixture. A test that needs files calls allegati before
// importa, because importa passes on whatever archive the fixture holds at that moment; the other
// tests run with the empty one.
class Sezioni : public ProgettoImport {
 protected:
  // The attachments of the export, in a real archive the import reads them from.
  void allegati(const std::vector<std::pair<std::string, std::string>>& voci) {
    auto z = ScrittoreZip::crea(dir / "export.zip", DataOraZip{});
    ASSERT_TRUE(z.ok());
    // An ASSERT in this helper returns from the helper alone: the failure is recorded, but the
    // calling test goes on.
    for (const auto& [nome, byte] : voci) ASSERT_TRUE(z->aggiungi(nome, byte).ok());
    // The archive must be closed before it is opened for reading, since a ZIP file keeps its
    // directory of entries at the end.
    ASSERT_TRUE(z->chiudi().ok());
    auto a = export_apri_zip(dir / "export.zip");
    ASSERT_TRUE(a.ok());
    archivio = std::move(a).valore();
  }
};

// A macro and not a constant, because the compiler joins it with the raw string literals on either
// side; a string_view could not be placed between them. It holds the numeric fields shared by the
// SRS items that are meant to get past the field checks.
#define SRS_VALORI R"("sil_requirement":2,"pfd_target":0.01,"response_time_requirement":2,"proof_test_interval":12)"

// A fragment without outer braces, to be spliced into a larger object by the tests. The order
// matters where a test compares row ids: HZ001 becomes row 1 and HZ002 row 2.
constexpr std::string_view PERICOLI = R"("hazards":[
    {"hazard_id":"HZ001","title":"A","severity":2,"likelihood":2},
    {"hazard_id":"HZ002","title":"B","severity":2,"likelihood":2}])";

}  // namespace

TEST_F(Sezioni, HazopNodesUniqueWithinTheirStudyAndOneEntryPerHazard) {
  // The node number 1 appears twice in H1 and once more in the second study. The entries cover an
  // owner that is not a text, a hazard used twice, a missing guide word, a target out of range and
  // an unknown hazard. H3 has no title, so its node must not arrive either.
  auto e = importa(J(std::string("{") + std::string(PERICOLI) + R"(,"hazop_studies":[
      {"study_id":"H1","title":"Study 1","nodes":[
         {"node_number":"1","name":"N1","order":4,"entries":[
            {"parameter":"flow","guide_word":"no","deviation":"No flow","severity":4,"likelihood":4,
             "risk_level":null,"hazard_id":"HZ001","action_owner":7},
            {"parameter":"flow","guide_word":"more","deviation":"More flow","hazard_id":"HZ001"},
            {"parameter":"flow","deviation":"Bad","hazard_id":"HZ002"},
            {"parameter":"level","guide_word":"less","deviation":"Low","hazard_id":"HZ002","sil_target":9}]},
         {"node_number":"1","name":"N1b"},
         {"node_number":"2"}]},
      {"study_id":"H1","title":"Study 2","nodes":[{"node_number":"1","name":"N2","entries":[
            {"parameter":"flow","guide_word":"no","deviation":"X","hazard_id":"HZ404"}]}]},
      {"study_id":"H3","nodes":[{"node_number":"1","name":"Never"}]}]})"));
  // The repeated node in H1 becomes 1-2, while the node of the second study keeps 1, because
  // numbers are compared within one study. The sort order comes from the exported order, 4 for N1,
  // and is 0 when none is given. Node 2 has no name and is absent.
  EXPECT_EQ(righe("SELECT s.study_id, n.node_number, n.name, n.sort_order FROM hazop_node n "
                  "JOIN hazop_study s ON s.id = n.study_id ORDER BY n.id"),
            J(R"([["H1","1","N1",4],["H1","1-2","N1b",0],["H1-2","1","N2",0]])"));
  // The derived level stays when the exported one is null; the first entry takes the hazard,
  // a skipped entry leaves it to the next one.
  EXPECT_EQ(righe("SELECT e.deviation, e.risk_level, h.hazard_id, e.action_owner_id FROM hazop_entry e "
                  "LEFT JOIN hazard h ON h.id = e.hazard_record_id ORDER BY e.id"),
            J(R"([["No flow","high","HZ001",null],["More flow","",null,null],["Low","","HZ002",null],)"
              R"(["X","",null,null]])"));
  // The sequence shows the path of the import: the entries of a node are handled before the next
  // node, and the nodes of a study before the next study. Entries are named by study, node and
  // deviation, using codes already assigned, hence H1-2/1: X. The numeric owner 7 leaves no
  // warning.
  EXPECT_EQ(
      avvisi_testo(e.avvisi),
      (std::vector<std::string>{
          R"({"chiave":"quorvan.warning.hazard_already_linked","parametri":{"code":"H1/1: More flow","hazard":"HZ001"}})",
          R"({"chiave":"quorvan.warning.skipped","parametri":{"code":"H1/1: Bad","entity":"hazop_entry","error":"validation.required","errorParams":{"field":"guide_word"}}})",
          R"({"chiave":"quorvan.warning.invalid_value_ignored","parametri":{"code":"H1/1: Low","entity":"hazop_entry","field":"sil_target","value":9}})",
          R"({"chiave":"quorvan.warning.code_changed","parametri":{"entity":"hazop_node","from":"1","to":"1-2"}})",
          R"({"chiave":"quorvan.warning.skipped","parametri":{"code":"H1/2","entity":"hazop_node","error":"validation.required","errorParams":{"field":"name"}}})",
          R"({"chiave":"quorvan.warning.code_changed","parametri":{"entity":"hazop_study","from":"H1","to":"H1-2"}})",
          R"({"chiave":"quorvan.warning.missing_reference","parametri":{"code":"H1-2/1: X","entity":"hazop_entry","ref":"HZ404","target":"hazard"}})",
          R"({"chiave":"quorvan.warning.skipped","parametri":{"code":"H3","entity":"hazop_study","error":"validation.required","errorParams":{"field":"title"}}})"}));
}

TEST_F(Sezioni, DevicesPerSubsystemAndSifAssignments) {
  // Acme PT is listed as input and as output, and Box C as logic only, but the SIFs use them in
  // other subsystems as well. The library also holds a device no SIF uses. The first input list
  // mixes a padded name, an unknown device, a plain text and a repeated device.
  auto e = importa(J(R"({"device_library":[
      {"manufacturer":"Acme","model":"PT","device_type":"input","sil_capable":2,"lambda_du":1e-7},
      {"manufacturer":"Acme","model":"PT","device_type":"output","sil_capable":3},
      {"manufacturer":"Box","model":"C","device_type":"logic","sil_capable":2,"is_composite":true,
       "lambda_du":3e-7,"lambda_dd":2e-6},
      {"manufacturer":"Unused","model":"U","device_type":"input","sil_capable":2}],
    "cne_matrices":[{"matrix_id":"M1"}],
    "sifs":[
      {"sif_id":"SIF001","title":"One","sil_target":2,"cause_effect_matrix_id":"M1","input_devices":[
         {"device_manufacturer":" Acme ","device_model":"PT","tag_numbers":"PT-1"},
         {"device_manufacturer":"Nobody","device_model":"X"},
         "text",
         {"device_manufacturer":"Acme","device_model":"PT"}],
       "logic_devices":[{"device_manufacturer":"Box","device_model":"C"}]},
      {"sif_id":"SIF001","title":"Two","sil_target":2,"cause_effect_matrix_id":"M1",
       "input_devices":[{"device_manufacturer":"Acme","device_model":"PT"}],
       "output_devices":[{"device_manufacturer":"Box","device_model":"C"}]},
      {"sif_id":"SIF002","title":"Three","sil_target":2,"logic_voting":"3oo2",
       "logic_devices":[{"device_manufacturer":"Acme","device_model":"PT"}]},
      {"sil_target":2,"input_devices":[{"device_manufacturer":"Nobody","device_model":"X"}]}]})"));
  // Devices are created for the subsystems that use them, so Unused and the output form of Acme PT
  // do not appear. Where no library item has the needed type, the first one with the same maker
  // and model is copied under the new type: Acme PT as logic takes 2 and 1e-7 from the input item,
  // not the 3 of the output item.
  EXPECT_EQ(righe("SELECT manufacturer, model, device_type, sil_capable, lambda_du FROM device ORDER BY id"),
            J(R"([["Acme","PT","input",2,1e-7],["Box","C","logic",2,3e-7],["Box","C","output",2,3e-7],)"
              R"(["Acme","PT","logic",2,1e-7]])"));
  // The second SIF001 becomes SIF003 and not SIF002, because SIF002 is claimed by a later item and
  // codes are assigned over the whole list. A matrix belongs to one SIF, so SIF003 stays without
  // M1. The voting 3oo2 asks for more channels than it has and falls back to 1oo1.
  EXPECT_EQ(righe("SELECT s.sif_id, m.matrix_id, s.logic_voting FROM sif s LEFT JOIN ce_matrix m "
                  "ON m.id = s.ce_matrix_id ORDER BY s.id"),
            J(R"([["SIF001","M1","1oo1"],["SIF003",null,"1oo1"],["SIF002",null,"1oo1"]])"));
  // Positions are counted after the plain text is dropped but before devices are looked up. The
  // unknown device therefore uses up position 1, and the second Acme PT lands at 2.
  EXPECT_EQ(righe("SELECT s.sif_id, d.subsystem, d.sort_order, v.device_type, d.tag_numbers FROM sif_device d "
                  "JOIN sif s ON s.id = d.sif_id JOIN device v ON v.id = d.device_id ORDER BY d.id"),
            J(R"([["SIF001","input",0,"input","PT-1"],["SIF001","input",2,"input",""],)"
              R"(["SIF001","logic",0,"logic",""],["SIF003","input",0,"input",""],)"
              R"(["SIF003","output",0,"output",""],["SIF002","logic",0,"logic",""]])"));
  // Warnings about devices come first, since the library is handled before the SIFs. Box C gets
  // two rows but one composite warning. The last SIF is skipped for its missing title, and its
  // unknown device is not reported on top of that.
  EXPECT_EQ(
      avvisi_testo(e.avvisi),
      (std::vector<std::string>{
          R"({"chiave":"quorvan.warning.composite_without_components","parametri":{"manufacturer":"Box","model":"C"}})",
          R"({"chiave":"quorvan.warning.device_type_changed","parametri":{"from":"logic","manufacturer":"Box","model":"C","to":"output"}})",
          R"({"chiave":"quorvan.warning.device_type_changed","parametri":{"from":"input","manufacturer":"Acme","model":"PT","to":"logic"}})",
          R"({"chiave":"quorvan.warning.device_not_found","parametri":{"code":"SIF001","manufacturer":"Nobody","model":"X"}})",
          R"({"chiave":"quorvan.warning.code_changed","parametri":{"entity":"sif","from":"SIF001","to":"SIF003"}})",
          R"({"chiave":"quorvan.warning.matrix_already_linked","parametri":{"code":"SIF003","matrix":"M1"}})",
          R"({"chiave":"quorvan.warning.invalid_voting","parametri":{"code":"SIF002","entity":"sif","field":"logic_voting","value":"3oo2"}})",
          R"({"chiave":"quorvan.warning.code_changed","parametri":{"entity":"sif","from":"","to":"SIF004"}})",
          R"({"chiave":"quorvan.warning.skipped","parametri":{"code":"SIF004","entity":"sif","error":"validation.required","errorParams":{"field":"title"}}})"}));
  // The counts match the rows in the file: the copied types count as devices, while the skipped
  // SIF and the unknown device add nothing.
  EXPECT_EQ(e.conteggi.at("device"), 4);
  EXPECT_EQ(e.conteggi.at("sif"), 3);
  EXPECT_EQ(e.conteggi.at("sif_device"), 6);
}

TEST_F(Sezioni, LopaLayersAndLinks) {
  // The SIF is exported in lower case and gets the code SIF001 on the way in. Two layers refer to
  // it, one in each spelling, and a third sis-free layer lacks its pfd. Both scenarios that share
  // the code L1 also share the hazard HZ001.
  auto e = importa(J(std::string("{") + std::string(PERICOLI) + R"(,
    "sifs":[{"sif_id":"sif001","title":"One","sil_target":2}],
    "lopa_scenarios":[
      {"scenario_id":"L1","title":"S1","initiating_event_frequency":0.1,"severity":3,"hazard_id":"HZ001",
       "layers":[{"layer_type":"bpcs","pfd":0.1},{"layer_type":"sis","pfd":0.01,"order":7,"linked_sif_id":"sif001"},
                 {"layer_type":"sis","pfd":0.01,"linked_sif_id":"SIF001"},{"layer_type":"bpcs"}]},
      {"scenario_id":"L1","title":"S2","initiating_event_frequency":0.1,"severity":3,"hazard_id":"HZ001",
       "layers":[{"layer_type":"alarm_operator","pfd":0.1}]},
      {"title":"S3","severity":3,"layers":[{"layer_type":"bpcs","pfd":0.1}]}]})"));
  // Unlike HAZOP entries, several scenarios may point to the same hazard, so both keep HZ001. The
  // third scenario has no initiating frequency and is skipped together with its layer.
  EXPECT_EQ(righe("SELECT s.scenario_id, h.hazard_id FROM lopa_scenario s LEFT JOIN hazard h ON h.id = s.hazard_id "
                  "ORDER BY s.id"),
            J(R"([["L1","HZ001"],["L1-2","HZ001"]])"));
  // References are matched against the code as exported, not as assigned. The layer that says
  // sif001 is linked, while the one that says SIF001 loses its link but is still kept. The order 7
  // is taken as given and the other layers get 0.
  EXPECT_EQ(righe("SELECT l.layer_type, l.sort_order, f.sif_id FROM lopa_layer l LEFT JOIN sif f "
                  "ON f.id = l.linked_sif_id ORDER BY l.id"),
            J(R"([["bpcs",0,null],["sis",7,"SIF001"],["sis",0,null],["alarm_operator",0,null]])"));
  // A new code is reported before the item is tried, so the scenario without a code shows both the
  // change to IMPORTED and the skip that follows.
  EXPECT_EQ(
      avvisi_testo(e.avvisi),
      (std::vector<std::string>{
          R"({"chiave":"quorvan.warning.code_changed","parametri":{"entity":"sif","from":"sif001","to":"SIF001"}})",
          R"({"chiave":"quorvan.warning.missing_reference","parametri":{"code":"L1","entity":"lopa_layer","ref":"SIF001","target":"sif"}})",
          R"({"chiave":"quorvan.warning.skipped","parametri":{"code":"L1","entity":"lopa_layer","error":"validation.required","errorParams":{"field":"pfd"}}})",
          R"({"chiave":"quorvan.warning.code_changed","parametri":{"entity":"lopa_scenario","from":"L1","to":"L1-2"}})",
          R"({"chiave":"quorvan.warning.code_changed","parametri":{"entity":"lopa_scenario","from":"","to":"IMPORTED"}})",
          R"({"chiave":"quorvan.warning.skipped","parametri":{"code":"IMPORTED","entity":"lopa_scenario","error":"validation.required","errorParams":{"field":"initiating_event_frequency"}}})"}));
}

namespace {

// A fragment for splicing after the project object. It holds three SIFs that become rows 1 to 3 in
// this order, which the document test relies on when it compares link ids. SIF404 is left out on
// purpose by the tests that use it as an unknown reference.
constexpr std::string_view DUE_SIF = R"("sifs":[{"sif_id":"SIF001","title":"One","sil_target":2},
    {"sif_id":"SIF002","title":"Two","sil_target":2},{"sif_id":"SIF003","title":"Three","sil_target":2}])";

}  // namespace

TEST_F(Sezioni, VerificationsKeepOneCurrentRevisionPerSif) {
  // SIF001 has three revisions, out of order, with none marked as current, and SIF002 has two that
  // both claim to be. The safety engineer u3 in the project object is what makes u3 a known user,
  // so approvals naming u3 can be resolved. Revision 4 lacks its achieved level, and the last item
  // names an unknown SIF.
  auto e = importa(J(R"({"project":{"safety_engineer":"u3"},)" + std::string(DUE_SIF) + R"(,"sil_verifications":[
      {"sif_id":"SIF001","revision_number":1,"is_current":0,"pfd_calculated":0.01,"sil_achieved":2},
      {"sif_id":"SIF001","revision_number":3,"is_current":0,"pfd_calculated":0.01,"sil_achieved":2,
       "calculation_breakdown_snapshot":{"b":[1, 2],"a":"x"}},
      {"sif_id":"SIF001","revision_number":2,"is_current":false,"pfd_calculated":0.01,"sil_achieved":2,"approved":1,
       "approved_date":"2025-01-01"},
      {"sif_id":"SIF002","revision_number":1,"is_current":1,"pfd_calculated":0.01,"sil_achieved":2,
       "approved":1,"approved_by":"u3","approved_date":"2025-01-02","verified_by":"u3"},
      {"sif_id":"SIF002","revision_number":2,"is_current":1,"pfd_calculated":0.01,"sil_achieved":2,
       "calculation_breakdown_snapshot":null},
      {"sif_id":"SIF002","revision_number":4,"pfd_calculated":0.01,"approved":1},
      {"sif_id":"SIF404","revision_number":1,"pfd_calculated":0.01,"sil_achieved":2}]})"));
  // Each SIF with revisions ends with one current: the highest number, 3, for SIF001, although 2
  // comes later in the list, and 2 for SIF002, where revision 1 has to step back. Approval without
  // an approver is dropped along with its date. The snapshot is stored as compact text with sorted
  // keys, and as {} when null or absent. No verification date is given, so a full timestamp of 27
  // characters is filled in.
  EXPECT_EQ(righe("SELECT f.sif_id, v.revision_number, v.is_current, v.approved, v.approved_date, "
                  "p.user_uid, v.calculation_breakdown_snapshot, length(v.verification_date) FROM sil_verification v "
                  "JOIN sif f ON f.id = v.sif_id LEFT JOIN user_profile p ON p.id = v.approved_by ORDER BY v.id"),
            J(R"([["SIF001",1,0,0,null,null,"{}",27],)"
              R"(["SIF001",3,1,0,null,null,"{\"a\":\"x\",\"b\":[1,2]}",27],)"
              R"(["SIF001",2,0,0,null,null,"{}",27],)"
              R"(["SIF002",1,0,1,"2025-01-02","u3","{}",27],)"
              R"(["SIF002",2,1,0,null,null,"{}",27]])"));
  // The step back of a skipped revision leaves no warning of its own: only "skipped".
  EXPECT_EQ(
      avvisi_testo(e.avvisi),
      (std::vector<std::string>{
          R"({"chiave":"quorvan.warning.invalid_value","parametri":{"code":"SIF001 rev. 2","entity":"sil_verification","field":"approved","replacement":"0","value":1}})",
          R"({"chiave":"quorvan.warning.skipped","parametri":{"code":"SIF002 rev. 4","entity":"sil_verification","error":"validation.required","errorParams":{"entity":"sil_verification","field":"sil_achieved"}}})",
          R"({"chiave":"quorvan.warning.missing_reference","parametri":{"code":"SIF404 rev. 1","entity":"sil_verification","ref":"SIF404","target":"sif"}})",
          R"({"chiave":"quorvan.warning.verification_current_set","parametri":{"code":"SIF001","revision":3}})"}));
}

TEST_F(Sezioni, ValidationsAndProofTests) {
  // The first validation has a numeric user and no status, the second is complete and the third
  // names an unknown SIF. The proof tests all pass their three checks, so the derived result is 1
  // and any other stored value must come from the export. Two of them share SIF and date, and both
  // are to be kept.
  auto e = importa(J(R"({"project":{"safety_engineer":"u3"},)" + std::string(DUE_SIF) + R"(,
    "sil_validations":[{"sif_id":"SIF001","validated_by":7,"comments":"c"},
                       {"sif_id":"SIF001","status":"completed","validated_by":"u3"},{"sif_id":"SIF404"}],
    "proof_tests":[
      {"sif_id":"SIF001","test_date":"2025-01-01","sensor_trigger_test_ok":1,"final_element_trigger_test_ok":1,
       "loop_sicurezza_test_ok":1,"test_result":0},
      {"sif_id":"SIF001","test_date":"2025-01-01","sensor_trigger_test_ok":1,"final_element_trigger_test_ok":1,
       "loop_sicurezza_test_ok":1,"test_result":null},
      {"sif_id":"SIF002","test_date":"2025-02-01","sensor_trigger_test_ok":1,"final_element_trigger_test_ok":1,
       "loop_sicurezza_test_ok":1,"test_result":2,"performed_by":"u3"}]})"));
  // A missing status becomes pending. The numeric user 7 gives an empty reference without a
  // warning, and the validation is still kept.
  EXPECT_EQ(righe("SELECT f.sif_id, v.status, p.user_uid FROM sil_validation v JOIN sif f ON f.id = v.sif_id "
                  "LEFT JOIN user_profile p ON p.id = v.validated_by ORDER BY v.id"),
            J(R"([["SIF001","pending",null],["SIF001","completed","u3"]])"));
  // An exported result replaces the derived one; one the table cannot hold leaves it.
  EXPECT_EQ(righe("SELECT f.sif_id, t.test_result, p.user_uid FROM proof_test t JOIN sif f ON f.id = t.sif_id "
                  "LEFT JOIN user_profile p ON p.id = t.performed_by ORDER BY t.id"),
            J(R"([["SIF001",0,null],["SIF001",1,null],["SIF002",1,"u3"]])"));
  // The value 2 is reported and dropped, so the third test keeps the derived 1. The explicit 0 and
  // the null pass without a warning.
  EXPECT_EQ(
      avvisi_testo(e.avvisi),
      (std::vector<std::string>{
          R"({"chiave":"quorvan.warning.missing_reference","parametri":{"code":"SIF404","entity":"sil_validation","ref":"SIF404","target":"sif"}})",
          R"({"chiave":"quorvan.warning.invalid_value_ignored","parametri":{"code":"SIF002 2025-02-01","entity":"proof_test","field":"test_result","value":2}})"}));
  EXPECT_EQ(e.conteggi.at("proof_test"), 3);
  EXPECT_EQ(e.conteggi.at("sil_validation"), 2);
}

TEST_F(Sezioni, SrsOnePerSifWithItsApprover) {
  // The items cover an SRS with approver and reviewer, a second one for the same SIF, one without
  // a number that claims to be implemented, a repeated number on another SIF, and one for an
  // unknown SIF.
  auto e = importa(J(R"({"project":{"safety_engineer":"u3"},)" + std::string(DUE_SIF) +
                     R"(,"srs":[
      {"document_number":"SRS-1","sif_id":"SIF001","title":"A","status":"approved",)" SRS_VALORI R"(,"approved_by":"u3",
       "approval_date":"2025-03-01","reviewed_by":"u3","review_comments":"fine"},
      {"document_number":"SRS-9","sif_id":"SIF001","title":"B",)" SRS_VALORI R"(},
      {"document_number":"","sif_id":"SIF002","title":"C",)" SRS_VALORI
                     R"(,"status":"implemented","approval_date":"2025-03-01"},
      {"document_number":"SRS-1","sif_id":"SIF003","title":"D",)" SRS_VALORI R"(,"status":"draft"},
      {"document_number":"SRS-5","sif_id":"SIF404"}]})"));
  // SIF001 keeps the first SRS it is given. The item for SIF002 names no approver, so implemented
  // is lowered to review and the approval date is not stored. The repeated number SRS-1 is made
  // unique as SRS-1-2, since the limit of one per SIF and the uniqueness of numbers are separate
  // rules.
  EXPECT_EQ(righe("SELECT f.sif_id, s.document_number, s.status, a.user_uid, s.approval_date, r.user_uid, "
                  "s.review_comments FROM srs s JOIN sif f ON f.id = s.sif_id LEFT JOIN user_profile a "
                  "ON a.id = s.approved_by LEFT JOIN user_profile r ON r.id = s.reviewed_by ORDER BY s.id"),
            J(R"([["SIF001","SRS-1","approved","u3","2025-03-01","u3","fine"],)"
              R"(["SIF002","IMPORTED","review",null,null,null,""],)"
              R"(["SIF003","SRS-1-2","draft",null,null,null,""]])"));
  // SRS-9 and SRS-5 are refused as whole items and leave one warning each, about the SIF and not
  // about their other fields.
  EXPECT_EQ(
      avvisi_testo(e.avvisi),
      (std::vector<std::string>{
          R"({"chiave":"quorvan.warning.duplicate_srs","parametri":{"code":"SRS-9","sif":"SIF001"}})",
          R"({"chiave":"quorvan.warning.code_changed","parametri":{"entity":"srs","from":"","to":"IMPORTED"}})",
          R"({"chiave":"quorvan.warning.invalid_value","parametri":{"code":"IMPORTED","entity":"srs","field":"status","replacement":"review","value":"implemented"}})",
          R"({"chiave":"quorvan.warning.code_changed","parametri":{"entity":"srs","from":"SRS-1","to":"SRS-1-2"}})",
          R"({"chiave":"quorvan.warning.missing_reference","parametri":{"code":"SRS-5","entity":"srs","ref":"SIF404","target":"sif"}})"}));
}

TEST_F(Sezioni, DocumentsWithSubtypeFileAndLinks) {
  const std::string buono = "%PDF-1.4 good", altro = "%PDF-1.4 other";
  // The archive must be in place before the import runs. Both files are really there, so the
  // second document can fail on its hash and not on a missing entry.
  allegati({{"files/a.pdf", buono}, {"files/b.pdf", altro}});
  const std::string hash = sha256_hex(buono);
  std::string maiuscolo = hash;
  // The export gives the hash in upper case and the stored one is in lower case, so the comparison
  // has to ignore case. The cast to unsigned char is needed because toupper is undefined for
  // negative values.
  for (char& ch : maiuscolo) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // The first document is complete, with repeated and unknown links and with ids in its
  // specialized data that belong to the old file. The second claims the hash of a.pdf for b.pdf.
  // The third has no number and a file that is not in the archive, and the fourth has no title.
  auto e = importa(J(R"({"project":{"safety_engineer":"u3"},)" + std::string(DUE_SIF) + "," + std::string(PERICOLI) +
                     R"(,"documents":[
      {"document_number":"DOC-1","title":"Manual","document_type":"manual","status":"approved","approved_by":"u3",
       "category":"Plant","file_zip_path":"files/a.pdf","file_hash":")" +
                     maiuscolo + R"(",
       "specialized_data":{"model":"manual","id":7,"document_id":3},
       "related_sifs":["SIF001","SIF001","SIF404"],"related_hazards":["HZ002"]},
      {"document_number":"DOC-1","title":"Drawing","document_type":"drawing","status":"active",
       "approval_date":"2025-01-01","file_zip_path":"files/b.pdf","file_hash":")" +
                     hash + R"(",
       "specialized_data":{"model":"manual"}},
      {"title":"Nameless","document_type":"procedure","file_zip_path":"files/none.pdf",
       "specialized_data":{"model":"report"}},
      {"document_number":"DOC-7","category":" new one ","specialized_data":{"model":"manual"},
       "related_sifs":["SIF002"]}]})"));
  // Only the first six characters of the number are compared, because a generated number such as
  // the PROCE- one has a tail this test does not fix. The failed hash and the missing file cost
  // the documents their file, not their row. As with the SRS, a status and date without an
  // approver fall back to review and no date.
  EXPECT_EQ(
      righe(
          "SELECT substr(d.document_number, 1, 6), d.status, a.user_uid, d.approval_date, d.file_name, d.file_sha256, "
          "c.name FROM document d LEFT JOIN user_profile a ON a.id = d.approved_by LEFT JOIN "
          "document_category c ON c.id = d.category_id ORDER BY d.id"),
      J(R"([["DOC-1","approved","u3",null,"a.pdf",")" + hash +
        R"(","Plant"],)"
        R"(["DOC-1-","review",null,null,"",null,null],)"
        R"(["PROCE-","draft",null,null,"",null,null]])"));
  // Only the matching content is stored; the category of a skipped document stays.
  EXPECT_EQ(righe("SELECT sha256 FROM blob"), J(R"([[")" + hash + R"("]])"));
  EXPECT_EQ(righe("SELECT name FROM document_category ORDER BY id"), J(R"([["Plant"],["new one"]])"));
  // The exported id 7 and document_id 3 are ignored and the row is tied to the new document 1. The
  // manual type is absent from the export and becomes operation. The other documents have no row
  // here, because their model does not match their type or they were skipped.
  EXPECT_EQ(righe("SELECT document_id, manual_type FROM document_manual"), J(R"([[1,"operation"]])"));
  // The repeated SIF001 gives a single link, and the skipped DOC-7 leaves none to SIF002. Exported
  // codes have been turned into row ids, so HZ002 appears as 2 in the next query.
  EXPECT_EQ(righe("SELECT document_id, sif_id FROM document_sif"), J(R"([[1,1]])"));
  EXPECT_EQ(righe("SELECT document_id, hazard_id FROM document_hazard"), J(R"([[1,2]])"));
  // A document is named by its number, or by its title when it has none, as with Nameless. The
  // number generated for it is not reported as a changed code.
  EXPECT_EQ(
      avvisi_testo(e.avvisi),
      (std::vector<std::string>{
          R"({"chiave":"quorvan.warning.missing_reference","parametri":{"code":"DOC-1","entity":"document_sif","ref":"SIF404","target":"sif"}})",
          R"({"chiave":"quorvan.warning.code_changed","parametri":{"entity":"document","from":"DOC-1","to":"DOC-1-2"}})",
          R"({"chiave":"quorvan.warning.file_hash_mismatch","parametri":{"code":"DOC-1-2","entity":"document","path":"files/b.pdf"}})",
          R"({"chiave":"quorvan.warning.invalid_value","parametri":{"code":"DOC-1-2","entity":"document","field":"status","replacement":"review","value":"active"}})",
          R"({"chiave":"quorvan.warning.subtype_mismatch","parametri":{"code":"DOC-1-2","model":"manual","type":"drawing"}})",
          R"({"chiave":"quorvan.warning.file_missing","parametri":{"code":"Nameless","entity":"document","path":"files/none.pdf"}})",
          R"({"chiave":"quorvan.warning.subtype_mismatch","parametri":{"code":"Nameless","model":"report","type":"procedure"}})",
          R"({"chiave":"quorvan.warning.skipped","parametri":{"code":"DOC-7","entity":"document","error":"validation.required","errorParams":{"field":"title"}}})"}));
}

TEST_F(Sezioni, DeviceDocumentsApprovedByTheImportAndLinkedToTheirSifs) {
  allegati({{"files/c.pdf", "%PDF-1.4 cert"}});
  // Everything after the project object is kept apart so that the same data can be imported twice,
  // with the option on and off. Both SIFs use Acme PT, one as input and one as logic. The last
  // document spells the maker in lower case and must not match.
  const std::string resto = R"(,"device_library":[
      {"manufacturer":"Acme","model":"PT","device_type":"input","sil_capable":2}],
    "sifs":[{"sif_id":"SIF001","title":"One","sil_target":2,"input_devices":[{"device_manufacturer":"Acme","device_model":"PT"}]},
            {"sif_id":"SIF002","title":"Two","sil_target":2,"logic_devices":[{"device_manufacturer":"Acme","device_model":"PT"}]}],
    "device_documents":[
      {"device_manufacturer":"Acme","device_model":"PT","title":"Cert","file_zip_path":"files/c.pdf","valid_until":null},
      {"device_manufacturer":"Acme","device_model":"PT","title":"Guide","document_type":"manual"},
      {"device_manufacturer":"acme","device_model":"PT","title":"Lost"}]})";
  auto e = importa(J(R"({"project":{})" + resto));
  auto admin = amministratore_carica(conn);
  ASSERT_TRUE(admin.ok());
  // The export names neither author nor approver, so the administrator of the project stands as
  // both and the approval date is a full timestamp of 27 characters. A document without a type
  // becomes a certificate. The one without a file is kept with an empty file name.
  EXPECT_EQ(righe(
                "SELECT document_type, status, approved_by, length(approval_date), author_id, file_name FROM document "
                "ORDER BY id"),
            J(R"([["certificate","approved",)" + std::to_string(admin->id) + R"(,27,)" + std::to_string(admin->id) +
              R"(,"c.pdf"],["manual","approved",)" + std::to_string(admin->id) + R"(,27,)" + std::to_string(admin->id) +
              R"(,""]])"));
  // Required certificate fields the export does not give are filled with N/A, and the issue date
  // with the current day, which SQLite itself compares. The covered equipment is built from maker
  // and model. An explicit null for valid_until stays null.
  EXPECT_EQ(righe("SELECT certificate_number, issuing_authority, scope_of_certificate, issue_date = date('now'), "
                  "valid_until, equipment_covered, model_numbers FROM document_certificate"),
            J(R"([["N/A","N/A","N/A",1,null,"Acme PT","PT"]])"));
  // The default here is user, while a manual from the project documents without a type becomes
  // operation.
  EXPECT_EQ(righe("SELECT manual_type, model_number FROM document_manual"), J(R"([["user","PT"]])"));
  // Both documents are linked to both SIFs. SIF002 uses the device under another type than the
  // library lists, so the link must go by maker and model and not by a single device row.
  EXPECT_EQ(righe("SELECT document_id, sif_id FROM document_sif ORDER BY id"), J(R"([[1,1],[1,2],[2,1],[2,2]])"));
  EXPECT_EQ(e.conteggi.at("document"), 2);
  // Without the option nothing of them is read.
  CartellaTemporanea altra;
  // A second project file is needed because the first already holds the documents, which would
  // hide the effect of the option.
  NuovoProgetto n;
  n.name = "Altro";
  n.projectCode = "P-02";
  auto c = progetto_crea_db(altra / "q.velmaro", n);
  ASSERT_TRUE(c.ok());
  // The fourth argument is the one that differs from importa, which passes true for it.
  auto senza = import_transazione(*c, archivio, J(R"({"project":{})" + resto), false, true);
  ASSERT_TRUE(senza.ok());
  // A kind with no inserted rows has no key in the counts, so count is used; at would throw here.
  EXPECT_EQ(senza->conteggi.count("document"), 0u);
}
