// The constraints of a project file that guard real data: the append-only audit log,
// devices that cannot be deleted while used, deletions that cascade or clear their
// references, and the CHECK, UNIQUE and NOT NULL clauses at their edges.
#include "db/schema_progetto.h"

#include "prova/cartella.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vlm;

namespace {

// Fills in the fixed timestamp wherever the SQL says $T. The replacement carries its own quotes,
// so a statement writes $T bare: VALUES ($T, 'x') becomes VALUES ('2024-05-01T08:00:00.000000Z',
// 'x'). The swap is plain text, so a $T inside a string literal would be replaced too and break
// the quoting.
std::string con_tempo(std::string sql) {
  // The search resumes at i, where the literal was just put in. That is safe from looping forever
  // because the literal itself holds no "$T".
  for (std::size_t i = sql.find("$T"); i != std::string::npos; i = sql.find("$T", i))
    sql.replace(i, 2, "'2024-05-01T08:00:00.000000Z'");
  return sql;
}

// A project with one SIF and the rows that hang from it, users that rows refer to, a
// HAZOP study, a LOPA scenario, a document with its subtype row and links, devices (one
// composite) and the registers of operation.
const char* const DATI = R"SQL(
INSERT INTO user_profile (id, global_uid, user_uid, display_name) VALUES
  (1, 'u-1', 'mrossi', 'Mario Rossi'), (2, 'u-2', 'lbianchi', 'Laura Bianchi');
INSERT INTO user_role (user_profile_id, role, global_uid) VALUES (1, 'amministratore', 'r-1'), (2, 'safety_engineer', 'r-2');
INSERT INTO project (id, global_uid, name, project_code, project_manager_id, safety_engineer_id, created_at, updated_at, created_by, updated_by)
  VALUES (1, 'p-1', 'Gas compression', 'GC-01', 2, 1, $T, $T, 2, 2);
INSERT INTO pdf_preset (id, global_uid, name, owner_id, selection, created_at, updated_at) VALUES (1, 'pp-1', 'Monthly', 2, '{}', $T, $T);
INSERT INTO hazard_category (id, global_uid, name) VALUES (1, 'hc-1', 'Process');
INSERT INTO hazard (id, global_uid, hazard_id, title, category_id, severity, likelihood, risk_level, sil_target, created_at, updated_at, created_by)
  VALUES (1, 'h-1', 'HZ001', 'Overpressure', 1, 4, 3, 'high', 2, $T, $T, 2);
INSERT INTO hazop_study (id, global_uid, study_id, title, created_at, updated_at) VALUES (1, 'hs-1', 'HAZOP-01', 'Compression', $T, $T);
INSERT INTO hazop_study_member (id, global_uid, study_id, user_profile_id) VALUES (1, 'hm-1', 1, 1), (2, 'hm-2', 1, 2);
INSERT INTO hazop_node (id, global_uid, study_id, node_number, name, created_at, updated_at) VALUES (1, 'hn-1', 1, '1', 'Suction drum', $T, $T);
INSERT INTO hazop_entry (id, global_uid, node_id, parameter, guide_word, hazard_record_id, action_owner_id, created_at, updated_at)
  VALUES (1, 'he-1', 1, 'pressure', 'more', 1, 2, $T, $T);
INSERT INTO ce_matrix (id, global_uid, hazard_id, matrix_id, created_at, updated_at) VALUES (1, 'm-1', 1, 'CE-001', $T, $T);
INSERT INTO device (id, global_uid, device_type, manufacturer, model, is_composite, sil_capable, created_at, updated_at) VALUES
  (1, 'd-1', 'input', 'Acme', 'PT', 0, 2, $T, $T), (2, 'd-2', 'logic', 'Acme', 'LS', 0, 3, $T, $T),
  (3, 'd-3', 'output', 'Acme', 'XV', 0, 2, $T, $T), (4, 'd-4', 'output', 'Acme', 'Valve assembly', 1, 2, $T, $T),
  (5, 'd-5', 'output', 'Acme', 'Solenoid', 0, 2, $T, $T), (6, 'd-6', 'input', 'Acme', 'TT', 0, 2, $T, $T);
INSERT INTO device_component (id, global_uid, parent_id, device_id) VALUES (1, 'c-1', 4, 3), (2, 'c-2', 4, 5);
INSERT INTO sif (id, global_uid, ce_matrix_id, sif_id, title, sil_target, created_at, updated_at) VALUES (1, 's-1', 1, 'SIF001', 'High pressure trip', 2, $T, $T);
INSERT INTO sif_device (id, global_uid, sif_id, device_id, subsystem) VALUES (1, 'sd-1', 1, 1, 'input'), (2, 'sd-2', 1, 2, 'logic');
INSERT INTO sil_verification (id, global_uid, sif_id, pfd_calculated, sil_achieved, verification_date, created_at, updated_at)
  VALUES (1, 'v-1', 1, 0.004, 2, '2024-05-01', $T, $T);
INSERT INTO sil_validation (id, global_uid, sif_id, created_at, updated_at) VALUES (1, 'va-1', 1, $T, $T);
INSERT INTO proof_test (id, global_uid, sif_id, test_date, next_test_date, created_at, updated_at) VALUES (1, 'pt-1', 1, '2024-01-01', '2025-01-01', $T, $T);
INSERT INTO srs (id, global_uid, sif_id, document_number, title, sil_requirement, pfd_target, response_time_requirement, proof_test_interval, created_at, updated_at)
  VALUES (1, 'srs-1', 1, 'SRS-001', 'SRS of SIF001', 2, 0.01, 2.0, 12, $T, $T);
INSERT INTO srs_revision (id, global_uid, srs_id, revision_number, revision_date, created_at, updated_at) VALUES (1, 'sr-1', 1, '01', '2024-05-01', $T, $T);
INSERT INTO srs_comment (id, global_uid, srs_id, comment, created_at, updated_at) VALUES (1, 'sc-1', 1, 'Check the trip value', $T, $T);
INSERT INTO srs_attachment (id, global_uid, srs_id, attachment_type, title, file_name, file_sha256, created_at, updated_at)
  VALUES (1, 'sa-1', 1, 'drawing', 'P&ID', 'pid.pdf', 'ab12', $T, $T);
INSERT INTO srs_cross_reference (id, global_uid, srs_id, reference_type, reference_number, reference_title, created_at, updated_at)
  VALUES (1, 'sx-1', 1, 'pid', 'PID-001', 'Compression P&ID', $T, $T);
INSERT INTO lopa_scenario (id, global_uid, scenario_id, title, hazard_id, hazop_entry_id, initiating_event_frequency, severity, target_frequency, created_at, updated_at)
  VALUES (1, 'ls-1', 'LOPA-01', 'Blocked outlet', 1, 1, 0.1, 4, 1.0e-5, $T, $T);
INSERT INTO lopa_layer (id, global_uid, scenario_id, layer_type, pfd, linked_sif_id, created_at, updated_at)
  VALUES (1, 'll-1', 1, 'sis', 0.01, 1, $T, $T), (2, 'll-2', 1, 'bpcs', 0.1, NULL, $T, $T);
INSERT INTO blob (sha256, size, content, created_at) VALUES ('ab12', 3, x'010203', $T);
INSERT INTO document (id, global_uid, document_number, title, document_type, file_name, file_sha256, revision_date, author_id, owner_id, reviewed_by, created_at, updated_at)
  VALUES (1, 'doc-1', 'PRO-ABC', 'Proof test procedure', 'procedure', 'pt.pdf', 'ab12', '2024-05-01', 2, 2, 2, $T, $T);
INSERT INTO document_procedure (document_id, global_uid, procedure_type) VALUES (1, 'dp-1', 'testing');
INSERT INTO document_sif (id, global_uid, document_id, sif_id) VALUES (1, 'ds-1', 1, 1);
INSERT INTO document_hazard (id, global_uid, document_id, hazard_id) VALUES (1, 'dh-1', 1, 1);
INSERT INTO document_distribution (id, global_uid, document_id, recipient_id, distribution_date, distribution_method, created_at, updated_at)
  VALUES (1, 'dd-1', 1, 2, '2024-05-02', 'email', $T, $T), (2, 'dd-2', 1, 1, '2024-05-02', 'print', $T, $T);
INSERT INTO document_access (id, document_id, user_uid, access_type, access_date) VALUES (1, 1, 'mrossi', 'view', $T);
INSERT INTO modification_request (id, global_uid, request_number, title, sif_id, created_at, updated_at) VALUES (1, 'mr-1', 'MOC-001', 'New trip value', 1, $T, $T);
INSERT INTO fs_assessment (id, global_uid, stage, title, sif_id, assessor_user_id, created_at, updated_at) VALUES (1, 'fa-1', 3, 'Stage 3', 1, 2, $T, $T);
INSERT INTO sif_demand (id, global_uid, sif_id, event_date, event_type, created_at, updated_at) VALUES (1, 'de-1', 1, '2024-06-01', 'real_demand', $T, $T);
INSERT INTO sif_bypass (id, global_uid, sif_id, start_date, created_at, updated_at) VALUES (1, 'by-1', 1, '2024-06-02', $T, $T);
INSERT INTO sif_failure (id, global_uid, sif_id, device_id, detected_date, failure_mode, detected_by, created_at, updated_at)
  VALUES (1, 'fl-1', 1, 6, '2024-06-03', 'dangerous_detected', 'diagnostics', $T, $T);
INSERT INTO application_program (id, global_uid, code, name, modification_request_id, created_at, updated_at) VALUES (1, 'ap-1', 'AP-01', 'ESD logic', 1, $T, $T);
INSERT INTO application_program_sif (id, global_uid, application_program_id, sif_id) VALUES (1, 'aps-1', 1, 1);
INSERT INTO cyber_zone (id, global_uid, code, name, created_at, updated_at) VALUES (1, 'cz-1', 'Z-01', 'SIS network', $T, $T);
INSERT INTO cyber_risk (id, global_uid, zone_id, threat, created_at, updated_at) VALUES (1, 'cr-1', 1, 'Malware on the engineering station', $T, $T);
INSERT INTO version (id, version_uid, created_at, author) VALUES (1, 'ver-1', $T, 'Mario Rossi');
INSERT INTO sync_package (id, package_uid, project_fingerprint, created_at, content_hash, signature) VALUES (1, 'pkg-1', 'fp', $T, 'h', 's');
INSERT INTO audit_log (id, ts, user, version_uid, entity, entity_id, action, after_json, local_seq)
  VALUES (1, $T, 'Mario Rossi', 'ver-1', 'sif', 1, 'create', '{"id":1}', 1);
)SQL";

