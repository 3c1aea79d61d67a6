#!/usr/bin/env bash
# Writes the seed project files of the project-file fuzzing target into <folder>:
# real projects made through vlm-cmd, copies of them changed with sqlite3 so that
# opening them runs the upgrades and repairs, and small databases that are refused.
# Every file is rewritten with 512-byte pages, which keeps a project near 170 KiB.
# Usage: fuzz/semi.sh <vlm-cmd> <folder>
set -euo pipefail
vlm_cmd=$1
out=$2
cd "$(dirname "$0")/.."
sql_dir=$PWD/libs/db/sql
lavoro=$(mktemp -d)
trap 'rm -rf "$lavoro"' EXIT
mkdir -p "$out"

# Runs request lines through vlm-cmd; any answer other than {"ok":…} stops the script.
richieste() {
  VLM_CONFIG_DIR=$lavoro/config "$vlm_cmd" | while read -r risposta; do
    case "$risposta" in
      '{"ok":'*) ;;
      *) echo "semi.sh: $risposta" >&2; exit 1 ;;
    esac
  done
}

# Copies a database into the seed folder with the smallest page size.
compatta() {
  cp "$1" "$out/$2"
  sqlite3 "$out/$2" "PRAGMA page_size = 512; VACUUM;" >/dev/null
}

# A new English project, untouched.
richieste <<EOF
{"cmd":"progetto_crea","args":{"percorso":"$lavoro/nuovo","dati":{"name":"Impianto","projectCode":"P-01","lingua":"en"}}}
{"cmd":"progetto_chiudi"}
EOF
compatta "$lavoro/nuovo.velmaro" nuovo_en.velmaro

# An Italian project with a hazard, devices and a SIF in high demand.
richieste <<EOF
{"cmd":"progetto_crea","args":{"percorso":"$lavoro/dati","dati":{"name":"Impianto è","projectCode":"P-02","lingua":"it","client":"Cliente","location":"Sito"}}}
{"cmd":"accedi","args":{"uid":"admin","password":"tuvel"}}
{"cmd":"entita_crea","args":{"tabella":"hazard","dati":{"hazard_id":"HZ001","title":"Sovrapressione","severity":3,"likelihood":2}}}
{"cmd":"entita_crea","args":{"tabella":"device","dati":{"device_type":"input","manufacturer":"M","model":"PT-1","sil_capable":2,"lambda_du":1.5e-7,"lambda_dd":3e-7,"lambda_sd":2e-7,"lambda_su":1e-7}}}
{"cmd":"entita_crea","args":{"tabella":"device","dati":{"device_type":"output","manufacturer":"M","model":"XV-1","sil_capable":3,"hft":1,"lambda_du":4e-7,"lambda_sd":6e-7}}}
{"cmd":"entita_crea","args":{"tabella":"sif","dati":{"sif_id":"SIF001","title":"Alta pressione","sil_target":2,"demand_mode":"high"}}}
{"cmd":"progetto_chiudi"}
EOF
sqlite3 "$lavoro/dati.velmaro" >/dev/null <<'EOF'
INSERT INTO sil_verification (global_uid, sif_id, pfd_calculated, sil_achieved, verification_date, demand_mode,
                              probability_metric_value, created_at, updated_at)
  SELECT 'seme-verifica', id, 1e-3, 2, '2024-01-01', 'high', 2.5e-8, '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z' FROM sif;
EOF
compatta "$lavoro/dati.velmaro" dati_it.velmaro

# The project with data, stripped of what opening repairs: no users (an administrator is
# created), no synchronisation identity, no safety documents, derived device values gone.
cp "$lavoro/dati.velmaro" "$lavoro/riparare.velmaro"
sqlite3 "$lavoro/riparare.velmaro" >/dev/null <<'EOF'
PRAGMA foreign_keys = OFF;
DELETE FROM user_role;
DELETE FROM login_attempt;
DELETE FROM user_profile;
DELETE FROM safety_document;
UPDATE project SET sync_secret = NULL, sync_fingerprint = NULL;
UPDATE device SET sff_hft0 = NULL, sff_sil = 1, mtbf_hours = NULL;
UPDATE sif SET pfh_total = NULL;
EOF
compatta "$lavoro/riparare.velmaro" da_riparare.velmaro

# A project of the first schema version, with its project row only: every later
# migration runs when it is opened.
app_id=$(sqlite3 "$lavoro/nuovo.velmaro" "PRAGMA application_id")
sqlite3 "$lavoro/versione_1.velmaro" >/dev/null <<EOF
PRAGMA page_size = 512;
$(cat "$sql_dir/progetto_1.sql")
INSERT INTO project (global_uid, name, project_code, created_at, updated_at)
  VALUES ('seme-progetto', 'Vecchio', 'P-00', '2023-01-01T00:00:00Z', '2023-01-01T00:00:00Z');
PRAGMA user_version = 1;
PRAGMA application_id = $app_id;
EOF
compatta "$lavoro/versione_1.velmaro" versione_1.velmaro

# Files that opening refuses: another program's database, one from a newer version of the
# program, one with a schema of its own, a project without its project row, a project
# file cut short.
sqlite3 "$out/altro_database.velmaro" "PRAGMA page_size = 512; CREATE TABLE t (a, b); INSERT INTO t VALUES (1, 'x');"
sqlite3 "$out/piu_recente.velmaro" \
  "PRAGMA page_size = 512; CREATE TABLE project (id INTEGER PRIMARY KEY); INSERT INTO project VALUES (1); PRAGMA user_version = 999; PRAGMA application_id = $app_id;"
sqlite3 "$out/schema_estraneo.velmaro" \
  "PRAGMA page_size = 512; CREATE TABLE project (id INTEGER PRIMARY KEY); INSERT INTO project VALUES (1); PRAGMA user_version = 5; PRAGMA application_id = $app_id;"
cp "$out/nuovo_en.velmaro" "$lavoro/senza_progetto.velmaro"
sqlite3 "$lavoro/senza_progetto.velmaro" "PRAGMA foreign_keys = OFF; DELETE FROM project;"
compatta "$lavoro/senza_progetto.velmaro" senza_progetto.velmaro
head -c $(( $(stat -c %s "$out/nuovo_en.velmaro") / 2 )) "$out/nuovo_en.velmaro" > "$out/troncato.velmaro"
ls -l "$out"
