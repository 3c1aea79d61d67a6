// End-to-end test of what the SIF screens claim, in the real window: a SIF with only a
// transmitter shows no figure of its own and no SIL (calculation tab, SIF list) and its
// verification cannot be approved; a SIF whose β changed after its verification is marked
// changed in the list, the header and the verification overview, with every figure
// labelled as current data or verified revision; an emptied λDU makes the SIF incomplete,
// naming the device and the field, and in high demand the calculation tab says what is
// missing in place of any figure; a LOPA scenario at exact decades asks for the SIL of its
// decade.
import assert from "node:assert/strict";
import { eseguiProva } from "./banco.mjs";
import { nuovoProgetto, pagina } from "./registri_comune.mjs";

await eseguiProva("real window: incomplete SIF, SIF changed since verification, LOPA at decades", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  await nuovoProgetto(b, s, p, "ESI-1");
  const crea = async (tabella, dati) => (await p.ok("entita_crea", { tabella, dati })).id;
  const assegna = async (sif, tipo, quantity = 1) => {
    const device = await crea("device", {
      device_type: tipo, manufacturer: "Acme", model: `${tipo}-${sif}`, sil_capable: 2, arch_type: "A", sff_hft0: 0.9,
      lambda_du: 300, test_interval: 12,
    });
    await crea("sif_device", { sif_id: sif, device_id: device, subsystem: tipo, quantity });
  };
  const sensore = await crea("sif", { sif_id: "SIF001", title: "Transmitter only", sil_target: 1, demand_mode: "low" });
  await assegna(sensore, "input");
  const intera = await crea("sif", {
    sif_id: "SIF002", title: "Whole loop", sil_target: 1, demand_mode: "low", input_voting: "1oo2", input_beta_factor: 0.1,
  });
  await assegna(intera, "input", 2);
  await assegna(intera, "logic");
  await assegna(intera, "output");
  await p.ok("sif_calcola_verifica", { sifId: intera });
  await p.ricarica();

  // ---- The transmitter alone: no SIL claimed, on the tile and in the notice.
  await p.vai("sifs");
  await p.apriRiga("sif", sensore);
  await p.clic('[data-scheda="calculation"]');
  await p.attendiCss("the results panel", "[data-scheda-calcolo]:not([data-aggiornamento]) [data-pannello-risultati]");
  const tessere = () => p.script('return [...document.querySelectorAll("[data-tessera]")].map((e) => e.textContent);');
  assert.equal(
    (await tessere())[4],
    "SIL achievedIncompleteNo SIL can be claimed: Logic solver, Final elements without devices",
  );
  assert.equal(await b.testoDi(s, "[data-pannello-risultati] [data-fonte]"), "Current data");
  assert.doesNotMatch(await b.testoDi(s, "[data-pannello-risultati]"), /Target met/);
  // No figure of the SIF: no metric, no SIL by probability or architecture, no RRF, no
  // total and no band holding the metric; the input subsystem keeps its own figure.
  const valori = () =>
    p.script('return [...document.querySelectorAll("[data-tessera]")].map((e) => e.children[1].textContent);');
  assert.deepEqual(await valori(), ["—", "SIL 1", "Incomplete", "Incomplete", "Incomplete", "—"]);
  assert.equal(await b.testoDi(s, "[data-totale]"), "—");
  assert.equal(await p.presente("[data-qui]"), false);
  assert.match(await b.testoDi(s, '[data-sottosistema="input"] [data-valore]'), /^\d\.\d\dE-\d\d$/);
  await p.attendiCss("the incomplete mark in the header", "[data-dettaglio-sif] [data-incompleta]");
  let n = (await p.avvisi()).length;
  await p.clic('[data-azione="nuova-verifica"]');
  assert.equal(await p.avviso("ok", n), "Revision 1 created: incomplete SIF, no SIL can be claimed.");
  const [revisione] = await p.ok("entita_elenco", { tabella: "sil_verification", filtri: { sif_id: sensore } });
  assert.equal(revisione.sil_achieved, 0);
  assert.equal((await p.ok("entita_leggi", { tabella: "sif", id: sensore })).sil_achieved, 0);

  // The administrator ticks the checklist and approves: refused, with the reason.
  await p.clic('[data-scheda="verifications"]');
  await p.attendiCss("the revision's detail", "[data-revisione]");
  // Its list row shows none of the figures of the subsystems with devices alone.
  const figure = await p.script(`
    const registro = document.querySelector('[data-registro="sil_verification"]');
    const titoli = [...registro.querySelectorAll("th")].map((c) => c.textContent);
    const celle = [...registro.querySelectorAll("tr[data-riga] td")].map((c) => c.textContent);
    return arguments[0].map((t) => celle[titoli.findIndex((x) => x.startsWith(t))]);`,
    ["PFDavg / PFH", "SIL by probability", "SIL by architecture", "SIL achieved", "Governing constraint"],
  );
  assert.deepEqual(figure, ["—", "Incomplete", "Incomplete", "Incomplete", "—"]);
  for (const f of ["probabilistic", "architecture", "deviceData"]) await p.clic(`[data-flag="${f}"]`);
  await p.clic('[data-azione="approva"]');
  await p.attendiCss("the refusal", "[data-revisione] [data-errore]");
  assert.match(await b.testoDi(s, "[data-revisione] [data-errore]"), /^This revision cannot be approved: .*no SIL can be claimed/);
  assert.equal((await p.ok("entita_leggi", { tabella: "sil_verification", id: revisione.id })).approved, 0);
  assert.equal((await p.ok("entita_leggi", { tabella: "sif", id: sensore })).status, "verification");
  assert.equal(
    await b.testoDi(s, "[data-snapshot] [data-fonte]"),
    "Verified, revision 1",
  );

  // ---- The whole loop: β of its transmitters changed after the verification.
  // The ticks of the refused approval were never saved: Back asks first, and OK gives them up.
  const finestre = b.finestreSistema();
  await p.clic('[data-azione="indietro"]');
  await p.rispondiConferma(finestre, true);
  await p.apriRiga("sif", intera);
  await p.attendiCss("the header", "[data-dettaglio-sif]");
  assert.equal(await p.presente("[data-dettaglio-sif] [data-esito-sif]"), false, "verified and unchanged: no mark");
  await p.clic('[data-scheda="devices"]');
  await p.script(
    "const e = document.querySelector(arguments[0]); e.focus(); e.select(); return null;",
    '[data-campo-beta="input"]',
  );
  await b.digita(s, '[data-campo-beta="input"]', "0.2");
  n = (await p.avvisi()).length;
  await p.clic('[data-pannello-sottosistema="input"] [data-azione="salva-architettura"]');
  assert.equal(await p.avviso("ok", n), "Saved");
  await p.attendiCss("the changed mark in the header", "[data-dettaglio-sif] [data-modificata]");
  assert.equal(await b.testoDi(s, "[data-dettaglio-sif] [data-modificata]"), "Changed since verification (revision 1)");
  await p.clic('[data-scheda="calculation"]');
  await p.attendiCss("the results panel", "[data-scheda-calcolo]:not([data-aggiornamento]) [data-pannello-risultati]");
  await b.attendi("the current data's label", 20_000, async () =>
    (await b.testoDi(s, "[data-scheda-calcolo] [data-fonte]")) ===
    "Current data — Changed since verification (revision 1)"
      ? true
      : undefined,
  );
  assert.match((await tessere())[0], /Current data — Changed since verification \(revision 1\)$/);
  await p.clic('[data-scheda="verifications"]');
  await p.attendiCss("the revision's detail", "[data-revisione]");
  assert.equal(await b.testoDi(s, "[data-snapshot] [data-fonte]"), "Verified, revision 1");

  // The list marks both SIFs; the metric column says it holds verified figures.
  await p.clic('[data-azione="indietro"]');
  await p.attendiRighe("sif", (r) => r.length === 2);
  const marca = (id, css) =>
    p.script(`return document.querySelector('[data-registro="sif"] [data-riga="${id}"] ${css}') !== null;`);
  await b.attendi("the marks in the list", 20_000, async () =>
    (await marca(intera, "[data-modificata]")) && (await marca(sensore, "[data-incompleta]")) ? true : undefined,
  );
  assert.equal(await marca(intera, "[data-incompleta]"), false);
  assert.equal(await marca(sensore, "[data-modificata]"), false);
  assert.ok(
    (await p.script('return [...document.querySelectorAll(\'[data-registro="sif"] thead th\')].map((h) => h.textContent);'))
      .includes("PFDavg / PFH (verified)"),
  );
  // The incomplete revision's stored figures claim nothing, as in the revision list; the
  // whole loop shows its verified SIL and metric.
  const celle = (id) =>
    p.script(
      `const registro = document.querySelector('[data-registro="sif"]');
       const titoli = [...registro.querySelectorAll("thead th")].map((c) => c.textContent);
       const celle = [...registro.querySelectorAll('tr[data-riga="' + arguments[0] + '"] td')].map((c) => c.textContent);
       return ["SIL achieved", "PFDavg / PFH (verified)"].map((t) => celle[titoli.indexOf(t)]);`,
      id,
    );
  assert.deepEqual(await celle(sensore), ["Incomplete", "—"]);
  const [silIntera, metricaIntera] = await celle(intera);
  assert.match(silIntera, /^[1-4]$/);
  assert.match(metricaIntera, /^\d\.\d\dE-\d\d$/);

  // The overview marks the changed SIF from the same source as the list and the header.
  await p.vai("verifications");
  const marcaPanoramica = (id, css) =>
    p.script(`return document.querySelector('[data-panoramica-verifiche] [data-riga="${id}"] ${css}') !== null;`);
  await b.attendi("the marks in the overview", 20_000, async () =>
    (await marcaPanoramica(intera, "[data-modificata]")) && (await marcaPanoramica(sensore, "[data-incompleta]"))
      ? true
      : undefined,
  );
  assert.equal(
    await b.testoDi(s, `[data-panoramica-verifiche] [data-riga="${intera}"] [data-modificata]`),
    "Changed since verification (revision 1)",
  );
  assert.equal(await marcaPanoramica(sensore, "[data-modificata]"), false);

  // ---- The whole loop's logic solver with its λDU emptied: data missing, not a device that
  // never fails. The SIF claims no SIL, naming the device and the field by its label.
  const [logica] = await p.ok("entita_elenco", { tabella: "device", filtri: { model: `logic-${intera}` } });
  await p.ok("entita_aggiorna", { tabella: "device", id: logica.id, dati: { lambda_du: null } });
  await p.ricarica();
  await p.vai("sifs");
  await p.apriRiga("sif", intera);
  await p.clic('[data-scheda="calculation"]');
  await p.attendiCss("the results panel", "[data-scheda-calcolo]:not([data-aggiornamento]) [data-pannello-risultati]");
  assert.equal(
    (await tessere())[4],
    `SIL achievedIncompleteNo SIL can be claimed: λDU (FIT) empty for Acme logic-${intera} (Logic solver)`,
  );
  assert.deepEqual((await valori()).slice(2, 5), ["Incomplete", "Incomplete", "Incomplete"]);
  await p.attendiCss("the incomplete mark in the header", "[data-dettaglio-sif] [data-incompleta]");

  // ---- The same loop in high demand, its logic solver's high-demand λDU emptied too: the
  // engine has no figure to give. The tab says what is missing, the subsystem by its label,
  // and shows no figure; the header marks the SIF.
  await p.ok("entita_aggiorna", { tabella: "device", id: logica.id, dati: { lambda_du_hdm: null } });
  await p.ok("entita_aggiorna", { tabella: "sif", id: intera, dati: { demand_mode: "high" } });
  await p.ricarica();
  await p.vai("sifs");
  await p.apriRiga("sif", intera);
  await p.clic('[data-scheda="calculation"]');
  await p.attendiCss("the statement of what is missing", "[data-scheda-calcolo]:not([data-aggiornamento]) [data-sif-incompleta]");
  const mancante = await b.testoDi(s, "[data-sif-incompleta]");
  assert.ok(mancante.includes(`λDU, high demand (FIT) empty for Acme logic-${intera} (Logic solver)`), mancante);
  assert.doesNotMatch(mancante, /\b(input|logic|output) subsystem/);
  assert.equal(await p.presente("[data-pannello-risultati]"), false);
  assert.equal(await p.presente("[data-errore-calcolo]"), false);
  await p.attendiCss("the incomplete mark in the header", "[data-dettaglio-sif] [data-incompleta]");

  // ---- LOPA: 0.1 /yr against 1e-5 /yr with two layers of 0.1 asks SIL 1, with three SIL 0.
  const scenario = await crea("lopa_scenario", {
    scenario_id: "LS-01", title: "Decades", initiating_event_frequency: 0.1, target_frequency: 1e-5, severity: 5,
  });
  for (const ordine of [1, 2]) await crea("lopa_layer", { scenario_id: scenario, layer_type: "bpcs", description: `IPL ${ordine}`, pfd: 0.1, sort_order: ordine });
  await p.ricarica();
  await p.vai("lopa");
  await p.apriRiga("lopa_scenario", scenario);
  const voce = (chiave) =>
    p.script("const v = document.querySelector('[data-voce-lopa=\"' + arguments[0] + '\"]'); return v ? v.textContent : null;", chiave);
  const attendiVoce = (chiave, attesa) =>
    b.attendi(`${chiave} = ${attesa}`, 20_000, async () => ((await voce(chiave)) === attesa ? true : undefined));
  await attendiVoce("lopa.additionalPfd", "Additional PFD required1.00E-02");
  await attendiVoce("lopa.requiredSil", "SIL required for the missing layerSIL 1");
  await crea("lopa_layer", { scenario_id: scenario, layer_type: "alarm_operator", description: "IPL 3", pfd: 0.1, sort_order: 3 });
  await p.ricarica();
  await p.vai("lopa");
  await p.apriRiga("lopa_scenario", scenario);
  await attendiVoce("lopa.additionalPfd", "Additional PFD required1.00E-01");
  await attendiVoce("lopa.requiredSil", "SIL required for the missing layerNo SIF required");
});
