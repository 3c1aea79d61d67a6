// The SRS prefill of a SIF read from a real project file, against golden texts in both
// languages: a SIF with only its own row, and one with everything the project can say
// about it.
#include "documenti/srs_prefill.h"
#include "core/json.h"
#include "srs_prova.h"

#include <gtest/gtest.h>

#include <string>

namespace vlm::prove {
namespace {

// Every member of the expected object, with its exact type and value, and nothing else.
void confronta(const Json& atteso, const Json& ottenuto) {
  // An ASSERT in a void helper ends the helper and not the test, so a result that is no object
  // stops here before a member is looked up. compila hands back a null Json when the prefill
  // fails, and that case ends here too.
  ASSERT_TRUE(ottenuto.is_object());
  // First pass, from expected to obtained. A missing member ends the helper at once, because the
  // comparison below needs the key to exist; the checks for extra members and for order are then
  // skipped. A wrong value is only an EXPECT, so several wrong texts show up in one run.
  for (auto it = atteso.begin(); it != atteso.end(); ++it) {
    // Puts the member's name on the failures of this round, whose own messages do not carry it.
    SCOPED_TRACE(it.key());
    ASSERT_TRUE(ottenuto.contains(it.key())) << "missing";
    EXPECT_TRUE(json_uguali(ottenuto[it.key()], it.value()))
        << "got      " << json_scrivi(ottenuto[it.key()]) << "\nexpected " << json_scrivi(it.value());
  }
  // Second pass, the other way round. The first pass looks up expected names only, so without this
  // one a member that should have been left out would go unnoticed.
  for (auto it = ottenuto.begin(); it != ottenuto.end(); ++it)
    EXPECT_TRUE(atteso.contains(it.key())) << "unexpected member " << it.key();
  // Members in ascending order of name.
  std::string precedente;
  // Starting from an empty string, a name must be strictly greater than the one before it,
  // compared byte by byte: output_actions has to come before output_description.
  for (auto it = ottenuto.begin(); it != ottenuto.end(); ++it) {
    EXPECT_LT(precedente, it.key());
    precedente = it.key();
  }
}

// GoogleTest builds a new fixture object for each test, so a SIF changed in one test is back at
// its starting values in the next.
class Prefill : public ProgettoSrs {
 protected:
  // Returns the prefill by value for a SIF id and a language. ASSERT cannot be used in a function
  // that returns a value, so a failure is recorded with EXPECT and a null Json comes back; callers
  // go on and their own checks fail as well.
  Json compila(std::int64_t sif, const char* lingua) {
    auto r = srs_prefill_compila(c, sif, lingua);
    EXPECT_TRUE(r.ok()) << errore_di(r);
    return r.ok() ? *r : Json();
  }
};

// SIF 1 has a title but no description, so the description of the function falls back to the
// title, "High pressure trip". The row stores no response time and no proof test interval either:
// 10.0 and 12 are the prefill's defaults, and 0.1 follows from SIL 1 in low demand.
TEST_F(Prefill, MinimalSifGivesTheFourteenMembersInBothLanguages) {
  // The raw strings carry the delimiter J because the texts contain a closing parenthesis followed
  // by a quote, as in "(SIL 1)", which would end a plain raw string too early.
  Json en = J(R"J({
    "sif_id": 1, "document_number": "SRS-P1-SIF001", "revision": "01",
    "title": "Safety Requirements Specification — SIF001",
    "safety_function_description": "High pressure trip",
    "sil_requirement": 1, "pfd_target": 0.1, "response_time_requirement": 10.0,
    "fault_response_requirements": "A dangerous detected failure takes the function to the safe state (trip).",
    "systematic_capability": 1, "hardware_fault_tolerance": 0, "proof_test_interval": 12,
    "verification_requirements": "SIL verification: PFD stored on the devices, simplified model",
    "acceptance_criteria": "- PFDavg < 1.0e-01 (SIL 1)"})J");
  // The Italian golden starts as a copy, so the members not replaced below must be identical in
  // both languages. That covers the text taken from the project, which is not translated, and the
  // limit 1.0e-01, which keeps its point in Italian.
  Json it = en;
  it["title"] = "Specifica dei requisiti di sicurezza — SIF001";
  it["fault_response_requirements"] = "Un guasto pericoloso rilevato porta la funzione allo stato sicuro (intervento).";
  it["verification_requirements"] = "Verifica SIL: PFD memorizzata nei dispositivi, modello semplificato";
  // Checks the golden itself before it is used: a member name mistyped in one of the assignments
  // above would not show here but as a missing member in the Italian comparison.
  ASSERT_EQ(en.size(), 14u);
  {
    // The braces end this trace before the Italian comparison starts, so a failure there is not
    // labelled with both languages.
    SCOPED_TRACE("en");
    confronta(en, compila(1, "en"));
  }
  {
    SCOPED_TRACE("it");
    confronta(it, compila(1, "it"));
  }
}

// Several figures are derived from the device rows. PT3 has dangerous rates of 300 detected and
// 200 undetected, so its diagnostic coverage is 300 / 500 = 60 %. SDV-9 has no stored SFF: its
// rates add up to 250 with 50 dangerous undetected, so 200 / 250 = 80 %. The PLC is a composite
// without a systematic capability of its own; its components have 3 and 2, and the text shows the
// lower one, SC 2.
TEST_F(Prefill, RichSifInEnglish) {
  // Must run before compila, as SIF 2 does not exist until then. Its matrix supplies the 2.5 s
  // response time, the 30 s process safety time and the 24 month interval that take the place of
  // the defaults seen with SIF 1.
  sif_completa();
  // Tags of assigned devices and matrix points are merged. PT-101 takes 12.5 barg from its matrix
  // point although the device assignment says 13. The point pt-102 has no trip value, so PT-102
  // shows the assignment's 13 without a unit, and its lower-case tag still matches. PT-103 has no
  // point at all; PT-104 has a point but no device. energize_to_trip is 0 because the valve's
  // device description says "de-energise to trip", and partial stroke testing is mentioned only in
  // descriptions of components inside composites.
  Json atteso = J(R"J({
    "sif_id": 2, "document_number": "SRS-P1-SIF002", "revision": "01",
    "title": "Safety Requirements Specification — SIF002",
    "safety_function_description": "Closes the inlet on high pressure in V-101",
    "functional_requirement": "On demand: High pressure in V-101 (process)\nThe function shall: Close the inlet valves",
    "fail_safe_state": "Inlet valves closed\n- XV-101: closed (normal position open)\n- XV-102: (normal position open, safe position closed)",
    "process_description": "Location: Compressor house\nHAZOP node N1 — Separator V-101: Inlet separator; design intent: Separate liquids at 45 barg",
    "process_conditions": "Operating conditions: 45 barg, 60 °C\nEnvironmental conditions: Outdoor, -20 to 40 °C",
    "process_hazards": "HZ001 — Overpressure of V-101: Gas blow-by from the HP stage\nConsequence if the function does not act: Rupture of V-101\nUnmitigated risk: severity 4, likelihood 3, risk level very high\nExisting safeguards: PSV-101\nHAZOP:\n- N1 Pressure / More — causes: PCV-100 fails open; consequences: Vessel rupture; safeguards: PSV-101\nLOPA:\n- S-01 — Overpressure from PCV-100 — initiating cause: PCV-100 fails open; consequence: Vessel rupture\n- S-02 — Fire case — consequence: Vessel failure\n- S-03",
    "sil_requirement": 2, "pfd_target": 1e-06,
    "demand_source": "LOPA S-01: Overpressure from PCV-100 (0.1 /yr)\nLOPA S-03: (0.05 /yr)",
    "response_time_requirement": 2.5, "process_safety_time": 30.0,
    "input_description": "Pressure transmitters on V-101\nVoting Sensors: 2oo3\n- PT-101, PT-102, PT-103 — Pressure transmitter (Acme PT3); SC 3, HFT 0, SFF 92.5 %; 4-20 mA\n- PT-104 — Spare transmitter Acme; HART",
    "input_range": "- PT-101: 0-100 barg; 4-20 mA\n- PT-102: 0-100 barg; 4-20 mA\n- PT-104: 0-10 barg; HART",
    "trip_settings": "- PT-101 ≥ 12.5 barg\n- PT-102 ≥ 13\n- PT-103 ≥ 13\n- PT-104 ≤ 0.5 barg",
    "input_accuracy_required": "- PT-101: ±0.1 %",
    "output_description": "Inlet shutdown valves\nVoting Final elements: 1oo2\n- XV-101 — Shutdown valve, de-energise to trip (Valvco SDV-9); HFT 0, SFF 80 %; 24 VDC\n- XV-102 — Vent valve Valvco VV2; 24 VDC",
    "output_actions": "Close the inlet valves\n- XV-101: close\n- XV-102: open — Vent to flare",
    "logic_description": "2oo3 voting on high pressure\nVoting Logic solver: 1oo1\n- PLC-1: 2oo3 on high pressure — Safety PLC (Plcco S7-F); SC 2, HFT 1",
    "energize_to_trip": 0,
    "fault_response_requirements": "A dangerous detected failure raises an alarm without tripping the function: compensating measures keep the process safe until the repair.\nRepair within 8 h (MTTR).",
    "diagnostic_testing": "- PT-101, PT-102, PT-103: diagnostic coverage 60 %, diagnostic test interval 1 h\n- XV-101: diagnostic test interval 24 h",
    "mttr_hours": 8.0,
    "application_program_requirements": "Application programs implementing the function:\n- AP-01 1.2 — ESD logic — PLC-1\n- AP-02 — Bypass logic",
    "systematic_capability": 2, "hardware_fault_tolerance": 1,
    "common_cause_requirements": "Common cause factors of the redundant subsystems:\n- Sensors 2oo3: β 5 %\n- Final elements 1oo2: β 10 %, βD 2 %\nIndependence of the redundant elements declared for the systematic capability (Sensors, Final elements): Separate suppliers",
    "proof_test_interval": 24, "partial_stroke_testing": 1,
    "maintenance_procedure": "Test the valves yearly\nProof test coverage below 100 %:\n- PT-101, PT-102, PT-103: 90 %",
    "design_documentation_required": "Drawings: P&ID 100-01\nDocuments linked to the SIF:\n- PID-100 — P&ID compressor",
    "operational_procedures_required": "Procedures: OP-12\nDocuments linked to the SIF:\n- PROC-001 — Start-up procedure",
    "verification_requirements": "SIL verification: IEC 61508-6 B.4 formula with MTTR, extended model\nMission time: 20 years",
    "acceptance_criteria": "- PFH < 1.0e-06 (SIL 2)\n- Measured response time ≤ 2.5 s"})J");
  // The sum is computed here instead of written as 0.15, because adding the doubles 0.1 and 0.05
  // gives 0.15000000000000002. The terms are the frequencies of S-01 and S-03, whose layers link
  // SIF 2; S-02 adds nothing, as its layer links SIF 1.
  atteso["demand_rate"] = 0.1 + 0.05;
  json_ordina(atteso);
  // The literal brings 37 members and demand_rate makes 38. Adding a member to the prefill means
  // changing this count and both rich goldens.
  ASSERT_EQ(atteso.size(), 38u);
  confronta(atteso, compila(2, "en"));
}

