/*
 * Checks the rules that accept, complete or refuse rows of safety functions and the tables around
 * them: cause and effect matrices, devices, composite parts, SIL verifications and proof tests.
 * Each test seeds the rows it refers to through the fixture, then hands a candidate row to
 * inserisci or aggiorna and compares the outcome with "ok" or with the exact JSON of the error.
 * The rules also write into the candidate, trimming codes and filling in defaults or computed
 * values, so several tests read the same Json object back after the call.
 */
#include "db/regole.h"

#include "regole_prova.h"

#include <gtest/gtest.h>

using namespace vlm;
using namespace vlm::prove;

namespace {

// GoogleTest builds a new fixture for every TEST_F, so the codes and ids seeded in one test do not
// reach another; this is why SIF001 can be seeded again and again.
class Sif : public ::testing::Test {
 protected:
  // Returns the id of the seeded device, which later rows use as device_id or parent_id. A device
  // is simple unless composito is 1.
  std::int64_t dispositivo(const char* tipo, const char* modello, int composito = 0) {
    return p.semina("device", {{"device_type", tipo},
                               {"manufacturer", "ACME"},
                               {"model", modello},
                               {"is_composite", composito},
                               {"sil_capable", 2}});
  }
  // A null interval seeds a SIF without a proof test interval, which is a different case from an
  // interval of 0 in the proof test dates.
  std::int64_t sif(const char* codice, Json intervallo = nullptr) {
    return p.semina("sif",
                    {{"sif_id", codice}, {"title", "T"}, {"sil_target", 2}, {"proof_test_interval", intervallo}});
  }
  ProgettoRegole p;
};

}  // namespace

// Codes are normalised before they are compared: "sif001" collides with the seeded SIF001, and the
// error reports the uppercase form.
TEST_F(Sif, SifCodesVotingAndUniqueness) {
  sif("SIF001");
  struct Caso {
    const char* riga;
    // Either "ok" or the complete error text, so a change in a key, a parameter or its value fails
    // the case.
    const char* esito;
  } casi[] = {
      {R"({"sif_id":" proj-001-sif002 ","title":"T","sil_target":2})", "ok"},
      {R"({"sif_id":"SIF01","title":"T","sil_target":2})",
       R"({"key":"validation.sif_id_format","params":{"value":"SIF01"}})"},
      {R"({"sif_id":"sif001","title":"T","sil_target":2})",
       R"({"key":"validation.duplicate_code","params":{"field":"sif_id","value":"SIF001"}})"},
      {R"({"sif_id":"SIF003","title":"T"})", R"({"key":"validation.required","params":{"field":"sil_target"}})"},
      {R"({"sif_id":"SIF003","title":"T","sil_target":2,"input_voting":"3oo2"})",
       R"({"key":"validation.voting","params":{"field":"input_voting","value":"3oo2"}})"},
      {R"({"sif_id":"SIF003","title":"T","sil_target":2,"output_voting":"2OO3"})",
       R"({"key":"validation.voting","params":{"field":"output_voting","value":"2OO3"}})"},
  };
  for (const auto& c : casi) {
    // Parsed anew for each case because inserisci modifies the row it receives.
    Json riga = J(c.riga);
    EXPECT_EQ(esito_testo(p.inserisci("sif", riga)), c.esito) << c.riga;
  }
  // The first case already had this code accepted. Accepting it again shows that inserisci leaves
  // no row behind; a row that must count as a duplicate has to be seeded.
  Json riga = J(R"({"sif_id":" proj-001-sif002 ","title":"T","sil_target":2,"logic_voting":" 2oo3 "})");
  ASSERT_TRUE(p.inserisci("sif", riga).ok());
  EXPECT_EQ(riga["sif_id"], "PROJ-001-SIF002");
  EXPECT_EQ(riga["input_voting"], "1oo1");
  EXPECT_EQ(riga["logic_voting"], " 2oo3 ");  // an accepted voting text is kept as sent
  EXPECT_EQ(riga["output_voting"], "1oo1");
}