// Gives each test a database file of its own, with the project schema applied and the rows of DATI
// in it. A test may therefore delete or change what it likes, and its expected counts are worked
// out from DATI alone. Adding a row to DATI can change those counts in several tests.
class Vincoli : public ::testing::Test {
 protected:
  // The asserts here are fatal: when one fails, gtest skips the test body, so no test runs against
  // a project that is half built.
  void SetUp() override {
    auto r = Connessione::apri((dir_ / "progetto.velmaro").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(r.ok());
    c_ = std::move(r).valore();
    ASSERT_TRUE(c_.esegui("PRAGMA synchronous = OFF").ok());  // speed only
    // SQLite leaves foreign keys unenforced on a new connection by default. Without this call the
    // refusals, cascades and cleared links tested below could not be relied on, and a wrong
    // reference in DATI could go unseen.
    ASSERT_TRUE(chiavi_esterne_imposta(c_, true).ok());
    // The tables have to exist before DATI can be inserted.
    ASSERT_TRUE(migrazioni_applica(c_, MIGRAZIONI_PROGETTO()).ok());
    // The statements of DATI run in the order written, so a row must come after the rows it refers
    // to: device 4 before its components, the sif before its srs, the srs before its revisions.
    Esito e = c_.esegui(con_tempo(DATI));
    // The whole error is printed as JSON, since the script is long and a bare failure would not
    // tell which constraint it hit.
    ASSERT_TRUE(e.ok()) << errore_json(e.errore()).dump();
  }

  // Returns the single integer a query yields. The value is taken without looking at ok() first,
  // so the query must be valid and give a number, as COUNT(*) does even on an empty table. The
  // text does not go through con_tempo, so $T cannot be used here.
  std::int64_t conta(const std::string& sql) { return intero_seleziona(c_, sql).valore(); }

  // The error key of a statement ("" when it succeeds), and its detail text.
  std::string chiave(const std::string& sql) {
    // Statements pass through con_tempo first, so callers can write $T in them.
    Esito e = c_.esegui(con_tempo(sql));
    // Each call overwrites the detail, and a success empties it, so a test must read dettaglio_
    // before it calls chiave again. An error that carries no "detail" parameter gives an empty
    // text, because count is tested before at is called.
    dettaglio_ = e.ok()                                ? ""
                 : e.errore().params().count("detail") ? e.errore().params().at("detail").get<std::string>()
                                                       : "";
    // Success shares the return type with the error keys, so comparing with "" is how the tests
    // state that a statement must be accepted.
    return e.ok() ? "" : e.errore().key();
  }

  // Declared before the connection on purpose of order: members are destroyed in reverse, so c_
  // goes first and the folder outlives the connection to the file inside it.
  prove::CartellaTemporanea dir_;
  Connessione c_;
  // Detail text of the latest chiave call; conta leaves it unchanged.
  std::string dettaglio_;
};

}  // namespace

