// The hazard register of the real window on a project of 10,000 hazards: how long the
// list takes from the page's entita_elenco call to its first rows painted and to the whole
// list painted, beside the same command through vlm-cmd (the raw command) and through the
// page's bridge alone; the longest frame of the page while the list arrives, beside the
// longest frame of the same page doing nothing for as long; plus sorts and searches over
// all the rows (by text and by shown label). Each figure is printed with its floor, its
// target and the machine's load (1-minute load average) during its runs. Informative: it
// prints figures and ratios and fails only when a step fails.
//
//   node bench/registro_finestra.mjs --app build/bin/velmaro --vlm-cmd build/bin/vlm-cmd \
//     --driver WebKitWebDriver --xvfb Xvfb [--righe 10000] [--corse 15]
//
// (`make bench-registro` runs it on the build.) The hazards are created through vlm-cmd in
// the bench's configuration folder, so the program lists the project among its recent
// ones; the window opens it, signs in and shows the menu's hazard register.
import assert from "node:assert/strict";
import os from "node:os";
import path from "node:path";
import { eseguiProva } from "../tests/e2e/window/banco.mjs";
import { accediProgettoRecente, alterna, Comandi } from "./comandi_comune.mjs";

function argomento(nome, predefinito) {
  const i = process.argv.indexOf(nome);
  if (i >= 0 && i + 1 < process.argv.length) return process.argv[i + 1];
  if (predefinito === undefined) throw new Error(`missing ${nome}`);
  return predefinito;
}

const VLM_CMD = path.resolve(argomento("--vlm-cmd"));
const RIGHE = Number(argomento("--righe", "10000"));
const CORSE = Number(argomento("--corse", "15"));
const PASSWORD_ADMIN = process.env.VLM_INITIAL_ADMIN_PASSWORD || "tuvel";

const mediana = (v) => {
  const o = [...v].sort((a, b) => a - b);
  const m = Math.floor(o.length / 2);
  return o.length % 2 ? o[m] : (o[m - 1] + o[m]) / 2;
};
const ms = (v) => (v < 10 ? `${v.toFixed(3)} ms` : `${v.toFixed(1)} ms`);

// A hazard code HZnnn-Bmm, unique for n below 100,000.
const codice = (n) => `HZ${String(n % 1000).padStart(3, "0")}-B${String(Math.floor(n / 1000) % 100).padStart(2, "0")}`;

function datiPericolo(n) {
  return {
    hazard_id: codice(n),
    title: `Overpressure of separator V-${100 + (n % 900)}, scenario ${n}`,
    description:
      "Loss of level control lets gas blow through to the downstream vessel, which is not rated for the separator pressure.",
    category_id: 1,
    location: "Unit 200, separation train",
    operating_conditions: "Normal operation, 45 bar(g), 60 degC",
    existing_safeguards: "PSV-201 sized for blocked outlet; high pressure alarm PAH-201",
    severity: 1 + (n % 5),
    likelihood: 1 + (Math.floor(n / 5) % 5),
  };
}

