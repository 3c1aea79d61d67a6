/*
 * Checks which hazard, HAZOP, LOPA and cyber risk rows the validation rules accept and what they
 * fill in. A JSON row goes through inserisci or aggiorna to entita_valida; the tests then compare
 * the outcome, as text, and the fields left in the row. These two helpers save nothing, so a row
 * that a later check must find has to be put there first with semina, which skips the rules. Risk
 * levels come from the matrix seeded before the test body, which some tests then alter.
 */
#include "db/regole.h"

#include "calc/rischio.h"
#include "regole_prova.h"

#include <gtest/gtest.h>

using namespace vlm;
using namespace vlm::prove;

namespace {

// A project with the default 5 x 5 risk matrix, as new projects get it.
class Pericoli : public ::testing::Test {
 protected:
  void SetUp() override {
    // The matrix is copied into the project's own table, so a test can drop or change a cell
    // there. The level is written as text, the form the tests compare later.
    for (const auto& cella : MATRICE_RISCHIO_PREDEFINITA)
      p.semina("risk_matrix", {{"severity", cella.severity},
                               {"likelihood", cella.likelihood},
                               {"risk_level", std::string(livello_rischio_testo(cella.risk_level))},
                               {"sil_target", cella.sil_target}});
  }
  ProgettoRegole p;
};

}  // namespace

TEST_F(Pericoli, HazardCodesAndRiskCells) {
  // Accepted codes come back trimmed and in upper case, so " hz001-a " becomes HZ001-A. Ratings
  // may be text or real numbers: "5" and 5.0 pick cell 5 x 5, very_high with SIL 4. Text that is
  // no number counts as 0, which is why "high" is reported as severity 0.
  struct Caso {
    const char* riga;
    const char* esito;
    const char* codice = nullptr;   // stored hazard_id on success
    const char* livello = nullptr;  // stored risk_level on success
    // Refused cases leave this and the two pointers above at their defaults; the loop moves on
    // before reading them.
    int sil = 0;
  } casi[] = {
      {R"({"hazard_id":" hz001-a ","title":"T","severity":3,"likelihood":4})", "ok", "HZ001-A", "high", 2},
      {R"({"hazard_id":"HZ002","title":"T","severity":"5","likelihood":5.0})", "ok", "HZ002", "very_high", 4},
      {R"({"hazard_id":"HZ01","title":"T","severity":3,"likelihood":4})",
       R"({"key":"validation.hazard_id_format","params":{"value":"HZ01"}})"},
      {R"({"hazard_id":"HZ001-ABCD","title":"T","severity":3,"likelihood":4})",
       R"({"key":"validation.hazard_id_format","params":{"value":"HZ001-ABCD"}})"},
      {R"({"hazard_id":"HZ003","title":" ","severity":3,"likelihood":4})",
       R"({"key":"validation.required","params":{"field":"title"}})"},
      {R"({"hazard_id":"HZ003","title":"T","severity":6,"likelihood":4})",
       R"({"key":"validation.risk_matrix_cell_missing","params":{"likelihood":4,"severity":6}})"},
      {R"({"hazard_id":"HZ003","title":"T","severity":"high","likelihood":4})",
       R"({"key":"validation.risk_matrix_cell_missing","params":{"likelihood":4,"severity":0}})"},
  };
  for (const auto& c : casi) {
    Json riga = J(c.riga);
    EXPECT_EQ(esito_testo(p.inserisci("hazard", riga)), c.esito) << c.riga;
    if (std::string(c.esito) != "ok") continue;
    EXPECT_EQ(riga["hazard_id"], c.codice);
    EXPECT_EQ(riga["risk_level"], c.livello);
    EXPECT_TRUE(json_uguali(riga["sil_target"], Json(c.sil))) << riga["sil_target"];
  }
}

