// End-to-end test of the registers' size watching in the real window: visits of the hazard,
// device and SIF registers raise no error in the page. The list watches its box, its
// table, its header cells and its first row for their sizes and sets what they change on
// the box; set while the engine delivered the sizes, it changed sizes watched in the same
// frame, and the engine raised "ResizeObserver loop completed with undelivered
// notifications" at about every other visit.
import assert from "node:assert/strict";
import { eseguiProva } from "./banco.mjs";
import { pagina } from "./registri_comune.mjs";
import { progettoEsempio } from "./stampe_comune.mjs";

await eseguiProva("real window: register visits raise no error in the page", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  await progettoEsempio(b, s, p, "en");
  await p.script(
    `window.__erroriPagina = [];
     window.addEventListener("error", (e) => window.__erroriPagina.push(String(e.message)));
     return null;`,
  );
  for (let giro = 0; giro < 6; giro++) {
    for (const [voce, tabella] of [
      ["hazards", "hazard"],
      ["devices", "device"],
      ["sifs", "sif"],
    ]) {
      await p.vai(voce);
      await p.attendiCss(`the rows of ${tabella}`, `[data-registro="${tabella}"] tr[data-riga]`);
      // The page drawn twice over before the next visit: what its sizes change is set.
      await b.scriptAsincrono(
        s,
        "const fatto = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => fatto(null)));",
      );
    }
  }
  assert.deepEqual(await p.script("return window.__erroriPagina;"), []);
  await b.chiudiProgramma(s);
});