// Page side. The bridge object is frozen, so the probe watches the page's JSON calls: the
// request text of the hazard list leaving, its answer text arriving (the first reading of
// a long list: the whole answer, or the first rows the list reads ahead of the rest). The
// rows count as painted two animation frames after they are in the document; the whole
// list once the register's box no longer says it is busy (aria-busy) with rows in it. An
// animation-frame loop takes the longest gap between two frames from the answer's arrival
// to the whole list painted, then goes on as long again with the page left alone: the
// longest frame of the page doing nothing, the floor.
const SONDA = `
if (!window.__bancoRegistro) {
  const sonda = { armata: false, chiamata: null, risposta: null, dipinto: null, righe: 0 };
  sonda.giro = () => {
    const ora = performance.now();
    if (sonda.precedente !== null && sonda.risposta !== null && ora > sonda.risposta) {
      const gap = ora - sonda.precedente;
      if (sonda.interaDipinta === null && gap > sonda.fotogramma) {
        sonda.fotogramma = gap;
        sonda.fotogrammaFine = ora;
      }
      else if (ora <= sonda.fineQuiete) sonda.quieto = Math.max(sonda.quieto, gap);
    }
    sonda.precedente = ora;
    if (sonda.interaDipinta !== null && ora > sonda.fineQuiete) sonda.finito = true;
    else requestAnimationFrame(sonda.giro);
  };
  window.__bancoRegistro = sonda;
  const scrivi = JSON.stringify;
  JSON.stringify = function (v, ...resto) {
    if (sonda.armata && sonda.chiamata === null && v && v.cmd === "entita_elenco" && v.args && v.args.tabella === "hazard")
      sonda.chiamata = performance.now();
    return scrivi.call(this, v, ...resto);
  };
  const leggi = JSON.parse;
  JSON.parse = function (t, ...resto) {
    const lista = sonda.armata && sonda.chiamata !== null && typeof t === "string" && (t.startsWith('{"ok":[') || t.startsWith("[")) && t.length > 10000;
    if (lista && sonda.risposta === null) sonda.risposta = performance.now();
    if (!lista) return leggi.call(this, t, ...resto);
    // The page's readings of the list: how many, the longest, all of them together.
    const inizio = performance.now();
    const v = leggi.call(this, t, ...resto);
    const durata = performance.now() - inizio;
    sonda.letture++;
    sonda.letturaMassima = Math.max(sonda.letturaMassima, durata);
    sonda.lettureTotali += durata;
    return v;
  };
}
const sonda = window.__bancoRegistro;
Object.assign(sonda, {
  armata: true, chiamata: null, risposta: null, dipinto: null, righe: 0,
  intera: null, interaDipinta: null, precedente: null, fotogramma: 0, fotogrammaFine: 0, quieto: 0, fineQuiete: Infinity, finito: false,
  letture: 0, letturaMassima: 0, lettureTotali: 0,
});
requestAnimationFrame(sonda.giro);
const righeNel = () => document.querySelectorAll('[data-registro="hazard"] [data-riga]').length;
const osserva = new MutationObserver(() => {
  const righe = righeNel();
  if (sonda.risposta === null || righe === 0) return;
  if (sonda.dipinto === null && !sonda.primeViste) {
    sonda.primeViste = true;
    requestAnimationFrame(() => requestAnimationFrame(() => {
      sonda.dipinto = performance.now();
      sonda.righe = righeNel();
    }));
  }
  if (document.querySelector('[data-registro="hazard"] [aria-busy]') !== null) return;
  osserva.disconnect();
  sonda.intera = performance.now();
  requestAnimationFrame(() => requestAnimationFrame(() => {
    sonda.interaDipinta = performance.now();
    sonda.righeIntere = righeNel();
    sonda.fineQuiete = sonda.interaDipinta + (sonda.interaDipinta - sonda.risposta);
    sonda.armata = false;
  }));
});
sonda.primeViste = false;
osserva.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ["aria-busy"] });
return null;
`;

// Runs one change in the page and gives the time until the list shows it, painted: a
// sort until its header carries the new direction, a search until one row is left.
const CAMBIO = `
const fatto = arguments[arguments.length - 1];
const [tipo, valore, verso] = arguments;
const righe = () => document.querySelectorAll('[data-registro="hazard"] [data-riga]').length;
const testata = document.querySelector('[data-registro="hazard"] [data-colonna="' + valore + '"]');
// A search by a label is shown once every drawn row shows that label.
const tutteCon = () => {
  const r = [...document.querySelectorAll('[data-registro="hazard"] [data-riga]')];
  return r.length > 0 && r.every((x) => x.textContent.includes(valore));
};
const mostrato = () =>
  tipo === "ordina" ? testata.getAttribute("data-ordine") === verso : tipo === "etichetta" ? tutteCon() : righe() === 1;
const inizio = performance.now();
if (tipo === "ordina") {
  testata.click();
} else {
  const campo = document.querySelector('[data-registro="hazard"] input[name="ricerca"]');
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(campo, valore);
  campo.dispatchEvent(new Event("input", { bubbles: true }));
}
const attendi = () => {
  if (!mostrato()) return requestAnimationFrame(attendi);
  requestAnimationFrame(() => requestAnimationFrame(() => fatto({ ms: performance.now() - inizio, righe: righe() })));
};
attendi();
`;