TEST_F(Sif, VotingFieldsAreCheckedInTheirOrder) {
  // Several bad voting texts: the first field in input, logic, output order is reported,
  // and the blank ones before it are already filled with 1oo1.
  struct Caso {
    const char* tabella;
    const char* riga;
    const char* esito;
  } casi[] = {
      {"sif",
       R"({"sif_id":"SIF010","title":"T","sil_target":1,"input_voting":"2oo1","logic_voting":"x","output_voting":"0oo2"})",
       R"({"key":"validation.voting","params":{"field":"input_voting","value":"2oo1"}})"},
      {"sif", R"({"sif_id":"SIF010","title":"T","sil_target":1,"logic_voting":"x","output_voting":"0oo2"})",
       R"({"key":"validation.voting","params":{"field":"logic_voting","value":"x"}})"},
      {"ce_matrix", R"({"matrix_id":"CE-10","logic_voting_required":"1oo","output_voting_required":"3oo2"})",
       R"({"key":"validation.voting","params":{"field":"logic_voting_required","value":"1oo"}})"},
      {"ce_matrix", R"({"matrix_id":"CE-10","input_voting_required":" 1 oo 2 ","output_voting_required":"3oo2"})",
       R"({"key":"validation.voting","params":{"field":"output_voting_required","value":"3oo2"}})"},
  };
  // The last case passes over " 1 oo 2 " and reports the output field, so blanks inside a voting
  // text are tolerated, while "1oo", "2oo1" and "0oo2" are refused.
  for (const auto& c : casi) {
    Json riga = J(c.riga);
    EXPECT_EQ(esito_testo(p.inserisci(c.tabella, riga)), c.esito) << c.riga;
  }
  // A refused row is not restored: input and logic were missing and keep the 1oo1 written before
  // the check reached the bad output voting.
  Json riga = J(R"({"sif_id":"SIF010","title":"T","sil_target":1,"output_voting":"0oo2"})");
  EXPECT_FALSE(p.inserisci("sif", riga).ok());
  EXPECT_EQ(riga["input_voting"], "1oo1");
  EXPECT_EQ(riga["logic_voting"], "1oo1");
}

// A matrix with SIL target 0 takes the target of its hazard, here 0 becomes 2. A target already
// set, such as 3, is kept, and a missing or unknown hazard leaves 0 without an error.
TEST_F(Sif, CauseAndEffectMatrices) {
  auto hz = p.semina(
      "hazard",
      J(R"({"hazard_id":"HZ001","title":"A","severity":3,"likelihood":4,"risk_level":"high","sil_target":2})"));
  struct Caso {
    Json riga;
    int sil;
  } casi[] = {
      {{{"matrix_id", "CE-1"}, {"sil_target", 0}, {"hazard_id", hz}}, 2},
      {{{"matrix_id", "CE-2"}, {"sil_target", 0}}, 0},
      {{{"matrix_id", "CE-3"}, {"sil_target", 0}, {"hazard_id", 9999}}, 0},
      {{{"matrix_id", "CE-4"}, {"sil_target", 3}, {"hazard_id", hz}}, 3},
  };
  // Taken by non-const reference so that the values the rule writes into the row can be read
  // afterwards.
  for (auto& c : casi) {
    ASSERT_TRUE(p.inserisci("ce_matrix", c.riga).ok()) << c.riga;
    EXPECT_EQ(c.riga["sil_target"], c.sil) << c.riga;
    EXPECT_EQ(c.riga["input_voting_required"], "1oo1");
  }
  // The loop had CE-1 accepted without storing it, so it is seeded here to give the next insert
  // something to collide with.
  p.semina("ce_matrix", J(R"({"matrix_id":"CE-1"})"));
  Json doppio = J(R"({"matrix_id":"CE-1"})");
  EXPECT_EQ(esito_testo(p.inserisci("ce_matrix", doppio)),
            R"({"key":"validation.duplicate_code","params":{"field":"matrix_id","value":"CE-1"}})");
  Json votazione = J(R"({"matrix_id":"CE-9","logic_voting_required":"0oo1"})");
  EXPECT_EQ(esito_testo(p.inserisci("ce_matrix", votazione)),
            R"({"key":"validation.voting","params":{"field":"logic_voting_required","value":"0oo1"}})");
  Json io = J(R"({"io_type":"input"})");
  EXPECT_EQ(esito_testo(p.inserisci("ce_io", io)), R"({"key":"validation.required","params":{"field":"tag_number"}})");
}