// Two columns of a log row may still change, while changes to its content and deletions are
// refused. The accepted updates run first, so the count after the loop can show both that they
// lasted and that the refused statements left nothing behind.
TEST_F(Vincoli, AuditLogIsAppendOnlyExceptItsSynchronisationBookkeeping) {
  // The value has to be a package that exists, and DATI inserts 'pkg-1'.
  EXPECT_EQ(chiave("UPDATE audit_log SET pushed_in_package = 'pkg-1' WHERE id = 1"), "");
  EXPECT_EQ(chiave("UPDATE audit_log SET entity_global_uid = 's-1' WHERE id = 1"), "");

  // The second statement mixes a refused column with pushed_in_package, which may change when
  // updated by itself. The whole statement must fail, so an allowed column cannot carry a
  // forbidden change along. The last statement has no WHERE clause, to cover emptying the table at
  // once.
  for (const char* sql : {"UPDATE audit_log SET after_json = '{}' WHERE id = 1",
                          "UPDATE audit_log SET action = 'delete', pushed_in_package = NULL WHERE id = 1",
                          "UPDATE audit_log SET local_seq = 2 WHERE id = 1", "DELETE FROM audit_log WHERE id = 1",
                          "DELETE FROM audit_log"}) {
    // Adds the statement to the failure message, since the checks in the loop are the same for
    // each pass.
    SCOPED_TRACE(sql);
    EXPECT_EQ(chiave(sql), "db.constraint");
    // The key alone could come from some other constraint; the text shows that the append-only
    // rule is what refused the statement.
    EXPECT_EQ(dettaglio_, "audit_log is append-only");
  }
  // The values come from two places: after_json, action and local_seq are those of DATI, and
  // 'pkg-1' was set by the first update of this test. Had the mixed update been applied in part,
  // pushed_in_package would be NULL and the count 0.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM audit_log WHERE after_json = '{\"id\":1}' AND action = 'create' AND "
                  "pushed_in_package = 'pkg-1' AND local_seq = 1"),
            1);

  // A commit names only an existing version and package, or none.
  EXPECT_EQ(chiave("INSERT INTO audit_log (ts, user, version_uid, entity, entity_id, action) "
                   "VALUES ($T, 'x', 'ver-missing', 'sif', 1, 'update')"),
            "db.foreign_key");
  // A NULL reference is not checked against the parent table, so a row without a version goes in.
  // It also shows that inserts remain open while updates and deletes are refused.
  EXPECT_EQ(chiave("INSERT INTO audit_log (ts, user, version_uid, entity, entity_id, action) "
                   "VALUES ($T, 'x', NULL, 'sif', 1, 'update')"),
            "");
}