TEST_F(Pericoli, HazardCodesAreUniqueExceptForTheRowItself) {
  auto a = p.semina(
      "hazard",
      J(R"({"hazard_id":"HZ001-A","title":"A","severity":3,"likelihood":4,"risk_level":"high","sil_target":2})"));
  auto b =
      p.semina("hazard",
               J(R"({"hazard_id":"HZ002","title":"B","severity":1,"likelihood":1,"risk_level":"low","sil_target":0})"));
  // The code is normalised before the search for duplicates, so hz001-a collides with HZ001-A and
  // the error carries the normalised form.
  Json nuovo = J(R"({"hazard_id":"hz001-a","title":"C","severity":1,"likelihood":1})");
  EXPECT_EQ(esito_testo(p.inserisci("hazard", nuovo)),
            R"({"key":"validation.duplicate_code","params":{"field":"hazard_id","value":"HZ001-A"}})");
  EXPECT_EQ(esito_testo(p.aggiorna("hazard", b, J(R"({"hazard_id":"HZ001-A"})"))),
            R"({"key":"validation.duplicate_code","params":{"field":"hazard_id","value":"HZ001-A"}})");
  // Even an empty change set runs the rules on the whole stored row, whose own HZ001-A must not
  // count as a duplicate.
  EXPECT_EQ(esito_testo(p.aggiorna("hazard", a, Json::object())), "ok");
}

TEST_F(Pericoli, MissingRiskCellOnInsertAndUpdate) {
  auto id = p.semina(
      "hazard",
      J(R"({"hazard_id":"HZ001","title":"A","severity":3,"likelihood":4,"risk_level":"high","sil_target":2})"));
  // The stored hazard stands on cell 3 x 4 (severity x likelihood); 2 x 2 is the one it is moved
  // to further down.
  p.sql("DELETE FROM risk_matrix WHERE (severity = 3 AND likelihood = 4) OR (severity = 2 AND likelihood = 2)");

  Json nuovo = J(R"({"hazard_id":"HZ002","title":"B","severity":3,"likelihood":4})");
  EXPECT_EQ(esito_testo(p.inserisci("hazard", nuovo)),
            R"({"key":"validation.risk_matrix_cell_missing","params":{"likelihood":4,"severity":3}})");

  // An update that leaves severity and likelihood as they are keeps the stored level.
  Json unita;
  EXPECT_EQ(esito_testo(p.aggiorna("hazard", id, J(R"({"title":"A2"})"), &unita)), "ok");
  // With cell 3 x 4 deleted the project's matrix cannot supply these values; they are the ones
  // seeded with the row.
  EXPECT_EQ(unita["risk_level"], "high");
  EXPECT_EQ(unita["sil_target"], 2);
  // An update that moves them onto a pair without a cell is refused, like an insert:
  // the stored level would no longer describe the row.
  EXPECT_EQ(esito_testo(p.aggiorna("hazard", id, J(R"({"severity":2,"likelihood":2})"))),
            R"({"key":"validation.risk_matrix_cell_missing","params":{"likelihood":2,"severity":2}})");
  // Moving onto a pair that has a cell takes that cell.
  EXPECT_EQ(esito_testo(p.aggiorna("hazard", id, J(R"({"severity":1})"), &unita)), "ok");
  // The earlier updates were not saved, so the stored row is still 3 x 4. Changing severity alone
  // gives the pair 1 x 4, whose cell is medium with SIL 1.
  EXPECT_EQ(unita["risk_level"], "medium");
  EXPECT_EQ(unita["sil_target"], 1);
}

