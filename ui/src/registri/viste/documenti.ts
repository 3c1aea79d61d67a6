import type { DescrizioneVista } from "../tipi";
import { dataBreve, etichettaCampo, etichettaDueCampi } from "./etichette";

// The views of the SRS with its revisions, comments, attachments and cross references,
// and of the controlled documents with their categories, distribution and subtype records.

export const visteDocumenti: readonly DescrizioneVista[] = [
  {
    tabella: "srs",
    titolo: "nav.srs",
    colonne: ["document_number", "revision", "title", "sif_id", "sil_requirement", "status"],
    etichetta: etichettaDueCampi("document_number", "title"),
    widget: {
      pfd_target: "scientifico",
      safe_failure_fraction: "percentuale",
      sif_id: "solaLettura",
      operating_modes: "textarea",
      dangerous_output_combinations: "textarea",
      demand_source: "textarea",
      input_range: "textarea",
      input_accuracy_required: "textarea",
      design_documentation_required: "textarea",
    },
    sezioni: [
      { aiuto: "help.section.srsIdentification", campi: ["sif_id", "document_number", "revision", "title"] },
      {
        titolo: "section.srsSafeState",
        aiuto: "help.section.srsSafeState",
        campi: [
          "safety_function_description",
          "functional_requirement",
          "fail_safe_state",
          "dangerous_output_combinations",
        ],
      },
      {
        titolo: "section.srsProcess",
        aiuto: "help.section.srsProcess",
        campi: ["process_description", "process_conditions", "process_hazards", "operating_modes"],
      },
      {
        titolo: "section.srsDemand",
        aiuto: "help.section.srsDemand",
        campi: [
          "sil_requirement",
          "pfd_target",
          "demand_rate",
          "process_safety_time",
          "response_time_requirement",
          "max_spurious_trip_rate",
          "demand_source",
        ],
      },
      {
        titolo: "section.inputs",
        aiuto: "help.section.srsInputs",
        campi: ["input_description", "input_range", "trip_settings", "input_accuracy_required"],
      },
      {
        titolo: "section.srsOutputsLogic",
        aiuto: "help.section.srsOutputsLogic",
        campi: ["output_description", "output_actions", "logic_description", "energize_to_trip"],
      },
      {
        titolo: "section.srsOperation",
        aiuto: "help.section.srsOperation",
        campi: [
          "manual_shutdown_requirements",
          "reset_requirements",
          "startup_restart_requirements",
          "bypass_requirements",
        ],
      },
      {
        titolo: "section.srsFaults",
        aiuto: "help.section.srsFaults",
        campi: ["fault_response_requirements", "diagnostic_testing", "mttr_hours"],
      },
      {
        titolo: "section.srsInterfaces",
        aiuto: "help.section.srsInterfaces",
        campi: [
          "interface_requirements",
          "operator_interface_requirements",
          "alarm_requirements",
          "application_program_requirements",
        ],
      },
      {
        titolo: "section.srsIntegrity",
        aiuto: "help.section.srsIntegrity",
        campi: [
          "systematic_capability",
          "hardware_fault_tolerance",
          "safe_failure_fraction",
          "common_cause_requirements",
        ],
      },
      {
        titolo: "section.srsTesting",
        aiuto: "help.section.srsTesting",
        campi: ["proof_test_interval", "partial_stroke_testing"],
      },
      {
        titolo: "section.maintenance",
        aiuto: "help.section.srsMaintenance",
        campi: ["maintenance_procedure", "spare_parts_requirements", "calibration_requirements"],
      },
      {
        titolo: "section.environment",
        aiuto: "help.section.srsEnvironment",
        campi: ["temperature_range", "humidity_range", "vibration_requirements", "emc_requirements"],
      },
      {
        titolo: "section.documentation",
        aiuto: "help.section.srsDocumentation",
        campi: ["design_documentation_required", "operational_procedures_required", "training_requirements"],
      },
      {
        titolo: "section.vv",
        aiuto: "help.section.srsVv",
        campi: ["verification_requirements", "validation_requirements", "acceptance_criteria"],
      },
    ],
  },
  {
    tabella: "srs_revision",
    titolo: "entity.srs_revision",
    colonne: ["revision_number", "revision_date", "revised_by", "approved"],
    etichetta: etichettaCampo("revision_number"),
    // Approval is recorded by the SRS workflow, not typed in.
    widget: { approved: "solaLettura", approved_by: "solaLettura", approved_date: "solaLettura" },
    sezioni: [
      {
        campi: [
          "revision_number",
          "revision_date",
          "revised_by",
          "revision_description",
          "approval_required",
          "approved",
          "approved_by",
          "approved_date",
        ],
      },
    ],
  },
  {
    tabella: "srs_comment",
    titolo: "entity.srs_comment",
    colonne: ["comment_type", "section", "priority", "status", "comment"],
    etichetta: etichettaCampo("comment"),
    widget: {
      status: "solaLettura",
      resolution: "solaLettura",
      resolved_by: "solaLettura",
      resolved_date: "solaLettura",
    },
    sezioni: [
      {
        campi: [
          "comment_type",
          "section",
          "priority",
          "comment",
          "status",
          "resolution",
          "resolved_by",
          "resolved_date",
        ],
      },
    ],
  },
  {
    tabella: "srs_attachment",
    titolo: "entity.srs_attachment",
    colonne: ["attachment_type", "title", "file_name", "version", "file_size"],
    etichetta: etichettaCampo("title"),
    sezioni: [{ campi: ["attachment_type", "title", "version", "description"] }],
  },
  {
    tabella: "srs_cross_reference",
    titolo: "entity.srs_cross_reference",
    colonne: ["reference_type", "reference_number", "reference_title"],
    etichetta: etichettaDueCampi("reference_number", "reference_title"),
    sezioni: [{ campi: ["reference_type", "reference_number", "reference_title", "relationship"] }],
  },
  {
    tabella: "document_category",
    titolo: "nav.documentCategories",
    colonne: ["name", "description", "display_order"],
    etichetta: etichettaCampo("name"),
    sezioni: [{ campi: ["name", "description", "icon", "color_code", "display_order"] }],
  },
  {
    tabella: "document",
    titolo: "nav.documents",
    colonne: ["document_number", "title", "document_type", "status", "file_name", "next_review_date"],
    etichetta: etichettaDueCampi("document_number", "title"),
    widget: { status: "solaLettura" },
    sezioni: [
      { campi: ["document_number", "title", "document_type", "category_id", "description", "keywords"] },
      {
        titolo: "section.control",
        campi: ["status", "is_controlled", "confidentiality_level", "author_id", "owner_id"],
      },
      {
        titolo: "section.validity",
        campi: ["effective_date", "expiry_date", "review_frequency", "next_review_date"],
      },
    ],
  },
  {
    tabella: "document_distribution",
    titolo: "entity.document_distribution",
    colonne: ["recipient_id", "distribution_date", "distribution_method", "receipt_confirmed", "obsolete_returned"],
    etichetta: (r) => dataBreve(r.distribution_date),
    sezioni: [
      {
        campi: [
          "recipient_id",
          "distribution_date",
          "distribution_method",
          "receipt_required",
          "receipt_confirmed",
          "receipt_date",
          "obsolete_returned",
          "return_date",
        ],
      },
    ],
  },
];