// The reference that points at a device decides what its deletion does. A row in sif_device, or a
// component row naming it as device_id, refuses the deletion; a component row naming it as
// parent_id is deleted with it; a row in sif_failure stays and loses the link.
TEST_F(Vincoli, DevicesInUseCannotBeDeleted) {
  EXPECT_EQ(chiave("DELETE FROM device WHERE id = 1"), "db.foreign_key");  // used by a SIF
  EXPECT_EQ(chiave("DELETE FROM device WHERE id = 3"), "db.foreign_key");  // a component of device 4
  // A refused deletion must leave both devices in place, not only report an error.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM device WHERE id IN (1, 3)"), 2);

  // A composite device takes its component rows with it; the components stay.
  EXPECT_EQ(chiave("DELETE FROM device WHERE id = 4"), "");
  // Both component rows of DATI have device 4 as their parent, so the table ends up empty.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM device_component"), 0);
  // Devices 3 and 5 were the components of device 4. The cascade removes the rows that joined
  // them, not the devices.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM device WHERE id IN (3, 5)"), 2);

  // A failure recorded on a device keeps its row when the device goes.
  EXPECT_EQ(chiave("DELETE FROM device WHERE id = 6"), "");
  // Device 6 appears in DATI only in this failure row, so nothing refuses its deletion. The query
  // asks for the row and the NULL together: a row that had been deleted would give 0.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM sif_failure WHERE id = 1 AND device_id IS NULL"), 1);
}