const PONTE = `
const fatto = arguments[arguments.length - 1];
const inizio = performance.now();
window.__vlm.invoca("entita_elenco", { tabella: "hazard", filtri: {} }).then(
  (r) => fatto({ ms: performance.now() - inizio, n: r.length }),
  (e) => fatto({ errore: String(e && e.key || e) }));
`;

// The same call through the bridge with its answer left as text, unread (a long one
// crossing in parts, all of them in), while an animation-frame loop takes the longest gap
// between two frames from the call to two frames after the answer: what the window's own
// answer path costs the page's frames, with none of the page's work on the list (the
// floor of the longest frame).
const PONTE_TESTO = `
const fatto = arguments[arguments.length - 1];
const inizio = performance.now();
let precedente = inizio;
let massimo = 0;
let finito = false;
const giro = () => {
  const ora = performance.now();
  massimo = Math.max(massimo, ora - precedente);
  precedente = ora;
  if (!finito) requestAnimationFrame(giro);
};
requestAnimationFrame(giro);
window.__vlm.invoca("entita_elenco", { tabella: "hazard", filtri: {} }, { testo: true }).then(
  (t) => {
    const arrivo = performance.now() - inizio;
    requestAnimationFrame(() => requestAnimationFrame(() => {
      finito = true;
      fatto({ ms: performance.now() - inizio, arrivo, fotogramma: massimo, n: t.length });
    }));
  },
  (e) => fatto({ errore: String(e && e.key || e) }));
`;

