// The dashboard of the real window on a large project: the time from the sign-in's
// submit to the dashboard painted with its counters, beside the lists it reads through
// vlm-cmd (the raw commands). Informative: it prints figures and ratios and fails only
// when a step fails.
//
//   node bench/cruscotto_finestra.mjs --app build/bin/velmaro --vlm-cmd build/bin/vlm-cmd \
//     --driver WebKitWebDriver --xvfb Xvfb [--pericoli 10000] [--sif 1000] [--documenti 10000] [--corse 15]
//
// (`make bench-cruscotto` runs it on the build.) The example project is made through
// vlm-cmd; its first hazard, SIF and document are then copied with the sqlite3 shell,
// each copy with a code of its own, up to the counts asked. The window opens the project
// from the recent ones and signs in; the dashboard is the first screen after that.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import path from "node:path";
import { eseguiProva } from "../tests/e2e/window/banco.mjs";
import { alterna, Comandi, mediana, rigaStampa, unProcessore } from "./comandi_comune.mjs";

function argomento(nome, predefinito) {
  const i = process.argv.indexOf(nome);
  if (i >= 0 && i + 1 < process.argv.length) return process.argv[i + 1];
  if (predefinito === undefined) throw new Error(`missing ${nome}`);
  return predefinito;
}

const VLM_CMD = path.resolve(argomento("--vlm-cmd"));
const CORSE = Number(argomento("--corse", "15"));
const ATTESI = {
  hazard: Number(argomento("--pericoli", "10000")),
  sif: Number(argomento("--sif", "1000")),
  document: Number(argomento("--documenti", "10000")),
};
const PASSWORD_ADMIN = process.env.VLM_INITIAL_ADMIN_PASSWORD || "tuvel";


function sqlite(file, sql, json = false) {
  const r = spawnSync("sqlite3", [...(json ? ["-json"] : []), file, sql], { encoding: "utf8", maxBuffer: 1 << 26 });
  assert.equal(r.status, 0, `sqlite3: ${r.stderr}`);
  return json ? JSON.parse(r.stdout || "[]") : r.stdout.trim();
}

// The code of copy n of each table, unique and of the table's own pattern.
// A copied SIF links no cause-and-effect matrix: a matrix has one SIF at most.
const SENZA_COPIA = ["id", "global_uid", "ce_matrix_id"];
const CODICI = {
  hazard: ["hazard_id", "'HZ' || printf('%03d', n % 1000) || '-C' || printf('%02d', n / 1000)"],
  sif: ["sif_id", "'B' || (n / 1000) || '-C-SIF' || printf('%03d', n % 1000)"],
  document: ["document_number", "'OTHER-C' || printf('%014d', n)"],
};

// Copies the table's first row until it holds `quante` rows, in one transaction.
function copia(file, tabella, quante) {
  const presenti = Number(sqlite(file, `SELECT COUNT(*) FROM "${tabella}"`));
  const mancano = quante - presenti;
  if (mancano <= 0) return;
  const [colonnaCodice, codice] = CODICI[tabella];
  const colonne = sqlite(file, `SELECT name FROM pragma_table_info('${tabella}')`, true)
    .map((c) => c.name)
    .filter((n) => !SENZA_COPIA.includes(n) && n !== colonnaCodice);
  const elenco = colonne.map((c) => `"${c}"`).join(", ");
  sqlite(
    file,
    `BEGIN; WITH RECURSIVE conta(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM conta WHERE n < ${mancano}) ` +
      `INSERT INTO "${tabella}" (global_uid, "${colonnaCodice}", ${elenco}) ` +
      `SELECT printf('00000000-0000-7000-8000-%012d', n + ${Object.keys(CODICI).indexOf(tabella)} * 1000000), ${codice}, ${elenco} ` +
      `FROM "${tabella}", conta WHERE id = (SELECT MIN(id) FROM "${tabella}"); COMMIT;`,
  );
}