// Follows one deletion through the rows that depend on the SIF. Rows that have no meaning without
// it are deleted, rows that merely mention it keep their content with the link set to NULL, and
// the things it was linked to stay. DATI holds a single SIF, so the first group can be checked as
// empty tables.
TEST_F(Vincoli, DeletingASifTakesItsRowsAndClearsOptionalLinks) {
  // A fatal assert, because the counts below mean nothing if the SIF is still there.
  ASSERT_EQ(chiave("DELETE FROM sif WHERE id = 1"), "");
  // The four srs_ tables refer to the srs and not to the SIF, so their emptying shows the cascade
  // going down two levels: sif to srs, then srs to its parts. A sif_failure row goes here,
  // although deleting its device only clears the device link.
  for (const char* tabella : {"sif_device", "sil_verification", "sil_validation", "proof_test", "srs", "srs_revision",
                              "srs_comment", "srs_attachment", "srs_cross_reference", "document_sif", "sif_demand",
                              "sif_bypass", "sif_failure", "application_program_sif"}) {
    // The table name is passed along as the message, so a failure says which of the tables still
    // has rows.
    EXPECT_EQ(conta(std::string("SELECT COUNT(*) FROM ") + tabella), 0) << tabella;
  }
  // Limited to layer 1, the one that pointed at the SIF. Layer 2 has a NULL link from the start,
  // so without the id the count would be 2.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM lopa_layer WHERE id = 1 AND linked_sif_id IS NULL"), 1);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM modification_request WHERE sif_id IS NULL"), 1);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM fs_assessment WHERE sif_id IS NULL"), 1);
  // Devices 1 and 2 were used by the SIF. Its sif_device rows go, which also lifts the refusal to
  // delete those devices, but the devices remain.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM device"), 6);
  // The matrix is what the SIF refers to, so deleting the SIF does not reach it.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM ce_matrix"), 1);
  // The document and the application program were joined to the SIF through link tables, and only
  // the link rows were deleted.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM document"), 1);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM application_program"), 1);
}

// User 2 is deleted because DATI names it in most of the references checked here. Rows of user 1
// stay as the counterpart: a count of 1 in the tables with one row per user shows that the cascade
// took the right row and no more.
TEST_F(Vincoli, DeletingAUserTakesItsOwnRowsAndClearsItsReferences) {
  ASSERT_EQ(chiave("DELETE FROM user_profile WHERE id = 2"), "");
  EXPECT_EQ(conta("SELECT COUNT(*) FROM user_role"), 1);
  // The only preset belongs to user 2, so here the table is emptied.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM pdf_preset"), 0);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM hazop_study_member"), 1);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM document_distribution"), 1);
  // The project survives with three references cleared, while safety_engineer_id still names user
  // 1. Clearing works column by column, not on all the user references of a row.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM project WHERE project_manager_id IS NULL AND safety_engineer_id = 1 AND "
                  "created_by IS NULL AND updated_by IS NULL"),
            1);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM hazard WHERE created_by IS NULL"), 1);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM hazop_entry WHERE action_owner_id IS NULL"), 1);
  // The same user fills three columns of one document, and each of them has to be cleared for the
  // row to count.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM document WHERE author_id IS NULL AND owner_id IS NULL AND reviewed_by IS NULL"),
            1);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM fs_assessment WHERE assessor_user_id IS NULL"), 1);
}

