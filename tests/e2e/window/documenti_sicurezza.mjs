// End-to-end test of the safety-document editor in the real window: the FSMP edited with
// the bold and heading tools and a placeholder, its preview expanded, saved with Ctrl+S
// (the stored CR LF line ends kept); the edits kept while another write changes the stored
// document, the workflow dialog and the print warning while unsaved; reviewed, approved,
// saved again as revision 02 and printed to a PDF under its proposed name with the draft
// watermark; and the overall SRS read-only for a project manager.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { eseguiProva } from "./banco.mjs";
import { nuovoProgetto, pagina } from "./registri_comune.mjs";
import { attendiAnteprima, sostituisciTesto, testoPdf } from "./stampe_comune.mjs";

const PASSWORD = "segreta-1";
const TESTO = "[data-testo-documento]";

await eseguiProva("real window: the FSMP edited, approved, revised and printed; the SRS document read-only for a PM", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  await nuovoProgetto(b, s, p, "DOC-1");
  await p.ok("utente_crea", { dati: { uid: "pm", nome: "Paola Manager", attivo: true, ruoli: ["project_manager"] }, password: PASSWORD });
  await p.ricarica();
  await p.vai("fsmp");
  await p.attendiCss("the FSMP editor", '[data-documento-sicurezza="fsmp"] [data-testo-documento]');

  const valore = () => p.script(`return document.querySelector('${TESTO}').value;`);
  const selezione = () => p.script(`const t = document.querySelector('${TESTO}'); return [t.selectionStart, t.selectionEnd];`);
  const allaFine = () =>
    p.script(`const t = document.querySelector('${TESTO}'); t.focus(); t.setSelectionRange(t.value.length, t.value.length); return t.value.length;`);
  const testoDi = (css) => b.testoDi(s, css);
  const attendiTesto = (descrizione, css, prova) =>
    b.attendi(descrizione, 20_000, async () => {
      const v = await testoDi(css);
      return v !== null && prova(v) ? v : undefined;
    });
  const pulsanti = () => p.script('return [...document.querySelectorAll("[data-azione-documento]")].map((e) => e.dataset.azioneDocumento);');

  // The new project's FSMP as seeded: English template, number from the project code.
  const iniziale = await p.ok("docmd_leggi", { tipo: "fsmp" });
  assert.deepEqual([iniziale.title, iniziale.documentNumber, iniziale.revision, iniziale.status], [
    "Functional Safety Management Plan", "FSMP-DOC-1", "01", "draft",
  ]);
  assert.ok(iniziale.content.includes("\r\n"), "the template's CR LF line ends");
  assert.equal(await testoDi("[data-titolo-documento]"), iniziale.title);
  assert.equal(await testoDi("[data-revisione-documento]"), "01");
  assert.deepEqual(await pulsanti(), ["submit_review"]);
  assert.equal(await p.script('return document.querySelector(\'[data-azione="salva"]\').disabled;'), true);
  await attendiTesto("the preview with the project's name", "[data-anteprima-documento]", (v) => v.includes("Impianto nord"));

  // Bold on an empty selection at the end: the marker pair around "text", selected; typing replaces it.
  const n0 = await allaFine();
  await p.clic('[data-strumento="bold"]');
  await b.attendi("the bold markers", 20_000, async () => ((await valore()).endsWith("**text**") ? true : undefined));
  await b.attendi("the word selected", 20_000, async () => ((await selezione()).join() === `${n0 + 2},${n0 + 6}` ? true : undefined));
  await b.digita(s, TESTO, "Important");
  assert.ok((await valore()).endsWith("**Important**"), (await valore()).slice(-40));
  await p.attendiCss("the unsaved mark", "[data-non-salvato]");

  // A new line made a heading, then a single-value placeholder inline at the end.
  await allaFine();
  await b.digita(s, TESTO, "\uE007### New section ");
  await p.clic('[data-strumento="heading"]');
  await b.attendi("the heading prefix", 20_000, async () => ((await valore()).endsWith("\n## New section ") ? true : undefined)).catch(async (e) => {
    throw new Error(`${e.message}: ${JSON.stringify((await valore()).slice(-50))}`);
  });
  await allaFine();
  await p.clicSu("the placeholder option", `return document.querySelector('[data-segnaposto] option[value="project.name"]');`);
  await b.attendi("the placeholder", 20_000, async () =>
    (await valore()).endsWith("## New section {{project.name}}") ? true : undefined,
  );
  assert.equal(await p.script("return document.querySelector('[data-segnaposto]').value;"), "");
  const anteprima = await b.attendi("the preview of the edits", 20_000, async () =>
    p.script(`const a = document.querySelector('[data-markdown-documento]');
      const h = [...a.querySelectorAll('h2')].find((e) => e.textContent === 'New section Impianto nord');
      const b = [...a.querySelectorAll('strong')].find((e) => e.textContent === 'Important');
      return h && b ? h.textContent : null;`).then((v) => v ?? undefined),
  );
  assert.equal(anteprima, "New section Impianto nord");

  // Ctrl+S saves; the stored text keeps its placeholders and its CR LF line ends.
  let n = (await p.avvisi()).length;
  await b.digita(s, TESTO, "\uE009s\uE000");
  assert.equal(await p.avviso("ok", n), "Document saved.");
  let letto = await p.ok("docmd_leggi", { tipo: "fsmp" });
  assert.ok(letto.content.endsWith("**Important**\r\n## New section {{project.name}}"), JSON.stringify(letto.content.slice(-60)));
  assert.doesNotMatch(letto.content, /[^\r]\n/, "no bare line feed");
  assert.equal(letto.revision, "01");
  await p.attendiAssente("the unsaved mark gone", "[data-non-salvato]");

  // Edits in progress survive a write elsewhere that changes the stored document, and the screen says so.
  await allaFine();
  await b.digita(s, TESTO, " more");
  await p.ok("docmd_salva", { tipo: "fsmp", dati: { numero: "FSMP/01" } });
  await p.salvaVersione("Number changed elsewhere");
  await attendiTesto("the refreshed number", "[data-numero-documento]", (v) => v === "FSMP/01");
  await p.attendiCss("the kept-edits note", "[data-modifiche-mantenute]");
  assert.ok((await valore()).endsWith("{{project.name}} more"));
  assert.equal(await p.script('return document.querySelector(\'[data-campo-documento="document_number"]\').value;'), "FSMP-DOC-1");

  // Unsaved: the workflow dialog asks to save first and cannot be confirmed; the print warns.
  await p.clic('[data-azione-documento="submit_review"]');
  await p.attendiCss("the save-first note", "[data-dialogo] [data-salva-prima]");
  assert.equal(await testoDi("[data-salva-prima]"), "Save the changes before changing the status.");
  assert.equal(await p.script('return document.querySelector(\'[data-azione="conferma-azione"]\').disabled;'), true);
  await p.clic('[data-azione="annulla"]');
  await p.attendiAssente("the action dialog closed", "[data-dialogo]");
  await p.clic('[data-azione="stampa"]');
  await p.attendiCss("the print warning", "[data-dialogo] [data-stampa-non-salvato]");
  await p.chiudiDialoghi();

  await sostituisciTesto(b, s, '[data-campo-documento="document_number"]', "FSMP/01");
  n = (await p.avvisi()).length;
  await p.clic('[data-azione="salva"]');
  assert.equal(await p.avviso("ok", n), "Document saved.");
  await p.attendiAssente("the kept-edits note gone", "[data-modifiche-mantenute]");

  // Review and approval.
  const azione = async (nome, commento) => {
    await p.clic(`[data-azione-documento="${nome}"]`);
    await p.attendiCss("the action dialog", '[data-azione="conferma-azione"]');
    if (commento) await b.digita(s, "[data-commenti-azione]", commento);
    const m = (await p.avvisi()).length;
    await p.clic('[data-azione="conferma-azione"]');
    assert.equal(await p.avviso("ok", m), "Saved");
    await p.attendiAssente("the action dialog closed", "[data-dialogo]");
  };
  await azione("submit_review");
  await b.attendi("the review buttons", 20_000, async () => ((await pulsanti()).join() === "review,reject,approve" ? true : undefined));
  await azione("approve", "Fit for the project");
  await attendiTesto("the approved status", "[data-stato-documento]", (v) => v === "Approved");
  assert.deepEqual(await pulsanti(), []);
  assert.equal(
    await testoDi("[data-avviso-approvato]"),
    "This revision is approved. Saving any change starts revision 02 as a draft, to be reviewed and approved again.",
  );
  assert.match(await testoDi("[data-approvazione]"), /^Approved by .+ on .+ — Fit for the project$/);

  // A change of the approved document saves as revision 02 in draft.
  await allaFine();
  await b.digita(s, TESTO, " v2");
  n = (await p.avvisi()).length;
  await p.clic('[data-azione="salva"]');
  assert.equal(
    await p.avviso("ok", n),
    "Saved as revision 02 in draft: the approved revision remains in the version history.",
  );
  await attendiTesto("revision 02", "[data-revisione-documento]", (v) => v === "02");
  await b.attendi("the draft buttons", 20_000, async () => ((await pulsanti()).join() === "submit_review" ? true : undefined));
  letto = await p.ok("docmd_leggi", { tipo: "fsmp" });
  assert.deepEqual([letto.status, letto.revision, letto.approvedBy, letto.documentNumber], ["draft", "02", null, "FSMP/01"]);

  // The print: composed from the stored text with the draft watermark, saved under the proposed name.
  await p.clic('[data-azione="stampa"]');
  await attendiAnteprima(b, p, "[data-stampa-documento]");
  n = (await p.avvisi()).length;
  await p.clic('[data-azione="salva-pdf"]');
  await b.tastiInFinestra("Save PDF…", "Return");
  assert.equal(await p.avviso("ok", n), "PDF saved.");
  const file = path.join(b.cartella, "FSMP_01-rev02.pdf");
  const pdf = testoPdf(file);
  for (const atteso of ["Functional Safety Management Plan", "Important", "New section Impianto nord more v2"]) {
    assert.ok(pdf.includes(atteso), `the PDF holds ${atteso}`);
  }
  assert.ok(!pdf.includes("{{"), "no placeholder left in the PDF");
  // The watermark runs diagonally: poppler gives it in its raw reading order only.
  const grezzo = spawnSync("pdftotext", ["-raw", file, "-"], { encoding: "utf8", maxBuffer: 64 * 1024 * 1024 }).stdout;
  assert.match(grezzo, /^DRAFT$/m, "the draft watermark");
  await p.chiudiDialoghi();

  // A project manager edits the FSMP but reads the overall SRS only.
  await p.accedi("pm", PASSWORD);
  await p.vai("fsmp");
  await p.attendiCss("the FSMP for the PM", '[data-documento-sicurezza="fsmp"] [data-azione="salva"]');
  assert.deepEqual(await pulsanti(), ["submit_review"]);
  await p.vai("srsDocument");
  await p.attendiCss("the SRS document", '[data-documento-sicurezza="srs_overall"] [data-sola-lettura]');
  assert.equal(await testoDi("[data-titolo-documento]"), "Safety Requirements Specification");
  assert.equal(await testoDi("[data-sola-lettura]"), "Read only: your roles do not allow editing this document.");
  assert.deepEqual(
    await p.script(`return {
      salva: document.querySelector('[data-azione="salva"]') !== null,
      flusso: document.querySelectorAll('[data-azione-documento], [data-strumento], [data-segnaposto], [data-azione="ripristina"]').length,
      stampa: document.querySelector('[data-azione="stampa"]') !== null,
      storia: document.querySelector('[data-azione="storia"]') !== null,
      sola: document.querySelector('${TESTO}').readOnly && document.querySelector('[data-campo-documento="title"]').readOnly,
    };`),
    { salva: false, flusso: 0, stampa: true, storia: true, sola: true },
  );
  assert.ok(fs.existsSync(path.join(b.cartella, "FSMP_01-rev02.pdf")));
  assert.deepEqual(await p.errori(), [], "no error notice");
  await b.chiudiProgramma(s);
});
