// End-to-end test of the Excel export screen in the real window, with the interface in
// Italian: the first five cards each write their workbook in Italian under the proposed
// name, and the SIF card restricted to one SIF writes the list and that SIF's sheet.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { eseguiProva } from "./banco.mjs";
import { fogliDi, provaExcel } from "./stampe_comune.mjs";

await eseguiProva("real window: Excel export — hazards, C&E, SIF, SRS, documents in Italian; one SIF only", async (b) => {
  await provaExcel(
    b,
    [
      ["hazards", "Hazards"],
      ["ce", "CauseEffect"],
      ["sif", "SIF"],
      ["srs", "SRS"],
      ["documents", "Documents"],
    ],
    async (s, p) => {
      // One SIF only: the list and that SIF's sheet.
      const [sif] = await p.ok("entita_elenco", { tabella: "sif", filtri: {} });
      await p.clicSu(
        "the SIF card's option",
        `return [...document.querySelectorAll('[data-export="sif"] select option')].find((o) => o.value === arguments[0]) ?? null;`,
        String(sif.id),
      );
      const n = (await p.avvisi()).length;
      await p.clic('[data-export="sif"] [data-azione="esporta"]');
      await b.tastiInFinestra("SIF", "Return");
      assert.equal(await p.avviso("ok", n), "File Excel salvato.");
      const soloUna = fs.readdirSync(b.cartella).find((f) => /^SIF_\d{8}\.xlsx$/.test(f));
      assert.deepEqual(
        fogliDi(path.join(b.cartella, soloUna)).map((f) => f.nome),
        ["SIF List", sif.sif_id],
      );
    },
  );
}, { limiteMs: 220_000 });