// The subsystem must equal the type of the stored device, so the device is looked up: id 777 gives
// not found rather than a mismatch. A missing subsystem is reported as a required field.
TEST_F(Sif, DevicesStayInTheSubsystemOfTheirType) {
  auto s = sif("SIF001");
  auto uscita = dispositivo("output", "V1");
  struct Caso {
    Json riga;
    const char* esito;
  } casi[] = {
      {{{"sif_id", s}, {"subsystem", "output"}, {"device_id", uscita}}, "ok"},
      {{{"sif_id", s}, {"subsystem", "logic"}, {"device_id", uscita}},
       R"({"key":"validation.device_subsystem_mismatch","params":{"deviceType":"output","subsystem":"logic"}})"},
      {{{"sif_id", s}, {"subsystem", "output"}, {"device_id", 777}},
       R"({"key":"db.not_found","params":{"entity":"device"}})"},
      {{{"sif_id", s}, {"device_id", uscita}}, R"({"key":"validation.required","params":{"field":"subsystem"}})"},
  };
  for (auto& c : casi) EXPECT_EQ(esito_testo(p.inserisci("sif_device", c.riga)), c.esito) << c.riga;
}

// The cases fix which error wins. A composite placed in itself is reported as such, not as nested,
// and a simple parent is reported before its composite component. Two ids that are not numbers,
// "x" and "y", count as the same device and fail before any lookup.
TEST_F(Sif, ComponentsOfCompositeDevices) {
  auto composito = dispositivo("input", "C1", 1);
  auto altro_composito = dispositivo("input", "C2", 1);
  auto semplice = dispositivo("input", "S1");
  struct Caso {
    Json riga;
    const char* esito;
  } casi[] = {
      {{{"parent_id", composito}, {"device_id", semplice}}, "ok"},
      {{{"parent_id", composito}, {"device_id", composito}}, R"({"key":"validation.component_of_itself"})"},
      {{{"parent_id", "x"}, {"device_id", "y"}}, R"({"key":"validation.component_of_itself"})"},
      {{{"parent_id", semplice}, {"device_id", composito}}, R"({"key":"validation.parent_not_composite"})"},
      {{{"parent_id", composito}, {"device_id", altro_composito}}, R"({"key":"validation.nested_composite"})"},
      {{{"parent_id", 999}, {"device_id", semplice}}, R"({"key":"db.not_found","params":{"entity":"device"}})"},
      {{{"parent_id", composito}, {"device_id", 999}}, R"({"key":"db.not_found","params":{"entity":"device"}})"},
      {{{"parent_id", composito}, {"device_id", semplice}, {"voting", "3oo2"}},
       R"({"key":"validation.voting","params":{"field":"voting","value":"3oo2"}})"},
      {{{"parent_id", composito}}, R"({"key":"validation.required","params":{"field":"device_id"}})"},
  };
  for (auto& c : casi) EXPECT_EQ(esito_testo(p.inserisci("device_component", c.riga)), c.esito) << c.riga;
  Json riga = {{"parent_id", composito}, {"device_id", semplice}};
  ASSERT_TRUE(p.inserisci("device_component", riga).ok());
  EXPECT_EQ(riga["voting"], "1oo1");
}

// The freeze depends on the stored is_current, not on the values sent.
TEST_F(Sif, HistoricalVerificationRevisionsAreFrozen) {
  auto s = sif("SIF001");
  auto storica = p.semina("sil_verification", {{"sif_id", s},
                                               {"is_current", 0},
                                               {"pfd_calculated", 1e-3},
                                               {"sil_achieved", 2},
                                               {"verification_date", "2024-01-01"}});
  auto corrente = p.semina("sil_verification", {{"sif_id", s},
                                                {"is_current", 1},
                                                {"pfd_calculated", 1e-3},
                                                {"sil_achieved", 2},
                                                {"verification_date", "2024-02-01"}});
  EXPECT_EQ(esito_testo(p.aggiorna("sil_verification", storica, J(R"({"assumptions":"changed"})"))),
            R"({"key":"sif.verification_not_current"})");
  // Changing is_current alone is allowed on a historical revision, otherwise it could not be made
  // current again.
  EXPECT_EQ(esito_testo(p.aggiorna("sil_verification", storica, J(R"({"is_current":1})"))), "ok");
  EXPECT_EQ(esito_testo(p.aggiorna("sil_verification", corrente, J(R"({"assumptions":"changed"})"))), "ok");
  // The freeze concerns updates: a new row may arrive already historical.
  Json nuova = J(R"({"is_current":0})");
  EXPECT_TRUE(p.inserisci("sil_verification", nuova).ok());
}