TEST_F(Pericoli, HazopStudiesNodesAndEntries) {
  Json studio = J(R"({"study_id":"HAZOP-1","title":"T"})");
  ASSERT_TRUE(p.inserisci("hazop_study", studio).ok());
  // The insert above only ran the rules. The study is seeded here for its id and as the row the
  // next insert collides with.
  auto s = p.semina("hazop_study", J(R"({"study_id":"HAZOP-1","title":"T"})"));
  Json doppio = J(R"({"study_id":"HAZOP-1 ","title":"U"})");
  EXPECT_EQ(esito_testo(p.inserisci("hazop_study", doppio)),
            R"({"key":"validation.duplicate_code","params":{"field":"study_id","value":"HAZOP-1"}})");
  Json nodo = {{"study_id", s}, {"node_number", "N1"}};
  EXPECT_EQ(esito_testo(p.inserisci("hazop_node", nodo)), R"({"key":"validation.required","params":{"field":"name"}})");

  // Without a deviation the rule builds one from guide word and parameter: more and flow give More
  // Flow. A given text is kept. Unlike a hazard, an entry without a matching cell is accepted,
  // with an empty level and a null SIL target, also when one rating is missing, as in the pressure
  // case.
  struct Voce {
    const char* riga;
    const char* deviazione;
    Json livello;
    Json sil;
  } voci[] = {
      {R"({"parameter":"flow","guide_word":"more","severity":3,"likelihood":4})", "More Flow", "high", 2},
      {R"({"parameter":"flow","guide_word":"no","deviation":"Blocked line"})", "Blocked line", "", nullptr},
      {R"({"parameter":"pressure","guide_word":"less","severity":2})", "Less Pressure", "", nullptr},
      // A pair outside the matrix states no risk level, whatever the row held before.
      {R"({"parameter":"level","guide_word":"late","severity":9,"likelihood":1,"risk_level":"low","sil_target":0})",
       "Late Level", "", nullptr},
  };
  for (const auto& v : voci) {
    Json riga = J(v.riga);
    ASSERT_TRUE(p.inserisci("hazop_entry", riga).ok()) << v.riga;
    EXPECT_EQ(riga["deviation"], v.deviazione);
    EXPECT_TRUE(json_uguali(riga["risk_level"], v.livello)) << v.riga;
    EXPECT_TRUE(json_uguali(riga["sil_target"], v.sil)) << v.riga;
  }
}

TEST_F(Pericoli, NodeNumbersAreUniqueWithinTheirStudy) {
  auto s1 = p.semina("hazop_study", J(R"({"study_id":"S1","title":"A"})"));
  auto s2 = p.semina("hazop_study", J(R"({"study_id":"S2","title":"B"})"));
  auto n1 = p.semina("hazop_node", {{"study_id", s1}, {"node_number", "N1"}, {"name", "Feed"}});
  p.semina("hazop_node", {{"study_id", s1}, {"node_number", "N2"}, {"name", "Reactor"}});
  // Numbers are compared after trimming, so " N1 " collides in S1 while S2 may have its own N1.
  // Case counts here, unlike in hazard codes: n1 and N1 are two numbers.
  struct Caso {
    Json riga;
    const char* esito;
  } casi[] = {
      {{{"study_id", s2}, {"node_number", "N1"}, {"name", "Other study"}}, "ok"},
      {{{"study_id", s1}, {"node_number", " N1 "}, {"name", "Same study"}},
       R"({"key":"validation.duplicate_code","params":{"field":"node_number","value":"N1"}})"},
      {{{"study_id", s1}, {"node_number", "n1"}, {"name", "Case differs"}}, "ok"},
  };
  // Accepted rows are not saved, so each case is judged against the seeded N1 and N2.
  for (auto& c : casi) EXPECT_EQ(esito_testo(p.inserisci("hazop_node", c.riga)), c.esito) << c.riga;
  // On update the node itself does not count; taking a sibling's number does.
  EXPECT_EQ(esito_testo(p.aggiorna("hazop_node", n1, J(R"({"name":"Feed line"})"))), "ok");
  EXPECT_EQ(esito_testo(p.aggiorna("hazop_node", n1, J(R"({"node_number":"N2"})"))),
            R"({"key":"validation.duplicate_code","params":{"field":"node_number","value":"N2"}})");
  // Moving it to the other study frees the number.
  EXPECT_EQ(esito_testo(p.aggiorna("hazop_node", n1, {{"node_number", "N2"}, {"study_id", s2}})), "ok");
}

