// End-to-end test of the SIF forms in the real window: three tags ticked give three
// channels and a 2oo3 calculation; a value typed with its unit is refused by name and
// nothing is stored; fewer channels than the voting needs show the voting calculated;
// and the approver's typed checklist notes are asked about before signing out.
import assert from "node:assert/strict";
import { eseguiProva } from "./banco.mjs";
import { nuovoProgetto, pagina } from "./registri_comune.mjs";

const PASSWORD = "segreta-1";

// The questions asked through the page's confirmation box, recorded on their way to the
// shell's native box (which answers as before).
const REGISTRA_DOMANDE = `
  if (!window.__domande) {
    window.__domande = [];
    const originale = window.confirm.bind(window);
    window.confirm = (testo) => { window.__domande.push(String(testo)); return originale(testo); };
  }
  return null;`;

await eseguiProva("real window: SIF channels from tags, voting warnings, typed values kept, checklist notes guarded", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  await nuovoProgetto(b, s, p, "SIF-M");
  for (const uid of ["se1", "se2"]) {
    await p.ok("utente_crea", { dati: { uid, nome: uid.toUpperCase(), attivo: true, ruoli: ["safety_engineer"] }, password: PASSWORD });
  }
  const crea = async (tabella, dati) => (await p.ok("entita_crea", { tabella, dati })).id;
  const matrice = await crea("ce_matrix", { matrix_id: "CE-20", cause_description: "High flow", sil_target: 3 });
  for (const tag of ["FT-2011A", "FT-2011B", "FT-2011C"]) {
    await crea("ce_io", { matrix_id: matrice, io_type: "input", tag_number: tag, description: "Feed flow" });
  }
  const dispositivo = (device_type, model, lambda_du) =>
    crea("device", { device_type, manufacturer: "Acme", model, sil_capable: 3, lambda_du, test_interval: 12 });
  const trasmettitore = await dispositivo("input", "FT-9", 150);
  const sifId = await crea("sif", {
    sif_id: "SIF020", title: "High feed flow", sil_target: 3, demand_mode: "low", ce_matrix_id: matrice, input_voting: "2oo3",
  });
  await crea("sif_device", { sif_id: sifId, subsystem: "logic", device_id: await dispositivo("logic", "PLC", 10) });
  await crea("sif_device", { sif_id: sifId, subsystem: "output", device_id: await dispositivo("output", "XV", 350) });
  await p.ok("accedi", { uid: "se1", password: PASSWORD });
  await p.ricarica();

  // Three tags ticked: the quantity follows them. "40 t/h" as trip value is refused by
  // the field's label, stays marked in its box, and no row is stored.
  await p.vai("sifs");
  await p.apriRiga("sif", sifId);
  await p.clic('[data-scheda="devices"]');
  await p.clic('[data-pannello-sottosistema="input"] [data-azione="aggiungi"]');
  await p.clicSu("the transmitter", `return document.querySelector('[data-campo-dispositivo] option[value="${trasmettitore}"]');`);
  await p.attendiCss("the device row's form", '[data-dialogo] [data-modulo="sif_device"]');
  for (const tag of ["FT-2011A", "FT-2011B", "FT-2011C"]) await p.clic(`[data-tag="${tag}"]`);
  // The form redraws after each tick: the quantity is read once the third has landed.
  const quantita = await b.attendi("the quantity of three tags", 10_000, async () => {
    const v = (await p.campo("sif_device", "quantity")).valore;
    return v === "3" ? v : undefined;
  }).catch(async () => (await p.campo("sif_device", "quantity")).valore);
  assert.equal(quantita, "3");
  await p.scrivi("sif_device", "trip_value", "40 t/h");
  await p.clic('[data-modulo="sif_device"] [data-azione="salva"]');
  const errore = await b.attendi("the refusal", 20_000, async () =>
    (await b.testoDi(s, '[data-modulo="sif_device"] [data-errore]')) ?? undefined,
  );
  assert.equal(errore, "Trip value: “40 t/h” is not a number. Correct it: nothing has been saved.");
  assert.deepEqual(
    await p.script('return [...document.querySelectorAll("[data-modulo=sif_device] [aria-invalid=true]")].map((e) => e.value);'),
    ["40 t/h"],
  );
  assert.deepEqual(await p.ok("entita_elenco", { tabella: "sif_device", filtri: { sif_id: sifId, subsystem: "input" } }), []);
  await p.scrivi("sif_device", "trip_value", "40");
  let n = (await p.avvisi()).length;
  await p.clic('[data-modulo="sif_device"] [data-azione="salva"]');
  assert.equal(await p.avviso("ok", n), "Created");
  const [riga] = await p.ok("entita_elenco", { tabella: "sif_device", filtri: { sif_id: sifId, subsystem: "input" } });
  assert.deepEqual([riga.quantity, riga.tag_numbers, riga.trip_value], [3, "FT-2011A, FT-2011B, FT-2011C", 40]);

  // The calculation is 2oo3, without a warning.
  const mn = () =>
    p.script(`const r = document.querySelector('[data-tabella-sottosistemi] [data-sottosistema="input"]');
      return [r.children[2].textContent, r.children[3].textContent, r.querySelector("[data-avviso-voting]")?.textContent ?? null];`);
  await p.clic('[data-scheda="calculation"]');
  await p.attendiCss("the results panel", "[data-scheda-calcolo]:not([data-aggiornamento]) [data-pannello-risultati]");
  const ingresso = (await p.ok("sif_anteprima_calcolo", { sifId })).valutazione.dettaglio.ingresso;
  assert.deepEqual([ingresso.m, ingresso.n], [2, 3]);
  assert.deepEqual(await mn(), ["2", "3", null]);

  // Two channels under 2oo3: the panel and the calculation say what is calculated.
  await p.ok("entita_aggiorna", { tabella: "sif_device", id: riga.id, dati: { quantity: 2 } });
  await p.ricarica();
  await p.vai("sifs");
  await p.apriRiga("sif", sifId);
  await p.clic('[data-scheda="devices"]');
  const avviso = "2oo3 needs 3 channels; 2 assigned: calculated as 2oo2";
  await p.attendiCss("the panel's warning", '[data-pannello-sottosistema="input"] [data-avviso-voting]');
  assert.equal(await b.testoDi(s, '[data-pannello-sottosistema="input"] [data-avviso-voting]'), avviso);
  assert.equal(await p.presente('[data-pannello-sottosistema="output"] [data-avviso-voting]'), false);
  await p.clic('[data-scheda="calculation"]');
  await p.attendiCss("the results panel", "[data-scheda-calcolo]:not([data-aggiornamento]) [data-pannello-risultati]");
  assert.deepEqual(await mn(), ["2", "2", avviso]);

  // A revision verified by the first engineer; the second one is told beforehand that a
  // change makes him the verifier, sees the SIL below target, and his typed notes are
  // asked about before signing out.
  const { verificaId } = await p.ok("sif_calcola_verifica", { sifId });
  await p.ok("sif_verifica_aggiorna", {
    id: verificaId,
    dati: { probabilisticConstraintConfirmed: true, architectureConstraintConfirmed: true, deviceDataConfirmed: true },
  });
  const revisione = await p.ok("entita_leggi", { tabella: "sil_verification", id: verificaId });
  assert.ok(revisione.sil_achieved < 3, `SIL ${revisione.sil_achieved}`);
  await p.accedi("se2", PASSWORD);
  await p.script(REGISTRA_DOMANDE);
  await p.vai("sifs");
  await p.apriRiga("sif", sifId);
  await p.clic('[data-scheda="verifications"]');
  await p.attendiCss("the revision's detail", "[data-revisione]");
  assert.equal(
    await b.testoDi(s, '[data-nota="becomesVerifier"]'),
    "Changing this checklist makes you the verifier of this revision: another user must then approve it.",
  );
  assert.equal(
    await b.testoDi(s, '[data-nota="belowTarget"]'),
    `This revision achieves SIL ${revisione.sil_achieved}, below the SIF's target SIL 3: approving it accepts a design that does not meet its target.`,
  );
  await b.digita(s, '[data-note="deviceData"]', "Datasheet rev. C checked");
  const finestre = b.finestreSistema();
  await p.clic('[data-azione="esci"]');
  await p.rispondiConferma(finestre, false);
  assert.deepEqual(await p.script("return window.__domande;"), ["Discard the changes not yet saved?"]);
  assert.equal(await p.presente('[data-schermata="guscio"]'), true, "No keeps the window");
  assert.equal(await p.script('return document.querySelector(\'[data-note="deviceData"]\').value;'), "Datasheet rev. C checked");
  assert.equal((await p.ok("entita_leggi", { tabella: "sil_verification", id: verificaId })).device_data_notes, "");
  assert.deepEqual(await p.errori(), [], "no error notice");
  await b.chiudiProgramma(s);
});
