// End-to-end test of the project data screen and of the registers for a team member in
// the real window: the administrator exports a clean copy through the system's save
// dialog; the copy opens as a project, where a team member signs in and finds the
// registers read-only (no New, no Delete, no Save, disabled fields) except the SRS
// comments, which the member adds to, and the project data without the export.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { eseguiProva } from "./banco.mjs";
import { nuovoProgetto, pagina, semina } from "./registri_comune.mjs";

await eseguiProva("real window: export a copy, open it, a team member's read-only registers and SRS comment", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  await nuovoProgetto(b, s, p, "IMP-1");
  const id = await semina(p);
  await p.ok("utente_crea", { dati: { uid: "mrossi", nome: "Mario Rossi", attivo: true, ruoli: ["team_member"] }, password: "segreta-1" });
  await p.ricarica();

  // Export a copy: the save dialog proposes the code followed by "-copy.velmaro" in the
  // program's folder, Enter accepts it; the open project and its count of unsaved
  // changes stay as they were.
  await p.vai("projectInfo");
  await p.attendiCss("the project form", '[data-modulo="project"] [data-campo="name"]');
  const conteggio = () => b.testoDi(s, '[data-azione="salva-versione"] [data-conteggio]');
  const modifiche = await conteggio();
  assert.ok(Number(modifiche) > 0, modifiche);
  let n = (await p.avvisi()).length;
  await p.clic('[data-azione="esporta-copia"]');
  await b.tastiInFinestra("Export a copy…", "Return");
  assert.equal(await p.avviso("ok", n), "Copy of the project saved.");
  const copia = path.join(b.cartella, "IMP-1-copy.velmaro");
  assert.ok(fs.existsSync(copia), "the copy's file");
  assert.equal(await conteggio(), modifiche);
  assert.equal((await p.ok("sessione", {})).percorso, path.join(b.cartella, "IMP-1.velmaro"));

  // The copy opens as a project.
  await p.clic('[data-azione="chiudi-progetto"]');
  await b.attendiSchermata(s, "iniziale");
  await p.ok("progetto_apri", { percorso: copia });
  assert.equal((await p.ok("sessione", {})).percorso, copia);
  await p.ricarica();
  await p.accedi("mrossi", "segreta-1");
  assert.match(await b.testoDi(s, "[data-ruoli]"), /Team member$/);

  // Registers of three kinds of role: no New; an open row with History but no Delete,
  // no Save and every field disabled.
  const pulsantiPropri = (tabella) =>
    p.script(
      `const r = [...document.querySelectorAll('[data-registro="' + arguments[0] + '"]')].pop();
       return ["nuovo", "storia", "elimina", "salva"].filter((a) =>
         [...r.querySelectorAll('[data-azione="' + a + '"]')].some((e) => e.closest("[data-registro]") === r));`,
      tabella,
    );
  const abilitati = (tabella) =>
    p.script(
      `return [...document.querySelectorAll('[data-modulo="' + arguments[0] + '"] :is(input, select, textarea)')].filter((e) => !e.disabled).length;`,
      tabella,
    );
  // A cell of the risk matrix opens its form read-only, without Save.
  await p.vai("riskMatrix");
  await p.clic('[data-cella="S4L2"]');
  await p.attendiCss("the cell's form", '[data-dialogo] [data-modulo="risk_matrix"]');
  assert.equal(await p.presente('[data-dialogo] [data-azione="salva"]'), false, "no Save on a matrix cell");
  assert.equal(await abilitati("risk_matrix"), 0, "the fields of risk_matrix");
  await p.chiudiDialoghi();
  for (const [voce, tabella] of [
    ["hazards", "hazard"],
  ]) {
    await p.vai(voce);
    await p.apriRiga(tabella, id[tabella] ?? 1);
    await p.attendiCss(`the form of ${tabella}`, `[data-registro="${tabella}"] [data-dettaglio] [data-modulo="${tabella}"]`);
    assert.deepEqual(await pulsantiPropri(tabella), ["storia"], tabella);
    assert.equal(await abilitati(tabella), 0, `the fields of ${tabella}`);
  }

  // The SRS: a read-only form with History only; in its tabs no New for revisions and
  // cross references, New for comments; a comment added by the member.
  await p.vai("srs");
  await p.apriRiga("srs", id.srs);
  await p.attendiCss("the form of srs", '[data-dettaglio-srs] [data-modulo="srs"]');
  assert.deepEqual(
    await p.script(
      'return [...document.querySelectorAll("[data-schermata-srs] :is([data-azione], [data-azione-srs])")].filter((e) => !e.closest("[data-modulo]")).map((e) => e.dataset.azione ?? e.dataset.azioneSrs);',
    ),
    ["storia", "chiudi"],
  );
  assert.equal(await abilitati("srs"), 0, "the fields of srs");
  for (const [scheda, tabella] of [
    ["revisions", "srs_revision"],
    ["attachments", "srs_attachment"],
    ["references", "srs_cross_reference"],
  ]) {
    await p.clic(`[data-scheda="${scheda}"]`);
    await p.attendiCss(`the register of ${tabella}`, `[data-registro="${tabella}"]`);
    assert.deepEqual(await pulsantiPropri(tabella), [], tabella);
  }
  await p.clic('[data-scheda="comments"]');
  await p.attendiRighe("srs_comment", (r) => r.length === 1);
  assert.deepEqual(await pulsantiPropri("srs_comment"), ["nuovo"]);
  await p.clicControllo("srs_comment", '[data-azione="nuovo"]');
  await p.attendiCss("the new comment's form", '[data-dialogo] [data-modulo="srs_comment"]');
  await p.scrivi("srs_comment", "comment", "The trip delay is not stated");
  n = (await p.avvisi()).length;
  await p.clicControllo("srs_comment", '[data-azione="salva"]');
  assert.equal(await p.avviso("ok", n), "Created");
  await p.attendiRighe("srs_comment", (r) => r.length === 2);
  const commenti = await p.ok("entita_elenco", { tabella: "srs_comment", filtri: { srs_id: id.srs } });
  assert.ok(commenti.some((c) => c.comment === "The trip delay is not stated"), JSON.stringify(commenti));
  await p.chiudiDialoghi();

  // The project data: disabled fields, no Save and no export.
  await p.vai("projectInfo");
  await p.attendiCss("the project form", '[data-modulo="project"] [data-campo="name"]');
  assert.equal((await p.campo("project", "name")).valore, "Impianto nord");
  assert.equal(await abilitati("project"), 0);
  assert.equal(await p.presente('[data-modulo="project"] [data-azione="salva"]'), false);
  assert.equal(await p.presente('[data-azione="esporta-copia"]'), false);

  assert.deepEqual(await p.errori(), [], "no error notice");
  await b.chiudiProgramma(s);
});
