-- Project file, schema version 7: the audit rows indexed by what synchronisation asks of them.
-- The commits not yet pushed are read in their order on every pull and push; the index on the
-- package that carried a commit held every pulled and every unpushed row under NULL as well,
-- so reading the unpushed ones went through the whole pulled history. The unpushed commits
-- get an index of their own, and the package index keeps only the rows a package carried.
-- Nothing stored changes.

DROP INDEX idx_audit_log_pushed;
CREATE INDEX idx_audit_log_inviate ON audit_log(pushed_in_package) WHERE pushed_in_package IS NOT NULL;
CREATE INDEX idx_audit_log_in_attesa ON audit_log(local_seq) WHERE local_seq IS NOT NULL AND pushed_in_package IS NULL;
