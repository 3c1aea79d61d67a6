// End-to-end test of the device library screen in the real window, by clicks and typing,
// the system's file choosers answered by keys: a new library file, two simple devices and
// a composite of both with a certificate, a component refused deletion, three devices
// ticked and exported as ZIP, the archive previewed and imported into a second library
// file, previewed again (already present), and a preview in which every device is a
// conflict. The project is never written.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { eseguiProva } from "./banco.mjs";
import { schermoLibreria } from "./libreria_comune.mjs";

await eseguiProva(
  "real window: library file, composite with components and certificate, ZIP export, preview and import",
  async (b) => {
    const s = await b.avviaProgramma();
    const L = await schermoLibreria(b, s);
    const sessione = await L.ok("sessione", {});

    // A new library file through the system's save dialog, in the program's folder.
    const primo = path.join(b.cartella, "library.vlmlib");
    await L.clic('[data-azione="nuova-libreria"]');
    await L.salvaNelDialogo("New library…");
    await L.attendiSottotitolo(`File: ${primo} · 0 devices`);
    assert.ok(fs.existsSync(primo), "the new library file");

    // Two simple devices and a composite of both.
    await L.nuovoDispositivo({ device_type: "input", manufacturer: "Acme", model: "PT-100", part_number: "A-1", sil_capable: "2" });
    await L.nuovoDispositivo({ device_type: "output", manufacturer: "Valvco", model: "XV-200", sil_capable: "3" });
    await L.nuovoDispositivo({ device_type: "output", manufacturer: "Valvco", model: "XV-ASM", sil_capable: "2" }, true);
    await L.attendiSottotitolo(`File: ${primo} · 3 devices`);
    const campo = await L.campo("library_device", "lambda_du");
    assert.equal(campo.disabilitato, true, "a composite's failure rates come from its components");

    for (const [n, componente] of [
      [1, "Acme PT-100"],
      [2, "Valvco XV-200"],
    ]) {
      // The composite's panel is drawn again when the list reloads after the last write;
      // a click that landed just before that is asked again.
      await b.attendi("the component dialog", 30_000, async () => {
        if (await L.script("return document.querySelector('[data-dialogo-componente]') !== null;")) return true;
        await L.clic('[data-azione="aggiungi-componente"]');
        await b.pausa(1_000);
        return undefined;
      });
      await L.clicSu(
        `the option ${componente}`,
        `return [...document.querySelectorAll("[data-dialogo-componente] select option")]
           .find((o) => o.textContent.startsWith(arguments[0])) ?? null;`,
        componente,
      );
      await L.clic('[data-azione="salva-componente"]');
      await L.attendiAssente("the component dialog closed", "[data-dialogo-componente]");
      await b.attendi(`${n} components`, 20_000, async () =>
        (await L.script("return document.querySelectorAll('[data-componente]').length;")) === n ? true : undefined,
      );
    }
    // The architecture of the two components, and the list's badge.
    await L.attendiCss("the architecture panel", "[data-architettura] [data-composito-arch]");
    assert.equal(await L.script("return document.querySelectorAll('[data-componente-arch]').length;"), 2);
    await L.attendiRighe("the composite's badge", (r) => r.some((x) => x.testo.includes("Composite · 2")));

    // A certificate uploaded through the system's open dialog.
    const certificato = path.join(b.cartella, "SIL-cert.final.pdf");
    fs.writeFileSync(certificato, "%PDF-1.4\n% test certificate\n");
    await L.clic('[data-azione="carica-documento"]');
    await L.apriNelDialogo("Upload document", certificato);
    await L.attendiCss("the document dialog", "[data-dialogo-documento]");
    assert.equal(await L.script("return document.querySelector('[data-dialogo-documento] [name=\"title\"]').value;"), "SIL-cert.final");
    await b.digita(s, '[data-dialogo-documento] [name="certificate_number"]', "C-77");
    let n = (await L.avvisi()).length;
    await L.clic('[data-azione="salva-documento"]');
    assert.equal(await L.avviso("ok", n), "Saved");
    await L.attendiCss("the certificate in the list", "[data-documenti] [data-documento]");
    const byte = fs.statSync(certificato).size;
    assert.ok((await b.testoDi(s, "[data-documenti]")).includes(`Certificate · SIL-cert.final.pdf · ${byte} B`));
    await L.attendiRighe("the composite's document badge", (r) => r.some((x) => x.testo.includes("1 doc")));

    // A component cannot be deleted: the back end's refusal as an error notice.
    await L.apriDispositivo("Acme PT-100");
    n = (await L.avvisi()).length;
    const prima = b.finestreSistema();
    await L.clic('[data-azione="elimina"]');
    await L.rispondiConferma(prima, true);
    assert.equal(
      await L.avviso("errore", n),
      "The device is a component of a composite device: remove it from the composite first.",
    );
    assert.equal((await L.righe()).length, 3);

    // Three devices ticked (the click on a box opens nothing) and exported as ZIP.
    const righe = await L.righe();
    for (const r of righe) await L.clic(`[data-spunta="${r.id}"]`);
    await L.attendiRighe("three ticked rows", (r) => r.every((x) => x.spuntata));
    assert.equal(await b.testoDi(s, "[data-titolo-dettaglio]"), "Acme PT-100");
    assert.equal(await b.testoDi(s, '[data-azione="esporta-zip"]'), "Export ZIP (3 selected)");
    const archivio = path.join(b.cartella, "device-library.vlmlib.zip");
    n = (await L.avvisi()).length;
    await L.clic('[data-azione="esporta-zip"]');
    await L.salvaNelDialogo("Export ZIP");
    assert.equal(await L.avviso("ok", n), "Export done: devices 3, documents 1.");
    assert.ok(fs.existsSync(archivio), "the archive");

    // A second library file: the ticks and the selection go.
    const secondo = path.join(b.cartella, "second.vlmlib");
    await L.clic('[data-azione="nuova-libreria"]');
    await L.salvaNelDialogo("New library…", "second.vlmlib");
    await L.attendiSottotitolo(`File: ${secondo} · 0 devices`);
    assert.equal(await b.testoDi(s, '[data-azione="esporta-zip"]'), "Export ZIP (all)");
    assert.equal(await L.presente("[data-dettaglio-libreria]"), false);

    // The archive previewed and imported: three new devices.
    const anteprima = async () => {
      await L.clic('[data-azione="importa-zip"]');
      await L.apriNelDialogo("Import ZIP", archivio);
      await L.attendiCss("the import dialog", "[data-import-zip]");
      return {
        conteggi: await L.script("return [...document.querySelectorAll('[data-conteggio-stato]')].map((e) => e.textContent);"),
        modo: await L.presente("[data-modo-import]"),
        disabilitato: await L.script("return document.querySelector('[data-azione=\"conferma-import\"]').disabled;"),
        dettagli: await L.script(
          "return [...document.querySelectorAll('tr[data-voce-import]')].map((r) => r.textContent);",
        ),
      };
    };
    let a = await anteprima();
    assert.deepEqual(a.conteggi, ["New: 3", "Already present: 0", "Conflict: 0"]);
    assert.equal(a.modo, false);
    assert.equal(a.disabilitato, false);
    assert.ok(a.dettagli.some((d) => d.includes("XV-ASM (Composite)") && d.includes("1 document")), JSON.stringify(a.dettagli));
    n = (await L.avvisi()).length;
    await L.clic('[data-azione="conferma-import"]');
    assert.equal(
      await L.avviso("ok", n),
      "Import completed. Created: 3, updated: 0, skipped: 0, conflicts: 0, documents: 1.",
    );
    await L.attendiAssente("the import dialog closed", "[data-import-zip]");
    await L.attendiSottotitolo(`File: ${secondo} · 3 devices`);
    await L.attendiRighe("the imported devices", (r) => r.length === 3);

    // Again: every device already present, the mode offered; cancelled.
    a = await anteprima();
    assert.deepEqual(a.conteggi, ["New: 0", "Already present: 3", "Conflict: 0"]);
    assert.equal(a.modo, true);
    await L.clic('[data-azione="annulla-import"]');
    await L.attendiAssente("the import dialog closed", "[data-import-zip]");

    // Each library device of another type than the archive's: every entry a conflict,
    // and nothing to import.
    for (const d of await L.ok("libreria_elenco", { filtro: null })) {
      await L.ok("libreria_aggiorna", { id: d.id, dati: { device_type: d.device_type === "output" ? "logic" : "output" } });
    }
    a = await anteprima();
    assert.deepEqual(a.conteggi, ["New: 0", "Already present: 0", "Conflict: 3"], JSON.stringify(a.dettagli));
    assert.equal(a.disabilitato, true);
    assert.equal(a.modo, false);
    await L.clic('[data-azione="annulla-import"]');

    // Nothing of this touched the project.
    assert.deepEqual(await L.ok("sessione", {}), sessione);
    assert.deepEqual(await L.errori(), ["The device is a component of a composite device: remove it from the composite first."]);
    await b.chiudiProgramma(s);
  },
  { limiteMs: 230_000 },
);
