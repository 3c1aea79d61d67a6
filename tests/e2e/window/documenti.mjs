// End-to-end test of the documents screen in the real window: a procedure document
// created through the dialog with a generated number, its type changed to manual and back
// restoring its stored procedure fields, a PDF uploaded through the system's file dialog
// and saved back with the same bytes, two SIFs linked, the document moved to review and
// approved, the access log listing each kind of access; one 'view' per opening; and a
// team member who sees the document without any writing control.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { eseguiProva } from "./banco.mjs";
import { percorsoNelDialogo, tastiDi } from "./libreria_comune.mjs";
import { nuovoProgetto, pagina } from "./registri_comune.mjs";

const PASSWORD = "segreta-1";

await eseguiProva("real window: a controlled document from creation through file, links, review, approval and its access log", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  await nuovoProgetto(b, s, p, "DOC-1");
  await p.ok("utente_crea", { dati: { uid: "tm", nome: "TM", attivo: true, ruoli: ["team_member"] }, password: PASSWORD });
  const crea = async (tabella, dati) => (await p.ok("entita_crea", { tabella, dati })).id;
  const sif1 = await crea("sif", { sif_id: "SIF001", title: "High pressure trip", sil_target: 2, demand_mode: "low" });
  const sif2 = await crea("sif", { sif_id: "SIF002", title: "Low level trip", sil_target: 1, demand_mode: "low" });
  await crea("sif", { sif_id: "SIF003", title: "High temperature trip", sil_target: 1, demand_mode: "low" });
  await p.ricarica();
  await p.vai("documents");
  await p.attendiCss("the documents list", '[data-registro="document"]');
  assert.equal(await b.testoDi(s, "[data-riepilogo-documenti]"), "0 documents · 0 draft · 0 under review · 0 approved · 0 active");

  // A new procedure: number left empty, procedure fields filled.
  await p.clic('[data-azione="nuovo-documento"]');
  await p.attendiCss("the new document's form", '[data-dialogo] [data-modulo="document"]');
  assert.equal((await p.campo("document", "document_type")).valore, "procedure");
  await p.scrivi("document", "title", "Start-up of the feed pumps");
  await p.scrivi("document_procedure", "procedure_type", "testing");
  await p.scrivi("document_procedure", "purpose", "Start the pumps safely");
  let n = (await p.avvisi()).length;
  await p.clic('[data-dialogo] [data-azione="salva"]');
  const creato = await p.avviso("ok", n);
  assert.match(creato, /^Document PROCE-[A-Z0-9]{15} created\.$/);
  const [doc] = await p.ok("entita_elenco", { tabella: "document", filtri: null });
  assert.equal(creato, `Document ${doc.document_number} created.`);
  await p.attendiAssente("the dialog closed", "[data-dialogo]");
  await p.attendiCss("the new document's detail", `[data-dettaglio-documento="${doc.id}"] [data-modulo="document"]`);
  const accessi = async () => (await p.ok("documento_accessi", { id: doc.id, limite: null })).map((a) => a.tipo);
  assert.deepEqual(await accessi(), ["view"], "opening the new document records one view");

  // Manual and back: the procedure fields come back as stored.
  await p.scrivi("document", "document_type", "manual");
  await p.attendiCss("the manual's fields", '[data-modulo="document_manual"]');
  assert.equal(await p.presente('[data-modulo="document_procedure"]'), false);
  assert.equal((await p.campo("document_manual", "manual_type")).valore, "");
  await p.scrivi("document", "document_type", "procedure");
  await p.attendiCss("the procedure's fields", '[data-modulo="document_procedure"]');
  assert.equal((await p.campo("document_procedure", "purpose")).valore, "Start the pumps safely");
  assert.equal((await p.campo("document_procedure", "procedure_type")).valore, "testing");
  await p.scrivi("document", "keywords", "pumps, start-up");
  n = (await p.avvisi()).length;
  await p.clic(`[data-dettaglio-documento="${doc.id}"] [data-azione="salva"]`);
  assert.equal(await p.avviso("ok", n), "Saved");
  let dettaglio = await p.ok("documento_dettaglio", { id: doc.id, registraVista: false });
  assert.equal(dettaglio.documento.keywords, "pumps, start-up");
  assert.deepEqual([dettaglio.sottotipo.procedure_type, dettaglio.sottotipo.purpose], ["testing", "Start the pumps safely"]);
  assert.deepEqual(await accessi(), ["edit", "view"], "the reload after saving records no view");

  // A PDF through the system's open dialog, saved back through its save dialog.
  const originale = path.join(b.cartella, "start-up.pdf");
  fs.writeFileSync(originale, Buffer.from("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n", "latin1"));
  await p.clic('[data-scheda="file"]');
  await p.attendiCss("the file tab", "[data-nessun-file]");
  n = (await p.avvisi()).length;
  await p.clic('[data-azione="carica-file"]');
  await percorsoNelDialogo(b, "Choose file", originale);
  assert.equal(await p.avviso("ok", n), "File uploaded.");
  await b.attendi("the file's name", 20_000, async () =>
    (await b.testoDi(s, '[data-valore="file_name"]')) === "start-up.pdf" ? true : undefined,
  );
  assert.match(await b.testoDi(s, '[data-valore="file_sha256"]'), /^[0-9a-f]{16}…$/);
  assert.equal(await b.testoDi(s, '[data-azione="carica-file"]'), "Replace file");
  assert.equal(await p.presente("[data-nota-sostituzione]"), false, "no note on a draft");
  n = (await p.avvisi()).length;
  await p.clic('[data-azione="esporta-file"]');
  await b.tastiInFinestra("Save a copy", "ctrl+a", ...tastiDi("copy.pdf"), "Return");
  assert.equal(await p.avviso("ok", n), "File saved.");
  assert.deepEqual(fs.readFileSync(path.join(b.cartella, "copy.pdf")), fs.readFileSync(originale));

  // Two SIFs linked; Save is enabled only while the selection differs.
  await p.clic('[data-scheda="links"]');
  await p.attendiCss("the SIF picker", `[data-selettore="sif"] [data-opzione="${sif2}"] input`);
  const salvaLink = () => p.script('return document.querySelector(\'[data-azione="salva-collegamenti"]\').disabled;');
  assert.equal(await salvaLink(), true);
  await p.clic(`[data-selettore="sif"] [data-opzione="${sif2}"] input`);
  await p.clic(`[data-selettore="sif"] [data-opzione="${sif1}"] input`);
  assert.equal(await salvaLink(), false);
  n = (await p.avvisi()).length;
  await p.clic('[data-azione="salva-collegamenti"]');
  assert.equal(await p.avviso("ok", n), "Saved");
  await b.attendi("Save disabled again", 20_000, async () => ((await salvaLink()) ? true : undefined));
  dettaglio = await p.ok("documento_dettaglio", { id: doc.id, registraVista: false });
  assert.deepEqual(dettaglio.sif, [sif1, sif2].sort((x, y) => x - y));

  // Review and approval.
  await p.clic('[data-scheda="workflow"]');
  const pulsanti = () => p.script('return [...document.querySelectorAll("[data-azione-documento]")].map((e) => e.dataset.azioneDocumento).join();');
  const attendiPulsanti = (attesi) => b.attendi(`the actions ${attesi}`, 20_000, async () => ((await pulsanti()) === attesi ? true : undefined));
  await attendiPulsanti("submit_review,obsolete");
  n = (await p.avvisi()).length;
  await p.clic('[data-azione-documento="submit_review"]');
  assert.equal(await p.avviso("ok", n), "Saved");
  await attendiPulsanti("review,reject,approve,obsolete");
  await b.digita(s, "[data-commenti-flusso]", "Checked against the P&ID");
  n = (await p.avvisi()).length;
  await p.clic('[data-azione-documento="approve"]');
  assert.equal(await p.avviso("ok", n), "Saved");
  await attendiPulsanti("activate,archive,new_revision,obsolete");
  await b.attendi("the approval comments", 20_000, async () =>
    (await b.testoDi(s, '[data-valore="approval_comments"]')) === "Checked against the P&ID" ? true : undefined,
  );
  assert.equal(await b.testoDi(s, "[data-stato-documento]"), "Approved");
  assert.equal(await b.testoDi(s, '[data-valore="approved_by"]'), "Administrator");
  assert.equal(await p.presente("[data-commenti-flusso]"), false, "no comments box where no action takes them");

  // The access log tab, newest first.
  await p.clic('[data-scheda="access"]');
  await p.attendiCss("the access log", "[data-scheda-accessi] tr[data-accesso]");
  const righeLog = await p.script('return [...document.querySelectorAll("[data-scheda-accessi] tr[data-accesso]")].map((r) => [r.dataset.accesso, r.cells[1].textContent, r.cells[2].textContent]);');
  assert.deepEqual(righeLog.map((r) => r[0]), ["approve", "edit", "download", "edit", "edit", "view"]);
  assert.deepEqual(new Set(righeLog.map((r) => r[2])), new Set(["Approved", "Edited", "Opened / saved file", "Viewed"]));
  assert.ok(righeLog.every((r) => r[1] === "admin"), JSON.stringify(righeLog));
  assert.equal(await b.testoDi(s, "[data-riepilogo-documenti]"), "1 document · 0 draft · 0 under review · 1 approved · 0 active");

  // Closing and opening again records one more view.
  await p.clic('[data-azione="chiudi"]');
  await p.attendiAssente("the detail closed", "[data-dettaglio-documento]");
  await p.apriRiga("document", doc.id);
  await p.attendiCss("the detail", `[data-dettaglio-documento="${doc.id}"] [data-modulo="document"]`);
  await b.attendi("a second view", 20_000, async () =>
    (await accessi()).filter((t) => t === "view").length === 2 ? true : undefined,
  );

  // Filters: a search matching nothing, then cleared.
  await b.digita(s, '[data-filtro="ricerca"]', "zzz");
  await p.attendiRighe("document", (r) => r.length === 0);
  await p.clic('[data-azione="azzera-filtri"]');
  await p.attendiRighe("document", (r) => r.length === 1);

  // A team member: no writing control, read-only fields; the file can still be saved.
  await p.accedi("tm", PASSWORD);
  await p.vai("documents");
  await p.apriRiga("document", doc.id);
  await p.attendiCss("the detail", `[data-dettaglio-documento="${doc.id}"] [data-modulo="document"]`);
  const scrittura = '[data-azione="nuovo-documento"], [data-azione="elimina"], [data-azione="salva"]';
  assert.equal(await p.presente(scrittura), false);
  assert.equal((await p.campo("document", "title")).disabilitato, true);
  assert.equal((await p.campo("document_procedure", "purpose")).disabilitato, true);
  await p.clic('[data-scheda="file"]');
  await p.attendiCss("the export button", '[data-azione="esporta-file"]');
  assert.equal(await p.presente('[data-azione="carica-file"]'), false);
  await p.clic('[data-scheda="workflow"]');
  await p.attendiCss("the workflow tab", "[data-scheda-flusso]");
  assert.equal(await p.presente("[data-azione-documento], [data-commenti-flusso]"), false);
  await p.clic('[data-scheda="links"]');
  await p.attendiCss("the links tab", `[data-selettore="sif"] [data-opzione="${sif1}"] input`);
  assert.equal(await p.presente('[data-azione="salva-collegamenti"]'), false);
  assert.equal(await p.script(`return document.querySelector('[data-selettore="sif"] [data-opzione="${sif1}"] input').disabled;`), true);
  assert.deepEqual(await p.errori(), [], "no error notice");
  await b.chiudiProgramma(s);
});
