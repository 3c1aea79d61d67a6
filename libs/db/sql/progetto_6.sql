-- Project file, schema version 6: an index on the global identifier of the audit rows.
-- Synchronisation looks a record's commits up by its global identifier (whether it was
-- ever pushed or pulled, and to file them under another identity), once per record of a
-- pull: without the index each look-up reads the whole log. Nothing stored changes.

CREATE INDEX idx_audit_log_global_uid ON audit_log(entity_global_uid);