// Runs on the same rows as the English test, so a difference between the two goldens comes from
// the language alone.
TEST_F(Prefill, RichSifInItalian) {
  sif_completa();
  // Numbers that the prefill formats take a decimal comma, as in "12,5 barg", "92,5 %" and "0,1
  // /anno". Text stored in the project stays as typed: the accuracy "±0.1 %" and the program
  // version 1.2 keep their point, and so does the limit 1.0e-06. Coded values are translated, so
  // very_high becomes "molto alto" and pressure / more becomes "Pressione / Più", while free text
  // such as "open" is left alone.
  Json atteso = J(R"J({
    "sif_id": 2, "document_number": "SRS-P1-SIF002", "revision": "01",
    "title": "Specifica dei requisiti di sicurezza — SIF002",
    "safety_function_description": "Closes the inlet on high pressure in V-101",
    "functional_requirement": "Su domanda: High pressure in V-101 (process)\nLa funzione deve: Close the inlet valves",
    "fail_safe_state": "Inlet valves closed\n- XV-101: closed (posizione normale open)\n- XV-102: (posizione normale open, posizione di sicurezza closed)",
    "process_description": "Ubicazione: Compressor house\nNodo HAZOP N1 — Separator V-101: Inlet separator; intento di progetto: Separate liquids at 45 barg",
    "process_conditions": "Condizioni operative: 45 barg, 60 °C\nCondizioni ambientali: Outdoor, -20 to 40 °C",
    "process_hazards": "HZ001 — Overpressure of V-101: Gas blow-by from the HP stage\nConseguenza se la funzione non interviene: Rupture of V-101\nRischio senza la funzione: gravità 4, probabilità 3, livello di rischio molto alto\nSalvaguardie esistenti: PSV-101\nHAZOP:\n- N1 Pressione / Più — cause: PCV-100 fails open; conseguenze: Vessel rupture; salvaguardie: PSV-101\nLOPA:\n- S-01 — Overpressure from PCV-100 — causa iniziatrice: PCV-100 fails open; conseguenza: Vessel rupture\n- S-02 — Fire case — conseguenza: Vessel failure\n- S-03",
    "sil_requirement": 2, "pfd_target": 1e-06,
    "demand_source": "LOPA S-01: Overpressure from PCV-100 (0,1 /anno)\nLOPA S-03: (0,05 /anno)",
    "response_time_requirement": 2.5, "process_safety_time": 30.0,
    "input_description": "Pressure transmitters on V-101\nVoting Sensori: 2oo3\n- PT-101, PT-102, PT-103 — Pressure transmitter (Acme PT3); SC 3, HFT 0, SFF 92,5 %; 4-20 mA\n- PT-104 — Spare transmitter Acme; HART",
    "input_range": "- PT-101: 0-100 barg; 4-20 mA\n- PT-102: 0-100 barg; 4-20 mA\n- PT-104: 0-10 barg; HART",
    "trip_settings": "- PT-101 ≥ 12,5 barg\n- PT-102 ≥ 13\n- PT-103 ≥ 13\n- PT-104 ≤ 0,5 barg",
    "input_accuracy_required": "- PT-101: ±0.1 %",
    "output_description": "Inlet shutdown valves\nVoting Elementi finali: 1oo2\n- XV-101 — Shutdown valve, de-energise to trip (Valvco SDV-9); HFT 0, SFF 80 %; 24 VDC\n- XV-102 — Vent valve Valvco VV2; 24 VDC",
    "output_actions": "Close the inlet valves\n- XV-101: close\n- XV-102: open — Vent to flare",
    "logic_description": "2oo3 voting on high pressure\nVoting Logic solver: 1oo1\n- PLC-1: 2oo3 on high pressure — Safety PLC (Plcco S7-F); SC 2, HFT 1",
    "energize_to_trip": 0,
    "fault_response_requirements": "Un guasto pericoloso rilevato genera un allarme senza far intervenire la funzione: misure compensative mantengono il processo sicuro fino alla riparazione.\nRiparazione entro 8 h (MTTR).",
    "diagnostic_testing": "- PT-101, PT-102, PT-103: copertura diagnostica 60 %, intervallo dei test diagnostici 1 h\n- XV-101: intervallo dei test diagnostici 24 h",
    "mttr_hours": 8.0,
    "application_program_requirements": "Programmi applicativi che realizzano la funzione:\n- AP-01 1.2 — ESD logic — PLC-1\n- AP-02 — Bypass logic",
    "systematic_capability": 2, "hardware_fault_tolerance": 1,
    "common_cause_requirements": "Fattori di causa comune dei sottosistemi ridondanti:\n- Sensori 2oo3: β 5 %\n- Elementi finali 1oo2: β 10 %, βD 2 %\nIndipendenza degli elementi ridondanti dichiarata per la capacità sistematica (Sensori, Elementi finali): Separate suppliers",
    "proof_test_interval": 24, "partial_stroke_testing": 1,
    "maintenance_procedure": "Test the valves yearly\nCopertura del proof test inferiore al 100 %:\n- PT-101, PT-102, PT-103: 90 %",
    "design_documentation_required": "Disegni: P&ID 100-01\nDocumenti collegati alla SIF:\n- PID-100 — P&ID compressor",
    "operational_procedures_required": "Procedure: OP-12\nDocumenti collegati alla SIF:\n- PROC-001 — Start-up procedure",
    "verification_requirements": "Verifica SIL: formula IEC 61508-6 B.4 con MTTR, modello esteso\nTempo di missione: 20 anni",
    "acceptance_criteria": "- PFH < 1.0e-06 (SIL 2)\n- Tempo di risposta misurato ≤ 2,5 s"})J");
  atteso["demand_rate"] = 0.1 + 0.05;
  json_ordina(atteso);
  // The same count as in English: the language changes the wording and not which members are
  // present.
  ASSERT_EQ(atteso.size(), 38u);
  confronta(atteso, compila(2, "it"));
}

