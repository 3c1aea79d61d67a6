// The SIF calculation of the real window on a SIF of 30 devices (three subsystems of ten):
// how long the page takes from a device change (a write of one device row through the
// page's bridge) to the calculation tab painted with the new result, beside the same
// write and `sif_anteprima_calcolo` through vlm-cmd on the same file (the raw commands).
// Informative: it prints figures and ratios and fails only when a step fails.
//
//   node bench/sif_finestra.mjs --app build/bin/velmaro --vlm-cmd build/bin/vlm-cmd \
//     --driver WebKitWebDriver --xvfb Xvfb [--corse 15]
//
// (`make bench-sif` runs it on the build.) The project is made through vlm-cmd in the
// bench's configuration folder, so the window lists it among its recent projects.
import assert from "node:assert/strict";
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
const CORSE = Number(argomento("--corse", "15"));
const PER_SOTTOSISTEMA = 10;
const PASSWORD_ADMIN = process.env.VLM_INITIAL_ADMIN_PASSWORD || "tuvel";


// Page side: from the devices tab, one device row's quantity written through the page's
// bridge, then the calculation tab opened as the user does; the time runs from the write
// to two animation frames after the panel shows a total other than `prima`.
const ANTEPRIMA = `
const fatto = arguments[arguments.length - 1];
const inizio = performance.now();
window.__vlm.invoca("sif_anteprima_calcolo", { sifId: arguments[0] }).then(
  () => fatto({ ms: performance.now() - inizio }),
  (e) => fatto({ errore: String((e && e.key) || e) }),
);
`;

const CAMBIO = `
const fatto = arguments[arguments.length - 1];
const [id, quantita, prima] = arguments;
const inizio = performance.now();
window.__vlm.invoca("entita_aggiorna", { tabella: "sif_device", id, dati: { quantity: quantita } }).then(
  () => {
    const scritto = performance.now();
    document.querySelector('[data-scheda="calculation"]').click();
    const attendi = () => {
      const t = document.querySelector("[data-scheda-calcolo]:not([data-aggiornamento]) [data-totale]");
      if (!t || t.textContent === prima) return requestAnimationFrame(attendi);
      const mostrato = performance.now();
      requestAnimationFrame(() => requestAnimationFrame(() =>
        fatto({ ms: performance.now() - inizio, scrittura: scritto - inizio, mostrato: mostrato - inizio, totale: t.textContent })));
    };
    attendi();
  },
  (e) => fatto({ errore: String((e && e.key) || e) }),
);
`;

const processore = unProcessore();