// Page side: clicks the sign-in's submit and gives the time until the four counters
// show the counts asked, painted (two animation frames after they are in the document).
const ACCEDI = `
const fatto = arguments[arguments.length - 1];
const [pericoli, sif, documenti] = arguments;
const cifre = (t) => Number(String(t).replace(/[^0-9]/g, ""));
const valore = (chiave) => {
  const c = document.querySelector('[data-contatore="' + chiave + '"] [data-valore]');
  return c ? cifre(c.textContent) : -1;
};
const pronto = () =>
  valore("dashboard.hazards") === pericoli && valore("dashboard.sifs") === sif && valore("dashboard.documents") === documenti;
const inizio = performance.now();
document.querySelector('button[type="submit"]').click();
const attendi = () => {
  if (!pronto()) return requestAnimationFrame(attendi);
  requestAnimationFrame(() => requestAnimationFrame(() => fatto({ ms: performance.now() - inizio })));
};
attendi();
`;

const processore = unProcessore();

await eseguiProva(
  `dashboard of ${ATTESI.hazard} hazards, ${ATTESI.sif} SIFs and ${ATTESI.document} documents measured`,
  async (b) => {
    const file = path.join(b.cartella, "cruscotto.velmaro");
    const c = new Comandi(VLM_CMD, b.configurazione);
    await c.chiedi("progetto_crea_esempio", { percorso: file, lingua: "en" });
    await c.chiedi("accedi", { uid: "admin", password: PASSWORD_ADMIN });
    await c.chiedi("esci", {});
    await c.chiudi();
    for (const t of Object.keys(ATTESI)) copia(file, t, ATTESI[t]);
    for (const t of Object.keys(ATTESI)) assert.equal(Number(sqlite(file, `SELECT COUNT(*) FROM "${t}"`)), ATTESI[t]);

    // The raw commands (the three large lists through vlm-cmd, one after the other) and
    // the window, started afresh for each run (the recent project, the administrator's
    // name and password typed, then the submit timed to the painted dashboard), in turn.
    const r = new Comandi(VLM_CMD, b.configurazione);
    await r.chiedi("progetto_apri", { percorso: file });
    await r.chiedi("accedi", { uid: "admin", password: PASSWORD_ADMIN });
    const elenchi = async () => {
      let somma = 0;
      for (const t of Object.keys(ATTESI)) somma += (await r.chiedi("entita_elenco", { tabella: t, filtri: {} })).ms;
      return somma;
    };
    const finestra = async () => {
      const s = await b.avviaProgramma();
      await b.attendiSchermata(s, "iniziale");
      await b.clic(s, "[data-recente]");
      await b.attendiSchermata(s, "accesso");
      await b.digita(s, 'input[name="uid"]', "admin");
      await b.digita(s, 'input[name="password"]', PASSWORD_ADMIN);
      const m = await b.scriptAsincrono(s, ACCEDI, [ATTESI.hazard, ATTESI.sif, ATTESI.document]);
      await b.chiudiProgramma(s);
      return m.ms;
    };
    const { grezzi, finestre: dipinti, carichi } = await alterna(CORSE, elenchi, finestra);
    await r.chiedi("esci", {});
    await r.chiudi();

    const grezzo = mediana(grezzi);
    console.log(
      `\nDashboard, ${ATTESI.hazard} hazards, ${ATTESI.sif} SIFs, ${ATTESI.document} documents, median of ${CORSE} runs in turn with the raw lists, on processor ${processore ?? "any"}`,
    );
    console.log("  floor: the dashboard's three lists (entita_elenco of hazards, SIFs and documents) through vlm-cmd, one after the other, on a signed-in process");
    rigaStampa("three lists through vlm-cmd (floor)", grezzo, { pavimento: grezzo, carichi });
    rigaStampa("sign-in submit to dashboard painted", mediana(dipinti), { pavimento: grezzo, carichi });
    console.log("");
  },
  { limiteMs: 900_000 },
);
