// The operating statistics of the real window on a project of 50,000 operating records
// (demands, bypasses and failures over ten SIFs): how long the statistics view takes from
// a new end of the period (the To date confirmed) to the table painted with it, beside
// `esercizio_statistiche` through the page's bridge alone and through vlm-cmd on the same
// file (the raw command). Informative: it prints figures and ratios and fails only when a
// step fails.
//
//   node bench/esercizio_finestra.mjs --app build/bin/velmaro --vlm-cmd build/bin/vlm-cmd \
//     --driver WebKitWebDriver --xvfb Xvfb [--sqlite3 sqlite3] [--eventi 50000] [--corse 15]
//
// (`make bench-esercizio` runs it on the build.) The project and its SIFs are created through
// vlm-cmd in the bench's configuration folder, so the window lists the project among its
// recent ones; the records are written into the file by the sqlite3 shell.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import path from "node:path";
import { eseguiProva } from "../tests/e2e/window/banco.mjs";
import { accediProgettoRecente, alterna, Comandi, mediana, rigaStampa, unProcessore } from "./comandi_comune.mjs";

function argomento(nome, predefinito) {
  const i = process.argv.indexOf(nome);
  if (i >= 0 && i + 1 < process.argv.length) return process.argv[i + 1];
  if (predefinito === undefined) throw new Error(`missing ${nome}`);
  return predefinito;
}

const VLM_CMD = path.resolve(argomento("--vlm-cmd"));
const SQLITE3 = argomento("--sqlite3", "sqlite3");
const EVENTI = Number(argomento("--eventi", "50000"));
const CORSE = Number(argomento("--corse", "15"));
const SIF = 10;
const PASSWORD_ADMIN = process.env.VLM_INITIAL_ADMIN_PASSWORD || "tuvel";


// The end of the period "al" typed into the To box and confirmed with Enter; the time runs
// from Enter to two animation frames after the first row shows that end.
const CAMBIO = `
const fatto = arguments[arguments.length - 1];
const [testo, atteso] = arguments;
const box = document.querySelector("#statistiche-al");
const imposta = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
box.focus();
imposta.call(box, testo);
box.dispatchEvent(new Event("input", { bubbles: true }));
requestAnimationFrame(() => setTimeout(() => {
  const inizio = performance.now();
  box.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
  const attendi = () => {
    const c = document.querySelector("[data-statistica] td:nth-child(2)");
    if (!c || !c.textContent.endsWith(atteso)) return requestAnimationFrame(attendi);
    const mostrato = performance.now();
    requestAnimationFrame(() => requestAnimationFrame(() =>
      fatto({ ms: performance.now() - inizio, mostrato: mostrato - inizio })));
  };
  attendi();
}, 0));
`;

const PONTE = `
const fatto = arguments[arguments.length - 1];
const inizio = performance.now();
window.__vlm.invoca("esercizio_statistiche", { filtro: arguments[0] }).then(
  (r) => fatto({ ms: performance.now() - inizio, n: r.length }),
  (e) => fatto({ errore: String((e && e.key) || e) }),
);
`;

const processore = unProcessore();