await eseguiProva(
  `SIF of ${3 * PER_SOTTOSISTEMA} devices: device change to the painted calculation`,
  async (b) => {
    const file = path.join(b.cartella, "sif.velmaro");
    const c = new Comandi(VLM_CMD, b.configurazione);
    await c.chiedi("progetto_crea", { percorso: file, dati: { name: "SIF benchmark", projectCode: "BENCH" } });
    await c.chiedi("accedi", { uid: "admin", password: PASSWORD_ADMIN });
    const sif = (
      await c.chiedi("entita_crea", {
        tabella: "sif",
        dati: {
          sif_id: "SIF001",
          title: "Thirty devices",
          sil_target: 2,
          demand_mode: "low",
          pfd_model: "extended",
          input_voting: "2oo10",
          logic_voting: "1oo10",
          output_voting: "1oo10",
        },
      })
    ).valore.id;
    const righe = [];
    for (const sottosistema of ["input", "logic", "output"]) {
      for (let n = 0; n < PER_SOTTOSISTEMA; n++) {
        const device = (
          await c.chiedi("entita_crea", {
            tabella: "device",
            dati: {
              device_type: sottosistema,
              manufacturer: "Acme",
              model: `${sottosistema}-${n}`,
              sil_capable: 2,
              lambda_du: 50 + 10 * n,
              lambda_dd: 200,
              lambda_sd: 100,
              lambda_su: 80,
              test_interval: 12,
              proof_test_coverage: 90,
            },
          })
        ).valore.id;
        const riga = await c.chiedi("entita_crea", {
          tabella: "sif_device",
          dati: { sif_id: sif, device_id: device, subsystem: sottosistema, quantity: 1, tag_numbers: `T-${sottosistema}-${n}` },
        });
        righe.push(riga.valore.id);
      }
    }
    const s = await b.avviaProgramma();
    await accediProgettoRecente(b, s, PASSWORD_ADMIN);
    await b.clic(s, '[data-voce="sifs"]');
    await b.attendi("the SIF list", 30_000, async () =>
      (await b.script(s, `return document.querySelector('[data-registro="sif"] [data-riga="${sif}"] td') !== null;`)) ? true : undefined,
    );
    await b.clic(s, `[data-registro="sif"] [data-riga="${sif}"] td`);
    await b.attendi("the SIF detail", 30_000, async () =>
      (await b.script(s, 'return document.querySelector("[data-dettaglio-sif]") !== null;')) ? true : undefined,
    );

    // The raw commands (the same kind of write, then the calculation) and the window's
    // device change, in turn. The raw write changes another row than the window's, so
    // that each of the window's changes is a change.
    const grezzo1 = async (i) => {
      const w = await c.chiedi("entita_aggiorna", {
        tabella: "sif_device",
        id: righe[righe.length - 1],
        dati: { quantity: 1 + (i % 2) },
      });
      const a = await c.chiedi("sif_anteprima_calcolo", { sifId: sif });
      assert.equal(a.valore.valutazione.dettaglio.ingresso.dispositivi.length, PER_SOTTOSISTEMA);
      return { totale: w.ms + a.ms, anteprima: a.ms };
    };
    let prima = "";
    const finestra = async (i) => {
      await b.clic(s, '[data-scheda="devices"]');
      await b.attendi("the devices tab", 30_000, async () =>
        (await b.script(s, "return document.querySelectorAll('[data-riga-dispositivo]').length;")) === 3 * PER_SOTTOSISTEMA
          ? true
          : undefined,
      );
      const r = await b.scriptAsincrono(s, CAMBIO, [righe[0], 2 + (i % 2), prima]);
      if (r.errore) throw new Error(`the device change: ${r.errore}`);
      prima = r.totale;
      const a = await b.scriptAsincrono(s, ANTEPRIMA, [sif]);
      if (a.errore) throw new Error(`the calculation through the bridge: ${a.errore}`);
      return { dipinto: r.ms, scrittura: r.scrittura, mostrato: r.mostrato, ponte: a.ms };
    };
    const { grezzi: crude, finestre, carichi } = await alterna(CORSE, grezzo1, finestra);
    await c.chiedi("esci", {});
    await c.chiudi();
    const grezzi = crude.map((g) => g.totale);
    const anteprime = crude.map((g) => g.anteprima);
    const dipinti = finestre.map((f) => f.dipinto);
    const scritture = finestre.map((f) => f.scrittura);
    const mostrati = finestre.map((f) => f.mostrato);
    const viaPonte = finestre.map((f) => f.ponte);

    const grezzo = mediana(grezzi);
    console.log(
      `\nSIF of ${3 * PER_SOTTOSISTEMA} devices (extended model), median of ${CORSE} runs in turn with the raw commands, on processor ${processore ?? "any"}`,
    );
    console.log("  floor: the same kind of write (entita_aggiorna of a device row) and sif_anteprima_calcolo through vlm-cmd on the same file");
    const conGrezzo = { pavimento: grezzo, carichi };
    rigaStampa("sif_anteprima_calcolo through vlm-cmd", mediana(anteprime), { carichi });
    rigaStampa("write + sif_anteprima_calcolo through vlm-cmd (floor)", grezzo, conGrezzo);
    rigaStampa("window: write through the page's bridge", mediana(scritture), { carichi });
    rigaStampa("window: sif_anteprima_calcolo through the page's bridge", mediana(viaPonte), { carichi });
    rigaStampa("window: device change to result in the document", mediana(mostrati), conGrezzo);
    rigaStampa("window: device change to result painted", mediana(dipinti), conGrezzo);
    console.log("");
    await b.chiudiProgramma(s);
  },
  { limiteMs: 600_000 },
);
