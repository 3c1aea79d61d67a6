/*
 * Builds a new project file before each test and keeps it open in one connection, which the tests
 * share with the functions they call. SetUp creates the users, the project and SIF 1; the tests
 * then change rows through esegui, and sif_completa loads its linked data set by the same route.
 * Ids are written by hand, so references between the inserts hold only while those numbers agree.
 * sif_completa needs the rows of SetUp, because one LOPA layer points to SIF 1, and it can run
 * once per test, because a second run would insert the same ids again.
 */
#pragma once
// A real project file for the SRS tests: project code "P1", an active safety engineer
// (id 1), a team member without write rights (id 3); a minimal SIF (id 1, "SIF001")
// with its columns at their defaults, and on request a rich one (id 2, "SIF002") with a
// matrix, I/O points, hazard, HAZOP, LOPA, devices with a composite, application
// programs, documents and a stored verification. Rows are written straight into the file
// so that the prefill reads exactly these values.
#include "core/json.h"
#include "db/attore.h"
#include "db/connessione.h"
#include "prova/progetto.h"
#include "prova/risultati.h"
#include "sif/dispositivi.h"

#include <gtest/gtest.h>

#include <string>

namespace vlm::prove {

class ProgettoSrs : public ::testing::Test {
 protected:
  // GoogleTest calls this before the body of each test. A derived fixture that overrides it has to
  // call this version first, or c stays without a project.
  void SetUp() override {
    // Done before the project is built and repeated for each test in the process, so the
    // registration has to bear being called again.
    sif_servizi_registra();
    // The SIF insert names only the columns it needs, and the schema's defaults fill the rest; the
    // tests rely on some of them, such as low demand mode. The timestamps are the plain text 'T',
    // so these rows are no use for checks on dates. The chain ends by taking the connection out of
    // the built project, while the folder stays with the fixture.
    c = ProgettoProvaCostruttore(cartella / "p.velmaro")
            .utente({.id = 1, .user_uid = "mrossi", .display_name = "Mario Rossi", .ruoli = {"safety_engineer"}})
            .utente({.id = 3, .user_uid = "gverdi", .display_name = "Giulia Verdi", .ruoli = {"team_member"}})
            .righe(R"SQL(
INSERT INTO project (id, global_uid, name, project_code, created_at, updated_at)
  VALUES (1, 'p-1', 'Gas compression', 'P1', 'T', 'T');
INSERT INTO sif (id, global_uid, sif_id, title, sil_target, created_at, updated_at)
  VALUES (1, 's-1', 'SIF001', 'High pressure trip', 1, 'T', 'T');
)SQL")
            .costruisci()
            .c;
  }

  // Takes one or more SQL statements. The ASSERT ends only this function, so after a failed
  // statement the test goes on with the rows it has; the SQL is printed to show which statement
  // was at fault.
  void esegui(const std::string& sql) { ASSERT_TRUE(c.esegui(sql).ok()) << sql; }

  // Repeats by hand the id, uid and role of user 1 from SetUp, and the two must stay in step. The
  // stored row matters: a test that changes only the id to 3 and keeps this role list is refused.
  // It returns a new object, so a test can alter its copy freely.
  static Attore ingegnere() {
    Attore a;
    a.id = 1;
    a.uid = "mrossi";
    a.ruoli = {"safety_engineer"};
    return a;
  }

