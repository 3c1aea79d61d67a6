// End-to-end test of the change-request and application-program screens in the real
// window, by clicks and typing: a request goes from requested to verified through its
// buttons and dialogs (a refusal of the back end shown as a notice, the dialog kept
// open), another is rejected through the system's confirmation box; a program version is
// verified, tested and released, the warning about the SIF without a released program
// goes away, and a new version is created and selected; a team member sees no action.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { eseguiProva } from "./banco.mjs";
import { nuovoProgetto, PASSWORD_ADMIN, pagina } from "./registri_comune.mjs";

// The sqlite3 shell: a SIF reaches operation only through its validation, so the test
// writes the status into the closed project file.
const i = process.argv.indexOf("--sqlite3");
if (i < 0) throw new Error("missing --sqlite3");
const SQLITE3 = process.argv[i + 1];

await eseguiProva("real window: a change request to verified, a program version released and copied, a member's read-only view", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  const percorso = await nuovoProgetto(b, s, p, "IMP-1");
  const crea = (tabella, dati) => p.ok("entita_crea", { tabella, dati });
  const sif = await crea("sif", { sif_id: "SIF001", title: "High pressure trip", sil_target: 2 });
  const richiesta = await crea("modification_request", { title: "New trip value" });
  const altra = await crea("modification_request", { title: "Remove the bypass key" });
  const programma = await crea("application_program", { code: "AP-1", name: "Trip logic", version: "1.0" });
  await crea("application_program_sif", { application_program_id: programma.id, sif_id: sif.id });
  await p.ok("utente_crea", { dati: { uid: "mrossi", nome: "Mario Rossi", attivo: true, ruoli: ["team_member"] }, password: "segreta-1" });
  await p.ok("progetto_chiudi", {});
  const sql = spawnSync(SQLITE3, [percorso, `UPDATE sif SET status = 'operational' WHERE id = ${sif.id};`]);
  assert.equal(sql.status, 0, sql.stderr.toString());
  await p.ok("progetto_apri", { percorso });
  await p.ok("accedi", { uid: "admin", password: PASSWORD_ADMIN });
  await p.ricarica();

  const stato = (tabella, id) => p.ok("entita_leggi", { tabella, id }).then((r) => r.status);
  const conteggi = () =>
    p.script("return Object.fromEntries([...document.querySelectorAll('[data-panoramica-stati] [data-stato]')].map((e) => [e.dataset.stato, e.textContent]));");
  const passi = () =>
    p.script("return [...document.querySelectorAll('[data-box=\"flusso\"] [data-passo]')].map((e) => e.dataset.passo + ':' + e.dataset.fase);");
  const pulsanti = (attributo) =>
    p.script(`return [...document.querySelectorAll('[data-dettaglio] [${attributo}]')].map((e) => e.getAttribute('${attributo}'));`);
  const attendiPulsanti = (attributo, attesi) =>
    b.attendi(`the buttons ${attesi}`, 20_000, async () => {
      const v = await pulsanti(attributo);
      return JSON.stringify(v) === JSON.stringify(attesi) ? v : undefined;
    });
  // What a dialog field holds is replaced by the typed text (Backspace for none).
  const sostituisci = async (css, testo) => {
    const el = await b.attendi(css, 20_000, async () => (await p.script("return document.querySelector(arguments[0]);", css)) ?? undefined);
    await p.script("arguments[0].focus(); arguments[0].select(); return null;", el);
    await b.richiesta("POST", `/session/${s}/element/${Object.values(el)[0]}/value`, { text: testo === "" ? "\uE003" : testo });
  };
  const oggi = new Date();
  const due = (n) => String(n).padStart(2, "0");
  const oggiIso = `${oggi.getFullYear()}-${due(oggi.getMonth() + 1)}-${due(oggi.getDate())}`;
  const oggiMostrato = `${due(oggi.getDate())}/${due(oggi.getMonth() + 1)}/${oggi.getFullYear()}`;

  // Change requests: the counts, then start the analysis.
  await p.vai("modifications");
  await p.attendiRighe("modification_request", (r) => r.length === 2);
  assert.equal((await conteggi()).requested, "Requested: 2");
  await p.apriRiga("modification_request", richiesta.id);
  await attendiPulsanti("data-azione-moc", ["start_analysis", "reject"]);
  assert.deepEqual(await passi(), ["requested:corrente", "analysis:dopo", "approved:dopo", "implemented:dopo", "verified:dopo"]);
  let n = (await p.avvisi()).length;
  await p.clic('[data-azione-moc="start_analysis"]');
  assert.equal(await p.avviso("ok", n), "MOC-001: impact analysis started.");
  await attendiPulsanti("data-azione-moc", ["approve", "reject"]);

  // Approval without an impact analysis is refused by the back end, shown as a notice.
  n = (await p.avvisi()).length;
  await p.clic('[data-azione-moc="approve"]');
  assert.equal(await p.avviso("errore", n), "Fill in the impact analysis before approving.");
  assert.equal(await stato("modification_request", richiesta.id), "analysis");
  await p.scrivi("modification_request", "impact_analysis", "Trip value of PT-101 lowered; SRS and proof test procedure to update.");
  n = (await p.avvisi()).length;
  await p.clicControllo("modification_request", '[data-azione="salva"]');
  assert.equal(await p.avviso("ok", n), "Saved");
  n = (await p.avvisi()).length;
  await p.clic('[data-azione-moc="approve"]');
  assert.equal(await p.avviso("ok", n), "MOC-001 approved.");
  await attendiPulsanti("data-azione-moc", ["implement"]);

  // Implementation: the dialog proposes today; confirmed as it stands.
  await p.clic('[data-azione-moc="implement"]');
  await p.attendiCss("the implement dialog", "[data-dialogo] #moc-data");
  assert.equal(await b.testoDi(s, "[data-dialogo] h2"), "Mark implemented");
  assert.equal(await p.script("return document.querySelector('#moc-data').value;"), oggiMostrato);
  n = (await p.avvisi()).length;
  await p.clic('[data-azione="conferma-azione"]');
  assert.equal(await p.avviso("ok", n), "MOC-001 marked as implemented.");
  await p.attendiAssente("the dialog closed", "[data-dialogo]");
  assert.equal((await p.ok("entita_leggi", { tabella: "modification_request", id: richiesta.id })).implementation_date, oggiIso);

  // Verification: empty notes are refused and the dialog stays open with its field.
  await attendiPulsanti("data-azione-moc", ["verify"]);
  await p.clic('[data-azione-moc="verify"]');
  await p.attendiCss("the verify dialog", "[data-dialogo] #moc-note");
  n = (await p.avvisi()).length;
  await p.clic('[data-azione="conferma-azione"]');
  assert.equal(await p.avviso("errore", n), "Write what was verified after the change.");
  assert.equal(await p.presente("[data-dialogo] #moc-note"), true, "the dialog stays open");
  assert.equal(await p.presente('[data-area-avvisi="dialogo"] [data-avviso="errore"]'), true, "the notice is in the dialog");
  // The dialog's buttons stay where they are when its notices go.
  const posti = () =>
    p.script(`return ["chiudi-dialogo", "annulla-azione", "conferma-azione"].map((a) => {
      const r = document.querySelector('[data-dialogo] [data-azione="' + a + '"]').getBoundingClientRect();
      return [a, Math.round(r.x), Math.round(r.y)];
    });`);
  const postiPrima = await posti();
  // Each notice closed by its button, as its timer would.
  await b.attendi("the dialog's notices gone", 20_000, async () =>
    (await p.script(`
      const chiudi = document.querySelector('[data-area-avvisi="dialogo"] [data-avviso] button');
      if (chiudi) chiudi.click();
      return chiudi === null;`))
      ? true
      : undefined,
  );
  assert.deepEqual(await posti(), postiPrima, "the buttons kept their place when the notices went");
  await b.digita(s, "#moc-note", "  Trip tested at 42 barg; SRS rev. B issued.  ");
  n = (await p.avvisi()).length;
  await p.clic('[data-azione="conferma-azione"]');
  assert.equal(await p.avviso("ok", n), "MOC-001 verified.");
  const verificata = await p.ok("entita_leggi", { tabella: "modification_request", id: richiesta.id });
  assert.equal(verificata.status, "verified");
  assert.equal(verificata.verification_notes, "Trip tested at 42 barg; SRS rev. B issued.");
  await attendiPulsanti("data-azione-moc", []);
  assert.deepEqual(await passi(), ["requested:fatto", "analysis:fatto", "approved:fatto", "implemented:fatto", "verified:corrente"]);

  // The other request is rejected through the confirmation box.
  await p.apriRiga("modification_request", altra.id);
  await attendiPulsanti("data-azione-moc", ["start_analysis", "reject"]);
  const finestre = b.finestreSistema();
  n = (await p.avvisi()).length;
  await p.clic('[data-azione-moc="reject"]');
  await p.rispondiConferma(finestre, true);
  assert.equal(await p.avviso("ok", n), "MOC-002 rejected.");
  await attendiPulsanti("data-azione-moc", []);
  await p.attendiCss("the rejected badge", '[data-box="flusso"] [data-laterale] [data-tono="rosso"]');
  assert.deepEqual(await conteggi(), {
    requested: "Requested: 0",
    analysis: "Impact analysis: 0",
    approved: "Approved: 0",
    implemented: "Implemented: 0",
    verified: "Verified: 1",
    rejected: "Rejected: 1",
  });

  // Application programs: the SIF in operation without a released version is named.
  await p.vai("applicationPrograms");
  await p.attendiCss("the warning", '[data-sif-senza-programma] [data-sif="SIF001"]');
  await p.apriRiga("application_program", programma.id);
  await attendiPulsanti("data-azione-programma", ["verify", "supersede"]);
  await p.attendiCss("the linked SIF", `[data-box="sif-collegate"] [data-collegamento="${sif.id}"]`);

  // Verify and test through their dialogs.
  await p.clic('[data-azione-programma="verify"]');
  await p.attendiCss("the verify dialog", "[data-dialogo] #ap-note");
  assert.equal(await p.script("return document.querySelector('#ap-data').value;"), oggiMostrato);
  await b.digita(s, "#ap-note", "Reviewed against SRS-001 and the coding standard.");
  n = (await p.avvisi()).length;
  await p.clic('[data-azione="conferma-azione"]');
  assert.equal(await p.avviso("ok", n), "Verification of AP-1 1.0 recorded.");
  await attendiPulsanti("data-azione-programma", ["test", "supersede"]);
  await p.clic('[data-azione-programma="test"]');
  await p.attendiCss("the test dialog", "[data-dialogo] #ap-esito");
  await p.clicSu("the option passed", "return document.querySelector('#ap-esito option[value=\"passed\"]');");
  await sostituisci("#ap-data", "02/03/2026");
  await b.digita(s, "#ap-note", "FAT on the simulator, all trips checked.");
  n = (await p.avvisi()).length;
  await p.clic('[data-azione="conferma-azione"]');
  assert.equal(await p.avviso("ok", n), "Test of AP-1 1.0 recorded.");
  const provato = await p.ok("entita_leggi", { tabella: "application_program", id: programma.id });
  assert.deepEqual([provato.status, provato.test_result, provato.test_date], ["tested", "passed", "2026-03-02"]);

  // Release through the confirmation box: the warning goes, the version is locked.
  await attendiPulsanti("data-azione-programma", ["release", "supersede"]);
  const prima = b.finestreSistema();
  n = (await p.avvisi()).length;
  await p.clic('[data-azione-programma="release"]');
  await p.rispondiConferma(prima, true);
  assert.equal(await p.avviso("ok", n), "AP-1 1.0 released.");
  await p.attendiAssente("the warning gone", "[data-sif-senza-programma]");
  await attendiPulsanti("data-azione-programma", ["supersede"]);
  assert.equal(await p.presente('[data-dettaglio] [data-azione="elimina"]'), false, "a released version cannot be deleted");
  assert.equal(await p.presente("[data-scelta-sif]"), false, "no link controls on a released version");

  // A new version: created, selected, in development with the links of its source.
  n = (await p.avvisi()).length;
  await p.clic('[data-azione="nuova-versione"]');
  assert.equal(await p.avviso("ok", n), "New version of AP-1 created: fill in the version number.");
  const versioni = await b.attendi("the new version", 20_000, async () => {
    const v = await p.ok("entita_elenco", { tabella: "application_program", filtri: { code: "AP-1" } });
    return v.length === 2 ? v : undefined;
  });
  const nuova = versioni.find((v) => v.id !== programma.id);
  assert.equal(nuova.status, "development");
  await p.attendiRighe("application_program", (r) => r.some((x) => x.id === String(nuova.id) && x.selezionata));
  await attendiPulsanti("data-azione-programma", ["verify", "supersede"]);
  await p.attendiCss("the copied link", `[data-box="sif-collegate"] [data-collegamento="${sif.id}"]`);
  // Its version is empty: the back end refuses the verification.
  await p.clic('[data-azione-programma="verify"]');
  await p.attendiCss("the verify dialog", "[data-dialogo] #ap-note");
  await b.digita(s, "#ap-note", "Review of the change.");
  n = (await p.avvisi()).length;
  await p.clic('[data-azione="conferma-azione"]');
  assert.equal(await p.avviso("errore", n), "Fill in the version number before verification.");
  // The note typed is given up only once the user agrees.
  const primaDellaDomanda = b.finestreSistema();
  await p.clic('[data-dialogo] [data-azione="chiudi-dialogo"]');
  await p.rispondiConferma(primaDellaDomanda, true);
  await p.attendiAssente("the verify dialog closed", "[data-dialogo]");
  const errori = await p.errori();
  assert.deepEqual(errori, [
    "Fill in the impact analysis before approving.",
    "Write what was verified after the change.",
    "Fill in the version number before verification.",
  ]);

  // A team member: no action, no new version, no link controls on either screen.
  await p.accedi("mrossi", "segreta-1");
  await p.vai("modifications");
  await p.apriRiga("modification_request", altra.id);
  await p.attendiCss("the workflow", '[data-box="flusso"]');
  await p.vai("applicationPrograms");
  for (const id of [programma.id, nuova.id]) {
    await p.apriRiga("application_program", id);
    await p.attendiCss("the linked SIFs", `[data-box="sif-collegate"] [data-collegamento="${sif.id}"]`);
    assert.deepEqual(
      await p.script("return [...document.querySelectorAll('[data-azione-programma], [data-azione=\"nuova-versione\"], [data-scelta-sif], [data-azione=\"scollega-sif\"]')].length;"),
      0,
    );
  }
  await p.vai("modifications");
  for (const id of [richiesta.id, altra.id]) {
    await p.apriRiga("modification_request", id);
    await p.attendiCss("the workflow", '[data-box="flusso"]');
    assert.equal(await p.presente("[data-azione-moc]"), false);
  }
  await b.chiudiProgramma(s);
});
