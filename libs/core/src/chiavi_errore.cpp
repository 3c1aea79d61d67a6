/*
 * Keeps the fixed table of error keys the program can answer with, and offers it whole or one row
 * at a time. A row pairs a key with the names of the parameters that go with it, separated by
 * spaces, so "db.not_found" lists the two names entity and id, and an empty text lists none. Some
 * rows also carry a marker on the kind of text. The table is a compile-time constant, so both
 * functions hand out references to the same read-only rows, without locking or copying.
 */
#include "core/chiavi_errore.h"

#include <algorithm>
#include <iterator>

namespace vlm {

namespace {

// Short name that keeps a marked row on one line. A row that leaves out its third member takes
// whatever ChiaveErrore gives by default: "db.constraint" is marked, while "db.error", with the
// same parameter, is not. The marker is therefore a choice made row by row and does not follow
// from the parameters.
constexpr auto G = TestoErrore::generico;

// In byte order of the key (the lookup is a binary search; a test checks the order).
constexpr ChiaveErrore CHIAVI[] = {
    {"application_program.not_deletable", "status"},
    {"application_program.not_editable", "status"},
    {"application_program.release_by_verifier", ""},
    {"application_program.sif_already_linked", ""},
    {"application_program.test_not_passed", ""},
    {"application_program.test_notes_required", ""},
    {"application_program.test_result_required", ""},
    {"application_program.verification_notes_required", ""},
    {"application_program.version_required", ""},
    {"audit.closed_date_required", ""},
    {"audit.corrective_actions_required", ""},
    {"audit.outcome_required", ""},
    {"auth.forbidden", "roles"},
    {"auth.hash_failed", "detail", G},
    {"auth.invalid_credentials", ""},
    {"auth.not_logged_in", ""},
    {"auth.password_too_short", "min"},
    {"auth.user_not_active", ""},
    {"auth.wrong_current_password", ""},
    {"bypass.already_closed", ""},
    {"bypass.end_date_required", ""},
    // The dispatcher answers the shell's rejection text instead of this key.
    {"command.invalid_args", "", G},
    {"db.busy", ""},
    {"db.constraint", "detail", G},
    {"db.create_not_allowed", "entity"},
    {"db.delete_not_allowed", "entity"},
    {"db.error", "detail"},
    {"db.foreign_key", "detail"},
    {"db.invalid_value", "detail"},
    {"db.not_a_number", "field"},
    {"db.not_found", "entity id"},
    // A sign-off column that only its workflow commands may change.
    {"db.protected_field", "entity field"},
    {"db.required", "detail"},
    {"db.unique", "detail"},
    {"db.unknown_entity", "entity", G},
    {"db.unknown_field", "field", G},
    {"db.unknown_table", "table", G},
    {"device.in_use", ""},
    {"failure.already_closed", ""},
    {"failure.closed_date_required", ""},
    {"file.content_missing", "sha256"},
    {"file.extension_not_allowed", "name"},
    {"file.hash_mismatch", "sha256"},
    {"file.invalid_path", ""},
    {"file.migration_foreign_keys", "count version"},
    {"file.newer_than_app", "version"},
    {"file.open_failed", "detail"},
    {"file.too_large", "max"},
    {"file.wrong_type", ""},
    {"fsa.outcome_required", ""},
    {"hazop.promote_requires_risk", ""},
    {"io.error", "detail"},
    {"io.invalid_path", ""},
    {"json.error", "detail", G},
    {"json.object_expected", "", G},
    {"moc.impact_analysis_required", ""},
    {"moc.not_editable", "status"},
    {"moc.verification_notes_required", ""},
    {"project.code_required", ""},
    {"project.damaged", "detail"},
    {"project.file_exists", "path"},
    {"project.file_not_found", "path"},
    {"project.name_required", ""},
    {"project.none_open", ""},
    {"project.not_a_project_file", ""},
    {"project.read_only", "path"},
    {"project.unexpected_schema", "object version"},
    {"report.empty", ""},
    {"report.invalid_logo", "detail"},
    {"report.missing_parameter", "parameter section"},
    {"report.render_failed", "detail"},
    {"report.unknown_section", "id"},
    {"safety_document.invalid_language", "language"},
    {"safety_document.not_found", "kind"},
    {"safety_document.title_required", ""},
    {"safety_document.unknown_kind", "kind"},
    {"sif.ce_matrix_already_linked", "sif"},
    // The calculation engine's failures, as the SIF layer answers them.
    {"sif.extended_model_too_large", "subsystem"},
    {"sif.invalid_validation_status", "value"},
    {"sif.missing_diagnostic_interval", "devices subsystem"},
    {"sif.missing_pfh", "devices subsystem"},
    {"sif.negative_diagnostic_interval", ""},
    {"sif.negative_lambda", ""},
    {"sif.negative_lambda_du_hdm", ""},
    // A result that is not a finite number, refused before it is written as JSON.
    {"sif.result_not_finite", "field"},
    {"sif.validation_incomplete", ""},
    {"sif.validation_note_required", ""},
    // Completing a validation puts the SIF into operation only from "validation", with
    // its current verification approved.
    {"sif.validation_requires_approved_verification", "status"},
    {"sif.validation_transition_not_allowed", "from to"},
    {"sif.verification_approver_is_verifier", ""},
    {"sif.verification_checklist_incomplete", ""},
    {"sif.verification_not_current", ""},
    {"sif.verification_not_verified", ""},
    {"srs.already_exists", "id"},
    {"srs.not_editable", "status"},
    {"sync.no_fingerprint", ""},
    {"sync.no_secret", ""},
    {"user.last_admin", ""},
    {"user.name_required", ""},
    {"user.not_found", ""},
    {"user.roles_required", ""},
    {"user.uid_required", ""},
    {"user.uid_taken", "uid"},
    {"user.unknown_role", "role", G},
    // The three-digit numbering of hazard or SIF codes has no free number after `last`.
    {"validation.code_numbering_exhausted", "last"},
    {"validation.component_of_itself", ""},
    {"validation.date", "field"},
    {"validation.date_order", "after field"},
    {"validation.device_subsystem_mismatch", "deviceType subsystem"},
    {"validation.diagnostic_interval_negative", ""},
    {"validation.document_subtype_mismatch", "expected"},
    {"validation.duplicate_code", "field value"},
    {"validation.duplicate_device", "manufacturer model"},
    {"validation.hazard_id_format", "value"},
    {"validation.lambda_du_hdm_negative", ""},
    {"validation.lambda_negative", ""},
    {"validation.nested_composite", ""},
    {"validation.number_overflow", "field"},
    {"validation.parent_not_composite", ""},
    {"validation.pfd_negative", ""},
    {"validation.required", "field"},
    {"validation.risk_matrix_cell_missing", "likelihood severity"},
    {"validation.sif_id_format", "value"},
    {"validation.voting", "field value"},
    {"workflow.invalid_transition", "action status"},
};

}  // namespace

// The span takes its length from the array, so a new row shows up here with no count to update. It
// points at static storage and stays valid for the whole run, and its rows come in key order.
std::span<const ChiaveErrore> chiavi_errore() { return CHIAVI; }

// Answers null for an unknown key, so the caller must test the pointer before using it. The whole
// key has to match, case included: neither "db" nor "DB.error" finds the row "db.error". The
// result points into the table, must not be freed, and does not depend on the argument's text
// living on.
const ChiaveErrore* chiave_errore_cerca(std::string_view chiave) {
  // Finds the first row whose key is not less than the one sought, halving the range at each step.
  // A row out of place could be missed although it is present. A key that is the beginning of
  // another sorts first, so "validation.date" has to stand before "validation.date_order".
  auto it = std::lower_bound(std::begin(CHIAVI), std::end(CHIAVI), chiave,
                             [](const ChiaveErrore& c, std::string_view k) { return c.chiave < k; });
  // The search yields a position, not a match: "db.missing" lands on "db.not_a_number", and only
  // the comparison turns that into null. The end test must come first, because a key after
  // "workflow.invalid_transition" gives the end position, which has no row to read.
  return it != std::end(CHIAVI) && it->chiave == chiave ? &*it : nullptr;
}

}  // namespace vlm
