#include "core/chiavi_errore.h"

#include <algorithm>
#include <iterator>

namespace vlm {

namespace {

constexpr auto G = TestoErrore::generico;

// In byte order of the key (the lookup is a binary search; a test checks the order).
constexpr ChiaveErrore CHIAVI[] = {
    {"application_program.not_deletable", "status"},
    {"application_program.not_editable", "status"},
    {"application_program.sif_already_linked", ""},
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
    {"db.required", "detail"},
    {"db.unique", "detail"},
    {"db.unknown_entity", "entity", G},
    {"db.unknown_field", "field", G},
    {"db.unknown_table", "table", G},
    {"device.in_use", ""},
    {"file.content_missing", "sha256"},
    {"file.extension_not_allowed", "name"},
    {"file.hash_mismatch", "sha256"},
    {"file.migration_foreign_keys", "count version"},
    {"file.newer_than_app", "version"},
    {"file.open_failed", "detail"},
    {"file.too_large", "max"},
    {"file.wrong_type", ""},
    {"fsa.outcome_required", ""},
    {"io.error", "detail"},
    {"io.invalid_path", ""},
    {"json.error", "detail", G},
    {"json.object_expected", "", G},
    {"moc.not_editable", "status"},
    {"project.code_required", ""},
    {"project.damaged", "detail"},
    {"project.file_exists", "path"},
    {"project.file_not_found", "path"},
    {"project.name_required", ""},
    {"project.none_open", ""},
    {"project.not_a_project_file", ""},
    {"project.read_only", "path"},
    {"project.unexpected_schema", "object version"},
    {"safety_document.unknown_kind", "kind"},
    // The calculation engine's failures, as the SIF layer answers them.
    {"sif.extended_model_too_large", "subsystem"},
    {"sif.missing_diagnostic_interval", "devices subsystem"},
    {"sif.missing_pfh", "devices subsystem"},
    {"sif.negative_diagnostic_interval", ""},
    {"sif.negative_lambda", ""},
    {"sif.negative_lambda_du_hdm", ""},
    // A result that is not a finite number, refused before it is written as JSON.
    {"sif.result_not_finite", "field"},
    {"sif.verification_not_current", ""},
    {"srs.not_editable", "status"},
    {"sync.already_connected", "path"},
    {"sync.bad_signature", "package"},
    {"sync.corrupted_package", "package"},
    {"sync.forbidden_change", "entity package"},
    {"sync.hub_busy", ""},
    {"sync.hub_exists", "path"},
    {"sync.hub_not_found", "path"},
    {"sync.hub_state_invalid", "path"},
    {"sync.initial_password", "user"},
    {"sync.invalid_path", ""},
    {"sync.invalid_value", "column table"},
    {"sync.malformed_package", "package"},
    {"sync.missing_reference", "column table"},
    {"sync.no_fingerprint", ""},
    {"sync.no_secret", ""},
    {"sync.not_connected", ""},
    {"sync.not_from_hub", ""},
    {"sync.push_rejected", "base hub"},
    {"sync.schema_version", "supported version"},
    {"sync.unknown_column", "column table"},
    {"sync.unknown_entity", "entity"},
    {"sync.unsaved_changes", "count"},
    {"sync.wrong_project", ""},
    {"user.last_admin", ""},
    {"user.name_required", ""},
    {"user.not_found", ""},
    {"user.roles_required", ""},
    {"user.uid_required", ""},
    {"user.uid_taken", "uid"},
    {"user.unknown_role", "role", G},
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
};

}  // namespace

std::span<const ChiaveErrore> chiavi_errore() { return CHIAVI; }

const ChiaveErrore* chiave_errore_cerca(std::string_view chiave) {
  auto it = std::lower_bound(std::begin(CHIAVI), std::end(CHIAVI), chiave,
                             [](const ChiaveErrore& c, std::string_view k) { return c.chiave < k; });
  return it != std::end(CHIAVI) && it->chiave == chiave ? &*it : nullptr;
}

}  // namespace vlm