/**
 * The fields of the subtype record of a document, by subtype table. Only six document
 * types have such a record; their views are all alike (one untitled section).
 */
export const CAMPI_SOTTOTIPO: Readonly<Record<string, readonly string[]>> = {
  document_procedure: [
    "procedure_type",
    "purpose",
    "scope",
    "responsibilities",
    "safety_precautions",
    "ppe_requirements",
    "emergency_contacts",
    "preparation_steps",
    "execution_steps",
    "completion_steps",
    "equipment_required",
    "tools_required",
    "materials_required",
    "competency_requirements",
    "training_frequency",
  ],
  document_fsmp: [
    "management_organization",
    "competency_requirements",
    "lifecycle_phases",
    "verification_validation",
    "documentation_requirements",
    "configuration_management",
    "assessment_procedures",
    "audit_procedures",
  ],
  document_io_list: ["list_type", "system_description", "hardware_platform", "software_version"],
  document_certificate: [
    "certificate_type",
    "certificate_number",
    "issuing_authority",
    "issue_date",
    "valid_until",
    "scope_of_certificate",
    "standards_referenced",
    "limitations",
    "equipment_covered",
    "manufacturer",
    "model_numbers",
    "serial_numbers",
  ],
  document_manual: ["manual_type", "equipment_covered", "manufacturer", "model_number", "manual_version", "language"],
  document_drawing: [
    "drawing_type",
    "drawing_scale",
    "sheet_size",
    "area_covered",
    "system_covered",
    "discipline",
    "cad_file_format",
    "cad_software",
  ],
};