await eseguiProva(
  `operating statistics of ${EVENTI} records over ${SIF} SIFs`,
  async (b) => {
    const file = path.join(b.cartella, "esercizio.velmaro");
    const c = new Comandi(VLM_CMD, b.configurazione);
    await c.chiedi("progetto_crea", { percorso: file, dati: { name: "Operations benchmark", projectCode: "BENCH" } });
    await c.chiedi("accedi", { uid: "admin", password: PASSWORD_ADMIN });
    const sif = [];
    for (let k = 1; k <= SIF; k++) {
      const codice = `SIF${String(k).padStart(3, "0")}`;
      const id = (await c.chiedi("entita_crea", { tabella: "sif", dati: { sif_id: codice, title: `Function ${k}`, sil_target: 2, demand_mode: "low" } })).valore.id;
      await c.chiedi("entita_crea", {
        tabella: "srs",
        dati: {
          sif_id: id,
          document_number: `SRS-${k}`,
          title: `SRS ${k}`,
          sil_requirement: 2,
          pfd_target: 0.001,
          response_time_requirement: 2,
          proof_test_interval: 12,
          demand_rate: 0.5 * k,
          max_spurious_trip_rate: 0.2 * k,
        },
      });
      sif.push(id);
    }
    await c.chiedi("esci", {});
    await c.chiudi();

    // The records go straight into the file through the sqlite3 shell, in one transaction
    // (through the entity commands they would take most of the run): four demands in five
    // records, the fifth a bypass or a failure in turn, dates spread over 2020-2025.
    const inizioCreazione = performance.now();
    const sql = `
      BEGIN;
      CREATE TEMP TABLE n AS WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < ${EVENTI - 1}) SELECT i FROM k;
      CREATE TEMP TABLE s AS SELECT id, row_number() OVER (ORDER BY id) - 1 AS r FROM sif;
      CREATE TEMP TABLE e AS SELECT i, (SELECT id FROM s WHERE r = i % ${SIF}) AS sif,
        date('2020-01-01', '+' || ((i * 7919) % 2190) || ' days') AS d,
        strftime('%Y-%m-%dT%H:%M:%fZ', 'now') AS t FROM n;
      INSERT INTO sif_demand (global_uid, sif_id, event_date, event_type, outcome, created_at, updated_at, created_by, updated_by)
        SELECT lower(hex(randomblob(16))), sif, d,
          CASE i % 4 WHEN 0 THEN 'real_demand' WHEN 1 THEN 'spurious_trip' WHEN 2 THEN 'manual_trip' ELSE 'test' END,
          CASE (i / 4) % 4 WHEN 2 THEN 'partial' WHEN 3 THEN 'failure' ELSE 'success' END, t, t, 1, 1
        FROM e WHERE i % 5 <> 4;
      INSERT INTO sif_bypass (global_uid, sif_id, bypassed_items, start_date, planned_end_date, end_date, status, created_at, updated_at, created_by, updated_by)
        SELECT lower(hex(randomblob(16))), sif, 'Bypass ' || i, d, date(d, '+2 days'),
          CASE WHEN i % 3 = 0 THEN NULL ELSE date(d, '+3 days') END,
          CASE WHEN i % 3 = 0 THEN 'active' ELSE 'closed' END, t, t, 1, 1
        FROM e WHERE i % 10 = 4;
      INSERT INTO sif_failure (global_uid, sif_id, tag_number, detected_date, failure_mode, detected_by, closed_date, created_at, updated_at, created_by, updated_by)
        SELECT lower(hex(randomblob(16))), sif, 'T-' || (i % 40), d,
          CASE (i / 8) % 4 WHEN 0 THEN 'dangerous_detected' WHEN 1 THEN 'dangerous_undetected' WHEN 2 THEN 'safe_detected' ELSE 'safe_undetected' END,
          'proof_test', CASE WHEN i % 4 = 1 THEN NULL ELSE date(d, '+5 days') END, t, t, 1, 1
        FROM e WHERE i % 10 = 9;
      COMMIT;
      SELECT (SELECT count(*) FROM sif_demand) + (SELECT count(*) FROM sif_bypass) + (SELECT count(*) FROM sif_failure);`;
    const r = spawnSync(SQLITE3, [file], { input: sql, encoding: "utf8" });
    assert.equal(r.status, 0, r.stderr);
    assert.equal(Number(r.stdout.trim()), EVENTI);
    const creazione = performance.now() - inizioCreazione;

    const c2 = new Comandi(VLM_CMD, b.configurazione);
    await c2.chiedi("progetto_apri", { percorso: file });
    await c2.chiedi("accedi", { uid: "admin", password: PASSWORD_ADMIN });
    const filtro = (al) => ({ sifId: null, dal: null, al });
    const fini = ["2030-12-31", "2030-12-30"];

    const s = await b.avviaProgramma();
    await accediProgettoRecente(b, s, PASSWORD_ADMIN);
    await b.clic(s, '[data-voce="operations"]');
    await b.clic(s, '[data-scheda="statistiche"]');
    await b.attendi("the statistics", 30_000, async () =>
      (await b.script(s, "return document.querySelectorAll('[data-statistica]').length;")) === SIF ? true : undefined,
    );

    // The raw command and the window's change of the period, in turn.
    const grezzo1 = async (i) => {
      const r = await c2.chiedi("esercizio_statistiche", { filtro: filtro(fini[i % 2]) });
      assert.equal(r.valore.length, SIF);
      return r.ms;
    };
    const finestra = async (i) => {
      const al = fini[i % 2];
      const r = await b.scriptAsincrono(s, CAMBIO, [al, al.split("-").reverse().join("/")]);
      const p = await b.scriptAsincrono(s, PONTE, [filtro(al)]);
      if (p.errore) throw new Error(`the statistics through the bridge: ${p.errore}`);
      assert.equal(p.n, SIF);
      return { dipinto: r.ms, mostrato: r.mostrato, ponte: p.ms };
    };
    const { grezzi, finestre, carichi } = await alterna(CORSE, grezzo1, finestra);
    await c2.chiedi("esci", {});
    await c2.chiudi();
    const dipinti = finestre.map((f) => f.dipinto);
    const mostrati = finestre.map((f) => f.mostrato);
    const viaPonte = finestre.map((f) => f.ponte);

    const grezzo = mediana(grezzi);
    const ponte = mediana(viaPonte);
    const dipinto = mediana(dipinti);
    console.log(
      `\n${EVENTI} operating records over ${SIF} SIFs (written in ${(creazione / 1000).toFixed(1)} s), median of ${CORSE} runs in turn with the raw command, on processor ${processore ?? "any"}`,
    );
    console.log("  floor: esercizio_statistiche of the same period through vlm-cmd on the same file");
    const conGrezzo = { pavimento: grezzo, carichi };
    rigaStampa("esercizio_statistiche through vlm-cmd (floor)", grezzo, conGrezzo);
    rigaStampa("window: esercizio_statistiche through the page's bridge", ponte, conGrezzo);
    rigaStampa("window: To confirmed to the table in the document", mediana(mostrati), conGrezzo);
    rigaStampa("window: To confirmed to the table painted", dipinto, conGrezzo);
    rigaStampa("window: screen's own share (painted - bridge)", dipinto - ponte, { carichi });
    console.log("");
    await b.chiudiProgramma(s);
  },
  { limiteMs: 900_000 },
);
