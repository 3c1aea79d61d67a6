// Typing in a long safety document in the real window, on two shapes of text: 1 MiB of the
// template's long paragraphs (the FSMP) and 200 KB of 20,000 short lines with links, a
// table and raw HTML (the overall SRS document). For each shape: how long each key takes
// from its keydown to the frame that shows it, beside the same keys typed into a plain text
// area of the same size and font placed over the editor and holding the same text (the
// floor), in alternating runs; the longest frame of the page while typing; and how long the
// preview takes to show the last key after it. The preview expansion through vlm-cmd on the
// same text is printed as the raw command's time.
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
import { Comandi } from "./comandi_comune.mjs";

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

const mediana = (v) => {
  const o = [...v].sort((a, b) => a - b);
  const m = Math.floor(o.length / 2);
  return o.length % 2 ? o[m] : (o[m - 1] + o[m]) / 2;
};
const massimo = (v) => Math.max(...v);
const p90 = (v) =>
  [...v].sort((a, b) => a - b)[
    Math.min(v.length - 1, Math.floor(v.length * 0.9))
  ];
const ms = (v) => `${v.toFixed(1)} ms`;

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
const m = window.__bancoDocmd || { max: 0, ultimo: performance.now(), tasti: [], attivo: true, aree: new WeakSet() };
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
    requestAnimationFrame(() => requestAnimationFrame(() => m.tasti.push(performance.now() - t0)));
  });
}
area.focus();
area.setSelectionRange(area.value.length, area.value.length);
m.max = 0;
m.tasti = [];
return area.value.length;
`;
const LEGGI =
  "const m = window.__bancoDocmd; return { max: m.max, tasti: m.tasti };";

// The floor: a plain text area with the editor's text, box and font, at its place. Each
// side is measured shown alone (see MOSTRA): the floor's box is hidden while the editor is
// typed in, and the editor while the floor's box is.
const PAVIMENTO = `
const ed = document.querySelector('[data-testo-documento]');
const r = ed.getBoundingClientRect();
const t = document.createElement("textarea");
t.id = "banco-grezzo";
t.className = ed.className;
t.spellcheck = false;
t.style.cssText = "position:fixed;left:" + r.left + "px;top:" + r.top + "px;width:" + r.width + "px;height:" + r.height + "px;z-index:9999";
t.value = ed.value;
t.style.display = "none";
document.body.appendChild(t);
return null;
`;

// Shows only the side about to be typed in: "pavimento" (the floor's box) or "editor".
const MOSTRA = `
const ed = document.querySelector('[data-testo-documento]');
const t = document.getElementById("banco-grezzo");
const pavimento = arguments[0] === "pavimento";
t.style.display = pavimento ? "" : "none";
ed.style.visibility = pavimento ? "hidden" : "";
return null;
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
  const digita = async (css, testoTasti) => {
    await b.script(s, SONDA, [css]);
    for (const ch of testoTasti) await b.digita(s, css, ch);
    await b.pausa(100);
    return b.script(s, LEGGI);
  };
  const pavimento = { mediane: [], tasti: [], max: [] };
  const editor = { mediane: [], tasti: [], max: [] };
  const anteprima = { ms: [], max: [] };
  for (let giro = 0; giro < GIRI; giro++) {
    // A new word on a new line each run, the editor first in every other run.
    const marcatore = `Q${giro}x${parola(TASTI, giro)}`;
    const tasti = `\uE007${marcatore}`;
    const ordine =
      giro % 2 === 0 ? ["editor", "pavimento"] : ["pavimento", "editor"];
    for (const chi of ordine) {
      const css = chi === "editor" ? "[data-testo-documento]" : "#banco-grezzo";
      await b.script(s, MOSTRA, [chi]);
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
  }
  await b.script(
    s,
    "document.getElementById('banco-grezzo').remove(); document.querySelector('[data-testo-documento]').style.visibility = ''; return null;",
  );
  const mp = mediana(pavimento.mediane);
  const me = mediana(editor.mediane);
  console.log(
    `${nome}: ${testo.length} characters, ${testo.split("\n").length} lines; ${GIRI} alternating runs of ${TASTI + 2} keys`,
  );
  for (const [etichetta, d] of [
    ["plain text area (floor)", pavimento],
    ["document editor", editor],
  ]) {
    console.log(
      `  key to painted frame, ${etichetta}: median of run medians ${ms(mediana(d.mediane))}, 90th percentile of keys ${ms(p90(d.tasti))}, worst ${ms(massimo(d.tasti))}; longest frame while typing (median) ${ms(mediana(d.max))}`,
    );
  }
  console.log(
    `  ratio editor / floor (median of run medians): ${(me / mp).toFixed(2)} (target 1.5)`,
  );
  console.log(
    `  preview showing the last key after it: median ${ms(mediana(anteprima.ms))}, worst ${ms(massimo(anteprima.ms))} (target 1000 ms, 400 ms quiet time included); longest frame meanwhile (median) ${ms(mediana(anteprima.max))}`,
  );
  console.log(
    `  docmd_espandi of the whole text through vlm-cmd (raw command): median ${ms(mediana(grezzi))}`,
  );
}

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
    await b.attendiSchermata(s, "iniziale");
    await b.clic(s, "[data-recente]");
    await b.attendiSchermata(s, "accesso");
    await b.digita(s, 'input[name="uid"]', "admin");
    await b.digita(s, 'input[name="password"]', PASSWORD_ADMIN);
    await b.clic(s, 'button[type="submit"]');
    await b.attendiSchermata(s, "guscio");
    // The question to change the initial password, put aside.
    await b.pausa(1000);
    await b.script(
      s,
      "document.querySelectorAll('[data-dialogo] [data-azione=\"chiudi-dialogo\"]').forEach((e) => e.click()); return null;",
    );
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
