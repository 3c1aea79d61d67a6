// End-to-end test of the tool-validation screen in the real window: the run of the 129
// reference cases shown by area, all passed; "show only failed cases" leaving only its
// note; the dossier previewed in the print dialog and saved to a PDF that poppler reads
// with the page count shown.
import assert from "node:assert/strict";
import path from "node:path";
import { eseguiProva } from "./banco.mjs";
import { pagina } from "./registri_comune.mjs";
import { attendiAnteprima, pagineDi, progettoEsempio, testoPdf } from "./stampe_comune.mjs";

await eseguiProva("real window: tool validation — 129 cases passed, only failed, dossier printed", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  await progettoEsempio(b, s, p);
  await p.vai("toolValidation");

  await p.attendiCss("the summary", "[data-riepilogo-validazione]");
  const riepilogo = await p.script(`
    const r = document.querySelector("[data-riepilogo-validazione]");
    return {
      superati: r.querySelector("[data-superati]").getAttribute("data-superati"),
      totale: r.querySelector("[data-totale]").getAttribute("data-totale"),
      aree: [...r.querySelectorAll("[data-area-riepilogo]")].map((a) => a.getAttribute("data-area-riepilogo")),
      casi: document.querySelectorAll("[data-caso]").length,
      badge: r.textContent.includes("All passed"),
      sottotitolo: document.querySelector("main h1").nextElementSibling?.textContent ?? "",
    };`);
  assert.equal(riepilogo.superati, "129");
  assert.equal(riepilogo.totale, "129");
  assert.equal(riepilogo.casi, 129);
  assert.ok(riepilogo.badge, "the All passed badge");
  assert.deepEqual(riepilogo.aree, [
    "pfd", "pfh", "sif", "unita", "bande", "architettura", "lopa", "rischio", "conformita", "esteso", "spurio",
  ]);
  assert.match(riepilogo.sottotitolo, /^Velmaro 0\.1\.0 · run on /);

  // Only failed cases: none, so only the note remains below the summary.
  await p.clic("[data-solo-falliti] input");
  await p.attendiCss("the note of no failed cases", "[data-nessun-fallito]");
  assert.equal(await p.script("return document.querySelectorAll('[data-caso]').length;"), 0);
  assert.equal(await b.testoDi(s, "[data-nessun-fallito]"), "No failed cases.");

  // Run again: the results come back the same.
  await p.clic("[data-solo-falliti] input");
  await p.clic('[data-azione="riesegui"]');
  await b.attendi("the cases again", 30_000, async () =>
    (await p.script("return document.querySelectorAll('[data-caso]').length;")) === 129 ? true : undefined,
  );

  // The dossier: previewed in the dialog, saved under the proposed name.
  await p.clic('[data-azione="stampa-validazione"]');
  const anteprima = await attendiAnteprima(b, p, "[data-stampa-validazione]");
  assert.ok(anteprima.pagine > 5, `pages: ${anteprima.pagine}`);
  const n = (await p.avvisi()).length;
  await p.clic('[data-dialogo] [data-azione="salva-pdf"]');
  await b.tastiInFinestra("Save PDF…", "Return");
  assert.equal(await p.avviso("ok", n), "PDF saved.");
  const file = path.join(b.cartella, "tool-validation.pdf");
  assert.equal(pagineDi(file), anteprima.pagine);
  const testo = testoPdf(file);
  for (const atteso of ["Tool validation dossier", "Overall outcome", "129 / 129", "Signatures"]) {
    assert.ok(testo.includes(atteso), `the dossier holds ${atteso}`);
  }

  await b.chiudiProgramma(s);
});