// The language, the SIL band, the mode and the defaults that the SIF row decides.
TEST_F(Prefill, SifRowDecidesLanguageBandAndDefaults) {
  // A row holds SQL assignments for SIF 1, a language, a member and its expected value as JSON
  // text, where null means that the member must be absent. The language is trimmed but
  // case-sensitive: " it " is Italian, "IT" and "" give English. A SIL outside 1 to 4 is clamped,
  // so 0 reads as 1, and 7 as 4 with a target of 0.0001. Low-demand SIL 2 needs HFT 0, high-demand
  // SIL 2 needs 1. "De-energized to trip" contains "energized to trip", so the negative wording
  // has to win. Doubled quotes are SQL escapes for an apostrophe.
  const struct {
    const char* assegnazioni;
    const char* lingua;
    const char* membro;
    const char* atteso;
  } casi[] = {
      {"", " it ", "title", R"("Specifica dei requisiti di sicurezza — SIF001")"},
      {"", "IT", "title", R"("Safety Requirements Specification — SIF001")"},
      {"", "", "title", R"("Safety Requirements Specification — SIF001")"},
      {"sil_target = 0", "en", "sil_requirement", "1"},
      {"sil_target = 7", "en", "pfd_target", "0.0001"},
      {"sil_target = 7", "en", "hardware_fault_tolerance", "2"},
      {"sil_target = 2, demand_mode = 'high'", "en", "hardware_fault_tolerance", "1"},
      {"sil_target = 2", "en", "hardware_fault_tolerance", "0"},
      {"sil_target = 3, demand_mode = 'high'", "en", "pfd_target", "1e-07"},
      {"sil_target = 3", "en", "hardware_fault_tolerance", "1"},
      {"detected_failures_trip = 0, mttr_hours = 0.5", "it", "fault_response_requirements",
       R"J("Un guasto pericoloso rilevato genera un allarme senza far intervenire la funzione: misure compensative mantengono il processo sicuro fino alla riparazione.\nRiparazione entro 0,5 h (MTTR).")J"},
      {"mttr_hours = 0.5", "en", "mttr_hours", "0.5"},
      {"proof_test_interval = 36", "en", "proof_test_interval", "36"},
      {"proof_test_interval = 0", "en", "proof_test_interval", "12"},
      {"description = 'Relay de-energized to trip'", "en", "energize_to_trip", "0"},
      {"description = 'Solenoid ENERGISE-TO-TRIP'", "en", "energize_to_trip", "1"},
      {"description = 'Bobina eccitata per l''intervento'", "it", "energize_to_trip", "null"},
      {"description = 'Valvola a eccitazione per l''intervento'", "it", "energize_to_trip", "1"},
      {"description = 'Valvola a diseccitazione per l''intervento'", "it", "energize_to_trip", "0"},
      {"description = 'Normally energized coils'", "en", "energize_to_trip", "null"},
      {"input_sc_independence = 1, logic_sc_independence = 1", "it", "common_cause_requirements",
       R"J("Indipendenza degli elementi ridondanti dichiarata per la capacità sistematica (Sensori, Logic solver)")J"},
      {"mission_time_years = 12.5, pfd_formula = 'simplified'", "it", "verification_requirements",
       R"J("Verifica SIL: formula semplificata IEC 61508-6 B.3, modello semplificato\nTempo di missione: 12,5 anni")J"},
  };
  // The rows share one database and one SIF, unlike separate tests, and the loop goes on after a
  // failed row.
  for (const auto& k : casi) {
    SCOPED_TRACE(std::string(k.assegnazioni) + " / " + k.lingua + " / " + k.membro);
    // Puts back the columns that the rows below touch, so that the outcome of a row does not
    // depend on the one before. A new row that assigns another column needs that column added
    // here; otherwise its value leaks into the rows after it.
    esegui(
        "UPDATE sif SET sil_target = 1, demand_mode = 'low', detected_failures_trip = 1, mttr_hours = NULL, "
        "proof_test_interval = NULL, description = '', input_sc_independence = 0, logic_sc_independence = 0, "
        "mission_time_years = NULL, pfd_formula = 'stored_pfd' WHERE id = 1");
    // Stored values the schema's checks would refuse (a SIL of 0 or 7) are read as well.
    if (*k.assegnazioni)
      esegui(std::string("PRAGMA ignore_check_constraints = ON; UPDATE sif SET ") + k.assegnazioni +
             " WHERE id = 1; PRAGMA ignore_check_constraints = OFF");
    const Json r = compila(1, k.lingua);
    const Json atteso = J(k.atteso);
    // A null in the table stands for a member left out, as with "Normally energized coils", which
    // names no trip action. In the other branch contains comes first, because r is const and
    // reading an absent key from it is not allowed.
    if (atteso.is_null())
      EXPECT_FALSE(r.contains(k.membro)) << json_scrivi(r);
    else
      EXPECT_TRUE(r.contains(k.membro) && json_uguali(r[k.membro], atteso)) << json_scrivi(r);
  }
}

