// Typing in a long safety document in the real window, on two shapes of text: 1 MiB of the
// template's long paragraphs (the FSMP) and 200 KB of 20,000 short lines with links, a
// table and raw HTML (the overall SRS document). For each shape: how long each key takes
// from its keydown to the frame that shows it, beside the same keys typed into a plain text
// area of the same size and font at the editor's place and holding the same text (the
// floor), each side shown alone while it is typed in (the other out of the page), in alternating
// runs; the longest frame of the page while typing; and how long the preview takes to show
// the last key after it. The preview expansion through vlm-cmd on the same text is printed
// as the raw command's time. Everything runs on one processor; the machine's load is
// printed beside each figure.
// Informative: it prints figures and ratios and fails only when a step fails.
//
//   node bench/docmd_finestra.mjs --app build/bin/velmaro --vlm-cmd build/bin/vlm-cmd \
//     --driver WebKitWebDriver --xvfb Xvfb [--mib 1] [--kb 200] [--righe 20000]
//     [--giri 15] [--tasti 8] [--forme lungo,righe]
//
// (`make bench-docmd` runs it on the build.)
import assert from "node:assert/strict";
import path from "node:path";
import { eseguiProva } from "../tests/e2e/window/banco.mjs";
import os from "node:os";
import { accediProgettoRecente, Comandi, caricoTesto, mediana, ms, rigaStampa, unProcessore } from "./comandi_comune.mjs";

function argomento(nome, predefinito) {
  const i = process.argv.indexOf(nome);
  if (i >= 0 && i + 1 < process.argv.length) return process.argv[i + 1];
  if (predefinito === undefined) throw new Error(`missing ${nome}`);
  return predefinito;
}

const VLM_CMD = path.resolve(argomento("--vlm-cmd"));
const BYTE_LUNGO = Math.round(Number(argomento("--mib", "1")) * 1024 * 1024);
const BYTE_RIGHE = Math.round(Number(argomento("--kb", "200")) * 1000);
const RIGHE = Number(argomento("--righe", "20000"));
const GIRI = Number(argomento("--giri", "15"));
const TASTI = Number(argomento("--tasti", "8"));
const FORME = argomento("--forme", "lungo,righe").split(",");
const PASSWORD_ADMIN = process.env.VLM_INITIAL_ADMIN_PASSWORD || "tuvel";

const massimo = (v) => Math.max(...v);
const p90 = (v) =>
  [...v].sort((a, b) => a - b)[
    Math.min(v.length - 1, Math.floor(v.length * 0.9))
  ];

/** The template repeated up to `byte` characters: long paragraphs, headings, lists. */
function testoLungo(modello, byte) {
  let testo = "";
  while (testo.length < byte) testo += modello;
  return testo;
}

/**
 * `righe` short lines of about `byte` characters in all: a heading, a raw HTML block, a
 * table, then numbered lines with a link every tenth line and a placeholder every
 * hundredth, with no blank line between them.
 */
function testoARighe(byte, righe) {
  const testa = [
    "# Overall safety requirements",
    "",
    '<div class="nota"><b>Raw HTML</b> block<br/>with a <span style="color:red">span</span></div>',
    "",
    "| Tag | SIL | Loop | Notes |",
    "|---|---|---|---|",
    ...Array.from(
      { length: 40 },
      (_, i) => `| PT-${100 + i} | ${1 + (i % 3)} | L${i} | row ${i} |`,
    ),
    "",
  ];
  const corpo = [];
  const lunghezza = Math.max(
    4,
    Math.floor((byte - testa.join("\n").length) / righe) - 1,
  );
  for (let i = 0; i < righe; i++) {
    let r =
      i % 100 === 0
        ? `{{project.name}} ${i}`
        : i % 10 === 0
          ? `[r${i}](https://example.org/${i})`
          : `${i} ${"step ".repeat(4)}`;
    r =
      r.length > lunghezza && i % 10 !== 0
        ? r.slice(0, lunghezza)
        : r.padEnd(lunghezza, ".");
    corpo.push(r);
  }
  return [...testa, ...corpo].join("\n");
}

// The page's probe: a frame clock that keeps the longest gap between two frames, and per
// key the time from keydown to the second frame after it (the frame that shows it).
const SONDA = `
const m = window.__bancoDocmd || { max: 0, ultimo: performance.now(), tasti: [], attese: 0, attivo: true, aree: new WeakSet() };
if (!window.__bancoDocmd) {
  const giro = (t) => { if (t - m.ultimo > m.max) m.max = t - m.ultimo; m.ultimo = t; if (m.attivo) requestAnimationFrame(giro); };
  requestAnimationFrame(giro);
  window.__bancoDocmd = m;
}
const area = document.querySelector(arguments[0]);
if (!m.aree.has(area)) {
  m.aree.add(area);
  area.addEventListener("keydown", () => {
    const t0 = performance.now();
    m.attese++;
    requestAnimationFrame(() => requestAnimationFrame(() => { m.tasti.push(performance.now() - t0); m.attese--; }));
  });
}
area.focus();
area.setSelectionRange(area.value.length, area.value.length);
m.max = 0;
m.tasti = [];
return area.value.length;
`;
const LEGGI =
  "const m = window.__bancoDocmd; return { max: m.max, tasti: m.tasti, attese: m.attese };";

