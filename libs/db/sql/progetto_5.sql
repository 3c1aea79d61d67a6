-- Project file, schema version 5: the PFH of a SIF in high demand or continuous mode,
-- per hour, stored at each verification like pfd_total; NULL in low demand.

ALTER TABLE sif ADD COLUMN pfh_total REAL;
