// End-to-end test of the Excel export screen in the real window, with the interface in
// Italian, on the example project: each of the ten cards writes, through the system's
// save dialog, the workbook under the proposed name, which openpyxl opens and which holds
// the Italian texts (the same as the Italian export of the bridge, unlike the English
// one); the SIF card restricted to one SIF; a cancelled dialog writes nothing.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { eseguiProva } from "./banco.mjs";
import { pagina } from "./registri_comune.mjs";
import { fogliDi, progettoEsempio } from "./stampe_comune.mjs";

const CARTE = [
  ["hazards", "Hazards"],
  ["ce", "CauseEffect"],
  ["sif", "SIF"],
  ["srs", "SRS"],
  ["documents", "Documents"],
  ["proof_tests", "ProofTests"],
  ["operations", "OperationMaintenance"],
  ["cybersecurity", "Cybersecurity"],
  ["application_programs", "ApplicationPrograms"],
  ["audits", "FSM_Audits"],
];

await eseguiProva("real window: Excel export — ten workbooks in Italian, one SIF only, cancel", async (b) => {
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
  for (const [tipo, prefisso] of CARTE) {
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

  // One SIF only: the list and that SIF's sheet.
  const [sif] = await p.ok("entita_elenco", { tabella: "sif", filtri: {} });
  await p.clicSu(
    "the SIF card's option",
    `return [...document.querySelectorAll('[data-export="sif"] select option')].find((o) => o.value === arguments[0]) ?? null;`,
    String(sif.id),
  );
  let n = (await p.avvisi()).length;
  await p.clic('[data-export="sif"] [data-azione="esporta"]');
  await b.tastiInFinestra("SIF", "Return");
  assert.equal(await p.avviso("ok", n), "File Excel salvato.");
  const soloUna = fs.readdirSync(b.cartella).find((f) => /^SIF_\d{8}\.xlsx$/.test(f));
  assert.deepEqual(
    fogliDi(path.join(b.cartella, soloUna)).map((f) => f.nome),
    ["SIF List", sif.sif_id],
  );

  // Cancelled: no file, no notice.
  const prima = fs.readdirSync(b.cartella).sort();
  n = (await p.avvisi()).length;
  await p.clic('[data-export="audits"] [data-azione="esporta"]');
  await b.tastiInFinestra("Audit FSM", "Escape");
  await b.pausa(1500);
  assert.deepEqual((await p.avvisi()).slice(n), []);
  assert.deepEqual(fs.readdirSync(b.cartella).sort(), prima);

  await b.chiudiProgramma(s);
});
