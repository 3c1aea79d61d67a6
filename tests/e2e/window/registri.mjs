// End-to-end test of the generic register in the real window, by clicks and typing, on
// the hazard register: a new hazard saved and shown as the back end stored it, the
// search over a column that the list does not show, the sort by shown name with empty cells, the
// deletion asked through the system's confirmation box, and the history of a row
// after two saved versions.
import assert from "node:assert/strict";
import { eseguiProva } from "./banco.mjs";
import { nuovoProgetto, pagina } from "./registri_comune.mjs";

await eseguiProva("real window: hazard register — new row, search, sort, delete, history", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  await nuovoProgetto(b, s, p, "IMP-1");

  // Twenty-eight hazards through the bridge; four share a word of their description, two
  // of those have a category and two have none.
  const categorie = (await p.ok("entita_elenco", { tabella: "hazard_category", filtri: {} })).map((c) => c.id);
  for (let i = 0; i < 28; i++) {
    const gruppo = i < 4;
    await p.ok("entita_crea", {
      tabella: "hazard",
      dati: {
        hazard_id: `HZ${100 + i}`,
        title: `Batch hazard ${i}`,
        description: gruppo ? "sortgroup" : "",
        category_id: gruppo && i % 2 === 1 ? categorie[i === 1 ? 1 : 0] : null,
        severity: 2,
        likelihood: 2,
      },
    });
  }
  await p.ricarica();
  await p.vai("hazards");
  await p.attendiRighe("hazard", (r) => r.length === 28);

  // New: the form starts empty; the required fields and a description typed; Create.
  await p.clicControllo("hazard", '[data-azione="nuovo"]');
  await p.scrivi("hazard", "hazard_id", "HZ001");
  await p.scrivi("hazard", "title", "Runaway reaction");
  await p.scrivi("hazard", "description", "Cooling lost, quenchwater unavailable");
  await p.scrivi("hazard", "severity", "4");
  await p.scrivi("hazard", "likelihood", "4");
  let n = (await p.avvisi()).length;
  await p.clicControllo("hazard", '[data-azione="salva"]');
  assert.equal(await p.avviso("ok", n), "Created");

  // The form shows the row as stored, with the risk level and SIL target the back end
  // derived; the reloaded list highlights it.
  const [salvato] = await p.ok("entita_elenco", { tabella: "hazard", filtri: { hazard_id: "HZ001" } });
  assert.ok(salvato.risk_level, JSON.stringify(salvato));
  await b.attendi("the stored row in the form", 20_000, async () =>
    (await p.campo("hazard", "risk_level"))?.valore === String(salvato.risk_level) ? true : undefined,
  );
  for (const c of ["hazard_id", "title", "description", "severity", "likelihood", "sil_target"]) {
    assert.equal((await p.campo("hazard", c)).valore, String(salvato[c]), c);
  }
  assert.equal(await b.testoDi(s, '[data-registro="hazard"] [data-dettaglio] h2'), "HZ001 — Runaway reaction");
  await p.attendiRighe("hazard", (r) => r.length === 29 && r.find((x) => x.id === String(salvato.id))?.selezionata);
  assert.equal((await p.righe("hazard")).filter((x) => x.selezionata).length, 1);

  // Search: a word of the description alone (not a list column) finds the row.
  await p.cerca("hazard", "QUENCHWATER");
  const trovate = await p.attendiRighe("hazard", (r) => r.length === 1);
  assert.deepEqual(trovate.map((r) => r.id), [String(salvato.id)]);

  // A row's id is a number and is not searched: the search for the id of a row none of
  // whose texts holds it finds exactly the rows whose texts do (dates, identifiers…).
  const tutte = await p.ok("entita_elenco", { tabella: "hazard", filtri: {} });
  const testi = (r) => Object.values(r).filter((v) => typeof v === "string").map((v) => v.toLowerCase());
  const bersaglio = tutte.find((r) => r.id >= 10 && !testi(r).some((t) => t.includes(String(r.id))));
  assert.ok(bersaglio, "a row whose texts do not hold its id");
  const attese = tutte.filter((r) => testi(r).some((t) => t.includes(String(bersaglio.id)))).map((r) => String(r.id));
  await p.cerca("hazard", String(bersaglio.id));
  const perId = await p.attendiRighe("hazard", (r) => r.length === attese.length);
  assert.deepEqual(perId.map((r) => r.id).sort(), [...attese].sort());
  assert.ok(!perId.some((r) => r.id === String(bersaglio.id)), "the row is not found by its id");

  // Sort by category with empty cells: ascending, then descending, the empty ones last.
  await p.cerca("hazard", "sortgroup");
  await p.attendiRighe("hazard", (r) => r.length === 4);
  const perCategoria = async (verso) => {
    await p.clic('[data-registro="hazard"] th[data-colonna="category_id"]');
    await p.attendiCss(`the ${verso} sort`, `[data-registro="hazard"] th[data-colonna="category_id"][data-ordine="${verso}"]`);
    const righe = await p.righe("hazard");
    return righe.map((r) => tutte.find((h) => String(h.id) === r.id)?.category_id ?? null);
  };
  // Categories sort by their names, as the cells show them, not by their ids.
  const nomi = new Map((await p.ok("entita_elenco", { tabella: "hazard_category", filtri: {} })).map((c) => [c.id, c.name]));
  const [c1, c2] = [categorie[0], categorie[1]].sort((x, y) => nomi.get(x).localeCompare(nomi.get(y), "en-GB"));
  assert.deepEqual(await perCategoria("asc"), [c1, c2, null, null]);
  assert.deepEqual(await perCategoria("desc"), [c2, c1, null, null]);
  await p.cerca("hazard", "");
  await p.attendiRighe("hazard", (r) => r.length === 29);

  // Delete asks through the system's confirmation box: Cancel keeps the row, OK deletes it.
  const vittima = tutte.find((r) => r.hazard_id === "HZ127");
  // The list may still be drawn again after the search was cleared; a click that lands on
  // the row being replaced is lost, so the row is clicked once more if it does not open.
  const aperta = `[data-registro="hazard"] [data-riga="${vittima.id}"][data-selezionata]`;
  await p.apriRiga("hazard", vittima.id);
  await p.attendiCss("the row to delete", aperta).catch(async () => {
    await p.apriRiga("hazard", vittima.id);
    await p.attendiCss("the row to delete, clicked again", aperta);
  });
  let finestre = b.finestreSistema();
  await p.clicControllo("hazard", '[data-azione="elimina"]');
  await p.rispondiConferma(finestre, false);
  assert.equal((await p.ok("entita_elenco", { tabella: "hazard", filtri: { hazard_id: "HZ127" } })).length, 1);
  assert.ok((await p.righe("hazard")).find((r) => r.id === String(vittima.id))?.selezionata, "still open");
  n = (await p.avvisi()).length;
  finestre = b.finestreSistema();
  await p.clicControllo("hazard", '[data-azione="elimina"]');
  await p.rispondiConferma(finestre, true);
  assert.equal(await p.avviso("ok", n), "Deleted");
  await p.attendiRighe("hazard", (r) => r.length === 28 && !r.some((x) => x.id === String(vittima.id)));
  assert.equal(await p.presente('[data-registro="hazard"] [data-dettaglio]'), false, "the row closed");
  assert.equal((await p.ok("entita_elenco", { tabella: "hazard", filtri: { hazard_id: "HZ127" } })).length, 0);

  // History: nothing before a version is saved; after one version and a change saved in
  // a second one, the update (the title with its catalogue label) above the creation.
  await p.apriRiga("hazard", salvato.id);
  await p.clicControllo("hazard", '[data-azione="storia"]');
  await b.attendi("the empty history", 20_000, async () =>
    (await b.testoDi(s, "[data-dialogo]"))?.includes("No versions yet.") ? true : undefined,
  );
  await p.chiudiDialoghi();
  await p.salvaVersione("Hazards");
  await p.scrivi("hazard", "title", "Runaway reaction in R-1");
  n = (await p.avvisi()).length;
  await p.clicControllo("hazard", '[data-azione="salva"]');
  assert.equal(await p.avviso("ok", n), "Saved");
  await p.salvaVersione("Title of HZ001");
  await p.clicControllo("hazard", '[data-azione="storia"]');
  const storia = await b.attendi("the history's entries", 20_000, async () => {
    const v = await p.script(`
      return [...document.querySelectorAll("[data-dialogo] [data-commit]")].map((c) => ({
        azione: c.querySelector("[data-azione-commit]").getAttribute("data-azione-commit"),
        campi: [...c.querySelectorAll("tr[data-campo]")].map((r) => [r.getAttribute("data-campo"), ...[...r.children].map((td) => td.textContent)]),
      }));`);
    return v.length === 2 ? v : undefined;
  });
  assert.deepEqual(storia[0], {
    azione: "update",
    campi: [["title", "Title", "Runaway reaction", "Runaway reaction in R-1"]],
  });
  assert.equal(storia[1].azione, "create");
  assert.deepEqual(
    storia[1].campi.find((c) => c[0] === "title"),
    ["title", "Title", "", "Runaway reaction"],
  );
  await p.chiudiDialoghi();

  assert.deepEqual(await p.errori(), [], "no error notice");
  await b.chiudiProgramma(s);
});
