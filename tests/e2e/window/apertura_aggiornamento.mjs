// End-to-end test of opening a project of an earlier version in the real window: while the
// file is brought up to this version the busy marker says so, and the project then opens.
// The file is made by the program and taken back to schema 5 with Python's sqlite3; another
// process holds its write lock, so that the upgrade waits (a state, not a time) while the
// test looks at the window, and then goes on once the lock is let go.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import path from "node:path";
import { eseguiProva } from "./banco.mjs";

const TESTO = "Updating the project file to this version…";

const i = process.argv.indexOf("--python3");
if (i < 0) throw new Error("missing --python3");
const PYTHON3 = process.argv[i + 1];

// Back to schema 5, as the version before the audit log's look-up indexes left a file: every
// index a later version added is dropped.
const A_SCHEMA_5 = `
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for index in ("idx_audit_log_global_uid", "idx_audit_log_in_attesa", "idx_audit_log_inviate",
              "idx_audit_log_version", "idx_hazop_study_code", "idx_hazop_node_code", "idx_lopa_scenario_code",
              "idx_cyber_zone_code", "idx_cyber_risk_code", "idx_ce_matrix_code", "idx_srs_code",
              "idx_document_code", "idx_modification_request_code", "idx_fs_audit_code"):
    db.execute(f"DROP INDEX IF EXISTS {index}")
db.execute("CREATE INDEX IF NOT EXISTS idx_audit_log_pushed ON audit_log(pushed_in_package)")
db.execute("PRAGMA user_version = 5")
db.commit()
db.close()
`;

// Holds the file's write lock until a line comes on its input; says "held" once it has it.
const BLOCCA = `
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("BEGIN IMMEDIATE")
print("held", flush=True)
sys.stdin.readline()
db.execute("ROLLBACK")
db.close()
`;

function python(script, ...argomenti) {
  const r = spawnSync(PYTHON3, ["-c", script, ...argomenti], { encoding: "utf8" });
  assert.equal(r.status, 0, r.stderr);
  return r.stdout;
}

await eseguiProva("real window: an older project says it is being updated while it opens", async (b) => {
  const s = await b.avviaProgramma();
  await b.attendiSchermata(s, "iniziale");
  const percorso = path.join(b.cartella, "VECCHIO.velmaro");
  const ok = async (nome, args) => {
    const r = await b.invoca(s, nome, args);
    assert.ok("ok" in r, `${nome}: ${JSON.stringify(r)}`);
    return r.ok;
  };
  await ok("progetto_crea", { percorso, dati: { name: "Impianto", projectCode: "VECCHIO", lingua: "en" } });
  await ok("progetto_chiudi", {});
  python(A_SCHEMA_5, percorso);
  assert.equal(await ok("progetto_da_aggiornare", { percorso }), true);

  // The start screen loaded again lists the file among the recent projects.
  try {
    await b.script(s, "window.__paginaVecchia = true; setTimeout(() => location.reload(), 0); return null;");
  } catch {
    // The page may be going away while the driver answers.
  }
  await b.attendi("the start screen loaded again", 20_000, async () =>
    (await b.script(
      s,
      "return window.__paginaVecchia === undefined && document.querySelector('[data-recente]') !== null;",
    ))
      ? true
      : undefined,
  );
  const blocco = spawn(PYTHON3, ["-c", BLOCCA, percorso], { stdio: ["pipe", "pipe", "inherit"] });
  try {
    await new Promise((risolvi, rifiuta) => {
      blocco.stdout.on("data", (d) => (String(d).includes("held") ? risolvi() : undefined));
      blocco.on("exit", (codice) => rifiuta(new Error(`the lock holder ended with ${codice}`)));
    });
    await b.clic(s, "[data-recente]");
    // The upgrade waits for the lock: the marker says what the wait is for.
    await b.attendi("the busy marker saying the file is being updated", 20_000, async () =>
      (await b.testoDi(s, "[data-occupato]")) === TESTO ? true : undefined,
    );
    assert.equal(await b.script(s, "return document.querySelector('[data-schermata=\"accesso\"]') !== null;"), false);
  } finally {
    blocco.stdin.end("\n");
  }
  await new Promise((risolvi) => (blocco.exitCode !== null ? risolvi() : blocco.on("exit", risolvi)));

  // The lock let go, the upgrade finishes and the project opens at the sign-in.
  await b.attendiSchermata(s, "accesso");
  await b.attendi("the busy marker gone", 20_000, async () =>
    (await b.script(s, "return document.querySelector('[data-occupato]') === null;")) ? true : undefined,
  );
  assert.equal(await ok("progetto_da_aggiornare", { percorso }), false);

  await b.chiudiProgramma(s);
});
