// What the output-screen tests of the real window share: the example project opened with
// the administrator signed in, the page count of a PDF file read by poppler, the text of
// a PDF, a workbook read by openpyxl, and the waits on the PDF preview.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { PASSWORD_ADMIN, pagina } from "./registri_comune.mjs";

/**
 * Builds the example project in the test's folder in this language, signs the
 * administrator in and loads the page again. Gives the project file's path.
 */
export async function progettoEsempio(b, s, p, lingua = "en") {
  await b.attendiSchermata(s, "iniziale");
  const percorso = path.join(b.cartella, `esempio-${lingua}.velmaro`);
  await p.ok("progetto_crea_esempio", { percorso, lingua });
  await p.ok("accedi", { uid: "admin", password: PASSWORD_ADMIN });
  await p.ricarica();
  return percorso;
}

/** The number of pages of a PDF file, as pdfinfo reads it. */
export function pagineDi(file) {
  const r = spawnSync("pdfinfo", [file], { encoding: "utf8" });
  assert.equal(r.status, 0, `pdfinfo ${file}: ${r.stderr}`);
  const m = /^Pages:\s+(\d+)$/m.exec(r.stdout);
  assert.ok(m, r.stdout);
  return Number(m[1]);
}

/** The text of a PDF file, as pdftotext reads it. */
export function testoPdf(file) {
  const r = spawnSync("pdftotext", ["-layout", file, "-"], { encoding: "utf8", maxBuffer: 64 * 1024 * 1024 });
  assert.equal(r.status, 0, `pdftotext ${file}: ${r.stderr}`);
  return r.stdout;
}

// openpyxl comes with the system's Python.
const LEGGI_CARTELLA = `
import json, sys
sys.path.append("/usr/lib/python3/dist-packages")
import openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print(json.dumps([{"nome": ws.title, "righe": [[c for c in r] for r in ws.iter_rows(min_row=1, max_row=min(ws.max_row, 3), values_only=True)]} for ws in wb.worksheets], default=str))
`;

/** The sheets of a workbook as openpyxl opens it: names and the first three rows of each. */
export function fogliDi(file) {
  const r = spawnSync("/usr/bin/python3", ["-c", LEGGI_CARTELLA, file], { encoding: "utf8", maxBuffer: 64 * 1024 * 1024 });
  assert.equal(r.status, 0, `openpyxl ${file}: ${r.stderr}`);
  return JSON.parse(r.stdout);
}

/**
 * Waits until the preview inside `radice` shows its page count and its first page drawn,
 * with a count other than `diverso`; gives the count and the size of the bytes shown.
 */
export async function attendiAnteprima(b, p, radice = "", diverso = null) {
  return b.attendi("the preview's pages", 60_000, async () => {
    const v = await p.script(
      `const r = arguments[0] ? document.querySelector(arguments[0]) : document;
       if (!r) return null;
       const conta = r.querySelector("[data-pagine]");
       const area = r.querySelector("[data-anteprima-pdf]");
       const disegnate = r.querySelectorAll("[data-pagina][data-disegnata]").length;
       const errore = r.querySelector("[data-errore-anteprima]")?.textContent ?? null;
       if (errore) return { errore };
       if (!conta || disegnate === 0) return null;
       return { pagine: Number(conta.getAttribute("data-pagine")), testo: conta.textContent, disegnate,
                cornici: r.querySelectorAll("[data-pagina]").length, dimensione: Number(area.getAttribute("data-dimensione")) };`,
      radice,
    );
    if (v?.errore) throw new Error(`the preview failed: ${v.errore}`);
    if (!v || (diverso !== null && v.dimensione === diverso)) return undefined;
    return v;
  });
}

/** Replaces the text of an input with the typed one. */
export async function sostituisciTesto(b, s, css, testo) {
  const el = await b.elemento(s, css);
  await b.script(s, "arguments[0].focus(); arguments[0].select(); return null;", [{ "element-6066-11e4-a52e-4f735466cecf": el }]);
  await b.richiesta("POST", `/session/${s}/element/${el}/value`, { text: testo === "" ? "\uE003" : testo });
}

/**
 * The Excel export screen in the real window, with the interface in Italian, on the
 * example project: each card of `carte` ([type, file prefix]) writes through the system's
 * save dialog the workbook under the proposed name, which openpyxl opens and which holds
 * the Italian texts (the same as the bridge's Italian export, unlike its English one);
 * then `poi` runs with the page helpers.
 */
export async function provaExcel(b, carte, poi) {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  await progettoEsempio(b, s, p);
  await p.ok("imposta_preferenze", { lingua: "it" });
  await p.ricarica();
  await p.vai("excel");
  await p.attendiCss("the cards", '[data-export="audits"]');
  assert.equal(await p.script("return document.querySelectorAll('[data-export]').length;"), 10);

  // The date of the proposed name is the UTC date of the moment.
  const oggi = () => new Date().toISOString().slice(0, 10).replace(/-/g, "");
  for (const [tipo, prefisso] of carte) {
    const titolo = await b.testoDi(s, `[data-export="${tipo}"] h2`);
    const n = (await p.avvisi()).length;
    const giorno = oggi();
    await p.clic(`[data-export="${tipo}"] [data-azione="esporta"]`);
    await b.tastiInFinestra(titolo, "Return");
    assert.equal(await p.avviso("ok", n), "File Excel salvato.", tipo);
    let file = path.join(b.cartella, `${prefisso}_${giorno}.xlsx`);
    if (!fs.existsSync(file)) file = path.join(b.cartella, `${prefisso}_${oggi()}.xlsx`);
    const fogli = fogliDi(file);
    assert.ok(fogli.length > 0, tipo);
    const it = path.join(b.cartella, `ponte-it-${tipo}.xlsx`);
    const en = path.join(b.cartella, `ponte-en-${tipo}.xlsx`);
    await p.ok("excel_esporta", { tipo, lingua: "it", percorso: it, params: null });
    await p.ok("excel_esporta", { tipo, lingua: "en", percorso: en, params: null });
    assert.deepEqual(fogli, fogliDi(it), `${tipo}: the Italian workbook`);
    assert.notDeepEqual(fogli, fogliDi(en), `${tipo}: not the English one`);
    fs.rmSync(file);
  }

  await poi(s, p);
  await b.chiudiProgramma(s);
}
