// End-to-end test of the library ZIP preview in the real window at 1280×800, in English
// and in Italian: a model ("PT-100", "XV-200-ASM") is never broken at its hyphen.
import assert from "node:assert/strict";
import path from "node:path";
import { eseguiProva } from "./banco.mjs";
import { schermoLibreria } from "./libreria_comune.mjs";

await eseguiProva("real window: the library ZIP preview keeps a model on one line", async (b) => {
  const s = await b.avviaProgramma();
  const L = await schermoLibreria(b, s);
  assert.deepEqual(await L.script("return [innerWidth, innerHeight];"), [1280, 800]);
  await L.ok("libreria_scegli", {
    percorso: path.join(b.cartella, "library.vlmlib"),
  });
  const creati = [];
  for (const model of ["PT-100", "XV-200-ASM"]) {
    creati.push(
      (
        await L.ok("libreria_crea", {
          dati: {
            device_type: "input",
            manufacturer: "Acme",
            model,
            sil_capable: 2,
          },
        })
      ).id,
    );
  }
  const archivio = path.join(b.cartella, "devices.zip");
  await L.ok("libreria_esporta_zip", { percorso: archivio, ids: creati });
  await L.ricarica();
  await L.vai("library");
  await L.attendiCss("the library screen", '[data-azione="importa-zip"]');
  for (const lingua of ["en", "it"]) {
    if (lingua === "it") await L.clic('select[name="lingua"] option[value="it"]');
    await L.clic('[data-azione="importa-zip"]');
    await L.apriNelDialogo(lingua === "en" ? "Import ZIP" : "Importa ZIP", archivio);
    await L.attendiCss("the import dialog", "tr[data-voce-import]");
    const righe = await L.script(`
        // The columns squeezed as a long detail squeezes them: each cell as narrow as its text allows.
        const celle = [...document.querySelectorAll("tr[data-voce-import] td[data-colonna='model']")];
        for (const td of celle) td.style.width = "1px";
        return celle.map((td) => {
          const testo = td.firstChild && td.firstChild.nodeType === 3 ? td : td.querySelector("span") ?? td;
          const r = document.createRange();
          r.selectNodeContents(testo);
          const righe = new Set([...r.getClientRects()].map((x) => Math.round(x.top)));
          return [td.textContent, righe.size];
        });`);
    assert.deepEqual(
      righe.map(([t, n]) => [t.replace(/ \(.*$/, ""), n]),
      [
        ["PT-100", 1],
        ["XV-200-ASM", 1],
      ],
      `${lingua}: ${JSON.stringify(righe)}`,
    );
    await L.chiudiDialoghi();
  }
});