// Each case deletes one parent row and counts what is left. An expected 0 shows a cascade; an
// expected 1 with IS NULL shows a row that survived with its link cleared.
TEST_F(Vincoli, DeletingParentsCascadesToPartsAndClearsOptionalLinks) {
  struct Caso {
    const char* cancella;
    // Pairs of a counting query and the number it must give after the deletion.
    std::vector<std::pair<const char*, std::int64_t>> conteggi;
  };
  // Deleting the study reaches its entry through the node, two levels down, and then clears the
  // link of the LOPA scenario to that entry. In the document case the blob must remain: it is
  // shared content, since the srs attachment carries the same hash 'ab12'.
  const Caso casi[] = {
      {"DELETE FROM hazop_study WHERE id = 1",
       {{"SELECT COUNT(*) FROM hazop_study_member", 0},
        {"SELECT COUNT(*) FROM hazop_node", 0},
        {"SELECT COUNT(*) FROM hazop_entry", 0},
        {"SELECT COUNT(*) FROM lopa_scenario WHERE hazop_entry_id IS NULL", 1}}},
      {"DELETE FROM hazard WHERE id = 1",
       {{"SELECT COUNT(*) FROM hazop_entry WHERE hazard_record_id IS NULL", 1},
        {"SELECT COUNT(*) FROM lopa_scenario WHERE hazard_id IS NULL", 1},
        {"SELECT COUNT(*) FROM ce_matrix WHERE hazard_id IS NULL", 1},
        {"SELECT COUNT(*) FROM document_hazard", 0}}},
      {"DELETE FROM hazard_category WHERE id = 1", {{"SELECT COUNT(*) FROM hazard WHERE category_id IS NULL", 1}}},
      {"DELETE FROM ce_matrix WHERE id = 1", {{"SELECT COUNT(*) FROM sif WHERE ce_matrix_id IS NULL", 1}}},
      {"DELETE FROM lopa_scenario WHERE id = 1", {{"SELECT COUNT(*) FROM lopa_layer", 0}}},
      {"DELETE FROM document WHERE id = 1",
       {{"SELECT COUNT(*) FROM document_procedure", 0},
        {"SELECT COUNT(*) FROM document_sif", 0},
        {"SELECT COUNT(*) FROM document_hazard", 0},
        {"SELECT COUNT(*) FROM document_distribution", 0},
        {"SELECT COUNT(*) FROM document_access", 0},
        {"SELECT COUNT(*) FROM blob", 1}}},
      {"DELETE FROM srs WHERE id = 1",
       {{"SELECT COUNT(*) FROM srs_revision", 0},
        {"SELECT COUNT(*) FROM srs_comment", 0},
        {"SELECT COUNT(*) FROM srs_attachment", 0},
        {"SELECT COUNT(*) FROM srs_cross_reference", 0},
        {"SELECT COUNT(*) FROM sif", 1}}},
      {"DELETE FROM modification_request WHERE id = 1",
       {{"SELECT COUNT(*) FROM application_program WHERE modification_request_id IS NULL", 1}}},
      {"DELETE FROM application_program WHERE id = 1", {{"SELECT COUNT(*) FROM application_program_sif", 0}}},
      {"DELETE FROM cyber_zone WHERE id = 1", {{"SELECT COUNT(*) FROM cyber_risk WHERE zone_id IS NULL", 1}}},
  };
  // The cases do not build on each other. Without the undo, the first one would remove the HAZOP
  // entry, and the hazard case, which expects that entry with a NULL link, would count 0.
  for (const auto& caso : casi) {
    SCOPED_TRACE(caso.cancella);
    // The object lives for one pass of the loop, so its transaction ends before the next pass
    // begins another.
    auto prova = Transazione::inizia(c_);  // left unconfirmed: each case is undone
    // Stops the test if no transaction was opened, because the deletion would then stay and spoil
    // the cases after it.
    ASSERT_TRUE(prova.ok());
    EXPECT_EQ(chiave(caso.cancella), "");
    for (const auto& [sql, atteso] : caso.conteggi) EXPECT_EQ(conta(sql), atteso) << sql;
  }
}

