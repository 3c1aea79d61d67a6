// End-to-end test of the reports screen in the real window, on the example project: the
// "project" print previewed (page count shown, only the pages near the view drawn, the
// last one drawn once scrolled to) and saved to a PDF that poppler reads with the same
// count; the "sif" print with a chosen SIF; a title with characters a file name cannot
// hold; a preset saved and loaded; the report header changed by the administrator and
// followed by the preview without a click on refresh; a cancelled save that writes
// nothing; and a user without the administrator role, who has no header button.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { eseguiProva } from "./banco.mjs";
import { pagina } from "./registri_comune.mjs";
import { attendiAnteprima, pagineDi, progettoEsempio, sostituisciTesto, testoPdf } from "./stampe_comune.mjs";

await eseguiProva(
  "real window: reports — project print previewed and saved, SIF print, safe file name, preset, header, roles",
  async (b) => {
    const s = await b.avviaProgramma();
    const p = pagina(b, s);
    await progettoEsempio(b, s, p);
    await p.vai("reports");

    // Nothing chosen: the hint, the save buttons disabled.
    await p.attendiCss("the empty preview's hint", "[data-nessuna-anteprima]");
    assert.equal(await p.script('return document.querySelector(\'[data-azione="salva-pdf"]\').disabled;'), true);

    // The "project" print: all 24 sections, previewed.
    await p.clicSu(
      "the project print's Use button",
      'return document.querySelector(\'[data-stampa="project"] [data-azione="usa-stampa"]\');',
    );
    const progetto = await attendiAnteprima(b, p);
    assert.equal(await p.script("return document.querySelectorAll('[data-sezione-scelta]').length;"), 24);
    assert.equal(progetto.testo, `${progetto.pagine} pages`);
    assert.equal(progetto.cornici, progetto.pagine);
    assert.ok(progetto.pagine > 20, `pages: ${progetto.pagine}`);
    // Only the pages near the view are drawn; the last one once the list is scrolled to it.
    assert.ok(progetto.disegnate < progetto.pagine / 2, `drawn: ${progetto.disegnate}`);
    await p.script(
      "const a = document.querySelector('[data-anteprima-pdf]'); a.scrollTop = a.scrollHeight; return null;",
    );
    await p.attendiCss("the last page drawn", `[data-pagina="${progetto.pagine}"][data-disegnata]`);
    assert.equal(await p.presente('[data-pagina="1"][data-disegnata]'), false, "the first page let go");

    // Saved: the proposed name is the print's title; poppler reads the same page count.
    let n = (await p.avvisi()).length;
    await p.clic('[data-azione="salva-pdf"]');
    await b.tastiInFinestra("Save PDF…", "Return");
    assert.equal(await p.avviso("ok", n), "PDF saved.");
    const dossier = path.join(b.cartella, "Project safety dossier.pdf");
    assert.equal(pagineDi(dossier), progetto.pagine);

    // A cancelled save writes nothing and says nothing.
    fs.rmSync(dossier);
    n = (await p.avvisi()).length;
    await p.clic('[data-azione="salva-pdf"]');
    await b.tastiInFinestra("Save PDF…", "Escape");
    await b.pausa(1500);
    assert.deepEqual((await p.avvisi()).slice(n), []);
    assert.equal(fs.existsSync(dossier), false);

    // The "sif" print with one SIF chosen in its picker: that SIF in the SIF report, all
    // signatures; the title typed with characters no file name may hold.
    const sif = (await p.ok("entita_elenco", { tabella: "sif", filtri: {} }))[1];
    await p.clicSu(
      "the SIF picker's option",
      `return [...document.querySelectorAll('[data-stampa="sif"] select option')].find((o) => o.value === arguments[0]) ?? null;`,
      String(sif.id),
    );
    await p.clicSu("the SIF print's Use button", 'return document.querySelector(\'[data-stampa="sif"] [data-azione="usa-stampa"]\');');
    await b.attendi("the SIF print's selection", 20_000, async () => {
      const scelte = await p.script(
        "return [...document.querySelectorAll('[data-sezione-scelta]')].map((e) => [e.getAttribute('data-sezione-scelta'), e.querySelector('select')?.value ?? null]);",
      );
      return JSON.stringify(scelte) === JSON.stringify([["sif.report", String(sif.id)], ["signatures", null]]) ? true : undefined;
    });
    const stampaSif = await attendiAnteprima(b, p, "", progetto.dimensione);
    assert.ok(stampaSif.pagine < progetto.pagine);
    await sostituisciTesto(b, s, 'input[name="titolo"]', "Plant A/B: final");
    const conTitolo = await attendiAnteprima(b, p, "", stampaSif.dimensione);
    n = (await p.avvisi()).length;
    await p.clic('[data-azione="salva-pdf"]');
    await b.tastiInFinestra("Save PDF…", "Return");
    assert.equal(await p.avviso("ok", n), "PDF saved.");
    const fileSif = path.join(b.cartella, "Plant A_B_ final.pdf");
    assert.equal(pagineDi(fileSif), conTitolo.pagine);
    const testoSif = testoPdf(fileSif);
    assert.match(testoSif, /Plant A\/B: final/);
    assert.ok(testoSif.includes(sif.sif_id), `the chosen SIF ${sif.sif_id}`);
    const altre = (await p.ok("entita_elenco", { tabella: "sif", filtri: {} })).filter((r) => r.id !== sif.id);
    for (const r of altre) assert.ok(!testoSif.includes(`${r.sif_id} —`), `another SIF printed: ${r.sif_id}`);

    // A preset: saved under the title proposed, loaded back after the selection changed.
    n = (await p.avvisi()).length;
    await p.clic('[data-azione="salva-preset"]');
    await b.attendi("the preset name", 20_000, async () =>
      (await p.script("return document.querySelector('input[name=\"nome\"]')?.value ?? null;")) === "Plant A/B: final"
        ? true
        : undefined,
    );
    await p.clic('[data-azione="conferma-nome"]');
    assert.equal(await p.avviso("ok", n), "Saved");
    await p.attendiCss("the preset in the list", "[data-preset]");
    await p.clicSu("the project print's Use button", 'return document.querySelector(\'[data-stampa="project"] [data-azione="usa-stampa"]\');');
    await b.attendi("the project print chosen", 20_000, async () =>
      (await p.script("return document.querySelectorAll('[data-sezione-scelta]').length;")) === 24 ? true : undefined,
    );
    await p.clic('[data-preset] [data-azione="carica-preset"]');
    await b.attendi("the preset loaded", 30_000, async () => {
      const v = await p.script(
        "return [document.querySelectorAll('[data-sezione-scelta]').length, document.querySelector('input[name=\"titolo\"]').value, document.querySelector('[data-sezione-scelta=\"sif.report\"] select')?.value];",
      );
      if (JSON.stringify(v) === JSON.stringify([2, "Plant A/B: final", String(sif.id)])) return true;
      // On a loaded machine the page can still be moving while the click lands (the chosen
      // sections being drawn), so the click may hit beside the button: loading the preset
      // again gives the same selection, so it is asked again until it shows.
      if (v[0] === 24) await p.clic('[data-preset] [data-azione="carica-preset"]');
      return undefined;
    });
    const [riga] = await p.ok("entita_elenco", { tabella: "pdf_preset", filtri: {} });
    assert.equal(riga.name, "Plant A/B: final");
    assert.deepEqual(JSON.parse(riga.selection).sezioni, [
      { id: "sif.report", params: { sif: sif.id } },
      { id: "signatures", params: {} },
    ]);
    const prima = await attendiAnteprima(b, p);

    // The header, changed by the administrator: the preview follows without a refresh.
    await p.clic('[data-azione="intestazione-report"]');
    await p.attendiCss("the header dialog", "[data-intestazione-report]");
    await sostituisciTesto(b, s, 'textarea[name="header_lines"]', "Officine Verdi Engineering Ltd");
    n = (await p.avvisi()).length;
    await p.clic('[data-azione="salva-intestazione"]');
    assert.equal(await p.avviso("ok", n), "Saved");
    await p.attendiAssente("the header dialog closed", "[data-dialogo]");
    const dopo = await attendiAnteprima(b, p, "", prima.dimensione);
    assert.notEqual(dopo.dimensione, prima.dimensione);
    n = (await p.avvisi()).length;
    fs.rmSync(fileSif);
    await p.clic('[data-azione="salva-pdf"]');
    await b.tastiInFinestra("Save PDF…", "Return");
    assert.equal(await p.avviso("ok", n), "PDF saved.");
    assert.match(testoPdf(fileSif), /Officine Verdi Engineering Ltd/);

    // A user without the administrator role: no header button.
    const utenti = await p.ok("utenti_elenco", {});
    const altro = utenti.find((u) => u.attivo && !u.ruoli.includes("amministratore"));
    assert.ok(altro, JSON.stringify(utenti));
    await p.ok("utente_reimposta_password", { id: altro.id, nuova: "Stampe-prova-42" });
    await p.accedi(altro.uid, "Stampe-prova-42");
    await p.vai("reports");
    await p.attendiCss("the standard prints", '[data-stampa="project"]');
    assert.equal(await p.presente('[data-azione="intestazione-report"]'), false);
    assert.equal(await p.presente('[data-azione="aggiorna-anteprima"]'), true);

    await b.chiudiProgramma(s);
  },
  { limiteMs: 220_000 },
);
