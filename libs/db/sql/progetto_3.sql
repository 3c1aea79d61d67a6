-- Project file, schema version 3: the extended calculation model of SIFs, proof test
-- coverage, process safety time, audits, application programs and the cybersecurity
-- assessment. Added columns stand after the stamp columns.

-- ---------------------------------------------------------------------------
-- New columns of SIFs: calculation model, mission and repair time, beta of detected
-- failures per subsystem, spurious trips, independence for systematic capability
-- ---------------------------------------------------------------------------

-- 'simplified' stays the default so that verifications already issued keep their basis.
ALTER TABLE sif ADD COLUMN pfd_model TEXT NOT NULL DEFAULT 'simplified' CHECK (pfd_model IN ('simplified', 'extended'));
ALTER TABLE sif ADD COLUMN mission_time_years REAL CHECK (mission_time_years IS NULL OR mission_time_years > 0);
-- A CHECK that yields NULL passes, so CHECK (col >= 0) accepts NULL as well; it is kept in
-- that regular form (without "col IS NULL OR") so that the importer can read the minimum.
ALTER TABLE sif ADD COLUMN mttr_hours REAL CHECK (mttr_hours >= 0);
ALTER TABLE sif ADD COLUMN input_beta_d REAL CHECK (input_beta_d IS NULL OR input_beta_d BETWEEN 0 AND 1);
ALTER TABLE sif ADD COLUMN logic_beta_d REAL CHECK (logic_beta_d IS NULL OR logic_beta_d BETWEEN 0 AND 1);
ALTER TABLE sif ADD COLUMN output_beta_d REAL CHECK (output_beta_d IS NULL OR output_beta_d BETWEEN 0 AND 1);
ALTER TABLE sif ADD COLUMN detected_failures_trip INTEGER NOT NULL DEFAULT 1 CHECK (detected_failures_trip IN (0, 1));
ALTER TABLE sif ADD COLUMN spurious_trip_rate REAL;
ALTER TABLE sif ADD COLUMN input_sc_independence INTEGER NOT NULL DEFAULT 0 CHECK (input_sc_independence IN (0, 1));
ALTER TABLE sif ADD COLUMN logic_sc_independence INTEGER NOT NULL DEFAULT 0 CHECK (logic_sc_independence IN (0, 1));
ALTER TABLE sif ADD COLUMN output_sc_independence INTEGER NOT NULL DEFAULT 0 CHECK (output_sc_independence IN (0, 1));
ALTER TABLE sif ADD COLUMN sc_justification TEXT NOT NULL DEFAULT '';

-- ---------------------------------------------------------------------------
-- Proof test coverage of a device (per cent; NULL reads as 100) and process safety
-- time of a cause-and-effect matrix (seconds)
-- ---------------------------------------------------------------------------

ALTER TABLE device ADD COLUMN proof_test_coverage REAL CHECK (proof_test_coverage IS NULL OR proof_test_coverage BETWEEN 0 AND 100);
ALTER TABLE ce_matrix ADD COLUMN process_safety_time REAL CHECK (process_safety_time >= 0);

-- ---------------------------------------------------------------------------
-- Functional safety management: the assessor as a user and the assessed SIF
-- (NULL = the whole project); audits
-- ---------------------------------------------------------------------------

ALTER TABLE fs_assessment ADD COLUMN assessor_user_id INTEGER REFERENCES user_profile(id) ON DELETE SET NULL;
ALTER TABLE fs_assessment ADD COLUMN sif_id INTEGER REFERENCES sif(id) ON DELETE SET NULL;

