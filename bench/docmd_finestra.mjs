// Typing in a safety document of 1 MiB in the real window: how long each key takes from
// its keydown to the frame that shows it, and the longest frame of the page while typing
// and while the preview catches up, beside the same keys typed into a plain text area of
// the page holding the same text (the floor). The preview expansion through vlm-cmd on
// the same file is printed as the raw command's time.
// Informative: it prints figures and ratios and fails only when a step fails.
//
//   node bench/docmd_finestra.mjs --app build/bin/velmaro --vlm-cmd build/bin/vlm-cmd \
//     --driver WebKitWebDriver --xvfb Xvfb [--mib 1] [--tasti 30]
//
// (`make bench-docmd` runs it on the build.)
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
const BYTE = Math.round(Number(argomento("--mib", "1")) * 1024 * 1024);
const TASTI = Number(argomento("--tasti", "30"));
const PASSWORD_ADMIN = process.env.VLM_INITIAL_ADMIN_PASSWORD || "tuvel";

const mediana = (v) => {
  const o = [...v].sort((a, b) => a - b);
  const m = Math.floor(o.length / 2);
  return o.length % 2 ? o[m] : (o[m - 1] + o[m]) / 2;
};
const massimo = (v) => Math.max(...v);
const p90 = (v) => [...v].sort((a, b) => a - b)[Math.min(v.length - 1, Math.floor(v.length * 0.9))];
const ms = (v) => `${v.toFixed(1)} ms`;

// The page's probe: a frame clock that keeps the longest gap between two frames, and per
// key the time from keydown to the second frame after it (the frame that shows it).
const SONDA = `
const area = document.querySelector(arguments[0]);
const m = { max: 0, ultimo: performance.now(), tasti: [], attivo: true };
const giro = (t) => { if (t - m.ultimo > m.max) m.max = t - m.ultimo; m.ultimo = t; if (m.attivo) requestAnimationFrame(giro); };
requestAnimationFrame(giro);
area.addEventListener("keydown", () => {
  const t0 = performance.now();
  requestAnimationFrame(() => requestAnimationFrame(() => m.tasti.push(performance.now() - t0)));
});
window.__bancoDocmd = m;
area.focus();
area.setSelectionRange(area.value.length, area.value.length);
return area.value.length;
`;
const AZZERA = "const m = window.__bancoDocmd; m.max = 0; m.tasti = []; return null;";
const LEGGI = "const m = window.__bancoDocmd; return { max: m.max, tasti: m.tasti };";

// Waits in the page until the preview's last piece shows the typed text; gives the time
// from the call and the longest frame meanwhile.
const ATTESA_ANTEPRIMA = `
const fatto = arguments[arguments.length - 1];
const inizio = performance.now();
const m = window.__bancoDocmd;
m.max = 0;
const prova = () => {
  const pezzi = document.querySelector("[data-markdown-documento]");
  const ultimo = pezzi && pezzi.lastElementChild;
  if (ultimo && ultimo.textContent.includes(arguments[0]) && !document.querySelector("[data-anteprima-in-corso]")) {
    return requestAnimationFrame(() => fatto({ ms: performance.now() - inizio, max: m.max }));
  }
  setTimeout(prova, 20);
};
prova();
`;

await eseguiProva(
  `typing in a ${(BYTE / 1048576).toFixed(1)} MiB safety document`,
  async (b) => {
    const file = path.join(b.cartella, "docmd.velmaro");
    const c = new Comandi(VLM_CMD, b.configurazione);
    await c.chiedi("progetto_crea", { percorso: file, dati: { name: "Typing benchmark", projectCode: "BENCH" } });
    await c.chiedi("accedi", { uid: "admin", password: PASSWORD_ADMIN });
    const modello = (await c.chiedi("docmd_leggi", { tipo: "fsmp" })).valore.content;
    let testo = "";
    while (testo.length < BYTE) testo += modello;
    await c.chiedi("docmd_salva", { tipo: "fsmp", dati: { contenuto: testo } });
    const grezzi = [];
    for (let i = 0; i < 4; i++) grezzi.push((await c.chiedi("docmd_espandi", { tipo: "fsmp", contenuto: testo })).ms);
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
    await b.clic(s, '[data-voce="fsmp"]');
    const lunghezza = (testo.match(/\r\n/g) ?? []).length;
    await b.attendi("the editor with the long text", 60_000, async () =>
      (await b.script(s, "const t = document.querySelector('[data-testo-documento]'); return t ? t.value.length : 0;")) ===
      testo.length - lunghezza
        ? true
        : undefined,
    );
    await b.attendi("the first preview", 120_000, async () =>
      (await b.script(s, "return document.querySelector('[data-markdown-documento] > *') !== null && !document.querySelector('[data-anteprima-in-corso]');"))
        ? true
        : undefined,
    );

    // The floor: a plain text area of the page with the same text, typed into the same way.
    await b.script(
      s,
      `const t = document.createElement("textarea");
       t.id = "banco-grezzo";
       t.style.cssText = "position:fixed;left:0;top:0;width:400px;height:200px;z-index:9999";
       t.value = document.querySelector('[data-testo-documento]').value;
       document.body.appendChild(t);
       return null;`,
    );
    const digita = async (css, parola) => {
      await b.script(s, SONDA, [css]);
      await b.script(s, AZZERA);
      for (const ch of parola) await b.digita(s, css, ch);
      await b.pausa(100);
      return b.script(s, LEGGI);
    };
    const parola = (n) => Array.from({ length: n }, (_, i) => "abcdefghijklmnopqrstuvwxyz"[i % 26]).join("");
    const grezzo = await digita("#banco-grezzo", parola(TASTI));
    await b.script(s, "document.getElementById('banco-grezzo').remove(); window.__bancoDocmd.attivo = false; return null;");
    const marcatore = `Z${parola(TASTI - 1)}`;
    const editor = await digita("[data-testo-documento]", marcatore);
    const anteprima = await b.scriptAsincrono(s, ATTESA_ANTEPRIMA, [marcatore]);
    assert.ok(editor.tasti.length >= TASTI - 1, `keys seen: ${editor.tasti.length}`);

    const righe = [
      ["key to painted frame, plain text area (floor)", grezzo.tasti],
      ["key to painted frame, document editor", editor.tasti],
    ];
    console.log(`text: ${testo.length} characters; ${TASTI} keys typed at the end of the text`);
    for (const [nome, v] of righe) console.log(`  ${nome}: median ${ms(mediana(v))}, 90th percentile ${ms(p90(v))}, worst ${ms(massimo(v))}`);
    console.log(`  ratio editor / floor (median): ${(mediana(editor.tasti) / mediana(grezzo.tasti)).toFixed(2)}`);
    console.log(`  longest frame while typing: floor ${ms(grezzo.max)}, editor ${ms(editor.max)}`);
    console.log(
      `  preview caught up ${ms(anteprima.ms)} after the last key (400 ms quiet time included); longest frame meanwhile ${ms(anteprima.max)}`,
    );
    console.log(`  docmd_espandi of the whole text through vlm-cmd (raw command): median ${ms(mediana(grezzi))}`);
    await b.chiudiProgramma(s);
  },
  { limiteMs: 600_000 },
);
