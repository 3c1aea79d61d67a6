// End-to-end test of the SIF screen in the real window: a SIF created from a C&E matrix,
// its devices assigned per subsystem (one copied from the device library), voting and β
// changed, the live calculation equal to the command's, a verification revision stored,
// reviewed and approved by a second user, the validation started and completed; then a
// team member's read-only view and a high-demand SIF's PFH in the list.
import assert from "node:assert/strict";
import path from "node:path";
import { eseguiProva } from "./banco.mjs";
import { nuovoProgetto, pagina } from "./registri_comune.mjs";

const PASSWORD = "segreta-1";
const REVISIONI = ["design_review", "installation_review", "commissioning_review", "proof_testing", "functional_testing"];

// The exponent form of the interface in English: mantissa with `cifre` decimals, E, sign, two digits.
function esponente(v, cifre) {
  if (v === 0) return "0";
  const [m, e] = v.toExponential(cifre).split("e");
  const n = Number(e);
  return `${m}E${n < 0 ? "-" : "+"}${String(Math.abs(n)).padStart(2, "0")}`;
}

await eseguiProva("real window: a SIF from its C&E matrix to operation, read-only for a team member", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  await nuovoProgetto(b, s, p, "SIF-1");
  for (const [uid, ruolo] of [
    ["se1", "safety_engineer"],
    ["se2", "safety_engineer"],
    ["tm", "team_member"],
  ]) {
    await p.ok("utente_crea", { dati: { uid, nome: uid.toUpperCase(), attivo: true, ruoli: [ruolo] }, password: PASSWORD });
  }
  await p.ok("libreria_scegli", { percorso: path.join(b.cartella, "libreria.vlmlib") });
  const libreria = await p.ok("libreria_crea", {
    dati: { device_type: "logic", manufacturer: "Libra", model: "SafePLC", sil_capable: 3, lambda_du: 8, test_interval: 12 },
  });
  const crea = async (tabella, dati) => (await p.ok("entita_crea", { tabella, dati })).id;
  const matrice = await crea("ce_matrix", {
    matrix_id: "CE-07",
    cause_description: "High pressure in the separator",
    effect_description: "Close the inlet valves XV-101 and XV-102",
    sil_target: 2,
    input_voting_required: "1oo1",
    logic_voting_required: "1oo1",
    output_voting_required: "1oo2",
  });
  await crea("ce_io", { matrix_id: matrice, io_type: "input", tag_number: "PT-101", description: "Separator pressure" });
  await crea("ce_io", { matrix_id: matrice, io_type: "output", tag_number: "XV-101", description: "Inlet valve A" });
  await crea("ce_io", { matrix_id: matrice, io_type: "output", tag_number: "XV-102", description: "Inlet valve B" });
  const sensore = await crea("device", {
    device_type: "input", manufacturer: "Acme", model: "PT-3051", sil_capable: 2, lambda_du: 120, test_interval: 12,
  });
  const valvola = await crea("device", {
    device_type: "output", manufacturer: "Valco", model: "XV-Ball", sil_capable: 2, lambda_du: 350, test_interval: 12,
  });
  await p.ok("accedi", { uid: "se1", password: PASSWORD });
  await p.ricarica();

  // From the C&E matrix: the next code and the matrix's texts proposed.
  const codice = await p.ok("sif_prossimo_codice", {});
  await p.vai("sifs");
  await p.clic('[data-azione="da-matrice"]');
  await p.attendiCss("the from-matrix dialog", "[data-dialogo-da-matrice]");
  await b.attendi("the proposed code", 20_000, async () =>
    (await p.script('return document.querySelector("[data-campo-dm=codice]").value;')) === codice ? true : undefined,
  );
  await p.clicSu("the matrix option", `return document.querySelector('[data-campo-dm="matrice"] option[value="${matrice}"]');`);
  const valori = () =>
    p.script(
      `return ["titolo", "descrizione", "sil"].map((c) => document.querySelector('[data-campo-dm="' + c + '"]')).map((e) => [e.value, e.disabled]);`,
    );
  await b.attendi("the matrix's texts", 20_000, async () => ((await valori())[0][0] !== "" ? true : undefined));
  assert.deepEqual(await valori(), [
    ["SIF of matrix CE-07", false],
    ["Close the inlet valves XV-101 and XV-102", false],
    ["2", true],
  ]);
  let n = (await p.avvisi()).length;
  await p.clic('[data-azione="crea"]');
  assert.equal(await p.avviso("ok", n), `SIF ${codice} created from the matrix.`);
  await p.attendiCss("the new SIF's detail", "[data-dettaglio-sif]");
  const sifId = Number(await p.script('return document.querySelector("[data-dettaglio-sif]").getAttribute("data-dettaglio-sif");'));
  assert.equal((await p.ok("entita_leggi", { tabella: "sif", id: sifId })).ce_matrix_id, matrice);

  // Devices: a project sensor with its matrix tag, the logic solver from the library, the
  // valve serving both outputs picked in reverse order.
  await p.clic('[data-scheda="devices"]');
  const assegna = async (sottosistema, scegli, passi) => {
    await p.clic(`[data-pannello-sottosistema="${sottosistema}"] [data-azione="aggiungi"]`);
    await p.attendiCss("the assign dialog", `[data-dialogo-assegna="${sottosistema}"]`);
    await scegli();
    await p.attendiCss("the device row's form", '[data-dialogo] [data-modulo="sif_device"]');
    await passi();
    const m = (await p.avvisi()).length;
    await p.clic('[data-modulo="sif_device"] [data-azione="salva"]');
    assert.equal(await p.avviso("ok", m), "Created");
    await p.attendiAssente("the assign dialog closed", "[data-dialogo]");
  };
  const opzione = (id) => () =>
    p.clicSu(`the device ${id}`, `return document.querySelector('[data-campo-dispositivo] option[value="${id}"]');`);
  await assegna("input", opzione(sensore), async () => {
    await p.clic('[data-tag="PT-101"]');
    await p.scrivi("sif_device", "quantity", "2");
    await p.scrivi("sif_device", "trip_value", "45.5");
  });
  await assegna(
    "logic",
    async () => {
      await p.clic('[data-azione="da-libreria"]');
      await p.attendiCss("the library picker", "[data-scelta-libreria]");
      const m = (await p.avvisi()).length;
      await p.clic(`[data-libreria="${libreria.global_uid}"]`);
      assert.equal(await p.avviso("ok", m), "Libra SafePLC copied from the library into the project devices.");
    },
    async () => {},
  );
  await assegna("output", opzione(valvola), async () => {
    await p.clic('[data-tag="XV-102"]');
    await p.clic('[data-tag="XV-101"]');
  });
  const righe = await p.ok("entita_elenco", { tabella: "sif_device", filtri: { sif_id: sifId } });
  const perSottosistema = Object.fromEntries(righe.map((r) => [r.subsystem, r]));
  assert.deepEqual(
    // The valve serving both outputs counts one channel per tag chosen.
    ["input", "logic", "output"].map((x) => perSottosistema[x].quantity),
    [2, 1, 2],
  );
  assert.equal(perSottosistema.input.tag_numbers, "PT-101");
  assert.equal(perSottosistema.output.tag_numbers, "XV-101, XV-102");
  assert.equal(perSottosistema.input.trip_value, 45.5);
  const copiato = await p.ok("entita_leggi", { tabella: "device", id: perSottosistema.logic.device_id });
  assert.equal(copiato.library_uid, libreria.global_uid);
  await p.attendiCss("the library mark", '[data-pannello-sottosistema="logic"] [data-da-libreria]');
  assert.match(await b.testoDi(s, '[data-pannello-sottosistema="input"] h2'), /· 2 channels$/);

  // Voting and β of the final elements: "0,1" is stored as 0.1.
  // What an input holds is selected, then replaced by real typing.
  const sostituisci = async (css, testo) => {
    await p.script("const e = document.querySelector(arguments[0]); e.focus(); e.select(); return null;", css);
    await b.digita(s, css, testo);
  };
  await sostituisci('[data-campo-voting="output"]', "1oo2");
  await sostituisci('[data-campo-beta="output"]', "0,1");
  n = (await p.avvisi()).length;
  await p.clic('[data-pannello-sottosistema="output"] [data-azione="salva-architettura"]');
  assert.equal(await p.avviso("ok", n), "Saved");
  const sif = await p.ok("entita_leggi", { tabella: "sif", id: sifId });
  assert.deepEqual([sif.output_voting, sif.output_beta_factor], ["1oo2", 0.1]);

  // The calculation tab shows what the command computes on the same file.
  await p.clic('[data-scheda="calculation"]');
  const anteprima = await p.ok("sif_anteprima_calcolo", { sifId });
  const v = anteprima.valutazione;
  await p.attendiCss("the results panel", "[data-scheda-calcolo]:not([data-aggiornamento]) [data-pannello-risultati]");
  const tessere = await p.script('return [...document.querySelectorAll("[data-tessera]")].map((e) => e.children[1].textContent);');
  assert.equal(tessere[0], esponente(v.valoreMetrica, 3));
  assert.equal(tessere[4], `SIL ${v.silLoop}`);
  assert.equal(await b.testoDi(s, "[data-pannello-risultati] [data-totale]"), esponente(v.dettaglio.pfdTotale, 2));
  assert.deepEqual(
    await p.script('return [...document.querySelectorAll("[data-controllo]")].map((e) => [e.dataset.controllo, e.dataset.esito]);'),
    anteprima.conformita.controlli.map((c) => [c.codice, c.esito]),
  );
  assert.equal(
    await p.script('return document.querySelector("[data-conformita]").getAttribute("data-conformita");'),
    anteprima.conformita.esito,
  );

  // A verification revision stored, its checklist ticked and saved; its verifier cannot approve.
  n = (await p.avvisi()).length;
  await p.clic('[data-azione="nuova-verifica"]');
  assert.equal(
    await p.avviso("ok", n),
    `Revision 1 created: PFDavg ${esponente(v.valoreMetrica, 2)}, SIL ${v.silLoop}.`,
  );
  await p.clic('[data-scheda="verifications"]');
  await p.attendiCss("the revision's detail", "[data-revisione]");
  const [revisione] = await p.ok("entita_elenco", { tabella: "sil_verification", filtri: { sif_id: sifId } });
  for (const f of ["probabilistic", "architecture", "deviceData"]) await p.clic(`[data-flag="${f}"]`);
  n = (await p.avvisi()).length;
  await p.clic('[data-azione="salva-checklist"]');
  assert.equal(await p.avviso("ok", n), "Saved");
  const approva = () =>
    p.script('const e = document.querySelector(\'[data-azione="approva"]\'); return e && [e.disabled, e.title];');
  await b.attendi("the approve button refused to the verifier", 20_000, async () =>
    (await p.ok("entita_leggi", { tabella: "sil_verification", id: revisione.id })).device_data_confirmed === 1 ? true : undefined,
  );
  assert.deepEqual(await approva(), [true, "You are the verifier of this revision: another user must approve it."]);
  assert.equal(
    (await b.invoca(s, "sif_verifica_approva", { id: revisione.id, dati: null })).err.key,
    "sif.verification_approver_is_verifier",
  );

  // A second engineer approves.
  await p.accedi("se2", PASSWORD);
  await p.vai("sifs");
  await p.apriRiga("sif", sifId);
  await p.clic('[data-scheda="verifications"]');
  await p.attendiCss("the revision's detail", "[data-revisione]");
  assert.deepEqual(await approva(), [false, ""]);
  n = (await p.avvisi()).length;
  await p.clic('[data-azione="approva"]');
  assert.equal(await p.avviso("ok", n), `Verification of ${codice} approved.`);
  await p.attendiCss("the approved badge", '[data-azione="revoca"]');
  assert.equal((await p.ok("entita_leggi", { tabella: "sif", id: sifId })).status, "validation");

  // The validation: a new row from the tab, its reviews recorded, started and completed.
  await p.clic('[data-scheda="validation"]');
  await p.clicControllo("sil_validation", '[data-azione="nuovo"]');
  await p.attendiCss("the new validation's form", '[data-dialogo] [data-modulo="sil_validation"]');
  n = (await p.avvisi()).length;
  await p.clicControllo("sil_validation", '[data-azione="salva"]');
  assert.equal(await p.avviso("ok", n), "Created");
  const [validazione] = await p.ok("entita_elenco", { tabella: "sil_validation", filtri: { sif_id: sifId } });
  assert.equal(validazione.status, "pending");
  const revisioni = {};
  for (const r of REVISIONI) Object.assign(revisioni, { [r]: 1, [`${r}_date`]: "2026-03-01" });
  await p.ok("entita_aggiorna", { tabella: "sil_validation", id: validazione.id, dati: revisioni });
  for (const [azione, stato] of [
    ["avvia-validazione", "in_progress"],
    ["completa-validazione", "completed"],
  ]) {
    n = (await p.avvisi()).length;
    await p.clicControllo("sil_validation", `[data-azione="${azione}"]`);
    assert.equal(await p.avviso("ok", n), "Validation updated.");
    await b.attendi(`the validation ${stato}`, 20_000, async () =>
      (await p.ok("entita_leggi", { tabella: "sil_validation", id: validazione.id })).status === stato ? true : undefined,
    );
  }
  assert.equal((await p.ok("entita_leggi", { tabella: "sif", id: sifId })).status, "operational");
  await p.chiudiDialoghi();

  // The list shows the achieved SIL and the PFDavg of the stored calculation.
  await p.clic('[data-azione="indietro"]');
  await p.attendiRighe("sif", (r) => r.some((x) => x.id === String(sifId)));
  const cella = (id) =>
    p.script(
      `const r = document.querySelector('[data-registro="sif"] [data-riga="${id}"]');
       const intestazioni = [...document.querySelectorAll('[data-registro="sif"] thead th')].map((h) => h.textContent);
       return Object.fromEntries([...r.children].map((c, i) => [intestazioni[i], c.textContent]));`,
    );
  const riga = await cella(sifId);
  assert.equal(riga["SIL achieved"], String(v.silLoop), JSON.stringify(riga));
  assert.equal(riga["PFDavg / PFH (verified)"], esponente(v.valoreMetrica, 2));

  // A high-demand SIF shows its PFH per hour in the list.
  const alta = await crea("sif", { sif_id: "SIF090", title: "Overspeed", sil_target: 2, demand_mode: "high" });
  const rapido = await crea("device", {
    device_type: "input", manufacturer: "Acme", model: "SE-1", sil_capable: 2, lambda_du: 50,
    lambda_du_hdm: 50, diagnostic_test_interval_hours_hdm: 24, pfh_value_hdm: 5e-8,
  });
  await crea("sif_device", { sif_id: alta, device_id: rapido, subsystem: "input" });
  // Complete in its three subsystems: an incomplete SIF shows no figure in the list.
  for (const tipo of ["logic", "output"]) {
    const d = await crea("device", {
      device_type: tipo, manufacturer: "Acme", model: `SE-${tipo}`, sil_capable: 2, lambda_du: 50,
      lambda_du_hdm: 50, diagnostic_test_interval_hours_hdm: 24, pfh_value_hdm: 5e-8,
    });
    await crea("sif_device", { sif_id: alta, device_id: d, subsystem: tipo });
  }
  const pfh = (await p.ok("sif_calcola_verifica", { sifId: alta })).valutazione.valoreMetrica;
  await p.ricarica();
  await p.vai("sifs");
  await p.attendiRighe("sif", (r) => r.some((x) => x.id === String(alta)));
  assert.equal(
    await b.testoDi(s, `[data-registro="sif"] [data-riga="${alta}"] [data-metrica="high"]`),
    `${esponente(pfh, 2)}/h`,
  );

  // A team member: the list and every tab without a writing button.
  await p.accedi("tm", PASSWORD);
  await p.vai("sifs");
  const pulsanti = () =>
    p.script('return [...document.querySelectorAll("[data-schermata-sif] [data-azione]")].map((e) => e.dataset.azione);');
  await p.attendiRighe("sif", (r) => r.length === 2);
  assert.deepEqual(await pulsanti(), []);
  await p.apriRiga("sif", sifId);
  await p.attendiCss("the detail", "[data-dettaglio-sif]");
  for (const scheda of ["data", "devices", "calculation", "verifications", "validation", "proofTests", "documents"]) {
    await p.clic(`[data-scheda="${scheda}"]`);
    await b.pausa(300);
    // The data tab's help of "Detected failures trip the process" only shows a text.
    assert.deepEqual(await pulsanti(), scheda === "data" ? ["indietro", "aiuto-campo"] : ["indietro"], scheda);
  }
  await p.clic('[data-scheda="devices"]');
  await p.attendiCss("the devices", "[data-riga-dispositivo]");
  assert.equal(await p.script('return document.querySelector(\'[data-campo-beta="output"]\').disabled;'), true);
  assert.deepEqual(await p.errori(), [], "no error notice");
  await b.chiudiProgramma(s);
});
