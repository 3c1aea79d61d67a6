-- Project file, schema version 1: the initial schema.
--
-- Conventions of every table:
-- * A synchronised table opens with `id` (the local id every reference in the file uses)
--   and `global_uid` (the row's identity across workstations).
-- * Most tables close with the four stamp columns created_at, updated_at, created_by,
--   updated_by; columns added by later versions stand after them.
-- * A user reference is a nullable INTEGER that is cleared when the user is deleted.
-- * Every CHECK is written in one of four regular forms, because the importer reads the
--   allowed words and ranges back from this text:
--     CHECK (col IN ('a', 'b'))      CHECK (col BETWEEN a AND b)
--     CHECK (col IS NULL OR col BETWEEN a AND b)      CHECK (col >= 0)
-- * Business codes (hazard and SIF codes, document numbers, ...) are unique by the
--   application's rules, never by a constraint: two workstations working offline may
--   produce the same code and a pull must not fail because of it.

PRAGMA foreign_keys = ON;

-- ---------------------------------------------------------------------------
-- Users and sign-in
-- ---------------------------------------------------------------------------

CREATE TABLE user_profile (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  user_uid TEXT NOT NULL UNIQUE,
  display_name TEXT NOT NULL,
  email TEXT NOT NULL DEFAULT '',
  job_title TEXT NOT NULL DEFAULT '',
  department TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  password_hash TEXT,
  active INTEGER NOT NULL DEFAULT 1 CHECK (active IN (0, 1))
);

CREATE TABLE user_role (
  user_profile_id INTEGER NOT NULL REFERENCES user_profile(id) ON DELETE CASCADE,
  role TEXT NOT NULL CHECK (role IN ('amministratore', 'project_manager', 'safety_engineer', 'team_member')),
  global_uid TEXT NOT NULL UNIQUE,
  PRIMARY KEY (user_profile_id, role)
);

-- Local to the file: never synchronised, emptied in a clean copy.
CREATE TABLE login_attempt (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_uid TEXT NOT NULL,
  ts TEXT NOT NULL,
  success INTEGER NOT NULL CHECK (success IN (0, 1)),
  failure_reason TEXT NOT NULL DEFAULT ''
);

-- ---------------------------------------------------------------------------
-- The project, its settings and saved report compositions
-- ---------------------------------------------------------------------------

CREATE TABLE project (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  project_code TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  client TEXT NOT NULL DEFAULT '',
  location TEXT NOT NULL DEFAULT '',
  project_manager_id INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  safety_engineer_id INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  start_date TEXT,
  target_completion_date TEXT,
  actual_completion_date TEXT,
  status TEXT NOT NULL DEFAULT 'active' CHECK (status IN ('active', 'on_hold', 'completed', 'cancelled')),
  progress_percentage INTEGER NOT NULL DEFAULT 0 CHECK (progress_percentage BETWEEN 0 AND 100),
  is_archived INTEGER NOT NULL DEFAULT 0 CHECK (is_archived IN (0, 1)),
  archived_at TEXT,
  schema_origin TEXT NOT NULL DEFAULT 'velmaro',
  sync_secret TEXT,
  sync_fingerprint TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

CREATE TABLE setting (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  config_type TEXT NOT NULL CHECK (config_type IN ('sil_calculation', 'proof_test', 'validation', 'general', 'report')),
  key TEXT NOT NULL,
  value TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
  UNIQUE (config_type, key)
);

CREATE TABLE pdf_preset (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  owner_id INTEGER REFERENCES user_profile(id) ON DELETE CASCADE,
  selection TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);

-- ---------------------------------------------------------------------------
-- Attachments, stored once per file and addressed by their SHA-256
-- ---------------------------------------------------------------------------

CREATE TABLE blob (
  sha256 TEXT PRIMARY KEY,
  size INTEGER NOT NULL,
  mime TEXT NOT NULL DEFAULT 'application/octet-stream',
  content BLOB NOT NULL,
  created_at TEXT NOT NULL
);

-- ---------------------------------------------------------------------------
-- Saved versions, synchronisation packages, the audit log and the change list
-- ---------------------------------------------------------------------------

CREATE TABLE version (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  version_uid TEXT NOT NULL UNIQUE,
  created_at TEXT NOT NULL,
  author TEXT NOT NULL,
  author_global_uid TEXT,
  message TEXT NOT NULL DEFAULT '',
  origin TEXT NOT NULL DEFAULT 'locale' CHECK (origin IN ('locale', 'pull'))
);

CREATE TABLE sync_package (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  package_uid TEXT NOT NULL UNIQUE,
  base_revision INTEGER,
  project_fingerprint TEXT NOT NULL,
  from_user_global_uid TEXT,
  created_at TEXT NOT NULL,
  content_hash TEXT NOT NULL,
  signature TEXT NOT NULL,
  applied_at TEXT,
  hub_revision INTEGER
);

CREATE TABLE audit_log (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  ts TEXT NOT NULL,
  user TEXT NOT NULL,
  user_global_uid TEXT,
  version_uid TEXT REFERENCES version(version_uid),
  entity TEXT NOT NULL,
  entity_id INTEGER NOT NULL,
  entity_global_uid TEXT,
  action TEXT NOT NULL,
  before_json TEXT,
  after_json TEXT,
  local_seq INTEGER UNIQUE,
  pushed_in_package TEXT REFERENCES sync_package(package_uid)
);

CREATE INDEX idx_audit_log_entity ON audit_log(entity, entity_id);
CREATE INDEX idx_audit_log_pushed ON audit_log(pushed_in_package);

-- A commit is never changed or deleted. Only the synchronisation bookkeeping
-- (pushed_in_package, entity_global_uid) stays updatable.
CREATE TRIGGER audit_log_no_delete BEFORE DELETE ON audit_log
BEGIN
  SELECT RAISE(ABORT, 'audit_log is append-only');
END;

CREATE TRIGGER audit_log_no_update
BEFORE UPDATE OF ts, user, user_global_uid, version_uid, entity, entity_id, action, before_json, after_json, local_seq
ON audit_log
BEGIN
  SELECT RAISE(ABORT, 'audit_log is append-only');
END;

-- Local to the file: the entities changed since the last saved version, read in
-- rowid order (the order of marking).
CREATE TABLE dirty_entity (
  entity TEXT NOT NULL,
  entity_id INTEGER NOT NULL,
  PRIMARY KEY (entity, entity_id)
);

-- Local to the file: this file's connection to a hub folder.
CREATE TABLE hub_sync_state (
  project_fingerprint TEXT PRIMARY KEY,
  hub_folder TEXT,
  last_known_hub_revision INTEGER NOT NULL DEFAULT 0,
  last_push_at TEXT,
  last_pull_at TEXT
);

-- ---------------------------------------------------------------------------
-- Hazard analysis: categories, risk matrix, LOPA targets, hazards, HAZOP, LOPA
-- ---------------------------------------------------------------------------

CREATE TABLE hazard_category (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  color_code TEXT NOT NULL DEFAULT '#FF0000',
  priority_order INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE risk_matrix (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  severity INTEGER NOT NULL CHECK (severity BETWEEN 1 AND 5),
  likelihood INTEGER NOT NULL CHECK (likelihood BETWEEN 1 AND 5),
  risk_level TEXT NOT NULL CHECK (risk_level IN ('low', 'medium', 'high', 'very_high')),
  sil_target INTEGER NOT NULL CHECK (sil_target BETWEEN 0 AND 4),
  color_code TEXT NOT NULL DEFAULT '#FFFFFF',
  UNIQUE (severity, likelihood)
);

CREATE TABLE lopa_target_frequency (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  severity INTEGER NOT NULL UNIQUE CHECK (severity BETWEEN 1 AND 5),
  target_frequency REAL NOT NULL CHECK (target_frequency >= 0),
  description TEXT NOT NULL DEFAULT ''
);

CREATE TABLE hazard (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  hazard_id TEXT NOT NULL,
  title TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  category_id INTEGER REFERENCES hazard_category(id) ON DELETE SET NULL,
  location TEXT NOT NULL DEFAULT '',
  operating_conditions TEXT NOT NULL DEFAULT '',
  environmental_conditions TEXT NOT NULL DEFAULT '',
  severity INTEGER NOT NULL CHECK (severity BETWEEN 1 AND 5),
  likelihood INTEGER NOT NULL CHECK (likelihood BETWEEN 1 AND 5),
  risk_level TEXT NOT NULL CHECK (risk_level IN ('low', 'medium', 'high', 'very_high')),
  sil_target INTEGER NOT NULL CHECK (sil_target BETWEEN 0 AND 4),
  existing_safeguards TEXT NOT NULL DEFAULT '',
  administrative_controls TEXT NOT NULL DEFAULT '',
  ppe_requirements TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'draft' CHECK (status IN ('draft', 'review', 'approved', 'rejected')),
  reviewed_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  approved_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  approval_date TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

CREATE INDEX idx_hazard_code ON hazard(hazard_id);

CREATE TABLE hazop_study (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  study_id TEXT NOT NULL,
  title TEXT NOT NULL,
  scope TEXT NOT NULL DEFAULT '',
  study_date TEXT,
  status TEXT NOT NULL DEFAULT 'draft' CHECK (status IN ('draft', 'in_progress', 'completed', 'approved')),
  notes TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

CREATE TABLE hazop_study_member (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  study_id INTEGER NOT NULL REFERENCES hazop_study(id) ON DELETE CASCADE,
  user_profile_id INTEGER NOT NULL REFERENCES user_profile(id) ON DELETE CASCADE,
  UNIQUE (study_id, user_profile_id)
);

CREATE TABLE hazop_node (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  study_id INTEGER NOT NULL REFERENCES hazop_study(id) ON DELETE CASCADE,
  node_number TEXT NOT NULL,
  name TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  design_intent TEXT NOT NULL DEFAULT '',
  drawing_reference TEXT NOT NULL DEFAULT '',
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

CREATE TABLE hazop_entry (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  node_id INTEGER NOT NULL REFERENCES hazop_node(id) ON DELETE CASCADE,
  parameter TEXT NOT NULL CHECK (parameter IN ('flow', 'pressure', 'temperature', 'level', 'composition', 'reaction', 'other')),
  guide_word TEXT NOT NULL CHECK (guide_word IN ('no', 'more', 'less', 'as_well_as', 'part_of', 'reverse', 'other_than', 'early', 'late')),
  deviation TEXT NOT NULL DEFAULT '',
  possible_causes TEXT NOT NULL DEFAULT '',
  consequences TEXT NOT NULL DEFAULT '',
  existing_safeguards TEXT NOT NULL DEFAULT '',
  severity INTEGER CHECK (severity BETWEEN 1 AND 5),
  likelihood INTEGER CHECK (likelihood BETWEEN 1 AND 5),
  risk_level TEXT NOT NULL DEFAULT '' CHECK (risk_level IN ('', 'low', 'medium', 'high', 'very_high')),
  sil_target INTEGER CHECK (sil_target BETWEEN 0 AND 4),
  action_required INTEGER NOT NULL DEFAULT 0 CHECK (action_required IN (0, 1)),
  recommendation TEXT NOT NULL DEFAULT '',
  action_owner_id INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  action_due_date TEXT,
  action_status TEXT NOT NULL DEFAULT 'open' CHECK (action_status IN ('open', 'in_progress', 'closed')),
  hazard_record_id INTEGER UNIQUE REFERENCES hazard(id) ON DELETE SET NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

CREATE TABLE lopa_scenario (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  scenario_id TEXT NOT NULL,
  title TEXT NOT NULL,
  hazard_id INTEGER REFERENCES hazard(id) ON DELETE SET NULL,
  hazop_entry_id INTEGER REFERENCES hazop_entry(id) ON DELETE SET NULL,
  initiating_cause TEXT NOT NULL DEFAULT '',
  initiating_event_frequency REAL NOT NULL CHECK (initiating_event_frequency >= 0),
  consequence_description TEXT NOT NULL DEFAULT '',
  severity INTEGER NOT NULL CHECK (severity BETWEEN 1 AND 5),
  target_frequency REAL NOT NULL CHECK (target_frequency >= 0),
  status TEXT NOT NULL DEFAULT 'draft' CHECK (status IN ('draft', 'in_progress', 'completed', 'approved')),
  notes TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

CREATE TABLE lopa_layer (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  scenario_id INTEGER NOT NULL REFERENCES lopa_scenario(id) ON DELETE CASCADE,
  layer_type TEXT NOT NULL CHECK (layer_type IN ('design', 'bpcs', 'alarm_operator', 'physical_protection', 'sis', 'post_release', 'emergency_response', 'other')),
  description TEXT NOT NULL DEFAULT '',
  pfd REAL NOT NULL CHECK (pfd BETWEEN 0 AND 1),
  linked_sif_id INTEGER REFERENCES sif(id) ON DELETE SET NULL,
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

-- ---------------------------------------------------------------------------
-- SIF design and verification: cause-and-effect matrices, devices, SIFs,
-- verification revisions, validation and proof tests
-- ---------------------------------------------------------------------------

CREATE TABLE ce_matrix (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  hazard_id INTEGER REFERENCES hazard(id) ON DELETE SET NULL,
  matrix_id TEXT NOT NULL,
  revision TEXT NOT NULL DEFAULT '01',
  cause_description TEXT NOT NULL DEFAULT '',
  cause_type TEXT NOT NULL DEFAULT '',
  input_description TEXT NOT NULL DEFAULT '',
  input_logic_description TEXT NOT NULL DEFAULT '',
  effect_description TEXT NOT NULL DEFAULT '',
  consequence_if_no_action TEXT NOT NULL DEFAULT '',
  output_description TEXT NOT NULL DEFAULT '',
  safe_state_description TEXT NOT NULL DEFAULT '',
  sif_required INTEGER NOT NULL DEFAULT 1 CHECK (sif_required IN (0, 1)),
  sil_target INTEGER NOT NULL DEFAULT 0 CHECK (sil_target BETWEEN 0 AND 4),
  response_time_required REAL,
  input_voting_required TEXT NOT NULL DEFAULT '1oo1',
  logic_voting_required TEXT NOT NULL DEFAULT '1oo1',
  output_voting_required TEXT NOT NULL DEFAULT '1oo1',
  proof_test_interval INTEGER NOT NULL DEFAULT 12,
  maintenance_requirements TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'draft' CHECK (status IN ('draft', 'review', 'approved', 'implemented', 'rejected')),
  reviewed_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  approved_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  approval_date TEXT,
  related_drawings TEXT NOT NULL DEFAULT '',
  related_procedures TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

CREATE TABLE ce_io (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  matrix_id INTEGER NOT NULL REFERENCES ce_matrix(id) ON DELETE CASCADE,
  io_type TEXT NOT NULL CHECK (io_type IN ('input', 'output')),
  tag_number TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  device_type TEXT NOT NULL DEFAULT '',
  manufacturer TEXT NOT NULL DEFAULT '',
  model TEXT NOT NULL DEFAULT '',
  signal_type TEXT NOT NULL DEFAULT '',
  normal_position TEXT NOT NULL DEFAULT '',
  fail_safe_position TEXT NOT NULL DEFAULT '',
  trip_condition TEXT NOT NULL DEFAULT '',
  trip_value REAL,
  units TEXT NOT NULL DEFAULT '',
  input_range TEXT NOT NULL DEFAULT '',
  accuracy TEXT NOT NULL DEFAULT '',
  action_description TEXT NOT NULL DEFAULT '',
  action_type TEXT NOT NULL DEFAULT '',
  is_safety_related INTEGER NOT NULL DEFAULT 0 CHECK (is_safety_related IN (0, 1)),
  sil_rating INTEGER CHECK (sil_rating BETWEEN 1 AND 4),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

-- Version 4 rebuilds this table (sff_sil may then be 0); keep the two texts in step.
CREATE TABLE device (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  library_uid TEXT,
  library_synced_at TEXT,
  device_type TEXT NOT NULL CHECK (device_type IN ('input', 'logic', 'output')),
  manufacturer TEXT NOT NULL,
  model TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  part_number TEXT NOT NULL DEFAULT '',
  firmware_version TEXT NOT NULL DEFAULT '',
  is_composite INTEGER NOT NULL DEFAULT 0 CHECK (is_composite IN (0, 1)),
  arch_type TEXT NOT NULL DEFAULT 'B' CHECK (arch_type IN ('A', 'B')),
  route TEXT NOT NULL DEFAULT '1H' CHECK (route IN ('1H', '2H')),
  hft INTEGER NOT NULL DEFAULT 0 CHECK (hft IN (0, 1, 2)),
  lambda_sd REAL DEFAULT 0,
  lambda_su REAL DEFAULT 0,
  lambda_dd REAL DEFAULT 0,
  lambda_du REAL DEFAULT 0,
  sff_hft0 REAL CHECK (sff_hft0 IS NULL OR sff_hft0 BETWEEN 0 AND 1),
  sff_sil INTEGER NOT NULL DEFAULT 1 CHECK (sff_sil BETWEEN 1 AND 4),
  sff_sil_manual INTEGER NOT NULL DEFAULT 0 CHECK (sff_sil_manual IN (0, 1)),
  operational_years REAL,
  operational_hours REAL,
  confidence_level REAL CHECK (confidence_level IS NULL OR confidence_level BETWEEN 0 AND 100),
  proven_in_use_standard TEXT NOT NULL DEFAULT '',
  pfd_value REAL NOT NULL DEFAULT 0,
  lambda_d REAL DEFAULT 0,
  test_interval INTEGER DEFAULT 12,
  mtbf_hours REAL,
  lambda_du_hdm REAL DEFAULT 0,
  diagnostic_test_interval_hours_hdm REAL,
  pfh_value_hdm REAL,
  sil_capable INTEGER NOT NULL CHECK (sil_capable BETWEEN 1 AND 4),
  certification TEXT NOT NULL DEFAULT '',
  certificate_number TEXT NOT NULL DEFAULT '',
  certification_body TEXT NOT NULL DEFAULT '',
  certificate_expiry TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

-- Components of a composite device, in series along the functional chain. A device
-- used as a component cannot be deleted.
CREATE TABLE device_component (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  parent_id INTEGER NOT NULL REFERENCES device(id) ON DELETE CASCADE,
  device_id INTEGER NOT NULL REFERENCES device(id) ON DELETE RESTRICT,
  quantity INTEGER NOT NULL DEFAULT 1 CHECK (quantity >= 1),
  voting TEXT NOT NULL DEFAULT '1oo1',
  beta_factor REAL NOT NULL DEFAULT 0.05 CHECK (beta_factor BETWEEN 0 AND 1),
  sort_order INTEGER NOT NULL DEFAULT 0,
  CHECK (parent_id <> device_id)
);

CREATE TABLE sif (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  ce_matrix_id INTEGER UNIQUE REFERENCES ce_matrix(id) ON DELETE SET NULL,
  sif_id TEXT NOT NULL,
  title TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  sil_target INTEGER NOT NULL CHECK (sil_target BETWEEN 1 AND 4),
  sil_achieved INTEGER CHECK (sil_achieved BETWEEN 0 AND 4),
  demand_mode TEXT NOT NULL DEFAULT 'low' CHECK (demand_mode IN ('low', 'high')),
  input_voting TEXT NOT NULL DEFAULT '1oo1',
  logic_voting TEXT NOT NULL DEFAULT '1oo1',
  output_voting TEXT NOT NULL DEFAULT '1oo1',
  input_beta_factor REAL NOT NULL DEFAULT 0.05 CHECK (input_beta_factor BETWEEN 0 AND 1),
  logic_beta_factor REAL NOT NULL DEFAULT 0.05 CHECK (logic_beta_factor BETWEEN 0 AND 1),
  output_beta_factor REAL NOT NULL DEFAULT 0.05 CHECK (output_beta_factor BETWEEN 0 AND 1),
  pfd_total REAL,
  rrf_required REAL,
  rrf_achieved REAL,
  proof_test_interval INTEGER,
  status TEXT NOT NULL DEFAULT 'design' CHECK (status IN ('design', 'verification', 'validation', 'operational', 'decommissioned')),
  pfd_formula TEXT NOT NULL DEFAULT 'stored_pfd' CHECK (pfd_formula IN ('stored_pfd', 'simplified', 'iec61508_b4', 'iec61511')),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

CREATE INDEX idx_sif_code ON sif(sif_id);

-- The devices of a SIF's three subsystems. A device used by a SIF cannot be deleted.
CREATE TABLE sif_device (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  sif_id INTEGER NOT NULL REFERENCES sif(id) ON DELETE CASCADE,
  device_id INTEGER NOT NULL REFERENCES device(id) ON DELETE RESTRICT,
  subsystem TEXT NOT NULL CHECK (subsystem IN ('input', 'logic', 'output')),
  quantity INTEGER NOT NULL DEFAULT 1 CHECK (quantity >= 1),
  tag_numbers TEXT NOT NULL DEFAULT '',
  trip_value REAL,
  trip_condition TEXT NOT NULL DEFAULT '',
  logic_description TEXT NOT NULL DEFAULT '',
  safe_state TEXT NOT NULL DEFAULT '',
  sort_order INTEGER NOT NULL DEFAULT 0
);

-- One current revision per SIF is kept by the code, not by a unique index: two
-- workstations may each produce a new revision offline.
CREATE TABLE sil_verification (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  sif_id INTEGER NOT NULL REFERENCES sif(id) ON DELETE CASCADE,
  is_current INTEGER NOT NULL DEFAULT 1 CHECK (is_current IN (0, 1)),
  revision_number INTEGER NOT NULL DEFAULT 1,
  pfd_calculated REAL NOT NULL,
  sil_achieved INTEGER NOT NULL CHECK (sil_achieved BETWEEN 0 AND 4),
  verification_method TEXT NOT NULL DEFAULT 'General MooN Method IEC 61508 (Full Formula)',
  verification_date TEXT NOT NULL,
  pfd_input REAL NOT NULL DEFAULT 0,
  pfd_logic REAL NOT NULL DEFAULT 0,
  pfd_output REAL NOT NULL DEFAULT 0,
  demand_mode TEXT NOT NULL DEFAULT '',
  probability_metric_value REAL,
  sil_by_probability INTEGER,
  sil_architecture INTEGER,
  governing_constraint TEXT NOT NULL DEFAULT '' CHECK (governing_constraint IN ('', 'probability', 'architecture', 'tie')),
  calculation_breakdown_snapshot TEXT NOT NULL DEFAULT '{}',
  assumptions TEXT NOT NULL DEFAULT '',
  limitations TEXT NOT NULL DEFAULT '',
  recommendations TEXT NOT NULL DEFAULT '',
  probabilistic_constraint_confirmed INTEGER NOT NULL DEFAULT 0 CHECK (probabilistic_constraint_confirmed IN (0, 1)),
  probabilistic_constraint_notes TEXT NOT NULL DEFAULT '',
  architecture_constraint_confirmed INTEGER NOT NULL DEFAULT 0 CHECK (architecture_constraint_confirmed IN (0, 1)),
  architecture_constraint_notes TEXT NOT NULL DEFAULT '',
  device_data_confirmed INTEGER NOT NULL DEFAULT 0 CHECK (device_data_confirmed IN (0, 1)),
  device_data_notes TEXT NOT NULL DEFAULT '',
  verified_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  approved INTEGER NOT NULL DEFAULT 0 CHECK (approved IN (0, 1)),
  approved_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  approved_date TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

CREATE INDEX idx_sil_verification_sif ON sil_verification(sif_id, is_current);

CREATE TABLE sil_validation (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  sif_id INTEGER NOT NULL REFERENCES sif(id) ON DELETE CASCADE,
  status TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending', 'in_progress', 'completed', 'failed')),
  validation_date TEXT,
  validated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  design_review INTEGER NOT NULL DEFAULT 0 CHECK (design_review IN (0, 1)),
  design_review_date TEXT,
  design_review_notes TEXT NOT NULL DEFAULT '',
  installation_review INTEGER NOT NULL DEFAULT 0 CHECK (installation_review IN (0, 1)),
  installation_review_date TEXT,
  installation_review_notes TEXT NOT NULL DEFAULT '',
  commissioning_review INTEGER NOT NULL DEFAULT 0 CHECK (commissioning_review IN (0, 1)),
  commissioning_review_date TEXT,
  commissioning_review_notes TEXT NOT NULL DEFAULT '',
  proof_testing INTEGER NOT NULL DEFAULT 0 CHECK (proof_testing IN (0, 1)),
  proof_testing_date TEXT,
  proof_testing_notes TEXT NOT NULL DEFAULT '',
  functional_testing INTEGER NOT NULL DEFAULT 0 CHECK (functional_testing IN (0, 1)),
  functional_testing_date TEXT,
  functional_testing_notes TEXT NOT NULL DEFAULT '',
  validation_result INTEGER CHECK (validation_result IN (0, 1)),
  comments TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

CREATE TABLE proof_test (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  sif_id INTEGER NOT NULL REFERENCES sif(id) ON DELETE CASCADE,
  test_date TEXT NOT NULL,
  next_test_date TEXT NOT NULL,
  test_result INTEGER NOT NULL DEFAULT 0 CHECK (test_result IN (0, 1)),
  test_notes TEXT NOT NULL DEFAULT '',
  performed_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  sensor_trigger_test_ok INTEGER NOT NULL DEFAULT 0 CHECK (sensor_trigger_test_ok IN (0, 1)),
  final_element_trigger_test_ok INTEGER NOT NULL DEFAULT 0 CHECK (final_element_trigger_test_ok IN (0, 1)),
  loop_sicurezza_test_ok INTEGER NOT NULL DEFAULT 0 CHECK (loop_sicurezza_test_ok IN (0, 1)),
  failures_found TEXT NOT NULL DEFAULT '',
  corrective_actions TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

-- ---------------------------------------------------------------------------
-- Safety requirements specifications: one SRS per SIF with its revisions,
-- comments, attachments and cross references
-- ---------------------------------------------------------------------------

CREATE TABLE srs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  sif_id INTEGER NOT NULL UNIQUE REFERENCES sif(id) ON DELETE CASCADE,
  document_number TEXT NOT NULL,
  revision TEXT NOT NULL DEFAULT '01',
  title TEXT NOT NULL,
  safety_function_description TEXT NOT NULL DEFAULT '',
  functional_requirement TEXT NOT NULL DEFAULT '',
  process_description TEXT NOT NULL DEFAULT '',
  process_conditions TEXT NOT NULL DEFAULT '',
  process_hazards TEXT NOT NULL DEFAULT '',
  sil_requirement INTEGER NOT NULL CHECK (sil_requirement BETWEEN 1 AND 4),
  pfd_target REAL NOT NULL,
  response_time_requirement REAL NOT NULL,
  input_description TEXT NOT NULL DEFAULT '',
  input_range TEXT NOT NULL DEFAULT '',
  trip_settings TEXT NOT NULL DEFAULT '',
  input_accuracy_required TEXT NOT NULL DEFAULT '',
  output_description TEXT NOT NULL DEFAULT '',
  output_actions TEXT NOT NULL DEFAULT '',
  fail_safe_state TEXT NOT NULL DEFAULT '',
  proof_test_interval INTEGER NOT NULL,
  partial_stroke_testing INTEGER NOT NULL DEFAULT 0 CHECK (partial_stroke_testing IN (0, 1)),
  diagnostic_testing TEXT NOT NULL DEFAULT '',
  maintenance_procedure TEXT NOT NULL DEFAULT '',
  spare_parts_requirements TEXT NOT NULL DEFAULT '',
  calibration_requirements TEXT NOT NULL DEFAULT '',
  temperature_range TEXT NOT NULL DEFAULT '',
  humidity_range TEXT NOT NULL DEFAULT '',
  vibration_requirements TEXT NOT NULL DEFAULT '',
  emc_requirements TEXT NOT NULL DEFAULT '',
  systematic_capability INTEGER CHECK (systematic_capability BETWEEN 1 AND 4),
  hardware_fault_tolerance INTEGER CHECK (hardware_fault_tolerance BETWEEN 0 AND 2),
  safe_failure_fraction REAL,
  operator_interface_requirements TEXT NOT NULL DEFAULT '',
  alarm_requirements TEXT NOT NULL DEFAULT '',
  bypass_requirements TEXT NOT NULL DEFAULT '',
  design_documentation_required TEXT NOT NULL DEFAULT '',
  operational_procedures_required TEXT NOT NULL DEFAULT '',
  training_requirements TEXT NOT NULL DEFAULT '',
  verification_requirements TEXT NOT NULL DEFAULT '',
  validation_requirements TEXT NOT NULL DEFAULT '',
  acceptance_criteria TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'draft' CHECK (status IN ('draft', 'review', 'approved', 'implemented', 'obsolete')),
  reviewed_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  review_date TEXT,
  review_comments TEXT NOT NULL DEFAULT '',
  approved_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  approval_date TEXT,
  approval_comments TEXT NOT NULL DEFAULT '',
  implemented_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  implementation_date TEXT,
  implementation_notes TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

CREATE TABLE srs_revision (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  srs_id INTEGER NOT NULL REFERENCES srs(id) ON DELETE CASCADE,
  revision_number TEXT NOT NULL,
  revision_date TEXT NOT NULL,
  revised_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  revision_description TEXT NOT NULL DEFAULT '',
  approval_required INTEGER NOT NULL DEFAULT 1 CHECK (approval_required IN (0, 1)),
  approved INTEGER NOT NULL DEFAULT 0 CHECK (approved IN (0, 1)),
  approved_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  approved_date TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

CREATE TABLE srs_comment (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  srs_id INTEGER NOT NULL REFERENCES srs(id) ON DELETE CASCADE,
  comment_type TEXT NOT NULL DEFAULT 'general' CHECK (comment_type IN ('review', 'clarification', 'change_request', 'general')),
  section TEXT NOT NULL DEFAULT '',
  comment TEXT NOT NULL,
  priority TEXT NOT NULL DEFAULT 'medium' CHECK (priority IN ('low', 'medium', 'high', 'critical')),
  status TEXT NOT NULL DEFAULT 'open' CHECK (status IN ('open', 'addressed', 'resolved', 'deferred')),
  resolution TEXT NOT NULL DEFAULT '',
  resolved_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  resolved_date TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

CREATE TABLE srs_attachment (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  srs_id INTEGER NOT NULL REFERENCES srs(id) ON DELETE CASCADE,
  attachment_type TEXT NOT NULL CHECK (attachment_type IN ('drawing', 'calculation', 'specification', 'datasheet', 'procedure', 'other')),
  title TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  file_name TEXT NOT NULL,
  file_sha256 TEXT NOT NULL,
  file_size INTEGER NOT NULL DEFAULT 0,
  version TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

CREATE TABLE srs_cross_reference (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  srs_id INTEGER NOT NULL REFERENCES srs(id) ON DELETE CASCADE,
  reference_type TEXT NOT NULL CHECK (reference_type IN ('hazard_analysis', 'pid', 'electrical', 'loop_diagram', 'operating_procedure', 'maintenance_procedure', 'other_srs', 'standard')),
  reference_number TEXT NOT NULL,
  reference_title TEXT NOT NULL,
  relationship TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

-- ---------------------------------------------------------------------------
-- Controlled documents: categories, documents, links to SIFs and hazards, the
-- six subtype tables, distribution and the access log
-- ---------------------------------------------------------------------------

CREATE TABLE document_category (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  icon TEXT NOT NULL DEFAULT '',
  color_code TEXT NOT NULL DEFAULT '#007bff',
  display_order INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE document (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  document_number TEXT NOT NULL,
  title TEXT NOT NULL,
  document_type TEXT NOT NULL CHECK (document_type IN ('procedure', 'fsmp', 'io_list', 'certificate', 'manual', 'drawing', 'p_id', 'photo', 'specification', 'datasheet', 'calculation', 'report', 'standard', 'other')),
  category_id INTEGER REFERENCES document_category(id) ON DELETE SET NULL,
  description TEXT NOT NULL DEFAULT '',
  keywords TEXT NOT NULL DEFAULT '',
  file_name TEXT NOT NULL DEFAULT '',
  file_sha256 TEXT,
  file_size INTEGER,
  revision_date TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'draft' CHECK (status IN ('draft', 'review', 'approved', 'active', 'archived', 'obsolete')),
  is_controlled INTEGER NOT NULL DEFAULT 0 CHECK (is_controlled IN (0, 1)),
  author_id INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  owner_id INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  reviewed_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  review_date TEXT,
  review_comments TEXT NOT NULL DEFAULT '',
  approved_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  approval_date TEXT,
  approval_comments TEXT NOT NULL DEFAULT '',
  effective_date TEXT,
  expiry_date TEXT,
  review_frequency INTEGER,
  next_review_date TEXT,
  confidentiality_level TEXT NOT NULL DEFAULT 'internal' CHECK (confidentiality_level IN ('public', 'internal', 'confidential', 'restricted')),
  source_library_document_uid TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

CREATE TABLE document_sif (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  document_id INTEGER NOT NULL REFERENCES document(id) ON DELETE CASCADE,
  sif_id INTEGER NOT NULL REFERENCES sif(id) ON DELETE CASCADE,
  UNIQUE (document_id, sif_id)
);

CREATE TABLE document_hazard (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  document_id INTEGER NOT NULL REFERENCES document(id) ON DELETE CASCADE,
  hazard_id INTEGER NOT NULL REFERENCES hazard(id) ON DELETE CASCADE,
  UNIQUE (document_id, hazard_id)
);

-- Subtype tables: one row extends one document of the matching document_type.
CREATE TABLE document_procedure (
  document_id INTEGER PRIMARY KEY REFERENCES document(id) ON DELETE CASCADE,
  global_uid TEXT NOT NULL UNIQUE,
  procedure_type TEXT NOT NULL CHECK (procedure_type IN ('operating', 'emergency', 'maintenance', 'testing', 'calibration', 'training')),
  purpose TEXT NOT NULL DEFAULT '',
  scope TEXT NOT NULL DEFAULT '',
  responsibilities TEXT NOT NULL DEFAULT '',
  safety_precautions TEXT NOT NULL DEFAULT '',
  ppe_requirements TEXT NOT NULL DEFAULT '',
  emergency_contacts TEXT NOT NULL DEFAULT '',
  preparation_steps TEXT NOT NULL DEFAULT '',
  execution_steps TEXT NOT NULL DEFAULT '',
  completion_steps TEXT NOT NULL DEFAULT '',
  equipment_required TEXT NOT NULL DEFAULT '',
  tools_required TEXT NOT NULL DEFAULT '',
  materials_required TEXT NOT NULL DEFAULT '',
  competency_requirements TEXT NOT NULL DEFAULT '',
  training_frequency INTEGER
);

CREATE TABLE document_fsmp (
  document_id INTEGER PRIMARY KEY REFERENCES document(id) ON DELETE CASCADE,
  global_uid TEXT NOT NULL UNIQUE,
  management_organization TEXT NOT NULL DEFAULT '',
  competency_requirements TEXT NOT NULL DEFAULT '',
  lifecycle_phases TEXT NOT NULL DEFAULT '',
  verification_validation TEXT NOT NULL DEFAULT '',
  documentation_requirements TEXT NOT NULL DEFAULT '',
  configuration_management TEXT NOT NULL DEFAULT '',
  assessment_procedures TEXT NOT NULL DEFAULT '',
  audit_procedures TEXT NOT NULL DEFAULT ''
);

CREATE TABLE document_io_list (
  document_id INTEGER PRIMARY KEY REFERENCES document(id) ON DELETE CASCADE,
  global_uid TEXT NOT NULL UNIQUE,
  list_type TEXT NOT NULL CHECK (list_type IN ('analog_input', 'digital_input', 'analog_output', 'digital_output', 'safety_io', 'complete')),
  system_description TEXT NOT NULL DEFAULT '',
  hardware_platform TEXT NOT NULL DEFAULT '',
  software_version TEXT NOT NULL DEFAULT ''
);

CREATE TABLE document_certificate (
  document_id INTEGER PRIMARY KEY REFERENCES document(id) ON DELETE CASCADE,
  global_uid TEXT NOT NULL UNIQUE,
  certificate_type TEXT NOT NULL CHECK (certificate_type IN ('sil_certificate', 'type_approval', 'calibration', 'conformity', 'test_report')),
  certificate_number TEXT NOT NULL DEFAULT '',
  issuing_authority TEXT NOT NULL DEFAULT '',
  issue_date TEXT,
  valid_until TEXT,
  scope_of_certificate TEXT NOT NULL DEFAULT '',
  standards_referenced TEXT NOT NULL DEFAULT '',
  limitations TEXT NOT NULL DEFAULT '',
  equipment_covered TEXT NOT NULL DEFAULT '',
  manufacturer TEXT NOT NULL DEFAULT '',
  model_numbers TEXT NOT NULL DEFAULT '',
  serial_numbers TEXT NOT NULL DEFAULT ''
);

CREATE TABLE document_manual (
  document_id INTEGER PRIMARY KEY REFERENCES document(id) ON DELETE CASCADE,
  global_uid TEXT NOT NULL UNIQUE,
  manual_type TEXT NOT NULL CHECK (manual_type IN ('installation', 'operation', 'maintenance', 'user', 'service', 'parts')),
  equipment_covered TEXT NOT NULL DEFAULT '',
  manufacturer TEXT NOT NULL DEFAULT '',
  model_number TEXT NOT NULL DEFAULT '',
  manual_version TEXT NOT NULL DEFAULT '',
  language TEXT NOT NULL DEFAULT 'English'
);

CREATE TABLE document_drawing (
  document_id INTEGER PRIMARY KEY REFERENCES document(id) ON DELETE CASCADE,
  global_uid TEXT NOT NULL UNIQUE,
  drawing_type TEXT NOT NULL CHECK (drawing_type IN ('pid', 'electrical', 'loop', 'layout', 'assembly', 'detail', 'isometric')),
  drawing_scale TEXT NOT NULL DEFAULT '',
  sheet_size TEXT NOT NULL DEFAULT '',
  area_covered TEXT NOT NULL DEFAULT '',
  system_covered TEXT NOT NULL DEFAULT '',
  discipline TEXT NOT NULL DEFAULT '',
  cad_file_format TEXT NOT NULL DEFAULT '',
  cad_software TEXT NOT NULL DEFAULT ''
);

CREATE TABLE document_distribution (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  document_id INTEGER NOT NULL REFERENCES document(id) ON DELETE CASCADE,
  recipient_id INTEGER NOT NULL REFERENCES user_profile(id) ON DELETE CASCADE,
  distribution_date TEXT NOT NULL,
  distribution_method TEXT NOT NULL CHECK (distribution_method IN ('email', 'print', 'portal', 'hand_delivery')),
  receipt_required INTEGER NOT NULL DEFAULT 0 CHECK (receipt_required IN (0, 1)),
  receipt_confirmed INTEGER NOT NULL DEFAULT 0 CHECK (receipt_confirmed IN (0, 1)),
  receipt_date TEXT,
  obsolete_returned INTEGER NOT NULL DEFAULT 0 CHECK (obsolete_returned IN (0, 1)),
  return_date TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

-- Local to the file, like login_attempt: never synchronised, emptied in a clean copy.
CREATE TABLE document_access (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  document_id INTEGER NOT NULL REFERENCES document(id) ON DELETE CASCADE,
  user_uid TEXT NOT NULL,
  access_type TEXT NOT NULL CHECK (access_type IN ('view', 'download', 'edit', 'approve')),
  access_date TEXT NOT NULL
);