TEST_F(Pericoli, LopaTargetFrequencies) {
  p.semina("lopa_target_frequency", J(R"({"severity":4,"target_frequency":1e-5})"));
  // A missing or zero target is replaced by the one for the row's severity: L1 sends 0 and gets
  // 1e-5. "0,0" in L4 is read with a decimal comma and is zero as well. L3 keeps its own 1e-4, and
  // L2 ends at 0.0 because severity 2 has no target.
  struct Caso {
    const char* riga;
    double attesa;
  } casi[] = {
      {R"({"scenario_id":"L1","title":"T","severity":4,"initiating_event_frequency":0.1,"target_frequency":0})", 1e-5},
      {R"({"scenario_id":"L2","title":"T","severity":2,"initiating_event_frequency":0.1})", 0.0},
      {R"({"scenario_id":"L3","title":"T","severity":4,"initiating_event_frequency":0.1,"target_frequency":1e-4})",
       1e-4},
      {R"({"scenario_id":"L4","title":"T","severity":4,"initiating_event_frequency":0.1,"target_frequency":"0,0"})",
       1e-5},
  };
  for (const auto& c : casi) {
    Json riga = J(c.riga);
    ASSERT_TRUE(p.inserisci("lopa_scenario", riga).ok()) << c.riga;
    EXPECT_TRUE(json_uguali(riga["target_frequency"], Json(c.attesa))) << riga["target_frequency"];
  }
  Json senza = J(R"({"scenario_id":"L5","title":"T","severity":4})");
  EXPECT_EQ(esito_testo(p.inserisci("lopa_scenario", senza)),
            R"({"key":"validation.required","params":{"field":"initiating_event_frequency"}})");
}

TEST_F(Pericoli, CyberZonesAndRisks) {
  p.semina("cyber_zone", J(R"({"code":"Z1","name":"Zone"})"));
  Json zona = J(R"({"code":" Z1 ","name":"Other"})");
  EXPECT_EQ(esito_testo(p.inserisci("cyber_zone", zona)),
            R"({"key":"validation.duplicate_code","params":{"field":"code","value":"Z1"}})");
  Json z2 = J(R"({"code":" Z2 ","name":"Other"})");
  ASSERT_TRUE(p.inserisci("cyber_zone", z2).ok());
  EXPECT_EQ(z2["code"], "Z2");

  // Missing ratings default to 3, and cell 3 x 3 makes the risk medium. The residual pair gets no
  // such default, so its level stays empty.
  Json r1 = J(R"({"threat":"phishing"})");
  ASSERT_TRUE(p.inserisci("cyber_risk", r1).ok());
  EXPECT_EQ(r1["risk_number"], "CR-001");
  EXPECT_EQ(r1["likelihood"], 3);
  EXPECT_EQ(r1["severity"], 3);
  EXPECT_EQ(r1["risk_level"], "medium");
  EXPECT_EQ(r1["residual_risk_level"], "");

  // Without the project's cell the default matrix decides; outside it the level is empty.
  p.sql("DELETE FROM risk_matrix WHERE severity = 3 AND likelihood = 2");
  // This change tells the two sources apart: the residual pair 1 x 1 must come out as very_high,
  // from the project's cell and not from the default matrix.
  p.sql("UPDATE risk_matrix SET risk_level = 'very_high' WHERE severity = 1 AND likelihood = 1");
  // Numbering goes on from the highest stored number, so CR-005 follows and the gap below CR-004
  // is not filled.
  p.semina("cyber_risk", J(R"({"risk_number":"CR-004","threat":"t"})"));
  Json r2 = J(R"({"threat":"usb","likelihood":2,"severity":3,"residual_likelihood":1,"residual_severity":1})");
  ASSERT_TRUE(p.inserisci("cyber_risk", r2).ok());
  EXPECT_EQ(r2["risk_number"], "CR-005");
  EXPECT_EQ(r2["risk_level"], "medium");
  EXPECT_EQ(r2["residual_risk_level"], "very_high");
  Json r3 = J(R"({"threat":"x","likelihood":2,"severity":0,"review_date":"2024-02-30"})");
  EXPECT_EQ(esito_testo(p.inserisci("cyber_risk", r3)),
            R"({"key":"validation.date","params":{"field":"review_date"}})");
  r3["review_date"] = "2024-02-29";
  ASSERT_TRUE(p.inserisci("cyber_risk", r3).ok());
  // Severity 0 lies outside the matrix. For a cyber risk that is no error, whereas a hazard
  // without a cell is refused.
  EXPECT_EQ(r3["risk_level"], "");
}