CREATE TABLE fs_audit (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  audit_number TEXT NOT NULL DEFAULT '',
  title TEXT NOT NULL,
  scope TEXT NOT NULL DEFAULT '',
  planned_date TEXT,
  audit_date TEXT,
  auditor TEXT NOT NULL DEFAULT '',
  auditor_user_id INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  auditees TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'planned' CHECK (status IN ('planned', 'in_progress', 'completed', 'closed')),
  outcome TEXT NOT NULL DEFAULT '' CHECK (outcome IN ('', 'compliant', 'minor_findings', 'major_findings')),
  findings TEXT NOT NULL DEFAULT '',
  corrective_actions TEXT NOT NULL DEFAULT '',
  follow_up_date TEXT,
  closed_date TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

-- ---------------------------------------------------------------------------
-- Application program of the SIS: versions and the SIFs each version implements
-- ---------------------------------------------------------------------------

CREATE TABLE application_program (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  version TEXT NOT NULL DEFAULT '',
  logic_solver TEXT NOT NULL DEFAULT '',
  language_type TEXT NOT NULL DEFAULT 'lvl' CHECK (language_type IN ('fpl', 'lvl', 'fvl')),
  programming_tool TEXT NOT NULL DEFAULT '',
  checksum TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  requirements_reference TEXT NOT NULL DEFAULT '',
  design_reference TEXT NOT NULL DEFAULT '',
  coding_standard TEXT NOT NULL DEFAULT '',
  verification_notes TEXT NOT NULL DEFAULT '',
  verification_date TEXT,
  verified_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  test_notes TEXT NOT NULL DEFAULT '',
  test_date TEXT,
  test_result TEXT NOT NULL DEFAULT '' CHECK (test_result IN ('', 'passed', 'passed_with_remarks', 'failed')),
  status TEXT NOT NULL DEFAULT 'development' CHECK (status IN ('development', 'verified', 'tested', 'released', 'superseded')),
  released_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  release_date TEXT,
  modification_request_id INTEGER REFERENCES modification_request(id) ON DELETE SET NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

CREATE TABLE application_program_sif (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  application_program_id INTEGER NOT NULL REFERENCES application_program(id) ON DELETE CASCADE,
  sif_id INTEGER NOT NULL REFERENCES sif(id) ON DELETE CASCADE,
  UNIQUE (application_program_id, sif_id)
);

-- ---------------------------------------------------------------------------
-- Cybersecurity of the SIS: zones and conduits, and risks with their inherent and
-- residual level (the levels carry no CHECK: they come from the risk matrix)
-- ---------------------------------------------------------------------------

CREATE TABLE cyber_zone (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  kind TEXT NOT NULL DEFAULT 'zone' CHECK (kind IN ('zone', 'conduit')),
  description TEXT NOT NULL DEFAULT '',
  assets TEXT NOT NULL DEFAULT '',
  connections TEXT NOT NULL DEFAULT '',
  security_level_target INTEGER NOT NULL DEFAULT 1 CHECK (security_level_target BETWEEN 1 AND 4),
  security_level_achieved INTEGER CHECK (security_level_achieved IS NULL OR security_level_achieved BETWEEN 0 AND 4),
  includes_sis INTEGER NOT NULL DEFAULT 1 CHECK (includes_sis IN (0, 1)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);

CREATE TABLE cyber_risk (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  global_uid TEXT NOT NULL UNIQUE,
  zone_id INTEGER REFERENCES cyber_zone(id) ON DELETE SET NULL,
  risk_number TEXT NOT NULL DEFAULT '',
  threat TEXT NOT NULL,
  threat_source TEXT NOT NULL DEFAULT '' CHECK (threat_source IN ('', 'insider_accidental', 'insider_malicious', 'external', 'supplier', 'malware')),
  vulnerability TEXT NOT NULL DEFAULT '',
  consequence TEXT NOT NULL DEFAULT '',
  affected_sifs TEXT NOT NULL DEFAULT '',
  likelihood INTEGER NOT NULL DEFAULT 3 CHECK (likelihood BETWEEN 1 AND 5),
  severity INTEGER NOT NULL DEFAULT 3 CHECK (severity BETWEEN 1 AND 5),
  risk_level TEXT NOT NULL DEFAULT '',
  countermeasures TEXT NOT NULL DEFAULT '',
  residual_likelihood INTEGER CHECK (residual_likelihood IS NULL OR residual_likelihood BETWEEN 1 AND 5),
  residual_severity INTEGER CHECK (residual_severity IS NULL OR residual_severity BETWEEN 1 AND 5),
  residual_risk_level TEXT NOT NULL DEFAULT '',
  owner TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'open' CHECK (status IN ('open', 'mitigated', 'accepted', 'closed')),
  review_date TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL
);
