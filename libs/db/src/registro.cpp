/*
 * Holds the fixed catalogue of database tables and the two lookups that check a table name against
 * it. REGISTRO_ENTITA describes each entity table: its roles, the order its rows are listed in,
 * its protected columns and, where it has them, its workflow sign-off columns. TABELLE_TRACCIATE
 * is a plain list of names. The column lists come first because the catalogue entries refer to
 * them. Both lookups compare names exactly, scan from the start and turn a name they do not find
 * into an error that carries it. Nothing here changes at run time, so there is no state to guard.
 */
#include "db/registro.h"

#include "db/permessi.h"

namespace vlm {

namespace {

// Protected columns of the tables that have any.
constexpr std::string_view P_PROJECT[] = {"sync_secret", "sync_fingerprint", "schema_origin", "is_archived",
                                          "archived_at"};
// This pair is the key under which the hazard and HAZOP rules look up a cell, so changing it on an
// existing row would make that row answer for another combination.
constexpr std::string_view P_RISK_MATRIX[] = {"severity", "likelihood"};
constexpr std::string_view P_LOPA_TARGET_FREQUENCY[] = {"severity"};
// The hazard rule overwrites risk_level and sil_target whenever the risk matrix has a cell for the
// row's severity and likelihood. The other three columns record the sign-off.
constexpr std::string_view P_HAZARD[] = {"risk_level", "sil_target", "reviewed_by", "approved_by", "approval_date"};
// The hazop_entry rule rewrites risk_level and sil_target on every write it accepts, clearing them
// when no cell applies, so a value supplied from outside would not last.
constexpr std::string_view P_HAZOP_ENTRY[] = {"risk_level", "sil_target", "hazard_record_id"};
constexpr std::string_view P_CE_MATRIX[] = {"reviewed_by", "approved_by", "approval_date"};
constexpr std::string_view P_DEVICE[] = {"library_uid", "library_synced_at"};
constexpr std::string_view P_SIF[] = {"sil_achieved", "pfd_total", "pfh_total", "rrf_achieved", "spurious_trip_rate"};
// No column stands both here and in F_SIL_VERIFICATION: this list holds the calculated results,
// the revision data and the approval, the other one the confirmations and notes. Put a new column
// in the list that fits its role.
constexpr std::string_view P_SIL_VERIFICATION[] = {"sif_id",
                                                   "is_current",
                                                   "revision_number",
                                                   "pfd_calculated",
                                                   "sil_achieved",
                                                   "verification_method",
                                                   "verification_date",
                                                   "pfd_input",
                                                   "pfd_logic",
                                                   "pfd_output",
                                                   "demand_mode",
                                                   "probability_metric_value",
                                                   "sil_by_probability",
                                                   "sil_architecture",
                                                   "governing_constraint",
                                                   "calculation_breakdown_snapshot",
                                                   "verified_by",
                                                   "approved",
                                                   "approved_by",
                                                   "approved_date"};
// Sign-off columns of the workflows (see DefinizioneEntita::flusso).
constexpr std::string_view F_SIF[] = {"status"};
// These are passed as the last member of the sil_verification entry, apart from its protected
// columns, so code reading the catalogue can tell the two groups apart.
constexpr std::string_view F_SIL_VERIFICATION[] = {"probabilistic_constraint_confirmed",
                                                   "probabilistic_constraint_notes",
                                                   "architecture_constraint_confirmed",
                                                   "architecture_constraint_notes",
                                                   "device_data_confirmed",
                                                   "device_data_notes",
                                                   "assumptions",
                                                   "limitations",
                                                   "recommendations"};
// sil_validation has an empty protected list in the catalogue, so this is the only place where its
// special columns are named. The same holds for srs_revision and the list that follows.
constexpr std::string_view F_SIL_VALIDATION[] = {"status", "validation_result", "validation_date"};
constexpr std::string_view F_SRS_REVISION[] = {"approved", "approved_by", "approved_date"};
// The srs rule still accepts changes to all seven of these once the stored status is past draft
// and review. A new sign-off column therefore has to be added both here and to the list inside
// that rule, or it could not be filled in on a locked SRS.
constexpr std::string_view P_SRS[] = {"status",        "reviewed_by",    "review_date",        "approved_by",
                                      "approval_date", "implemented_by", "implementation_date"};
// Comments are open to RUOLI_TUTTI in the catalogue, so these two columns are what separates
// writing a comment from marking it resolved.
constexpr std::string_view P_SRS_COMMENT[] = {"resolved_by", "resolved_date"};
constexpr std::string_view P_SRS_ATTACHMENT[] = {"file_sha256", "file_size"};
constexpr std::string_view P_DOCUMENT[] = {"status",        "file_sha256",
                                           "file_size",     "reviewed_by",
                                           "review_date",   "approved_by",
                                           "approval_date", "source_library_document_uid"};
// Here the protected set reaches beyond the sign-off to the substance of the document: its
// content, title, number, revision, language and the kind by which the catalogue orders the table.
constexpr std::string_view P_SAFETY_DOCUMENT[] = {"kind",        "status",      "reviewed_by",
                                                  "review_date", "approved_by", "approval_date",
                                                  "content",     "title",       "document_number",
                                                  "revision",    "language"};
// The modification_request rule keeps the same four columns writable, plus verification_notes,
// after a request has left the requested and analysis states. Keep the two lists in step.
constexpr std::string_view P_MODIFICATION_REQUEST[] = {"status", "approved_by", "approval_date", "implementation_date"};
// Both levels are recalculated by the cyber_risk rule on every write, the residual one becoming
// empty when either residual input is missing.
constexpr std::string_view P_CYBER_RISK[] = {"risk_level", "residual_risk_level"};
// Once the stored status is released or superseded, the application_program rule accepts a change
// of status only. The other three columns must therefore be filled in no later than the write that
// sets the status to released.
constexpr std::string_view P_APPLICATION_PROGRAM[] = {"status", "verified_by", "released_by", "release_date"};

}  // namespace

// Members in order: table, roles, listing order, protected columns, a flag, workflow columns. The
// listing order is SQL text, and many entries end in id so that ties have a fixed order: with
// "test_date DESC, id DESC" two proof tests of the same day come highest id first. Only sif,
// sil_verification, sil_validation and srs_revision give the last member; for the others it keeps
// its default. The array size is part of the type, so a new entry also needs the 50 raised.
const std::array<DefinizioneEntita, 50> REGISTRO_ENTITA{{
    {"project", RUOLI_GESTIONE, "id", P_PROJECT, true},
    {"setting", RUOLI_AMMINISTRATORE, "config_type, key", {}, false},
    {"hazard_category", RUOLI_GESTIONE, "priority_order, name", {}, false},
    {"risk_matrix", RUOLI_AMMINISTRATORE, "severity, likelihood", P_RISK_MATRIX, true},
    {"lopa_target_frequency", RUOLI_AMMINISTRATORE, "severity", P_LOPA_TARGET_FREQUENCY, true},
    {"hazard", RUOLI_GESTIONE, "hazard_id, id", P_HAZARD, false},
    {"hazop_study", RUOLI_GESTIONE, "study_id, id", {}, false},
    {"hazop_study_member", RUOLI_GESTIONE, "id", {}, false},
    {"hazop_node", RUOLI_GESTIONE, "sort_order, node_number, id", {}, false},
    {"hazop_entry", RUOLI_GESTIONE, "node_id, created_at, id", P_HAZOP_ENTRY, false},
    {"lopa_scenario", RUOLI_GESTIONE, "scenario_id, id", {}, false},
    {"lopa_layer", RUOLI_GESTIONE, "sort_order, id", {}, false},
    {"ce_matrix", RUOLI_GESTIONE, "matrix_id, id", P_CE_MATRIX, false},
    {"ce_io", RUOLI_GESTIONE, "io_type, tag_number, id", {}, false},
    {"device", RUOLI_INGEGNERIA, "manufacturer, model, id", P_DEVICE, false},
    {"device_component", RUOLI_INGEGNERIA, "sort_order, id", {}, false},
    {"sif", RUOLI_INGEGNERIA, "sif_id, id", P_SIF, false, F_SIF},
    {"sif_device", RUOLI_INGEGNERIA, "subsystem, sort_order, id", {}, false},
    {"sil_verification", RUOLI_INGEGNERIA, "revision_number DESC, id DESC", P_SIL_VERIFICATION, false,
     F_SIL_VERIFICATION},
    {"sil_validation", RUOLI_INGEGNERIA, "id DESC", {}, false, F_SIL_VALIDATION},
    {"proof_test", RUOLI_INGEGNERIA, "test_date DESC, id DESC", {}, false},
    {"srs", RUOLI_INGEGNERIA, "document_number, id", P_SRS, false},
    {"srs_revision", RUOLI_INGEGNERIA, "revision_date DESC, id DESC", {}, false, F_SRS_REVISION},
    {"srs_comment", RUOLI_TUTTI, "created_at DESC, id DESC", P_SRS_COMMENT, false},
    {"srs_attachment", RUOLI_INGEGNERIA, "created_at DESC, id DESC", P_SRS_ATTACHMENT, false},
    {"srs_cross_reference", RUOLI_INGEGNERIA, "reference_type, reference_number, id", {}, false},
    {"document_category", RUOLI_GESTIONE, "display_order, name", {}, false},
    {"document", RUOLI_GESTIONE, "document_number, id", P_DOCUMENT, false},
    {"document_sif", RUOLI_GESTIONE, "id", {}, false},
    {"document_hazard", RUOLI_GESTIONE, "id", {}, false},
    {"document_procedure", RUOLI_GESTIONE, "document_id", {}, false},
    {"document_fsmp", RUOLI_GESTIONE, "document_id", {}, false},
    {"document_io_list", RUOLI_GESTIONE, "document_id", {}, false},
    {"document_certificate", RUOLI_GESTIONE, "document_id", {}, false},
    {"document_manual", RUOLI_GESTIONE, "document_id", {}, false},
    {"document_drawing", RUOLI_GESTIONE, "document_id", {}, false},
    {"document_distribution", RUOLI_GESTIONE, "distribution_date DESC, id DESC", {}, false},
    {"pdf_preset", RUOLI_TUTTI, "name, id", {}, false},
    {"safety_document", RUOLI_GESTIONE, "kind", P_SAFETY_DOCUMENT, true},
    {"fs_assessment", RUOLI_GESTIONE, "stage, planned_date, id", {}, false},
    {"competence_record", RUOLI_GESTIONE, "person_name, id", {}, false},
    {"modification_request", RUOLI_GESTIONE, "request_number, id", P_MODIFICATION_REQUEST, false},
    {"sif_demand", RUOLI_INGEGNERIA, "event_date DESC, id DESC", {}, false},
    {"sif_bypass", RUOLI_INGEGNERIA, "status, start_date DESC, id DESC", {}, false},
    {"sif_failure", RUOLI_INGEGNERIA, "detected_date DESC, id DESC", {}, false},
    {"fs_audit", RUOLI_GESTIONE, "planned_date, id", {}, false},
    {"cyber_zone", RUOLI_GESTIONE, "code, id", {}, false},
    {"cyber_risk", RUOLI_GESTIONE, "risk_number, id", P_CYBER_RISK, false},
    {"application_program", RUOLI_INGEGNERIA, "code, version, id", P_APPLICATION_PROGRAM, false},
    {"application_program_sif", RUOLI_INGEGNERIA, "id", {}, false},
}};

// The 50 tables of REGISTRO_ENTITA in the same order, preceded by user_profile and user_role,
// which have no entry there. A table added to the catalogue has to be added here by hand. Raise
// the 52 together with the list: a size larger than the list would leave empty names at the end,
// and an empty table name would then pass the check.
const std::array<std::string_view, 52> TABELLE_TRACCIATE{
    "user_profile",
    "user_role",
    "project",
    "setting",
    "hazard_category",
    "risk_matrix",
    "lopa_target_frequency",
    "hazard",
    "hazop_study",
    "hazop_study_member",
    "hazop_node",
    "hazop_entry",
    "lopa_scenario",
    "lopa_layer",
    "ce_matrix",
    "ce_io",
    "device",
    "device_component",
    "sif",
    "sif_device",
    "sil_verification",
    "sil_validation",
    "proof_test",
    "srs",
    "srs_revision",
    "srs_comment",
    "srs_attachment",
    "srs_cross_reference",
    "document_category",
    "document",
    "document_sif",
    "document_hazard",
    "document_procedure",
    "document_fsmp",
    "document_io_list",
    "document_certificate",
    "document_manual",
    "document_drawing",
    "document_distribution",
    "pdf_preset",
    "safety_document",
    "fs_assessment",
    "competence_record",
    "modification_request",
    "sif_demand",
    "sif_bypass",
    "sif_failure",
    "fs_audit",
    "cyber_zone",
    "cyber_risk",
    "application_program",
    "application_program_sif",
};

// Gives a pointer to the catalogue entry itself, which lives as long as the program, so the caller
// neither frees nor copies it. The name must match in full and in case.
Risultato<const DefinizioneEntita*> registro_entita_cerca(std::string_view tabella) {
  for (const auto& d : REGISTRO_ENTITA) {
    // The loop variable has to stay a reference: with a copy, the address returned here would
    // point to a local that is gone after the return.
    if (d.tabella == tabella) return &d;
  }
  return errore_con_testo(Errore("db.unknown_entity"), "entity", tabella);
}

// Accepts a wider set than registro_entita_cerca: "user_role" succeeds here but gives
// db.unknown_entity there. Use the lookup that matches the need, since the two errors also carry
// the name under different keys, "table" and "entity".
Esito tabella_tracciata_verifica(std::string_view tabella) {
  for (auto t : TABELLE_TRACCIATE) {
    if (t == tabella) return successo();
  }
  return errore_con_testo(Errore("db.unknown_table"), "table", tabella);
}

}  // namespace vlm