await eseguiProva(
  `register of ${RIGHE} hazards measured`,
  async (b) => {
    // The project, its hazards and the raw command's time, before the window opens it.
    const file = path.join(b.cartella, "registro.velmaro");
    const c = new Comandi(VLM_CMD, b.configurazione);
    await c.chiedi("progetto_crea", { percorso: file, dati: { name: "Register benchmark", projectCode: "BENCH" } });
    await c.chiedi("accedi", { uid: "admin", password: PASSWORD_ADMIN });
    const inizioCreazione = performance.now();
    const create = [];
    for (let n = 1; n <= RIGHE; n++) create.push(c.chiedi("entita_crea", { tabella: "hazard", dati: datiPericolo(n) }));
    await Promise.all(create);
    const creazione = performance.now() - inizioCreazione;

    // The window: the recent project, the administrator, the menu's hazard register; its
    // runs in turn with the raw command's, whose process stays open beside it.
    const s = await b.avviaProgramma();
    await accediProgettoRecente(b, s, PASSWORD_ADMIN);

    const grezzo1 = async () => {
      const r = await c.chiedi("entita_elenco", { tabella: "hazard", filtri: {} });
      assert.equal(r.valore.length, RIGHE);
      return r.ms;
    };
    let righeDom = 0;
    let righePrime = 0;
    const finestra = async () => {
      await b.clic(s, '[data-voce="dashboard"]');
      const p = await b.scriptAsincrono(s, PONTE);
      if (p.errore) throw new Error(`entita_elenco through the bridge: ${p.errore}`);
      assert.equal(p.n, RIGHE);
      const pt = await b.scriptAsincrono(s, PONTE_TESTO);
      if (pt.errore) throw new Error(`entita_elenco through the bridge as text: ${pt.errore}`);
      await b.script(s, SONDA);
      await b.clic(s, '[data-voce="hazards"]');
      const carico = os.loadavg()[0];
      const m = await b.attendi("the hazard register's whole list painted", 60_000, async () => {
        const v = await b.script(s, "const v = window.__bancoRegistro; return v.finito ? { ...v, giro: null } : null;");
        if (v !== null) return v;
        if (!(await b.script(s, "return document.querySelector('[data-registro=\"hazard\"]') !== null;"))) {
          const altro = await b.script(s, "return document.querySelector('[data-non-disponibile]') !== null;");
          if (altro) throw new Error("the hazards screen shows no hazard register yet");
        }
        return undefined;
      });
      righeDom = m.righeIntere;
      righePrime = m.righe;
      return {
        ponte: p.ms,
        ponteTesto: pt.fotogramma,
        ponteTrasporto: pt.arrivo,
        dipinto: m.dipinto - m.chiamata,
        risposta: m.risposta - m.chiamata,
        intera: m.interaDipinta - m.chiamata,
        fotogramma: m.fotogramma,
        // Where the longest frame fell, from the call: its end, beside the answer's arrival,
        // the first rows and the whole list painted; and the page's readings of the list.
        dove: {
          fine: m.fotogrammaFine - m.chiamata,
          risposta: m.risposta - m.chiamata,
          prime: m.dipinto - m.chiamata,
          intera: m.interaDipinta - m.chiamata,
          letture: m.letture,
          letturaMassima: m.letturaMassima,
          lettureTotali: m.lettureTotali,
        },
        quieto: m.quieto,
        carico: (carico + os.loadavg()[0]) / 2,
      };
    };
    const carichi = [];
    const grezzoCarico = async () => {
      const ms = await grezzo1();
      carichi.push(os.loadavg()[0]);
      return ms;
    };
    const { grezzi, finestre } = await alterna(CORSE, grezzoCarico, finestra);
    await c.chiedi("esci", {});
    await c.chiudi();
    const ponte = finestre.map((f) => f.ponte);
    const dipinti = finestre.map((f) => f.dipinto);
    const risposte = finestre.map((f) => f.risposta);

    // Sort and search over every row, on the register as it stands.
    const ordina = await b.scriptAsincrono(s, CAMBIO, ["ordina", "title", "asc"]);
    const inverti = await b.scriptAsincrono(s, CAMBIO, ["ordina", "title", "desc"]);
    // By what the cells show: a reference by its row's label, a risk level by its scale.
    const perCategoria = await b.scriptAsincrono(s, CAMBIO, ["ordina", "category_id", "asc"]);
    const perRischio = await b.scriptAsincrono(s, CAMBIO, ["ordina", "risk_level", "asc"]);
    const perGravita = await b.scriptAsincrono(s, CAMBIO, ["ordina", "severity", "asc"]);
    const cerca = await b.scriptAsincrono(s, CAMBIO, ["cerca", `scenario ${RIGHE - 1}`]);
    const cercaEtichetta = await b.scriptAsincrono(s, CAMBIO, ["etichetta", "Catastrophic"]);

    const grezzo = mediana(grezzi);
    const viaPonte = mediana(ponte);
    const dipinto = mediana(dipinti);
    const intera = mediana(finestre.map((f) => f.intera));
    const fotogrammi = finestre.map((f) => f.fotogramma);
    const fotogramma = mediana(fotogrammi);
    const quieto = mediana(finestre.map((f) => f.quieto));
    const caricoFinestra = finestre.map((f) => f.carico);
    // The load beside a figure: median (lowest–highest) of the 1-minute load average over its runs.
    const carico = (v) =>
      `load ${mediana(v).toFixed(1)} (${Math.min(...v).toFixed(1)}–${Math.max(...v).toFixed(1)})`;
    const rapporto = (v, pavimento, obiettivo) => {
      const x = v / pavimento;
      return `${x.toFixed(2)}x  target <= ${obiettivo.toFixed(1)}x ${x <= obiettivo ? "met" : "NOT MET"}`;
    };
    const caricoTutti = carico([...carichi, ...caricoFinestra]);
    // Each row: what is measured, its figure, its ratio (target and load), and in one line
    // what its floor does.
    const GREZZO = "floor: entita_elenco of the same hazards through vlm-cmd, its process kept open, to its answer line";
    const PONTE_PAVIMENTO = "floor: the same call through the page's bridge, every part of the answer in, left as text, unread";
    const righe = [
      ["entita_elenco through vlm-cmd (raw command)", ms(grezzo), `1.00x  ${carico(carichi)}`, "the floor of the rows below"],
      ["entita_elenco through the page's bridge", ms(viaPonte), `${(viaPonte / grezzo).toFixed(2)}x`, GREZZO],
      [
        "entita_elenco through the page's bridge, as text, unread",
        ms(mediana(finestre.map((f) => f.ponteTrasporto))),
        `${(mediana(finestre.map((f) => f.ponteTrasporto)) / grezzo).toFixed(2)}x`,
        GREZZO,
      ],
      ["register: call to answer received", ms(mediana(risposte)), `${(mediana(risposte) / grezzo).toFixed(2)}x`, GREZZO],
      [
        "register: call to first rows painted",
        ms(dipinto),
        `${rapporto(dipinto, grezzo, 1.5)}  ${carico(caricoFinestra)}`,
        GREZZO,
      ],
      [
        "register: call to whole list painted",
        ms(intera),
        `${rapporto(intera, grezzo, 2)}  ${carico(caricoFinestra)}`,
        GREZZO,
      ],
      [
        "register: longest frame of the quiet page",
        ms(quieto),
        `${carico(caricoFinestra)}`,
        "no floor: the same window with nothing to do, for as long as the list took to arrive",
      ],
      [
        "longest frame, bare bridge call, answer unread (floor)",
        ms(mediana(finestre.map((f) => f.ponteTesto))),
        `${carico(caricoFinestra)}`,
        "no floor: the bridge's own cost to the page's frames, none of the page's work on the list",
      ],
      [
        "register: longest frame while the list arrives",
        ms(fotogramma),
        `${(fotogramma / mediana(finestre.map((f) => f.ponteTesto))).toFixed(2)}x the floor  target <= 50 ms ${fotogramma <= 50 ? "met" : "NOT MET"}` +
          ` (worst run ${ms(Math.max(...fotogrammi))})  ${carico(caricoFinestra)}`,
        PONTE_PAVIMENTO,
      ],
      ["register: sort by title, ascending", ms(ordina.ms), "", "no floor: informative, one run"],
      ["register: sort by title, descending", ms(inverti.ms), "", "no floor: informative, one run"],
      ["register: sort by category (row label)", ms(perCategoria.ms), "", "no floor: informative, one run"],
      ["register: sort by risk level (scale order)", ms(perRischio.ms), "", "no floor: informative, one run"],
      ["register: sort by severity (scale labels)", ms(perGravita.ms), "", "no floor: informative, one run"],
      ["register: search (one row found)", ms(cerca.ms), "", "no floor: informative, one run"],
      ["register: search by a label (Catastrophic)", ms(cercaEtichetta.ms), "", "no floor: informative, one run"],
    ];
    const secondi = (creazione / 1000).toFixed(1);
    console.log(
      `\nHazard register, ${RIGHE} hazards, median of ${CORSE} runs in turn with the raw command (created in ${secondi} s), ${caricoTutti}, ${os.cpus().length} processors`,
    );
    for (const [cosa, tempo, r, pavimento] of righe) {
      console.log(`  ${cosa.padEnd(50)} ${tempo.padStart(10)}  ${r}`);
      console.log(`  ${"".padEnd(50)} ${"".padStart(10)}  ${pavimento}`);
    }
    const peggiore = finestre.reduce((a, f) => (f.fotogramma > a.fotogramma ? f : a));
    const d = peggiore.dove;
    console.log(
      `  the worst run's longest frame (${ms(peggiore.fotogramma)}) ended ${ms(d.fine)} after the call; answer at ${ms(d.risposta)},` +
        ` first rows painted at ${ms(d.prime)}, whole list at ${ms(d.intera)}; the page read the list in ${d.letture} parts,` +
        ` the longest ${ms(d.letturaMassima)}, ${ms(d.lettureTotali)} in all`,
    );
    console.log(
      `  rows in the document when the first are painted: ${righePrime}; after loading: ${righeDom} of ${RIGHE}; after the search: ${cerca.righe}\n`,
    );
    assert.ok(righeDom < RIGHE || RIGHE <= 100, "the register draws only the rows in sight");
    assert.equal(cerca.righe, 1);

    await b.chiudiProgramma(s);
  },
  { limiteMs: 900_000 },
);