// The floor: a plain text area with the editor's text and classes, placed beside the editor
// in the same parent, so that it takes the editor's box in the page's flow when the editor
// is out of it. Each side is measured shown alone (see MOSTRA): the floor's box is taken
// out of the page while the editor is typed in, and the editor while the floor's box is.
// (A box laid over the page with a fixed position would make each key repaint the page
// beneath it, which the editor does not.)
const PAVIMENTO = `
const ed = document.querySelector('[data-testo-documento]');
const t = document.createElement("textarea");
t.id = "banco-grezzo";
t.className = ed.className;
t.spellcheck = false;
t.value = ed.value;
t.style.display = "none";
ed.parentNode.insertBefore(t, ed.nextSibling);
return null;
`;

// Shows only the side about to be typed in: "pavimento" (the floor's box) or "editor".
// Answers after the frames that lay out and paint the change (a box of a mebibyte of text
// shown again is laid out whole), so that no key of the side timed waits for them. Gives
// what the page has at the middle of the shown side's box and whether the other side is
// out of sight, so that the bench can check that nothing lies over the side timed.
const MOSTRA = `
const fatto = arguments[arguments.length - 1];
const ed = document.querySelector('[data-testo-documento]');
const t = document.getElementById("banco-grezzo");
const pavimento = arguments[0] === "pavimento";
t.style.display = pavimento ? "" : "none";
ed.style.display = pavimento ? "none" : "";
const mostrato = pavimento ? t : ed;
void mostrato.scrollHeight;
requestAnimationFrame(() => requestAnimationFrame(() => {
  const r = mostrato.getBoundingClientRect();
  fatto({
    inCima: document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) === mostrato,
    altroNascosto: getComputedStyle(pavimento ? ed : t).display === "none",
  });
}));
`;

// Waits in the page until the preview shows the marker and no update is pending; gives
// the time from the call and the longest frame meanwhile.
const ATTESA_ANTEPRIMA = `
const fatto = arguments[arguments.length - 1];
const inizio = performance.now();
const m = window.__bancoDocmd;
m.max = 0;
const prova = () => {
  const a = document.querySelector("[data-markdown-documento]");
  if (a && a.textContent.includes(arguments[0]) && !document.querySelector("[data-anteprima-in-corso]")) {
    return requestAnimationFrame(() => fatto({ ms: performance.now() - inizio, max: m.max }));
  }
  setTimeout(prova, 20);
};
prova();
`;

const parola = (n, giro) =>
  Array.from(
    { length: n },
    (_, i) => "abcdefghijklmnopqrstuvwxyz"[(i + giro * 7) % 26],
  ).join("");