// Each case runs one statement on the project of DATI and compares its error key. An UPDATE checks
// constraints only on rows it touches, so one on an empty table would succeed whatever its value;
// a new UPDATE case needs a row in DATI to act on. Many of the accepted cases stand beside a
// refused one to show exactly where the limit lies.
TEST_F(Vincoli, ChecksUniquesAndRequiredColumnsAtTheirEdges) {
  struct Caso {
    const char* sql;
    const char* chiave;  // "" = accepted
  };
  // The key depends on the kind of limit: sff_sil passes at 0 and gives validation.range at -1 and
  // 5; mttr_hours at -1 gives validation.minimum; mission_time_years at 0 gives validation.above,
  // as zero itself is excluded. Two settings with the same key clash only if config_type matches
  // too, so the pair is unique. A second SIF on matrix 1 is refused, yet 'SIF001' may repeat on a
  // SIF without a matrix. NULL passes a CHECK in SQL, so optional numbers can be cleared.
  const Caso casi[] = {
      // Users, settings, sign-in attempts.
      {"INSERT INTO user_profile (global_uid, user_uid, display_name) VALUES ('u-3', 'mrossi', 'Other')", "db.unique"},
      {"INSERT INTO setting (global_uid, config_type, key) VALUES ('st-1', 'report', 'footer_text'),"
       " ('st-2', 'report', 'footer_text')",
       "db.unique"},
      {"INSERT INTO setting (global_uid, config_type, key) VALUES ('st-1', 'report', 'footer_text'),"
       " ('st-2', 'general', 'footer_text')",
       ""},
      {"INSERT INTO setting (global_uid, config_type, key) VALUES ('st-1', 'reports', 'x')", "db.invalid_value"},
      {"INSERT INTO login_attempt (user_uid, ts, success) VALUES ('mrossi', $T, 2)", "db.invalid_value"},
      {"INSERT INTO login_attempt (user_uid, ts) VALUES ('mrossi', $T)", "db.required"},
      {"INSERT INTO login_attempt (user_uid, ts, success) VALUES ('mrossi', $T, 1)", ""},
      {"UPDATE project SET progress_percentage = 101", "validation.range"},
      {"UPDATE project SET status = 'paused'", "db.invalid_value"},
      {"INSERT INTO user_role (user_profile_id, role, global_uid) VALUES (1, 'amministratore', 'r-3')", "db.unique"},
      // Hazard analysis.
      {"INSERT INTO hazard (global_uid, hazard_id, title, severity, likelihood, risk_level, sil_target, created_at,"
       " updated_at) VALUES ('h-2', 'HZ001', 'Same code', 1, 1, 'low', 0, $T, $T)",
       ""},
      {"UPDATE hazard SET severity = 6", "validation.range"},
      {"UPDATE hazard SET sil_target = 0", ""},
      {"INSERT INTO risk_matrix (global_uid, severity, likelihood, risk_level, sil_target) VALUES"
       " ('rm-1', 5, 5, 'very_high', 4), ('rm-2', 5, 5, 'high', 3)",
       "db.unique"},
      {"INSERT INTO lopa_target_frequency (global_uid, severity, target_frequency) VALUES ('lt-1', 3, 1e-4),"
       " ('lt-2', 3, 1e-5)",
       "db.unique"},
      {"INSERT INTO lopa_target_frequency (global_uid, severity, target_frequency) VALUES ('lt-1', 3, -1e-4)",
       "validation.minimum"},
      {"UPDATE hazop_entry SET severity = NULL, likelihood = NULL, risk_level = '', sil_target = NULL", ""},
      {"UPDATE hazop_entry SET risk_level = 'extreme'", "db.invalid_value"},
      {"INSERT INTO hazop_entry (global_uid, node_id, parameter, guide_word, hazard_record_id, created_at, updated_at)"
       " VALUES ('he-2', 1, 'flow', 'no', 1, $T, $T)",
       "db.unique"},
      {"UPDATE lopa_layer SET pfd = 1.5 WHERE id = 1", "validation.range"},
      {"UPDATE cyber_risk SET residual_likelihood = 0", "validation.range"},
      {"UPDATE cyber_risk SET residual_likelihood = NULL, risk_level = 'anything', residual_risk_level = ''", ""},
      {"UPDATE cyber_zone SET security_level_achieved = 5", "validation.range"},
      // SIF design.
      {"UPDATE device SET sff_sil = 0 WHERE id = 1", ""},
      {"UPDATE device SET sff_sil = 5 WHERE id = 1", "validation.range"},
      {"UPDATE device SET sff_sil = -1 WHERE id = 1", "validation.range"},
      {"UPDATE device SET hft = 3 WHERE id = 1", "db.invalid_value"},
      {"UPDATE device SET route = '1h' WHERE id = 1", "db.invalid_value"},
      {"UPDATE device SET proof_test_coverage = 100.5 WHERE id = 1", "validation.range"},
      {"INSERT INTO device (global_uid, device_type, manufacturer, sil_capable, created_at, updated_at)"
       " VALUES ('d-9', 'input', 'Acme', 2, $T, $T)",
       "db.required"},
      {"INSERT INTO device_component (global_uid, parent_id, device_id) VALUES ('c-3', 4, 4)", "db.invalid_value"},
      {"INSERT INTO device_component (global_uid, parent_id, device_id, quantity) VALUES ('c-3', 4, 2, 0)",
       "validation.minimum"},
      {"INSERT INTO sif (global_uid, ce_matrix_id, sif_id, title, sil_target, created_at, updated_at)"
       " VALUES ('s-2', 1, 'SIF002', 'Second', 1, $T, $T)",
       "db.unique"},
      {"INSERT INTO sif (global_uid, sif_id, title, sil_target, created_at, updated_at)"
       " VALUES ('s-2', 'SIF001', 'Same code', 1, $T, $T)",
       ""},
      {"UPDATE sif SET sil_target = 0", "validation.range"},
      {"UPDATE sif SET mttr_hours = -1", "validation.minimum"},
      {"UPDATE sif SET mttr_hours = NULL, mission_time_years = NULL, input_beta_d = NULL", ""},
      {"UPDATE sif SET mission_time_years = 0", "validation.above"},
      {"UPDATE sif SET pfd_model = 'exact'", "db.invalid_value"},
      {"UPDATE ce_matrix SET process_safety_time = -0.5", "validation.minimum"},
      {"UPDATE sil_validation SET validation_result = NULL", ""},
      {"UPDATE sil_validation SET validation_result = 2", "db.invalid_value"},
      {"INSERT INTO sif_device (global_uid, sif_id, device_id, subsystem) VALUES ('sd-3', 1, 99, 'input')",
       "db.foreign_key"},
      // SRS and documents.
      {"INSERT INTO srs (global_uid, sif_id, document_number, title, sil_requirement, pfd_target,"
       " response_time_requirement, proof_test_interval, created_at, updated_at)"
       " VALUES ('srs-2', 1, 'SRS-002', 'Second', 2, 0.01, 2.0, 12, $T, $T)",
       "db.unique"},
      {"INSERT INTO document (global_uid, document_number, title, document_type, revision_date, created_at, updated_at)"
       " VALUES ('doc-2', 'PRO-ABC', 'Same number', 'other', '2024-05-01', $T, $T)",
       ""},
      {"INSERT INTO document_manual (document_id, global_uid, manual_type) VALUES (99, 'dm-1', 'user')",
       "db.foreign_key"},
      {"INSERT INTO document_procedure (document_id, global_uid, procedure_type) VALUES (1, 'dp-2', 'operating')",
       "db.unique"},
      {"INSERT INTO srs_comment (global_uid, srs_id, created_at, updated_at) VALUES ('sc-2', 1, $T, $T)",
       "db.required"},
      {"INSERT INTO safety_document (global_uid, kind, title, language, created_at, updated_at)"
       " VALUES ('sd-1', 'fsmp', 'Plan', 'de', $T, $T)",
       "db.invalid_value"},
      {"INSERT INTO safety_document (global_uid, kind, title, created_at, updated_at)"
       " VALUES ('sd-1', 'fsmp', 'Plan', $T, $T), ('sd-2', 'fsmp', 'Second plan', $T, $T)",
       ""},
      // Registers.
      {"UPDATE fs_assessment SET stage = 6", "validation.range"},
      {"UPDATE fs_assessment SET outcome = 'ok'", "db.invalid_value"},
      {"UPDATE fs_assessment SET outcome = ''", ""},
      {"INSERT INTO application_program_sif (global_uid, application_program_id, sif_id) VALUES ('aps-2', 1, 1)",
       "db.unique"},
      {"INSERT INTO application_program (global_uid, code, name, created_at, updated_at)"
       " VALUES ('ap-2', 'AP-01', 'Same code and version', $T, $T)",
       ""},
      {"UPDATE sif_failure SET detected_by = 'audit'", "db.invalid_value"},
  };
  // Accepted inserts have to be undone as well as refused ones: several cases reuse the same
  // global_uid, such as 'st-1' for a setting, and would otherwise meet the row of an earlier case.
  for (const auto& caso : casi) {
    SCOPED_TRACE(caso.sql);
    auto prova = Transazione::inizia(c_);  // left unconfirmed: each case is undone
    ASSERT_TRUE(prova.ok());
    // The detail is streamed only after chiave has run and the comparison failed, so it belongs to
    // this statement and tells which constraint answered.
    EXPECT_EQ(chiave(caso.sql), caso.chiave) << dettaglio_;
  }
}