  // The rich SIF, id 2.
  void sif_completa() {
    // Parents come before the rows that refer to them. Much of the untidiness is deliberate:
    // "PCV-100 fails open.", " Vessel rupture " and "PSV-101.." check that blanks and final stops
    // are trimmed, and the tag list mixes a semicolon, a line break and a trailing comma yet must
    // give three tags. The device assignments are inserted output first. Some rows exist to be
    // left out of the prefill: the superseded program AP-00, the obsolete PROC-000 and the report
    // REP-1. Tidying a value here changes what both rich goldens prove.
    esegui(R"SQL(
INSERT INTO hazard (id, global_uid, hazard_id, title, description, location, operating_conditions,
  environmental_conditions, severity, likelihood, risk_level, sil_target, existing_safeguards, created_at, updated_at)
  VALUES (1, 'h-1', 'HZ001', 'Overpressure of V-101', 'Gas blow-by from the HP stage', 'Compressor house',
  '45 barg, 60 °C', 'Outdoor, -20 to 40 °C', 4, 3, 'very_high', 2, 'PSV-101', 'T', 'T');
INSERT INTO hazop_study (id, global_uid, study_id, title, created_at, updated_at) VALUES (1, 'hs-1', 'HS-1', 'Study', 'T', 'T');
INSERT INTO hazop_node (id, global_uid, study_id, node_number, name, description, design_intent, sort_order, created_at, updated_at)
  VALUES (1, 'hn-1', 1, 'N1', 'Separator V-101', 'Inlet separator', 'Separate liquids at 45 barg', 1, 'T', 'T');
INSERT INTO hazop_entry (id, global_uid, node_id, parameter, guide_word, deviation, possible_causes, consequences,
  existing_safeguards, hazard_record_id, created_at, updated_at)
  VALUES (1, 'he-1', 1, 'pressure', 'more', '', 'PCV-100 fails open.', ' Vessel rupture ', 'PSV-101..', 1, 'T', 'T');
INSERT INTO ce_matrix (id, global_uid, hazard_id, matrix_id, cause_description, cause_type, input_description,
  input_logic_description, effect_description, consequence_if_no_action, output_description, safe_state_description,
  response_time_required, process_safety_time, proof_test_interval, maintenance_requirements, related_drawings,
  related_procedures, created_at, updated_at)
  VALUES (1, 'm-1', 1, 'CE-01', 'High pressure in V-101', 'process', 'Pressure transmitters on V-101',
  '2oo3 voting on high pressure', 'Close the inlet valves', 'Rupture of V-101', 'Inlet shutdown valves',
  'Inlet valves closed', 2.5, 30, 24, 'Test the valves yearly', 'P&ID 100-01', 'OP-12', 'T', 'T');
INSERT INTO ce_io (id, global_uid, matrix_id, io_type, tag_number, description, manufacturer, model, signal_type,
  normal_position, fail_safe_position, trip_condition, trip_value, units, input_range, accuracy, action_description,
  action_type, created_at, updated_at) VALUES
  (1, 'io-1', 1, 'output', 'XV-101', 'Inlet valve', '', '', '24 VDC', 'open', 'closed', '', NULL, '', '', '',
   'close the inlet valves', 'close', 'T', 'T'),
  (2, 'io-2', 1, 'input', 'PT-101', 'Pressure transmitter', 'Acme', 'PT3', '4-20 mA', '', '', '>=', 12.5, 'barg',
   '0-100 barg', '±0.1 %', '', '', 'T', 'T'),
  (3, 'io-3', 1, 'input', 'pt-102', '', '', '', '4-20 mA', '', '', '', NULL, '', '0-100 barg', '', '', '', 'T', 'T'),
  (4, 'io-4', 1, 'input', 'PT-104', 'Spare transmitter', 'Acme', '', 'HART', '', '', '<=', 0.5, 'barg',
   '0-10 barg', '', '', '', 'T', 'T'),
  (5, 'io-5', 1, 'output', 'XV-102', 'Vent valve', 'Valvco', 'VV2', '24 VDC', 'open', 'closed', '', NULL, '', '', '',
   'Vent to flare', 'open', 'T', 'T');
INSERT INTO device (id, global_uid, device_type, manufacturer, model, description, is_composite, hft, lambda_sd,
  lambda_su, lambda_dd, lambda_du, sff_hft0, proof_test_coverage, diagnostic_test_interval_hours_hdm,
  systematic_capability, sil_capable, created_at, updated_at) VALUES
  (1, 'd-1', 'input', 'Acme', 'PT3', 'Pressure transmitter', 0, 0, 0, 0, 300, 200, 0.925, 90, 1, 3, 2, 'T', 'T'),
  (2, 'd-2', 'logic', 'Plcco', 'S7-F', 'Safety PLC', 1, 1, 0, 0, 0, 0, NULL, NULL, NULL, NULL, 3, 'T', 'T'),
  (3, 'd-3', 'output', 'Valvco', 'SDV-9', 'Shutdown valve, de-energise to trip', 0, 0, 100, 100, 0, 50, NULL, 100,
   24, NULL, 2, 'T', 'T'),
  (4, 'd-4', 'logic', 'Plcco', 'CPU', 'CPU module', 0, 0, 0, 0, 0, 0, NULL, NULL, NULL, 3, 3, 'T', 'T'),
  (5, 'd-5', 'logic', 'Plcco', 'IO', 'I/O module with Partial Stroke test', 0, 0, 0, 0, 0, 0, NULL, NULL, NULL, 2, 3,
   'T', 'T'),
  (6, 'd-6', 'output', 'Valvco', 'PST', 'Partial stroke kit', 0, 0, 0, 0, 0, 0, NULL, NULL, NULL, NULL, 2, 'T', 'T');
INSERT INTO device_component (global_uid, parent_id, device_id, sort_order) VALUES
  ('c-1', 2, 4, 1), ('c-2', 2, 5, 2);
UPDATE device SET is_composite = 1 WHERE id = 3;
INSERT INTO device_component (global_uid, parent_id, device_id, sort_order) VALUES ('c-3', 3, 6, 1);
INSERT INTO sif (id, global_uid, ce_matrix_id, sif_id, title, description, sil_target, demand_mode, input_voting,
  logic_voting, output_voting, input_beta_factor, output_beta_factor, output_beta_d, input_sc_independence,
  output_sc_independence, sc_justification, pfd_formula, pfd_model, mission_time_years, mttr_hours,
  detected_failures_trip, created_at, updated_at)
  VALUES (2, 's-2', 1, 'SIF002', 'V-101 high pressure trip', 'Closes the inlet on high pressure in V-101', 2, 'high',
  '2oo3', '1oo1', '1oo2', 0.05, 0.1, 0.02, 1, 1, 'Separate suppliers', 'iec61508_b4', 'extended', 20, 8, 0, 'T', 'T');
INSERT INTO sif_device (global_uid, sif_id, device_id, subsystem, tag_numbers, trip_value, trip_condition,
  logic_description, safe_state, sort_order) VALUES
  ('a-3', 2, 3, 'output', 'XV-101', NULL, '', '', ' closed ', 0),
  ('a-2', 2, 2, 'logic', 'PLC-1', NULL, '', '2oo3 on high pressure', '', 0),
  ('a-1', 2, 1, 'input', ' PT-101; PT-102' || char(10) || 'PT-103 ,', 13, '>=', '', '', 0);
INSERT INTO lopa_scenario (id, global_uid, scenario_id, title, hazard_id, initiating_cause, initiating_event_frequency,
  consequence_description, severity, target_frequency, created_at, updated_at) VALUES
  (1, 'l-1', 'S-01', 'Overpressure from PCV-100', 1, 'PCV-100 fails open', 0.1, 'Vessel rupture', 4, 1e-5, 'T', 'T'),
  (2, 'l-2', 'S-02', 'Fire case', 1, '', 0.01, 'Vessel failure.', 4, 1e-5, 'T', 'T'),
  (3, 'l-3', 'S-03', '', NULL, '', 0.05, '', 3, 1e-4, 'T', 'T');
INSERT INTO lopa_layer (global_uid, scenario_id, layer_type, pfd, linked_sif_id, created_at, updated_at) VALUES
  ('ll-1', 1, 'sis', 0.01, 2, 'T', 'T'), ('ll-2', 1, 'bpcs', 0.1, NULL, 'T', 'T'), ('ll-3', 3, 'sis', 0.01, 2, 'T', 'T'),
  ('ll-4', 2, 'sis', 0.01, 1, 'T', 'T');
INSERT INTO application_program (id, global_uid, code, name, version, logic_solver, status, created_at, updated_at) VALUES
  (1, 'ap-1', 'AP-02', 'Bypass logic', '', '', 'development', 'T', 'T'),
  (2, 'ap-2', 'AP-01', 'ESD logic', '1.2', 'PLC-1', 'released', 'T', 'T'),
  (3, 'ap-3', 'AP-00', 'Old logic', '1.0', 'PLC-1', 'superseded', 'T', 'T');
INSERT INTO application_program_sif (global_uid, application_program_id, sif_id) VALUES
  ('aps-1', 1, 2), ('aps-2', 2, 2), ('aps-3', 3, 2);
INSERT INTO document (id, global_uid, document_number, title, document_type, revision_date, status, created_at, updated_at) VALUES
  (1, 'doc-1', 'PROC-001', 'Start-up procedure', 'procedure', 'T', 'approved', 'T', 'T'),
  (2, 'doc-2', 'PID-100', 'P&ID compressor', 'p_id', 'T', 'draft', 'T', 'T'),
  (3, 'doc-3', 'REP-1', 'Test report', 'report', 'T', 'draft', 'T', 'T'),
  (4, 'doc-4', 'PROC-000', 'Old procedure', 'procedure', 'T', 'obsolete', 'T', 'T');
INSERT INTO document_sif (global_uid, document_id, sif_id) VALUES
  ('ds-1', 1, 2), ('ds-2', 2, 2), ('ds-3', 3, 2), ('ds-4', 4, 2);
INSERT INTO sil_verification (global_uid, sif_id, pfd_calculated, sil_achieved, verification_date, created_at, updated_at)
  VALUES ('v-1', 2, 5e-7, 2, 'T', 'T', 'T');
)SQL");
  }

  // Declared before the connection on purpose: C++ destroys members in reverse order, so c goes
  // first and the folder last. Swapped, the folder would be torn down while the project file in it
  // is still open.
  CartellaTemporanea cartella;
  // Empty until SetUp assigns it, so it cannot be used in the constructor of a derived fixture.
  Connessione c;
};

}  // namespace vlm::prove
