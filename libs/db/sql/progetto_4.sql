-- Project file, schema version 4: rebuilds `device` so that `sff_sil` may be 0 (a type B
-- device with HFT 0 and an SFF below 60 % allows no SIL). SQLite cannot change a CHECK
-- in place, so the table is copied into a new one and renamed.
--
-- This step runs with foreign keys off: dropping the old table must leave the rows that
-- refer to devices (device_component, sif_device, sif_failure) untouched, with no
-- cascade, no clearing and no refusal. Ids are copied as they are, and the migration
-- runner checks the foreign keys before the commit.

-- The complete column list of `device` in its order: the columns of version 1, then
-- systematic_capability (version 2) and proof_test_coverage (version 3). Identical to
-- the old table but for CHECK (sff_sil BETWEEN 0 AND 4).
CREATE TABLE device_nuova (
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
  sff_sil INTEGER NOT NULL DEFAULT 1 CHECK (sff_sil BETWEEN 0 AND 4),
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
  updated_by INTEGER REFERENCES user_profile(id) ON DELETE SET NULL,
  systematic_capability INTEGER CHECK (systematic_capability IS NULL OR systematic_capability BETWEEN 1 AND 4),
  proof_test_coverage REAL CHECK (proof_test_coverage IS NULL OR proof_test_coverage BETWEEN 0 AND 100)
);

-- Relies on the identical column order.
INSERT INTO device_nuova SELECT * FROM device;

-- Carry the AUTOINCREMENT counter over, so that the id of a deleted device is never
-- given again, even when it lies above the highest id still present.
UPDATE sqlite_sequence
SET seq = max(seq, coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'device'), 0))
WHERE name = 'device_nuova';

INSERT INTO sqlite_sequence (name, seq)
SELECT 'device_nuova', seq FROM sqlite_sequence
WHERE name = 'device'
  AND NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'device_nuova');

-- The table has no indexes or triggers of its own, so none needs recreating.
DROP TABLE device;

ALTER TABLE device_nuova RENAME TO device;
