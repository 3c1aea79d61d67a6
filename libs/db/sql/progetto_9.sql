-- Project file, schema version 9: indexes for two look-ups that read a whole table each time.
-- A pull's preview asks, for every code an incoming record takes, which records here hold
-- it: the business codes of the registers are unique by rule only, and besides hazards and
-- SIFs their columns had no index, so each code read its whole register. A node's number is
-- unique within its study: its index holds the number, then the study. The list of saved
-- versions counts the commits of each version it shows: the index on a commit's version,
-- with where the commit went, answers that from the index alone, so the list costs the
-- versions shown and not the whole audit log. Nothing stored changes.

CREATE INDEX idx_hazop_study_code ON hazop_study(study_id);
CREATE INDEX idx_hazop_node_code ON hazop_node(node_number, study_id);
CREATE INDEX idx_lopa_scenario_code ON lopa_scenario(scenario_id);
CREATE INDEX idx_cyber_zone_code ON cyber_zone(code);
CREATE INDEX idx_cyber_risk_code ON cyber_risk(risk_number);
CREATE INDEX idx_ce_matrix_code ON ce_matrix(matrix_id);
CREATE INDEX idx_srs_code ON srs(document_number);
CREATE INDEX idx_document_code ON document(document_number);
CREATE INDEX idx_modification_request_code ON modification_request(request_number);
CREATE INDEX idx_fs_audit_code ON fs_audit(audit_number);
CREATE INDEX idx_audit_log_version ON audit_log(version_uid, local_seq, pushed_in_package);
