// The device library screen of the real window on a library of 10,000 devices: how long
// the list takes from the screen's libreria_elenco call to its rows painted, beside the
// same command through vlm-cmd (the raw command) and through the page's bridge alone; a
// search typed into the search field (one request 200 ms after the last keystroke) until
// its rows are painted; and a scroll from the top of the list to its end. Informative:
// it prints figures and ratios and fails only when a step fails.
//
//   node bench/libreria_finestra.mjs --app build/bin/velmaro --vlm-cmd build/bin/vlm-cmd \
//     --driver WebKitWebDriver --xvfb Xvfb [--dispositivi 10000] [--corse 15]
//
// (`make bench-libreria` runs it on the build.) The devices come from one CSV import
// through vlm-cmd in the bench's configuration folder, which also holds the project the
// window opens: the library screen needs a signed-in user in a project.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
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
const DISPOSITIVI = Number(argomento("--dispositivi", "10000"));
const CORSE = Number(argomento("--corse", "15"));
const PASSWORD_ADMIN = process.env.VLM_INITIAL_ADMIN_PASSWORD || "tuvel";


const TIPI = ["input", "logic", "output"];

// One CSV record per device: makers and models that a search can tell apart.
function csvDispositivi(n) {
  const righe = ["device_type,manufacturer,model,part_number,description,lambda_du,lambda_dd,test_interval"];
  for (let i = 1; i <= n; i++) {
    righe.push(
      [
        TIPI[i % 3],
        `Maker ${String(i % 97).padStart(2, "0")}`,
        `Model ${String(i).padStart(5, "0")}`,
        `PN-${i}`,
        `"Pressure transmitter, line ${i % 40}"`,
        (100 + (i % 50)).toString(),
        (400 + (i % 70)).toString(),
        "12",
      ].join(","),
    );
  }
  return `${righe.join("\n")}\n`;
}

// Page side. The bridge object is frozen, so the probe watches the bridge's own JSON
// calls: the request text of the library list leaving, its answer arriving. The rows
// count as painted two animation frames after they are in the document.
const SONDA = `
if (!window.__bancoLibreria) {
  const sonda = { armata: false, chiamata: null, risposta: null, dipinto: null, righe: 0 };
  window.__bancoLibreria = sonda;
  const scrivi = JSON.stringify;
  JSON.stringify = function (v, ...resto) {
    if (sonda.armata && sonda.chiamata === null && v && v.cmd === "libreria_elenco") sonda.chiamata = performance.now();
    return scrivi.call(this, v, ...resto);
  };
  const leggi = JSON.parse;
  JSON.parse = function (t, ...resto) {
    // A short answer is read whole; a long one crosses in parts and is read as its list's text.
    const lista = typeof t === "string" && (t.startsWith('{"ok":[') || (t.startsWith("[") && t.length > 10000));
    if (sonda.armata && sonda.chiamata !== null && sonda.risposta === null && lista)
      sonda.risposta = performance.now();
    return leggi.call(this, t, ...resto);
  };
}
const sonda = window.__bancoLibreria;
Object.assign(sonda, { armata: true, chiamata: null, risposta: null, dipinto: null, righe: 0 });
const osserva = new MutationObserver(() => {
  const righe = document.querySelectorAll('[data-registro="library_device"] [data-riga]').length;
  if (sonda.risposta === null || righe === 0) return;
  osserva.disconnect();
  requestAnimationFrame(() => requestAnimationFrame(() => {
    sonda.dipinto = performance.now();
    sonda.righe = document.querySelectorAll('[data-registro="library_device"] [data-riga]').length;
    sonda.armata = false;
  }));
});
osserva.observe(document.body, { childList: true, subtree: true });
return null;
`;

// A search typed letter by letter (40 ms apart) until the list shows the one row of the
// searched model: the time from the last keystroke, and the list requests made.
const CERCA = `
const fatto = arguments[arguments.length - 1];
const testo = arguments[0];
const campo = document.querySelector('[data-registro="library_device"] input[name="ricerca"]');
const imposta = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
const sonda = window.__bancoLibreria;
let richieste = 0;
const scrivi = JSON.stringify;
JSON.stringify = function (v, ...resto) {
  if (v && v.cmd === "libreria_elenco") richieste++;
  return scrivi.call(this, v, ...resto);
};
let ultimo = 0;
let i = 0;
const battuta = () => {
  i++;
  imposta.call(campo, testo.slice(0, i));
  campo.dispatchEvent(new Event("input", { bubbles: true }));
  ultimo = performance.now();
  if (i < testo.length) setTimeout(battuta, 40);
  else attendi();
};
const righe = () => document.querySelectorAll('[data-registro="library_device"] [data-riga]');
const attendi = () => {
  const r = righe();
  if (r.length !== 1 || !r[0].textContent.includes(testo)) return requestAnimationFrame(attendi);
  requestAnimationFrame(() => requestAnimationFrame(() => {
    JSON.stringify = scrivi;
    fatto({ ms: performance.now() - ultimo, richieste });
  }));
};
battuta();
`;

// The list scrolled from top to bottom in 50 equal jumps, one per animation frame, as a
// quick drag of the scroll bar: the longest frame and the whole time.
const SCORRI = `
const fatto = arguments[arguments.length - 1];
const tabella = document.querySelector('[data-registro="library_device"] table');
const scatola = tabella.parentElement;
scatola.scrollTop = 0;
const salto = Math.max(1, Math.ceil((scatola.scrollHeight - scatola.clientHeight) / 50));
const inizio = performance.now();
let precedente = inizio;
let peggiore = 0;
let passi = 0;
const passo = () => {
  const ora = performance.now();
  peggiore = Math.max(peggiore, ora - precedente);
  precedente = ora;
  if (scatola.scrollTop + scatola.clientHeight >= scatola.scrollHeight - 1 || passi > 200) {
    return fatto({ ms: ora - inizio, peggiore, passi, righe: scatola.querySelectorAll("[data-riga]").length });
  }
  scatola.scrollTop += salto;
  passi++;
  requestAnimationFrame(passo);
};
requestAnimationFrame(passo);
`;

