import { haTesto } from "../../catalogo/catalogo";
import type { TipoWidget } from "../tipi";

// The widget kind a column takes by its name, the enumeration its values are labelled
// by, and the optional help and example texts of a field.

/** Columns edited as calendar dates. Other date columns are text unless a view says otherwise. */
export const COLONNE_DATA: ReadonlySet<string> = new Set([
  "start_date",
  "target_completion_date",
  "actual_completion_date",
  "approval_date",
  "study_date",
  "action_due_date",
  "certificate_expiry",
  "verification_date",
  "approved_date",
  "validation_date",
  "design_review_date",
  "installation_review_date",
  "commissioning_review_date",
  "proof_testing_date",
  "functional_testing_date",
  "test_date",
  "next_test_date",
  "review_date",
  "implementation_date",
  "revision_date",
  "resolved_date",
  "effective_date",
  "expiry_date",
  "next_review_date",
  "issue_date",
  "valid_until",
  "distribution_date",
  "receipt_date",
  "return_date",
  "planned_date",
  "assessment_date",
  "request_date",
  "event_date",
  "detected_date",
  "closed_date",
  "end_date",
  "planned_end_date",
  "factory_acceptance_test_date",
]);

/** Columns that name a user (all reference user_profile). */
export const COLONNE_UTENTE: ReadonlySet<string> = new Set([
  "reviewed_by",
  "approved_by",
  "action_owner_id",
  "verified_by",
  "validated_by",
  "performed_by",
  "implemented_by",
  "revised_by",
  "resolved_by",
  "author_id",
  "owner_id",
  "recipient_id",
  "project_manager_id",
  "safety_engineer_id",
  "assessed_by",
  "requested_by",
  "reported_by",
  "authorized_by",
]);

const INIZI_SCIENTIFICI = [
  "lambda_",
  "pfd",
  "pfh",
  "rrf",
  "probability_metric",
  "initiating_event_frequency",
  "target_frequency",
];

const PARTI_TESTO_LUNGO = [
  "description",
  "_conditions",
  "safeguards",
  "controls",
  "requirements",
  "notes",
  "comments",
  "_steps",
  "procedures",
  "causes",
  "consequences",
  "recommendation",
  "scope",
  "purpose",
  "responsibilities",
  "precautions",
  "contacts",
  "organization",
  "phases",
  "management",
  "assumptions",
  "limitations",
  "recommendations",
  "criteria",
  "hazards",
  "settings",
  "actions",
  "resolution",
  "relationship",
  "equipment_covered",
  "_numbers",
  "keywords",
  "failures_found",
  "corrective_actions",
  "design_intent",
  "initiating_cause",
  "related_",
];

const FINALI_TESTO_LUNGO = ["requirement", "procedure", "validation", "state", "comment", "testing"];

/** The widget kind of a column by its name alone, first rule that matches; nothing when none does. */
export function widgetDaColonna(colonna: string): TipoWidget | undefined {
  if (COLONNE_DATA.has(colonna)) return "data";
  if (COLONNE_UTENTE.has(colonna)) return "utente";
  if (colonna === "color_code") return "colore";
  if (colonna.includes("voting")) return "voting";
  if (INIZI_SCIENTIFICI.some((p) => colonna.startsWith(p))) return "scientifico";
  if (PARTI_TESTO_LUNGO.some((p) => colonna.includes(p)) || FINALI_TESTO_LUNGO.some((f) => colonna.endsWith(f)))
    return "textarea";
  return undefined;
}

/**
 * The enumeration whose labels name a column's values when it is not the column's own
 * ("enum." table "." column): the risk scales, shared by every table, with scales of
 * their own in the cybersecurity register.
 */
export function nomeEnum(tabella: string, colonna: string): string | undefined {
  if (tabella === "cyber_risk") {
    if (colonna.endsWith("likelihood")) return "cyber_likelihood";
    if (colonna.endsWith("severity")) return "cyber_severity";
  }
  if (colonna === "severity" || colonna === "likelihood") return colonna;
  return undefined;
}

/** The key of a field's help text, when the catalogue has one. */
export function chiaveAiutoCampo(tabella: string, colonna: string): string | undefined {
  const chiave = `help.${tabella}.${colonna}`;
  return haTesto(chiave) ? chiave : undefined;
}

/** The key of a field's example text shown while it is empty, when the catalogue has one. */
export function chiavePlaceholder(tabella: string, colonna: string): string | undefined {
  const chiave = `placeholder.${tabella}.${colonna}`;
  return haTesto(chiave) ? chiave : undefined;
}
