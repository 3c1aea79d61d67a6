-- Project file, schema version 8: the global-identifier index holds only the audit rows that
-- travelled (pulled here, or pushed from here). A save writes many commits at once, each
-- under the identifier of its record, in no order of that index: kept out of it, they cost
-- the save nothing there, and enter it when a push carries them. Look-ups of the commits
-- not yet pushed read them through the index of those commits, which now also holds each
-- one's table and identifier, so that such a look-up never reads the rows themselves.
-- Nothing stored changes.

DROP INDEX idx_audit_log_global_uid;
CREATE INDEX idx_audit_log_global_uid ON audit_log(entity_global_uid) WHERE local_seq IS NULL OR pushed_in_package IS NOT NULL;
DROP INDEX idx_audit_log_in_attesa;
CREATE INDEX idx_audit_log_in_attesa ON audit_log(local_seq, entity, entity_global_uid) WHERE local_seq IS NOT NULL AND pushed_in_package IS NULL;