const PONTE = `
const fatto = arguments[arguments.length - 1];
const inizio = performance.now();
window.__vlm.invoca("libreria_elenco", { filtro: { ricerca: "", tipo: null } }).then(
  (r) => fatto({ ms: performance.now() - inizio, n: r.length }),
  (e) => fatto({ errore: String(e && e.key || e) }));
`;

const processore = unProcessore();

await eseguiProva(
  `library of ${DISPOSITIVI} devices measured`,
  async (b) => {
    // The project, the library and its devices, and the raw command's time.
    const file = path.join(b.cartella, "libreria.velmaro");
    const libreria = path.join(b.cartella, "bench.vlmlib");
    const csv = path.join(b.cartella, "dispositivi.csv");
    fs.writeFileSync(csv, csvDispositivi(DISPOSITIVI));
    const c = new Comandi(VLM_CMD, b.configurazione);
    await c.chiedi("progetto_crea", { percorso: file, dati: { name: "Library benchmark", projectCode: "BENCH" } });
    await c.chiedi("libreria_scegli", { percorso: libreria });
    const importa = await c.chiedi("libreria_importa_csv", { percorso: csv });
    assert.equal(importa.valore.creati, DISPOSITIVI, JSON.stringify(importa.valore).slice(0, 500));
    const cercaGrezzo = await c.chiedi("libreria_elenco", { filtro: { ricerca: `Model ${DISPOSITIVI - 1}`, tipo: null } });

    // The window: the recent project, the administrator, the menu's library screen; its
    // runs in turn with the raw command's.
    const s = await b.avviaProgramma();
    await accediProgettoRecente(b, s, PASSWORD_ADMIN);

    const grezzo1 = async () => {
      const r = await c.chiedi("libreria_elenco", { filtro: { ricerca: "", tipo: null } });
      assert.equal(r.valore.length, DISPOSITIVI);
      return r.ms;
    };
    let righeDom = 0;
    const finestra = async () => {
      await b.clic(s, '[data-voce="dashboard"]');
      const p = await b.scriptAsincrono(s, PONTE);
      if (p.errore) throw new Error(`libreria_elenco through the bridge: ${p.errore}`);
      assert.equal(p.n, DISPOSITIVI);
      await b.script(s, SONDA);
      const clic = await b.script(s, "return performance.now();");
      await b.clic(s, '[data-voce="library"]');
      const m = await b.attendi("the library's rows painted", 60_000, async () => {
        const v = await b.script(s, "return window.__bancoLibreria;");
        return v.dipinto !== null ? v : undefined;
      });
      righeDom = m.righe;
      return { ponte: p.ms, dipinto: m.dipinto - m.chiamata, risposta: m.risposta - m.chiamata, daClic: m.dipinto - clic };
    };
    const { grezzi, finestre, carichi } = await alterna(CORSE, grezzo1, finestra);
    await c.chiudi();
    const ponte = finestre.map((f) => f.ponte);
    const dipinti = finestre.map((f) => f.dipinto);
    const risposte = finestre.map((f) => f.risposta);
    const daClic = finestre.map((f) => f.daClic);

    const scorri = await b.scriptAsincrono(s, SCORRI);
    const cerca = await b.scriptAsincrono(s, CERCA, [`Model ${String(DISPOSITIVI - 1).padStart(5, "0")}`]);
    const caricoUno = [os.loadavg()[0]];

    const grezzo = mediana(grezzi);
    const viaPonte = mediana(ponte);
    const dipinto = mediana(dipinti);
    const mb = (fs.statSync(libreria).size / 1048576).toFixed(1);
    console.log(
      `\nLibrary screen, ${DISPOSITIVI} devices (${mb} MiB library), median of ${CORSE} runs in turn with the raw command, on processor ${processore ?? "any"}`,
    );
    console.log("  floor: the same libreria_elenco (all devices) through vlm-cmd on the same library, one process kept open");
    const conGrezzo = { pavimento: grezzo, carichi };
    rigaStampa("libreria_elenco through vlm-cmd (floor)", grezzo, conGrezzo);
    rigaStampa("libreria_elenco through the page's bridge", viaPonte, conGrezzo);
    rigaStampa("screen: call to answer received", mediana(risposte), conGrezzo);
    rigaStampa("screen: call to rows painted", dipinto, conGrezzo);
    rigaStampa("screen: menu click to rows painted (200 ms wait in)", mediana(daClic), { carichi });
    console.log("  one run each, floor: the raw search for one device through vlm-cmd, its 200 ms wait added");
    rigaStampa(`search typed: last key to row painted (${cerca.richieste} request)`, cerca.ms, {
      pavimento: cercaGrezzo.ms + 200,
      carichi: caricoUno,
    });
    rigaStampa(`scroll to the end (${scorri.passi} jumps, one per frame)`, scorri.ms, { carichi: caricoUno });
    rigaStampa("  its longest frame", scorri.peggiore, { carichi: caricoUno });
    console.log(`  rows in the document after loading: ${righeDom} of ${DISPOSITIVI}; at the end of the scroll: ${scorri.righe}\n`);
    assert.ok(righeDom < DISPOSITIVI || DISPOSITIVI <= 100, "the list draws only the rows in sight");
    assert.equal(cerca.richieste, 1, "one list request for the typed search");

    await b.chiudiProgramma(s);
  },
  { limiteMs: 900_000 },
);