// SIF 1 has no matrix and therefore no hazard of its own; the layer ll-4, which links it to S-02,
// is its one way into the LOPA.
TEST_F(Prefill, LopaThroughTheHazardOnlyIsListedButIsNoDemand) {
  sif_completa();
  // SIF 1 protects scenario S-02 of the hazard; it has no matrix, so only that scenario.
  const Json r = compila(1, "en");
  // value with a default turns a missing member into an empty string, which fails the comparison
  // with a readable message. S-01 belongs to the same hazard as S-02 and must not appear. The
  // stored "Vessel failure." loses its final full stop.
  EXPECT_EQ(r.value("process_hazards", ""), "LOPA:\n- S-02 — Fire case — consequence: Vessel failure");
  EXPECT_TRUE(json_uguali(r["demand_rate"], Json(0.01)));
  EXPECT_EQ(r.value("demand_source", ""), "LOPA S-02: Fire case (0.01 /yr)");
  // Unlinked from SIF 1 it disappears; reached only through SIF 2's hazard it is no demand.
  esegui("UPDATE lopa_layer SET linked_sif_id = NULL WHERE global_uid = 'll-4'");
  // The prefill reads the rows again on this call, so the update just made through the same
  // connection is already seen.
  const Json senza = compila(1, "en");
  // With nothing to say, the three members vanish altogether instead of staying as an empty text
  // or a zero rate.
  EXPECT_FALSE(senza.contains("process_hazards"));
  EXPECT_FALSE(senza.contains("demand_rate"));
  EXPECT_FALSE(senza.contains("demand_source"));
}

// An unknown id gives an error with the entity and the id in its parameters, not an empty prefill
// that a caller could take for a real one.
TEST_F(Prefill, MissingSifIsNotFound) {
  EXPECT_EQ(errore_di(srs_prefill_compila(c, 99, "en")), R"({"key":"db.not_found","params":{"entity":"sif","id":99}})");
}

}  // namespace
}  // namespace vlm::prove
