// End-to-end test of the Excel export screen in the real window, with the interface in
// Italian: the last five cards each write their workbook in Italian under the proposed
// name, and a cancelled save dialog writes nothing and says nothing.
import assert from "node:assert/strict";
import fs from "node:fs";
import { eseguiProva } from "./banco.mjs";
import { provaExcel } from "./stampe_comune.mjs";

await eseguiProva("real window: Excel export — proof tests, operation, cybersecurity, programs, audits in Italian; cancel", async (b) => {
  await provaExcel(
    b,
    [
      ["proof_tests", "ProofTests"],
      ["operations", "OperationMaintenance"],
      ["cybersecurity", "Cybersecurity"],
      ["application_programs", "ApplicationPrograms"],
      ["audits", "FSM_Audits"],
    ],
    async (s, p) => {
      // Cancelled: no file, no notice.
      const prima = fs.readdirSync(b.cartella).sort();
      const n = (await p.avvisi()).length;
      await p.clic('[data-export="audits"] [data-azione="esporta"]');
      await b.tastiInFinestra("Audit FSM", "Escape");
      await b.pausa(1500);
      assert.deepEqual((await p.avvisi()).slice(n), []);
      assert.deepEqual(fs.readdirSync(b.cartella).sort(), prima);
    },
  );
}, { limiteMs: 220_000 });