// The next date is the test date plus the interval in months, limited to the last day of the
// month: 2024-01-31 plus 1 gives 2024-02-29. An interval of 0 counts as 1 month, while a missing
// interval or an unknown SIF counts as 12. A time after the date is dropped, and a next date that
// was sent is kept.
TEST_F(Sif, ProofTestResultAndNextDate) {
  auto annuale = sif("SIF001", 12);
  auto mensile = sif("SIF002", 1);
  auto zero = sif("SIF003", 0);
  auto senza = sif("SIF004");
  struct Caso {
    Json riga;
    const char* prossima;
    // Expected test_result: 1 when the sensor, final element and loop checks are all set, as 1 or
    // true. With the loop check missing, the result stays 0.
    int esito_prova;
  } casi[] = {
      {{{"sif_id", annuale}, {"test_date", "2024-01-31"}}, "2025-01-31", 0},
      {{{"sif_id", mensile}, {"test_date", "2024-01-31"}}, "2024-02-29", 0},
      {{{"sif_id", zero}, {"test_date", "2024-01-31T08:00:00Z"}}, "2024-02-29", 0},
      {{{"sif_id", senza}, {"test_date", "2024-03-15"}}, "2025-03-15", 0},
      {{{"sif_id", 4242}, {"test_date", "2024-03-15"}}, "2025-03-15", 0},
      {{{"sif_id", annuale}, {"test_date", "2024-03-15"}, {"next_test_date", "2024-06-01"}}, "2024-06-01", 0},
      {{{"sif_id", annuale},
        {"test_date", "2024-03-15"},
        {"sensor_trigger_test_ok", 1},
        {"final_element_trigger_test_ok", true},
        {"loop_sicurezza_test_ok", 1}},
       "2025-03-15",
       1},
      {{{"sif_id", annuale},
        {"test_date", "2024-03-15"},
        {"sensor_trigger_test_ok", 1},
        {"final_element_trigger_test_ok", 1}},
       "2025-03-15",
       0},
  };
  for (auto& c : casi) {
    ASSERT_TRUE(p.inserisci("proof_test", c.riga).ok()) << c.riga;
    EXPECT_EQ(c.riga["next_test_date"], c.prossima) << c.riga;
    EXPECT_EQ(c.riga["test_result"], c.esito_prova) << c.riga;
  }
  // The largest 64-bit integer, written directly into the stored SIF, makes any plain addition of
  // months overflow; the insert must still succeed.
  p.sql("UPDATE sif SET proof_test_interval = 9223372036854775807 WHERE id = " + std::to_string(annuale));
  Json lontana = {{"sif_id", annuale}, {"test_date", "2024-03-15"}};
  ASSERT_TRUE(p.inserisci("proof_test", lontana).ok());
  EXPECT_EQ(lontana["next_test_date"], "2024-03-15");  // beyond the calendar: the test date itself

  // Day-first dates are refused with an error on test_date, unlike an interval out of range, which
  // is absorbed.
  Json data_errata = {{"sif_id", annuale}, {"test_date", "15/03/2024"}};
  EXPECT_EQ(esito_testo(p.inserisci("proof_test", data_errata)),
            R"({"key":"validation.date","params":{"field":"test_date"}})");
  Json senza_data = {{"sif_id", annuale}};
  EXPECT_EQ(esito_testo(p.inserisci("proof_test", senza_data)),
            R"({"key":"validation.required","params":{"field":"test_date"}})");
  EXPECT_EQ(senza_data["test_result"], 0);  // computed before the required columns
}
