// The operating statistics of the real window on a project of 50,000 operating records
// (demands, bypasses and failures over ten SIFs): how long the statistics view takes from
// a new end of the period (the To date confirmed) to the table painted with it, beside
// `esercizio_statistiche` through the page's bridge alone and through vlm-cmd on the same
// file (the raw command). Informative: it prints figures and ratios and fails only when a
// step fails.
//
//   node bench/esercizio_finestra.mjs --app build/bin/velmaro --vlm-cmd build/bin/vlm-cmd \
//     --driver WebKitWebDriver --xvfb Xvfb [--eventi 50000] [--corse 10]
//
// (`make bench-esercizio` runs it on the build.) The records are created through vlm-cmd
// in the bench's configuration folder, so the window lists the project among its recent ones.
import assert from "node:assert/strict";
import path from "node:path";
import { eseguiProva } from "../tests/e2e/window/banco.mjs";
import { Comandi } from "./comandi_comune.mjs";

function argomento(nome, predefinito) {
  const i = process.argv.indexOf(nome);
  if (i >= 0 && i + 1 < process.argv.length) return process.argv[i + 1];
  if (predefinito === undefined) throw new Error(`missing ${nome}`);
  return predefinito;
}

const VLM_CMD = path.resolve(argomento("--vlm-cmd"));
const EVENTI = Number(argomento("--eventi", "50000"));
const CORSE = Number(argomento("--corse", "10"));
const SIF = 10;
const PASSWORD_ADMIN = process.env.VLM_INITIAL_ADMIN_PASSWORD || "tuvel";

const mediana = (v) => {
  const o = [...v].sort((a, b) => a - b);
  const m = Math.floor(o.length / 2);
  return o.length % 2 ? o[m] : (o[m - 1] + o[m]) / 2;
};
const ms = (v) => (v < 10 ? `${v.toFixed(3)} ms` : `${v.toFixed(1)} ms`);

// A date between 2020 and 2025, spread by the record's number.
const data = (n) => {
  const d = new Date(Date.UTC(2020, 0, 1) + ((n * 7919) % 2190) * 86_400_000);
  return d.toISOString().slice(0, 10);
};
const tipiEvento = ["real_demand", "spurious_trip", "manual_trip", "test"];
const esiti = ["success", "success", "partial", "failure"];
const modi = ["dangerous_detected", "dangerous_undetected", "safe_detected", "safe_undetected"];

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
    // Four demands in five records; the fifth a bypass or a failure in turn.
    const inizioCreazione = performance.now();
    const create = [];
    for (let n = 0; n < EVENTI; n++) {
      const s = sif[n % SIF];
      const d = data(n);
      if (n % 5 !== 4) {
        create.push(c.chiedi("entita_crea", { tabella: "sif_demand", dati: { sif_id: s, event_date: d, event_type: tipiEvento[n % 4], outcome: esiti[(n >> 2) % 4] } }));
      } else if (n % 10 === 4) {
        const fine = n % 3 === 0 ? null : data(n + 3);
        create.push(c.chiedi("entita_crea", { tabella: "sif_bypass", dati: { sif_id: s, start_date: d, planned_end_date: data(n + 2) > d ? data(n + 2) : null, end_date: fine && fine > d ? fine : null } }));
      } else {
        create.push(c.chiedi("entita_crea", { tabella: "sif_failure", dati: { sif_id: s, detected_date: d, tag_number: `T-${n % 40}`, failure_mode: modi[(n >> 3) % 4], detected_by: "proof_test" } }));
      }
    }
    await Promise.all(create);
    const creazione = performance.now() - inizioCreazione;

    const filtro = (al) => ({ sifId: null, dal: null, al });
    const fini = ["2030-12-31", "2030-12-30"];
    const grezzi = [];
    for (let i = 0; i < CORSE + 1; i++) {
      const r = await c.chiedi("esercizio_statistiche", { filtro: filtro(fini[i % 2]) });
      assert.equal(r.valore.length, SIF);
      if (i > 0) grezzi.push(r.ms);
    }
    await c.chiedi("esci", {});
    await c.chiudi();

    const s = await b.avviaProgramma();
    await b.attendiSchermata(s, "iniziale");
    await b.clic(s, "[data-recente]");
    await b.attendiSchermata(s, "accesso");
    await b.digita(s, 'input[name="uid"]', "admin");
    await b.digita(s, 'input[name="password"]', PASSWORD_ADMIN);
    await b.clic(s, 'button[type="submit"]');
    await b.attendiSchermata(s, "guscio");
    await b.clic(s, '[data-voce="operations"]');
    await b.clic(s, '[data-scheda="statistiche"]');
    await b.attendi("the statistics", 30_000, async () =>
      (await b.script(s, "return document.querySelectorAll('[data-statistica]').length;")) === SIF ? true : undefined,
    );

    const dipinti = [];
    const mostrati = [];
    const viaPonte = [];
    for (let i = 0; i < CORSE + 1; i++) {
      const al = fini[i % 2];
      const r = await b.scriptAsincrono(s, CAMBIO, [al, al.split("-").reverse().join("/")]);
      const p = await b.scriptAsincrono(s, PONTE, [filtro(al)]);
      if (p.errore) throw new Error(`the statistics through the bridge: ${p.errore}`);
      assert.equal(p.n, SIF);
      if (i === 0) continue;
      dipinti.push(r.ms);
      mostrati.push(r.mostrato);
      viaPonte.push(p.ms);
    }

    const grezzo = mediana(grezzi);
    const ponte = mediana(viaPonte);
    const dipinto = mediana(dipinti);
    console.log(`\n${EVENTI} operating records over ${SIF} SIFs (created in ${(creazione / 1000).toFixed(1)} s), median of ${CORSE} runs`);
    const voci = [
      ["esercizio_statistiche through vlm-cmd (raw)", ms(grezzo), "1.00x"],
      ["window: esercizio_statistiche through the page's bridge", ms(ponte), `${(ponte / grezzo).toFixed(2)}x`],
      ["window: To confirmed to the table in the document", ms(mediana(mostrati)), `${(mediana(mostrati) / grezzo).toFixed(2)}x`],
      ["window: To confirmed to the table painted", ms(dipinto), `${(dipinto / grezzo).toFixed(2)}x`],
      ["window: screen's own share (painted - bridge)", ms(dipinto - ponte), ""],
    ];
    for (const [cosa, tempo, rapporto] of voci) console.log(`  ${cosa.padEnd(58)} ${tempo.padStart(10)}  ${rapporto}`);
    console.log("");
    await b.chiudiProgramma(s);
  },
  { limiteMs: 900_000 },
);
