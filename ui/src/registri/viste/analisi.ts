import type { DescrizioneVista } from "../tipi";
import { etichettaCampo, etichettaDueCampi, testoDi } from "./etichette";

// The views of the project data and of the hazard analysis: categories, risk matrix,
// LOPA targets, hazards, HAZOP, LOPA and cause & effect matrices.

export const visteAnalisi: readonly DescrizioneVista[] = [
  {
    tabella: "project",
    titolo: "nav.projectInfo",
    colonne: ["project_code", "name", "client", "status"],
    etichetta: etichettaDueCampi("project_code", "name"),
    widget: { progress_percentage: "percentuale" },
    sezioni: [
      { campi: ["name", "project_code", "client", "location", "description"] },
      { titolo: "section.team", campi: ["project_manager_id", "safety_engineer_id"] },
      {
        titolo: "section.planning",
        campi: ["start_date", "target_completion_date", "actual_completion_date", "status", "progress_percentage"],
      },
    ],
  },
  {
    tabella: "hazard_category",
    titolo: "nav.hazardCategories",
    colonne: ["name", "description", "priority_order"],
    etichetta: etichettaCampo("name"),
    sezioni: [{ campi: ["name", "description", "color_code", "priority_order"] }],
  },
  {
    tabella: "risk_matrix",
    titolo: "nav.riskMatrix",
    colonne: ["severity", "likelihood", "risk_level", "sil_target"],
    etichetta: (r) => `S${testoDi(r.severity)}L${testoDi(r.likelihood)}`,
    sezioni: [{ campi: ["risk_level", "sil_target", "color_code"] }],
  },
  {
    tabella: "lopa_target_frequency",
    titolo: "nav.lopaTargets",
    colonne: ["severity", "target_frequency", "description"],
    etichetta: (r) => `S${testoDi(r.severity)}`,
    sezioni: [{ campi: ["target_frequency", "description"] }],
  },
  {
    tabella: "hazard",
    titolo: "nav.hazards",
    colonne: ["hazard_id", "title", "category_id", "severity", "likelihood", "risk_level", "sil_target", "status"],
    etichetta: etichettaDueCampi("hazard_id", "title"),
    widget: { risk_level: "solaLettura", sil_target: "solaLettura" },
    sezioni: [
      { campi: ["hazard_id", "title", "category_id", "description"] },
      { titolo: "section.location", campi: ["location", "operating_conditions", "environmental_conditions"] },
      { titolo: "section.riskAssessment", campi: ["severity", "likelihood", "risk_level", "sil_target"] },
      {
        titolo: "section.riskReduction",
        campi: ["existing_safeguards", "administrative_controls", "ppe_requirements"],
      },
      { titolo: "section.approval", campi: ["status"] },
    ],
  },
  {
    tabella: "hazop_study",
    titolo: "nav.hazop",
    colonne: ["study_id", "title", "study_date", "status"],
    etichetta: etichettaDueCampi("study_id", "title"),
    sezioni: [{ campi: ["study_id", "title", "study_date", "status", "scope", "notes"] }],
  },
  {
    tabella: "hazop_node",
    titolo: "entity.hazop_node",
    colonne: ["node_number", "name", "drawing_reference"],
    etichetta: etichettaDueCampi("node_number", "name"),
    sezioni: [{ campi: ["node_number", "name", "drawing_reference", "sort_order", "description", "design_intent"] }],
  },
  {
    tabella: "hazop_entry",
    titolo: "entity.hazop_entry",
    colonne: ["parameter", "guide_word", "deviation", "severity", "likelihood", "risk_level", "action_status"],
    etichetta: etichettaCampo("deviation"),
    widget: { risk_level: "solaLettura", sil_target: "solaLettura", hazard_record_id: "solaLettura" },
    sezioni: [
      { campi: ["parameter", "guide_word", "deviation", "hazard_record_id"] },
      { titolo: "section.analysis", campi: ["possible_causes", "consequences", "existing_safeguards"] },
      { titolo: "section.riskAssessment", campi: ["severity", "likelihood", "risk_level", "sil_target"] },
      {
        titolo: "section.actions",
        campi: ["action_required", "recommendation", "action_owner_id", "action_due_date", "action_status"],
      },
    ],
  },
  {
    tabella: "lopa_scenario",
    titolo: "nav.lopa",
    colonne: ["scenario_id", "title", "severity", "initiating_event_frequency", "target_frequency", "status"],
    etichetta: etichettaDueCampi("scenario_id", "title"),
    sezioni: [
      { campi: ["scenario_id", "title", "hazard_id", "hazop_entry_id", "status"] },
      { titolo: "section.initiatingEvent", campi: ["initiating_cause", "initiating_event_frequency"] },
      { titolo: "section.consequence", campi: ["consequence_description", "severity", "target_frequency"] },
      { campi: ["notes"] },
    ],
  },
  {
    tabella: "lopa_layer",
    titolo: "entity.lopa_layer",
    colonne: ["layer_type", "description", "pfd", "linked_sif_id"],
    etichetta: etichettaCampo("description"),
    sezioni: [{ campi: ["layer_type", "description", "pfd", "linked_sif_id", "sort_order"] }],
  },
  {
    tabella: "ce_matrix",
    titolo: "nav.ceMatrices",
    colonne: ["matrix_id", "revision", "hazard_id", "sil_target", "sif_required", "status"],
    etichetta: etichettaCampo("matrix_id"),
    sezioni: [
      { campi: ["matrix_id", "revision", "hazard_id", "status"] },
      {
        titolo: "section.cause",
        campi: ["cause_description", "cause_type", "input_description", "input_logic_description"],
      },
      {
        titolo: "section.effect",
        campi: ["effect_description", "consequence_if_no_action", "output_description", "safe_state_description"],
      },
      {
        titolo: "section.sifRequirements",
        campi: [
          "sif_required",
          "sil_target",
          "process_safety_time",
          "response_time_required",
          "input_voting_required",
          "logic_voting_required",
          "output_voting_required",
        ],
      },
      { titolo: "section.testing", campi: ["proof_test_interval", "maintenance_requirements"] },
      { titolo: "section.references", campi: ["related_drawings", "related_procedures"] },
    ],
  },
  {
    tabella: "ce_io",
    titolo: "entity.ce_io",
    colonne: [
      "io_type",
      "tag_number",
      "description",
      "device_type",
      "trip_condition",
      "trip_value",
      "units",
      "action_type",
    ],
    etichetta: etichettaCampo("tag_number"),
    sezioni: [
      { campi: ["io_type", "tag_number", "description", "device_type", "manufacturer", "model"] },
      {
        titolo: "section.signal",
        campi: ["signal_type", "normal_position", "fail_safe_position", "input_range", "accuracy"],
      },
      { titolo: "section.trip", campi: ["trip_condition", "trip_value", "units"] },
      { titolo: "section.action", campi: ["action_type", "action_description"] },
      { titolo: "section.safety", campi: ["is_safety_related", "sil_rating"] },
    ],
  },
];
