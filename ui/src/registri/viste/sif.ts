import type { DescrizioneVista, SezioneVista } from "../tipi";
import { dataBreve, etichettaCampo, etichettaDueCampi, testoDi } from "./etichette";

// The views of devices, SIFs and their verification, validation and proof tests.

/**
 * The sections of a device form. The library screen shows its own devices with the
 * same sections, so each call gives a new copy that the caller may change.
 */
export function sezioniDispositivo(): SezioneVista[] {
  return [
    {
      campi: ["device_type", "manufacturer", "model", "description", "part_number", "firmware_version", "is_composite"],
    },
    { titolo: "section.architecture", campi: ["arch_type", "route", "hft", "sil_capable"] },
    {
      titolo: "section.failureRates",
      campi: ["lambda_sd", "lambda_su", "lambda_dd", "lambda_du", "lambda_d", "mtbf_hours"],
    },
    { titolo: "section.integrity", campi: ["sff_hft0", "sff_sil", "sff_sil_manual", "systematic_capability"] },
    {
      titolo: "section.provenInUse",
      campi: ["operational_years", "operational_hours", "confidence_level", "proven_in_use_standard"],
    },
    { titolo: "section.lowDemand", campi: ["pfd_value", "test_interval", "proof_test_coverage"] },
    { titolo: "section.highDemand", campi: ["lambda_du_hdm", "diagnostic_test_interval_hours_hdm", "pfh_value_hdm"] },
    {
      titolo: "section.certification",
      campi: ["certification", "certificate_number", "certification_body", "certificate_expiry"],
    },
  ];
}