/** The figures of one shape, already open in the editor. */
async function misura(b, s, nome, testo, grezzi) {
  const lunghezza = testo.length - (testo.match(/\r\n/g) ?? []).length;
  await b.attendi(`the editor with the text (${nome})`, 60_000, async () =>
    (await b.script(
      s,
      "const t = document.querySelector('[data-testo-documento]'); return t ? t.value.length : 0;",
    )) === lunghezza
      ? true
      : undefined,
  );
  await b.attendi(`the first preview (${nome})`, 120_000, async () =>
    (await b.script(
      s,
      "return document.querySelector('[data-markdown-documento] > *') !== null && !document.querySelector('[data-anteprima-in-corso]');",
    ))
      ? true
      : undefined,
  );
  await b.script(s, PAVIMENTO);
  // Each key typed; then the frames of all the keys painted.
  const digita = async (css, testoTasti) => {
    await b.script(s, SONDA, [css]);
    for (const ch of testoTasti) await b.digita(s, css, ch);
    return b.attendi("the typed keys' frames", 60_000, async () => {
      const r = await b.script(s, LEGGI);
      return r.attese === 0 && r.tasti.length >= testoTasti.length - 1 ? r : undefined;
    });
  };
  const pavimento = { mediane: [], tasti: [], max: [] };
  const editor = { mediane: [], tasti: [], max: [] };
  const anteprima = { ms: [], max: [] };
  const carichi = [];
  for (let giro = 0; giro < GIRI; giro++) {
    // A new word on a new line each run, the editor first in every other run.
    const marcatore = `Q${giro}x${parola(TASTI, giro)}`;
    const tasti = `\uE007${marcatore}`;
    const ordine =
      giro % 2 === 0 ? ["editor", "pavimento"] : ["pavimento", "editor"];
    for (const chi of ordine) {
      const css = chi === "editor" ? "[data-testo-documento]" : "#banco-grezzo";
      const visto = await b.scriptAsincrono(s, MOSTRA, [chi]);
      assert.ok(visto.inCima && visto.altroNascosto, `${chi} alone in sight: ${JSON.stringify(visto)}`);
      const r = await digita(css, tasti);
      assert.ok(
        r.tasti.length >= tasti.length - 1,
        `keys seen: ${r.tasti.length}`,
      );
      const dove = chi === "editor" ? editor : pavimento;
      dove.mediane.push(mediana(r.tasti));
      dove.tasti.push(...r.tasti);
      dove.max.push(r.max);
      if (chi === "editor") {
        const a = await b.scriptAsincrono(s, ATTESA_ANTEPRIMA, [marcatore]);
        anteprima.ms.push(a.ms);
        anteprima.max.push(a.max);
      }
    }
    carichi.push(os.loadavg()[0]);
  }
  await b.script(
    s,
    "document.getElementById('banco-grezzo').remove(); document.querySelector('[data-testo-documento]').style.display = ''; return null;",
  );
  const mp = mediana(pavimento.mediane);
  const me = mediana(editor.mediane);
  console.log(
    `\n${nome}: ${testo.length} characters, ${testo.split("\n").length} lines; ${GIRI} alternating runs of ${TASTI + 2} keys on processor ${processore ?? "any"}, ${caricoTesto(carichi)}`,
  );
  console.log(
    "  floor: a plain text area of the editor's box, class and font holding the same text, shown alone at its place (the editor out of the page) and typed the same keys",
  );
  rigaStampa("key to painted frame, plain text area (floor, median of runs)", mp, { pavimento: mp, carichi });
  rigaStampa("key to painted frame, document editor (median of runs)", me, { pavimento: mp, obiettivo: 1.5, carichi });
  for (const [etichetta, d] of [
    ["floor", pavimento],
    ["editor", editor],
  ]) {
    rigaStampa(`  ${etichetta}: 90th percentile of keys`, p90(d.tasti), { carichi });
    rigaStampa(`  ${etichetta}: worst key`, massimo(d.tasti), { carichi });
    rigaStampa(`  ${etichetta}: longest frame while typing (median of runs)`, mediana(d.max), { carichi });
  }
  console.log("  the preview: target 1000 ms after the last key, its 400 ms quiet time included; no floor");
  rigaStampa("preview showing the last key after it (median)", mediana(anteprima.ms), { carichi });
  rigaStampa("  worst", massimo(anteprima.ms), { carichi });
  console.log(
    `  preview ${mediana(anteprima.ms) <= 1000 ? "met" : "NOT MET"} its target; longest frame meanwhile (median) ${ms(mediana(anteprima.max))}`,
  );
  rigaStampa("docmd_espandi of the whole text through vlm-cmd (4 runs)", mediana(grezzi), {});
}

const processore = unProcessore();

await eseguiProva(
  "typing in long safety documents",
  async (b) => {
    const file = path.join(b.cartella, "docmd.velmaro");
    const c = new Comandi(VLM_CMD, b.configurazione);
    await c.chiedi("progetto_crea", {
      percorso: file,
      dati: { name: "Typing benchmark", projectCode: "BENCH" },
    });
    await c.chiedi("accedi", { uid: "admin", password: PASSWORD_ADMIN });
    const forme = [
      {
        forma: "lungo",
        tipo: "fsmp",
        voce: "fsmp",
        nome: "long paragraphs (FSMP)",
      },
      {
        forma: "righe",
        tipo: "srs_overall",
        voce: "srsDocument",
        nome: "short lines, links, table, raw HTML (SRS document)",
      },
    ].filter((f) => FORME.includes(f.forma));
    const modello = (await c.chiedi("docmd_leggi", { tipo: "fsmp" })).valore
      .content;
    for (const f of forme) {
      f.testo =
        f.forma === "lungo"
          ? testoLungo(modello, BYTE_LUNGO)
          : testoARighe(BYTE_RIGHE, RIGHE);
      await c.chiedi("docmd_salva", {
        tipo: f.tipo,
        dati: { contenuto: f.testo },
      });
      f.grezzi = [];
      for (let i = 0; i < 4; i++) {
        f.grezzi.push(
          (
            await c.chiedi("docmd_espandi", {
              tipo: f.tipo,
              contenuto: f.testo,
            })
          ).ms,
        );
      }
    }
    await c.chiedi("esci", {});
    await c.chiudi();

    const s = await b.avviaProgramma();
    await accediProgettoRecente(b, s, PASSWORD_ADMIN);
    for (const f of forme) {
      // Clicked in the page: the notice of the last save may lie over the menu entry.
      await b.script(
        s,
        "document.querySelector(arguments[0]).click(); return null;",
        [`[data-voce="${f.voce}"]`],
      );
      await b.attendi(`the ${f.tipo} editor`, 60_000, async () =>
        (await b.script(
          s,
          `return document.querySelector('[data-documento-sicurezza="${f.tipo}"]') !== null;`,
        ))
          ? true
          : undefined,
      );
      await misura(b, s, f.nome, f.testo, f.grezzi);
      // Saved, so that leaving the screen asks nothing.
      await b.script(
        s,
        "document.querySelector('[data-azione=\"salva\"]').click(); return null;",
      );
      await b.attendi("the save", 60_000, async () =>
        (await b.script(
          s,
          "return document.querySelector('[data-documento-sicurezza][data-modificato]') === null;",
        ))
          ? true
          : undefined,
      );
    }
    await b.chiudiProgramma(s);
  },
  { limiteMs: 1_800_000 },
);
