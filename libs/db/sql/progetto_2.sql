-- Project file, schema version 2: the Markdown safety documents, the registers of
-- functional safety management and operation, and new columns of the SRS, of devices
-- and of the validation checklist. Added columns stand after the stamp columns.

-- ---------------------------------------------------------------------------
-- Safety documents written in the application (FSMP and overall SRS). One document
-- per kind is kept by the code, not by a constraint.
-- ---------------------------------------------------------------------------

CREATE TABLE safety_document (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  kind TEXT NOT NULL CHECK (kind IN ('fsmp', 'srs_overall')),
  document_number TEXT NOT NULL DEFAULT '',
  title TEXT NOT NULL,
  revision TEXT NOT NULL DEFAULT '01',
  status TEXT NOT NULL DEFAULT 'draft' CHECK (status IN ('draft', 'review', 'approved', 'obsolete')),
  language TEXT NOT NULL DEFAULT 'en' CHECK (language IN ('en', 'it')),
  content TEXT NOT NULL DEFAULT '',
  reviewed_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  review_date TEXT,
  review_comments TEXT NOT NULL DEFAULT '',
  approved_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  approval_date TEXT,
  approval_comments TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

-- ---------------------------------------------------------------------------
-- Functional safety management: assessments, competence, change requests
-- ---------------------------------------------------------------------------

CREATE TABLE fs_assessment (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  stage INTEGER NOT NULL CHECK (stage BETWEEN 1 AND 5),
  title TEXT NOT NULL,
  scope TEXT NOT NULL DEFAULT '',
  planned_date TEXT,
  assessment_date TEXT,
  lead_assessor TEXT NOT NULL DEFAULT '',
  team TEXT NOT NULL DEFAULT '',
  independence TEXT NOT NULL DEFAULT 'independent_person' CHECK (independence IN ('independent_person', 'independent_department', 'independent_organization')),
  status TEXT NOT NULL DEFAULT 'planned' CHECK (status IN ('planned', 'in_progress', 'completed')),
  outcome TEXT NOT NULL DEFAULT '' CHECK (outcome IN ('', 'passed', 'passed_with_actions', 'failed')),
  findings TEXT NOT NULL DEFAULT '',
  recommendations TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

CREATE TABLE competence_record (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  person_name TEXT NOT NULL,
  user_profile_id INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  lifecycle_role TEXT NOT NULL DEFAULT '',
  qualifications TEXT NOT NULL DEFAULT '',
  training TEXT NOT NULL DEFAULT '',
  experience TEXT NOT NULL DEFAULT '',
  assessed_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  assessment_date TEXT,
  next_review_date TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

CREATE TABLE modification_request (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  request_number TEXT NOT NULL,
  title TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  reason TEXT NOT NULL DEFAULT '',
  impact_analysis TEXT NOT NULL DEFAULT '',
  affected_items TEXT NOT NULL DEFAULT '',
  sif_id INTEGER REFERENCES sif(id) ON DELETE SET NULL,
  lifecycle_phase_to_repeat TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'requested' CHECK (status IN ('requested', 'analysis', 'approved', 'implemented', 'verified', 'rejected')),
  requested_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  request_date TEXT,
  approved_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  approval_date TEXT,
  implementation_date TEXT,
  verification_notes TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

-- ---------------------------------------------------------------------------
-- Operation: demands, bypasses and failures of SIFs
-- ---------------------------------------------------------------------------

CREATE TABLE sif_demand (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  sif_id INTEGER NOT NULL REFERENCES sif(id) ON DELETE CASCADE,
  event_date TEXT NOT NULL,
  event_type TEXT NOT NULL CHECK (event_type IN ('real_demand', 'spurious_trip', 'manual_trip', 'test')),
  outcome TEXT NOT NULL DEFAULT 'success' CHECK (outcome IN ('success', 'partial', 'failure')),
  description TEXT NOT NULL DEFAULT '',
  root_cause TEXT NOT NULL DEFAULT '',
  corrective_actions TEXT NOT NULL DEFAULT '',
  reported_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

CREATE TABLE sif_bypass (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  sif_id INTEGER NOT NULL REFERENCES sif(id) ON DELETE CASCADE,
  bypassed_items TEXT NOT NULL DEFAULT '',
  reason TEXT NOT NULL DEFAULT '',
  compensating_measures TEXT NOT NULL DEFAULT '',
  start_date TEXT NOT NULL,
  planned_end_date TEXT,
  end_date TEXT,
  authorized_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  status TEXT NOT NULL DEFAULT 'active' CHECK (status IN ('active', 'closed')),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

-- A failure keeps its row when the failed device is deleted.
CREATE TABLE sif_failure (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  sif_id INTEGER NOT NULL REFERENCES sif(id) ON DELETE CASCADE,
  device_id INTEGER REFERENCES device(id) ON DELETE SET NULL,
  tag_number TEXT NOT NULL DEFAULT '',
  detected_date TEXT NOT NULL,
  failure_mode TEXT NOT NULL CHECK (failure_mode IN ('dangerous_detected', 'dangerous_undetected', 'safe_detected', 'safe_undetected')),
  detected_by TEXT NOT NULL CHECK (detected_by IN ('proof_test', 'diagnostics', 'demand', 'inspection', 'other')),
  description TEXT NOT NULL DEFAULT '',
  root_cause TEXT NOT NULL DEFAULT '',
  corrective_actions TEXT NOT NULL DEFAULT '',
  closed_date TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

-- ---------------------------------------------------------------------------
-- New columns of the SRS: demand, process safety time, logic, trips and resets,
-- spurious trips, fault response, repair, modes and interfaces
-- ---------------------------------------------------------------------------

ALTER TABLE srs ADD COLUMN demand_source TEXT NOT NULL DEFAULT '';
ALTER TABLE srs ADD COLUMN demand_rate REAL;
ALTER TABLE srs ADD COLUMN process_safety_time REAL;
ALTER TABLE srs ADD COLUMN logic_description TEXT NOT NULL DEFAULT '';
ALTER TABLE srs ADD COLUMN energize_to_trip INTEGER NOT NULL DEFAULT 0 CHECK (energize_to_trip IN (0, 1));
ALTER TABLE srs ADD COLUMN manual_shutdown_requirements TEXT NOT NULL DEFAULT '';
ALTER TABLE srs ADD COLUMN reset_requirements TEXT NOT NULL DEFAULT '';
ALTER TABLE srs ADD COLUMN startup_restart_requirements TEXT NOT NULL DEFAULT '';
ALTER TABLE srs ADD COLUMN max_spurious_trip_rate REAL;
ALTER TABLE srs ADD COLUMN fault_response_requirements TEXT NOT NULL DEFAULT '';
ALTER TABLE srs ADD COLUMN mttr_hours REAL;
ALTER TABLE srs ADD COLUMN operating_modes TEXT NOT NULL DEFAULT '';
ALTER TABLE srs ADD COLUMN interface_requirements TEXT NOT NULL DEFAULT '';
ALTER TABLE srs ADD COLUMN application_program_requirements TEXT NOT NULL DEFAULT '';
ALTER TABLE srs ADD COLUMN dangerous_output_combinations TEXT NOT NULL DEFAULT '';
ALTER TABLE srs ADD COLUMN common_cause_requirements TEXT NOT NULL DEFAULT '';

-- ---------------------------------------------------------------------------
-- Systematic capability of a device (SC 1 to 4)
-- ---------------------------------------------------------------------------

ALTER TABLE device ADD COLUMN systematic_capability INTEGER CHECK (systematic_capability IS NULL OR systematic_capability BETWEEN 1 AND 4);

-- ---------------------------------------------------------------------------
-- Factory acceptance test in the validation checklist
-- ---------------------------------------------------------------------------

ALTER TABLE sil_validation ADD COLUMN factory_acceptance_test INTEGER NOT NULL DEFAULT 0 CHECK (factory_acceptance_test IN (0, 1));
ALTER TABLE sil_validation ADD COLUMN factory_acceptance_test_date TEXT;
ALTER TABLE sil_validation ADD COLUMN factory_acceptance_test_notes TEXT NOT NULL DEFAULT '';