export const visteSif: readonly DescrizioneVista[] = [
  {
    tabella: "device",
    titolo: "nav.devices",
    colonne: [
      "device_type",
      "manufacturer",
      "model",
      "arch_type",
      "hft",
      "lambda_du",
      "pfd_value",
      "sff_sil",
      "sil_capable",
      "systematic_capability",
    ],
    etichetta: (r) => `${testoDi(r.manufacturer)} ${testoDi(r.model)}`.trim(),
    widget: { sff_hft0: "percentuale", lambda_d: "solaLettura", mtbf_hours: "solaLettura" },
    sezioni: sezioniDispositivo(),
  },
  {
    tabella: "device_component",
    titolo: "entity.device_component",
    colonne: ["sort_order", "device_id", "quantity", "voting", "beta_factor"],
    etichetta: (r) => `${testoDi(r.quantity)} × ${testoDi(r.voting)}`,
    sezioni: [{ campi: ["device_id", "quantity", "voting", "beta_factor", "sort_order"] }],
  },
  {
    tabella: "sif",
    titolo: "nav.sifs",
    colonne: ["sif_id", "title", "ce_matrix_id", "sil_target", "sil_achieved", "demand_mode", "status"],
    etichetta: etichettaDueCampi("sif_id", "title"),
    // The status follows the verification and validation workflow.
    widget: {
      status: "solaLettura",
      sil_achieved: "solaLettura",
      pfd_total: "solaLettura",
      pfh_total: "solaLettura",
      rrf_achieved: "solaLettura",
      rrf_required: "scientifico",
      spurious_trip_rate: "solaLettura",
      sc_justification: "textarea",
    },
    sezioni: [
      { campi: ["sif_id", "title", "ce_matrix_id", "description", "status"] },
      {
        titolo: "section.silRequirements",
        campi: ["sil_target", "demand_mode", "proof_test_interval", "rrf_required", "pfd_formula"],
      },
      {
        titolo: "section.architecture",
        campi: [
          "input_voting",
          "input_beta_factor",
          "logic_voting",
          "logic_beta_factor",
          "output_voting",
          "output_beta_factor",
        ],
      },
      {
        titolo: "section.calcModel",
        campi: ["pfd_model", "mission_time_years", "mttr_hours", "input_beta_d", "logic_beta_d", "output_beta_d"],
      },
      { titolo: "section.spuriousTrips", campi: ["detected_failures_trip", "spurious_trip_rate"] },
      {
        titolo: "section.systematicCapability",
        campi: ["input_sc_independence", "logic_sc_independence", "output_sc_independence", "sc_justification"],
      },
      { titolo: "section.results", campi: ["sil_achieved", "pfd_total", "pfh_total", "rrf_achieved"] },
    ],
  },
  {
    tabella: "sif_device",
    titolo: "entity.sif_device",
    colonne: ["subsystem", "device_id", "quantity", "tag_numbers"],
    etichetta: etichettaCampo("tag_numbers"),
    sezioni: [
      {
        campi: [
          "device_id",
          "quantity",
          "tag_numbers",
          "trip_condition",
          "trip_value",
          "logic_description",
          "safe_state",
          "sort_order",
        ],
      },
    ],
  },
  {
    tabella: "sil_verification",
    titolo: "nav.verifications",
    colonne: [
      "revision_number",
      "verification_date",
      "probability_metric_value",
      "sil_by_probability",
      "sil_architecture",
      "sil_achieved",
      "governing_constraint",
      "verified_by",
      "approved",
      "approved_by",
      "is_current",
    ],
    etichetta: (r) => `rev. ${testoDi(r.revision_number)}`,
    // The reviewer's notes and checklist are written through the review workflow, which
    // records who verified them.
    widget: Object.fromEntries(
      [
        "assumptions",
        "limitations",
        "recommendations",
        "probabilistic_constraint_confirmed",
        "probabilistic_constraint_notes",
        "architecture_constraint_confirmed",
        "architecture_constraint_notes",
        "device_data_confirmed",
        "device_data_notes",
      ].map((c) => [c, "solaLettura" as const]),
    ),
    sezioni: [
      { titolo: "section.notes", campi: ["assumptions", "limitations", "recommendations"] },
      {
        titolo: "section.checklist",
        campi: [
          "probabilistic_constraint_confirmed",
          "probabilistic_constraint_notes",
          "architecture_constraint_confirmed",
          "architecture_constraint_notes",
          "device_data_confirmed",
          "device_data_notes",
        ],
      },
    ],
  },
  {
    tabella: "sil_validation",
    titolo: "nav.validations",
    colonne: ["sif_id", "status", "validation_date", "validated_by", "factory_acceptance_test", "validation_result"],
    etichetta: (r) => dataBreve(r.validation_date),
    widget: { status: "solaLettura", validation_result: "solaLettura", validation_date: "solaLettura" },
    sezioni: [
      { campi: ["sif_id", "status", "validation_date", "validated_by", "validation_result", "comments"] },
      {
        titolo: "section.fat",
        campi: ["factory_acceptance_test", "factory_acceptance_test_date", "factory_acceptance_test_notes"],
      },
      { titolo: "section.designReview", campi: ["design_review", "design_review_date", "design_review_notes"] },
      {
        titolo: "section.installationReview",
        campi: ["installation_review", "installation_review_date", "installation_review_notes"],
      },
      {
        titolo: "section.commissioningReview",
        campi: ["commissioning_review", "commissioning_review_date", "commissioning_review_notes"],
      },
      { titolo: "section.proofTesting", campi: ["proof_testing", "proof_testing_date", "proof_testing_notes"] },
      {
        titolo: "section.functionalTesting",
        campi: ["functional_testing", "functional_testing_date", "functional_testing_notes"],
      },
    ],
  },
  {
    tabella: "proof_test",
    titolo: "nav.proofTests",
    colonne: ["sif_id", "test_date", "next_test_date", "test_result", "performed_by"],
    etichetta: (r) => dataBreve(r.test_date),
    sezioni: [
      { campi: ["sif_id", "test_date", "next_test_date", "performed_by", "test_result", "test_notes"] },
      {
        titolo: "section.checks",
        campi: ["sensor_trigger_test_ok", "final_element_trigger_test_ok", "loop_sicurezza_test_ok"],
      },
      { titolo: "section.findings", campi: ["failures_found", "corrective_actions"] },
    ],
  },
];
