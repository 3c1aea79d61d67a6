// End-to-end test of the SRS screen in the real window: an SRS created from the only SIF
// without one, its prefilled form, a title change saved in place and a SIL change that
// raises the revision, the completion button following the form's edits, a comment
// added by a team member on a read-only form and resolved by an engineer, an attachment
// uploaded through the system's file dialog and saved back with the same bytes, and the
// SRS moved to review and approved.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { eseguiProva } from "./banco.mjs";
import { percorsoNelDialogo, tastiDi } from "./libreria_comune.mjs";
import { nuovoProgetto, pagina } from "./registri_comune.mjs";

const PASSWORD = "segreta-1";

await eseguiProva("real window: an SRS from its SIF through comments, attachments, review and approval", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  await nuovoProgetto(b, s, p, "SRS-1");
  for (const [uid, ruolo] of [
    ["se1", "safety_engineer"],
    ["tm", "team_member"],
  ]) {
    await p.ok("utente_crea", { dati: { uid, nome: uid.toUpperCase(), attivo: true, ruoli: [ruolo] }, password: PASSWORD });
  }
  const crea = async (tabella, dati) => (await p.ok("entita_crea", { tabella, dati })).id;
  const libera = await crea("sif", { sif_id: "SIF001", title: "High pressure trip", sil_target: 2, demand_mode: "low" });
  const occupata = await crea("sif", { sif_id: "SIF002", title: "Low level trip", sil_target: 1, demand_mode: "low" });
  await p.ok("srs_crea_da_sif", { sifId: occupata, lingua: "en", dati: null });
  await p.ok("accedi", { uid: "se1", password: PASSWORD });
  await p.ricarica();
  await p.vai("srs");
  await p.attendiRighe("srs", (r) => r.length === 1);

  // The creation dialog lists only the SIF without an SRS, as code, title and SIL.
  await p.clic('[data-azione="crea-da-sif"]');
  await p.attendiCss("the SIF choice", "[data-scelta-sif] option + option");
  const opzioni = await p.script('return [...document.querySelectorAll("[data-scelta-sif] option")].map((o) => [o.value, o.textContent]);');
  assert.deepEqual(opzioni, [
    ["", "Select…"],
    [String(libera), "SIF001 — High pressure trip (SIL 2)"],
  ]);
  assert.equal(await p.script('return document.querySelector(\'[data-azione="crea"]\').disabled;'), true);
  await p.clicSu("the SIF option", `return document.querySelector('[data-scelta-sif] option[value="${libera}"]');`);
  let n = (await p.avvisi()).length;
  await p.clic('[data-azione="crea"]');
  const [riga] = await p.ok("entita_elenco", { tabella: "srs", filtri: { sif_id: libera } });
  assert.equal(await p.avviso("ok", n), `SRS ${riga.document_number} created.`);
  await p.attendiCss("the new SRS's detail", `[data-dettaglio-srs="${riga.id}"] [data-modulo="srs"]`);

  // The prefilled fields as stored, in English (the interface's language).
  assert.equal(riga.revision, "01");
  assert.ok(riga.safety_function_description, "a prefilled safety function");
  for (const c of ["title", "safety_function_description"]) {
    assert.equal((await p.campo("srs", c)).valore, riga[c], c);
  }
  assert.match(await b.testoDi(s, "[data-striscia-target]"), /^Demand mode: Low Demand Mode/);

  // The completion button: enabled, disabled once a field is typed into, enabled after saving.
  const completa = () => p.script('return document.querySelector(\'[data-azione="completa"]\').disabled;');
  assert.equal(await completa(), false);
  await p.scrivi("srs", "title", "High pressure trip SRS");
  await b.attendi("the completion button disabled", 20_000, async () => ((await completa()) ? true : undefined));
  n = (await p.avvisi()).length;
  await p.clic('[data-modulo="srs"] [data-azione="salva"]');
  assert.equal(await p.avviso("ok", n), "Saved");
  await b.attendi("the completion button enabled", 20_000, async () => ((await completa()) ? undefined : true));
  let letta = await p.ok("entita_leggi", { tabella: "srs", id: riga.id });
  assert.deepEqual([letta.title, letta.revision], ["High pressure trip SRS", "01"]);

  // A change of the SIL raises the revision to 02; the target of SIL 3 is offered first.
  const { bersagli } = await p.ok("srs_dati_sif", { id: riga.id });
  const s3 = bersagli.find((x) => x.sil === 3).target;
  assert.equal(s3, 1e-3);
  await p.scrivi("srs", "sil_requirement", "3");
  await p.attendiCss("the target suggestion", '[data-azione="usa-target"]');
  assert.equal(await b.testoDi(s, '[data-azione="usa-target"]'), "Use 1.00E-03");
  await p.clic('[data-azione="usa-target"]');
  await p.attendiAssente("the suggestion gone", '[data-azione="usa-target"]');
  n = (await p.avvisi()).length;
  await p.clic('[data-modulo="srs"] [data-azione="salva"]');
  assert.equal(await p.avviso("ok", n), "Saved as revision 02.");
  letta = await p.ok("entita_leggi", { tabella: "srs", id: riga.id });
  assert.deepEqual([letta.sil_requirement, letta.pfd_target, letta.revision], [3, s3, "02"]);
  await b.attendi("the header's revision", 20_000, async () =>
    (await b.testoDi(s, "[data-revisione-srs]")) === "02" ? true : undefined,
  );

  // A team member: read-only form, no workflow buttons, but a comment can be added.
  await p.accedi("tm", PASSWORD);
  await p.vai("srs");
  await p.apriRiga("srs", riga.id);
  await p.attendiCss("the detail", '[data-modulo="srs"]');
  assert.equal(await p.script('return document.querySelector(\'[data-modulo="srs"] [data-azione="salva"]\');'), null);
  assert.deepEqual(
    await p.script('return [...document.querySelectorAll("[data-azione-srs], [data-azione=\\"crea-da-sif\\"], [data-azione=\\"elimina\\"]")].length;'),
    0,
  );
  assert.equal((await p.campo("srs", "title")).disabilitato, true);
  await p.clic('[data-scheda="comments"]');
  await p.clicControllo("srs_comment", '[data-azione="nuovo"]');
  await p.attendiCss("the comment's form", '[data-dialogo] [data-modulo="srs_comment"]');
  await p.scrivi("srs_comment", "comment", "State the closing time of XV-101");
  n = (await p.avvisi()).length;
  await p.clicControllo("srs_comment", '[data-azione="salva"]');
  assert.equal(await p.avviso("ok", n), "Created");
  const [commento] = await p.ok("entita_elenco", { tabella: "srs_comment", filtri: { srs_id: riga.id } });
  assert.deepEqual([commento.comment, commento.status, commento.comment_type, commento.priority], [
    "State the closing time of XV-101", "open", "general", "medium",
  ]);
  assert.equal(await p.controllo("srs_comment", '[data-azione="risolvi-commento"]'), null);
  await p.chiudiDialoghi();

  // The engineer resolves it.
  await p.accedi("se1", PASSWORD);
  await p.vai("srs");
  await p.apriRiga("srs", riga.id);
  await p.clic('[data-scheda="comments"]');
  await p.attendiRighe("srs_comment", (r) => r.length === 1);
  await p.apriRiga("srs_comment", commento.id);
  await p.clicControllo("srs_comment", '[data-azione="risolvi-commento"]');
  await p.attendiCss("the resolution dialog", "[data-risoluzione]");
  assert.equal(await p.script('return document.querySelector("[data-stato-commento]").value;'), "resolved");
  await b.digita(s, "[data-risoluzione]", "Closing time 5 s added");
  n = (await p.avvisi()).length;
  await p.clic('[data-azione="salva-risoluzione"]');
  assert.equal(await p.avviso("ok", n), "Saved");
  const risolto = await p.ok("entita_leggi", { tabella: "srs_comment", id: commento.id });
  assert.deepEqual([risolto.status, risolto.resolution], ["resolved", "Closing time 5 s added"]);
  await p.chiudiDialoghi();

  // An attachment through the system's open dialog, saved back through its save dialog.
  const originale = path.join(b.cartella, "trip-note.txt");
  const byte = "PT-101 trips at 45.5 barg\nàèìòù\n";
  fs.writeFileSync(originale, byte);
  await p.clic('[data-scheda="attachments"]');
  await p.clic('[data-azione="aggiungi-allegato"]');
  await p.attendiCss("the add dialog", "[data-file-scelto]");
  await p.scrivi("srs_attachment", "title", "Trip note");
  assert.equal(await b.testoDi(s, "[data-file-scelto]"), "Choose the file to attach.");
  await p.clic('[data-azione="scegli-file"]');
  await percorsoNelDialogo(b, "Choose file", originale);
  await b.attendi("the chosen file's name", 20_000, async () =>
    (await b.testoDi(s, "[data-file-scelto]")) === "trip-note.txt" ? true : undefined,
  );
  n = (await p.avvisi()).length;
  await p.clic('[data-azione="crea-allegato"]');
  assert.equal(await p.avviso("ok", n), "Saved");
  const [allegato] = await p.ok("entita_elenco", { tabella: "srs_attachment", filtri: { srs_id: riga.id } });
  assert.deepEqual([allegato.title, allegato.file_name, allegato.attachment_type], ["Trip note", "trip-note.txt", "other"]);
  await p.attendiRighe("srs_attachment", (r) => r.length === 1);
  await p.apriRiga("srs_attachment", allegato.id);
  await p.attendiCss("the attachment's dialog", `[data-dialogo-allegato="${allegato.id}"]`);
  n = (await p.avvisi()).length;
  await p.clic('[data-azione="esporta-file"]');
  await b.tastiInFinestra("Save a copy", "ctrl+a", ...tastiDi("copy.txt"), "Return");
  assert.equal(await p.avviso("ok", n), "File saved.");
  assert.deepEqual(fs.readFileSync(path.join(b.cartella, "copy.txt")), fs.readFileSync(originale));
  await p.chiudiDialoghi();

  // Review and approval.
  const azione = async (nome, commento) => {
    await p.clic(`[data-azione-srs="${nome}"]`);
    await p.attendiCss("the action dialog", '[data-azione="conferma-azione"]');
    if (commento) await b.digita(s, "[data-commenti-azione]", commento);
    const m = (await p.avvisi()).length;
    await p.clic('[data-azione="conferma-azione"]');
    assert.equal(await p.avviso("ok", m), "Saved");
    await p.attendiAssente("the action dialog closed", "[data-dialogo]");
  };
  const pulsantiFlusso = () => p.script('return [...document.querySelectorAll("[data-azione-srs]")].map((e) => e.dataset.azioneSrs);');
  assert.deepEqual(await pulsantiFlusso(), ["submit_review"]);
  await azione("submit_review");
  await b.attendi("the review buttons", 20_000, async () => ((await pulsantiFlusso()).join() === "review,approve" ? true : undefined));
  await azione("approve", "Approved for detailed design");
  await b.attendi("the implement button", 20_000, async () => ((await pulsantiFlusso()).join() === "implement" ? true : undefined));
  letta = await p.ok("entita_leggi", { tabella: "srs", id: riga.id });
  assert.deepEqual([letta.status, letta.approval_comments], ["approved", "Approved for detailed design"]);
  await p.clic('[data-scheda="specification"]');
  await p.attendiCss("the not-editable note", "[data-non-modificabile]");
  assert.equal((await p.campo("srs", "title")).disabilitato, true);
  await p.clic('[data-scheda="workflow"]');
  await b.attendi("the approval block", 20_000, async () =>
    (await b.testoDi(s, '[data-valore="approval_comments"]')) === "Approved for detailed design" ? true : undefined,
  );
  assert.deepEqual(await p.errori(), [], "no error notice");
  await b.chiudiProgramma(s);
});
