// End-to-end test of the device library's CSV exchange in the real window, by clicks and
// the system's file choosers answered by keys: a CSV file with good rows and seven bad
// ones imported (one summary notice, five row notices, the list reloaded), a search and a
// type filter over the result, and the library exported as CSV.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { eseguiProva } from "./banco.mjs";
import { schermoLibreria } from "./libreria_comune.mjs";

const LAMBDA_NEGATIVO = "λDU (FIT) cannot be negative.";

await eseguiProva(
  "real window: library CSV import with row errors, search and type filter, CSV export",
  async (b) => {
    const s = await b.avviaProgramma();
    const L = await schermoLibreria(b, s);
    await L.ok("libreria_scegli", { percorso: path.join(b.cartella, "csv.vlmlib") });
    await L.ricarica();
    await L.vai("library");
    await L.attendiSottotitolo(`File: ${path.join(b.cartella, "csv.vlmlib")} · 0 devices`);

    // Three good rows and seven with a negative failure rate.
    const csv = path.join(b.cartella, "devices.csv");
    const righe = ["device_type,manufacturer,model,part_number,lambda_du"];
    righe.push("input,Acme,PT-100,A-1,120", "logic,Logix,LS-9,L-9,", "output,Valvco,XV-200,V-2,350");
    for (let i = 1; i <= 7; i++) righe.push(`input,Bad,B-${i},,-5`);
    fs.writeFileSync(csv, `${righe.join("\n")}\n`);

    const n = (await L.avvisi()).length;
    await L.clic('[data-azione="importa-csv"]');
    await L.apriNelDialogo("Import CSV", csv);
    const avvisi = await L.avvisiDa(n, 6);
    await b.pausa(500);
    const tutti = (await L.avvisi()).slice(n);
    assert.equal(tutti.length, 6, JSON.stringify(tutti));
    assert.deepEqual(tutti[0], { tipo: "ok", testo: "CSV import completed. Created: 3, updated: 0, skipped: 7." });
    assert.deepEqual(
      avvisi.slice(1).map((a) => [a.tipo, a.testo.replace(/:.*/, "")]),
      [2, 3, 4, 5, 6].map((r) => ["ok", `Row ${r + 3}`]),
    );
    assert.equal(avvisi[1].testo, `Row 5: ${LAMBDA_NEGATIVO}`);
    await L.attendiRighe("the imported devices", (r) => r.length === 3);
    await L.attendiSottotitolo(`File: ${path.join(b.cartella, "csv.vlmlib")} · 3 devices`);

    // The search asks the library once the typing stops; the type filter narrows further.
    await L.cerca("library_device", "valv");
    await L.attendiRighe("the search's row", (r) => r.length === 1 && r[0].testo.includes("XV-200"));
    await L.cerca("library_device", "");
    await L.attendiRighe("all rows again", (r) => r.length === 3);
    await L.clicSu("the type Logic solver", "return document.querySelector('select[name=\"tipo\"] option[value=\"logic\"]');");
    await L.attendiRighe("the logic solver", (r) => r.length === 1 && r[0].testo.includes("LS-9"));

    // The whole library as CSV, through the save dialog's proposed name.
    const uscita = path.join(b.cartella, "device_library.csv");
    const m = (await L.avvisi()).length;
    await L.clic('[data-azione="esporta-csv"]');
    await L.salvaNelDialogo("Export CSV");
    assert.equal(await L.avviso("ok", m), "Exported 3 devices.");
    const esportato = fs.readFileSync(uscita, "utf8").trim().split(/\r?\n/);
    assert.equal(esportato.length, 4);
    assert.ok(esportato[0].startsWith("device_type,manufacturer,model,"), esportato[0]);

    await b.chiudiProgramma(s);
  },
  { limiteMs: 200_000 },
);
