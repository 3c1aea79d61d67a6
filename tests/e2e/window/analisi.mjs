// End-to-end test of the hazard-analysis and design screens in the real window: a HAZOP
// entry promoted to a hazard and updated, a LOPA results card recomputed when a layer is
// added, the risk matrix counting two hazards of S4/L2, a cyber risk in both matrices of
// the summary, a C&E matrix copied and a SIF created from it, library devices added to the
// project (twice gives one row), compared and refreshed, a composite's components and
// architecture; then the buttons a project manager and a team member are offered.
import assert from "node:assert/strict";
import path from "node:path";
import { eseguiProva } from "./banco.mjs";
import { nuovoProgetto, pagina } from "./registri_comune.mjs";

const PASSWORD = "segreta-1";

await eseguiProva(
  "real window: HAZOP promotion, LOPA card, risk matrix, cyber matrices, C&E actions, library devices, roles",
  async (b) => {
    const s = await b.avviaProgramma();
    const p = pagina(b, s);
    await nuovoProgetto(b, s, p, "ANA-1");
    for (const [uid, ruolo] of [
      ["pm", "project_manager"],
      ["tm", "team_member"],
    ]) {
      await p.ok("utente_crea", { dati: { uid, nome: uid.toUpperCase(), attivo: true, ruoli: [ruolo] }, password: PASSWORD });
    }
    const crea = async (tabella, dati) => (await p.ok("entita_crea", { tabella, dati })).id;
    const studio = await crea("hazop_study", { study_id: "HS-01", title: "Reactor area" });
    const nodo = await crea("hazop_node", { study_id: studio, node_number: "N1", name: "Feed line" });
    const voce = await crea("hazop_entry", {
      node_id: nodo, parameter: "pressure", guide_word: "more", deviation: "High pressure", severity: 2, likelihood: 3,
    });
    for (const codice of ["HZ901", "HZ902"]) {
      await crea("hazard", { hazard_id: codice, title: `Overpressure ${codice}`, severity: 4, likelihood: 2 });
    }
    const scenario = await crea("lopa_scenario", {
      scenario_id: "LS-01", title: "Vessel overpressure", initiating_event_frequency: 0.1, target_frequency: 0.0001, severity: 4,
    });
    const zona = await crea("cyber_zone", { code: "Z1", name: "SIS network", kind: "zone", includes_sis: 1, security_level_target: 2 });
    await crea("cyber_risk", {
      zone_id: zona, threat: "Malware", status: "open", severity: 5, likelihood: 4, residual_severity: 2, residual_likelihood: 2,
    });
    const matrice = await crea("ce_matrix", {
      matrix_id: "CE-01", cause_description: "High pressure", effect_description: "Close XV-101", sil_target: 2,
      input_voting_required: "1oo1", logic_voting_required: "1oo1", output_voting_required: "1oo1",
    });
    await crea("ce_io", { matrix_id: matrice, io_type: "input", tag_number: "PT-101" });
    await p.ok("libreria_scegli", { percorso: path.join(b.cartella, "libreria.vlmlib") });
    const semplice = await p.ok("libreria_crea", {
      dati: { device_type: "logic", manufacturer: "Libra", model: "SafePLC", sil_capable: 3, lambda_du: 8, test_interval: 12 },
    });
    const composito = await p.ok("libreria_crea", {
      dati: { device_type: "input", manufacturer: "Libra", model: "Loop PT", is_composite: 1, sil_capable: 2 },
    });
    await p.ok("libreria_componente_crea", {
      dati: { parent_id: composito.id, device_id: semplice.id, quantity: 1, voting: "1oo1", beta_factor: 0.05 },
    });
    await p.ricarica();

    // ---- HAZOP: the entry promoted, then the hazard updated from it.
    const apriVoce = async () => {
      await p.vai("hazop");
      await p.apriRiga("hazop_study", studio);
      await p.apriRiga("hazop_node", nodo);
      await p.apriRiga("hazop_entry", voce);
      await p.attendiCss("the entry's form", '[data-dialogo] [data-modulo="hazop_entry"]');
    };
    await apriVoce();
    assert.equal(await b.testoDi(s, '[data-azione="promuovi-hazop"]'), "Promote to hazard");
    // In the window of 1280×800 the entry's dialog keeps its buttons in sight, with no
    // sideways scrolling, even with a long option in a select.
    const misure = await p.script(`
      const lunga = new Option("X".repeat(400), "lunga", true, true);
      document.querySelector('[data-modulo="hazop_entry"] select').add(lunga);
      const d = [...document.querySelectorAll('[data-dialogo]')].pop();
      const corpo = d.querySelector('[data-corpo-dialogo]');
      const pulsanti = [...d.querySelectorAll('[data-riga-azioni] button')].map((e) => e.getBoundingClientRect());
      const misure = {
        finestra: [innerWidth, innerHeight],
        fuori: pulsanti.filter((r) => r.top < 0 || r.left < 0 || r.bottom > innerHeight || r.right > innerWidth).length,
        pulsanti: pulsanti.length,
        eccesso: corpo.scrollWidth - corpo.clientWidth,
      };
      lunga.remove();
      return misure;`);
    assert.deepEqual(misure, { finestra: [1280, 800], fuori: 0, pulsanti: 3, eccesso: 0 });
    let n = (await p.avvisi()).length;
    await p.clic('[data-azione="promuovi-hazop"]');
    const testo = await p.avviso("ok", n);
    const [, codice] = /^Hazard (\S+) created from the HAZOP deviation\.$/.exec(testo) ?? [];
    assert.ok(codice, testo);
    const [pericolo] = await p.ok("entita_elenco", { tabella: "hazard", filtri: { hazard_id: codice } });
    assert.equal((await p.ok("entita_leggi", { tabella: "hazop_entry", id: voce })).hazard_record_id, pericolo.id);
    await b.attendi("the second label", 20_000, async () =>
      (await b.testoDi(s, '[data-azione="promuovi-hazop"]')) === "Update hazard" ? true : undefined,
    );
    n = (await p.avvisi()).length;
    await p.clic('[data-azione="promuovi-hazop"]');
    assert.equal(await p.avviso("ok", n), `Hazard ${codice} updated from the HAZOP deviation.`);

    // ---- LOPA: the card recomputed as soon as a layer is saved.
    await p.vai("lopa");
    await p.apriRiga("lopa_scenario", scenario);
    const voceLopa = (chiave) =>
      p.script(
        "const v = document.querySelector('[data-voce-lopa=\"' + arguments[0] + '\"]'); return v ? [v.querySelector('dt').textContent, v.querySelector('dd').textContent] : null;",
        chiave,
      );
    const attendiVoce = (chiave, attesa) =>
      b.attendi(`${chiave} = ${attesa}`, 20_000, async () => {
        const v = await voceLopa(chiave);
        return v && v.join(" | ") === attesa ? true : undefined;
      });
    await attendiVoce("lopa.mitigatedFrequency", "Mitigated frequency | 1.00E-01 /yr");
    await attendiVoce("lopa.ipl", "Product of PFD of 0 IPL | 1.00E+00");
    await attendiVoce("lopa.outcome", "Outcome | Not acceptable");
    await p.clicControllo("lopa_layer", '[data-azione="nuovo"]');
    await p.attendiCss("the new layer's form", '[data-dialogo] [data-modulo="lopa_layer"]');
    await p.scrivi("lopa_layer", "description", "Pressure control loop");
    n = (await p.avvisi()).length;
    await p.clicControllo("lopa_layer", '[data-azione="salva"]');
    assert.equal(await p.avviso("ok", n), "Created");
    await attendiVoce("lopa.mitigatedFrequency", "Mitigated frequency | 1.00E-02 /yr");
    await attendiVoce("lopa.ipl", "Product of PFD of 1 IPL | 1.00E-01");
    await p.chiudiDialoghi();

    // ---- Risk matrix: two hazards of S4/L2 counted in their cell; the cell's dialog.
    await p.vai("riskMatrix");
    await b.attendi("the count of S4 L2", 20_000, async () =>
      (await b.testoDi(s, '[data-cella="S4L2"] [data-conteggio]')) === "2 hazards" ? true : undefined,
    );
    assert.equal(await p.presente('[data-cella="S5L5"] [data-conteggio]'), false);
    await p.clic('[data-cella="S4L2"]');
    await p.attendiCss("the cell's form", '[data-dialogo] [data-modulo="risk_matrix"]');
    assert.equal(await b.testoDi(s, "[data-dialogo] h2"), "S4 L2");
    assert.equal(await p.presente('[data-dialogo] [data-azione="salva"]'), true, "the administrator may save a cell");
    await p.chiudiDialoghi();

    // ---- Cybersecurity: the open risk in both matrices of the summary.
    await p.vai("cybersecurity");
    await p.attendiRighe("cyber_zone", (r) => r.length === 1);
    assert.equal(await p.presente('[data-sl="sotto"]'), true, "the SIS zone without achieved SL is below target");
    await p.clic('[data-scheda="riepilogo"]');
    const cellaCyber = (griglia, cella) => b.testoDi(s, `[data-griglia-cyber="${griglia}"] [data-cella="${cella}"]`);
    await b.attendi("the inherent cell", 20_000, async () => ((await cellaCyber("intrinseca", "S5L4")) === "1" ? true : undefined));
    assert.equal(await cellaCyber("residua", "S2L2"), "1");
    assert.equal(await cellaCyber("residua", "S5L4"), "");
    assert.equal(await p.script("return document.querySelector('[data-controllo=\"sl\"]').getAttribute('data-esito');"), "avviso");

    // ---- C&E matrix: copied, then a SIF created from it.
    await p.vai("ceMatrices");
    await p.apriRiga("ce_matrix", matrice);
    n = (await p.avvisi()).length;
    await p.clic('[data-azione="copia-matrice"]');
    assert.match(await p.avviso("ok", n), /^Matrix copied as \S+\.$/);
    assert.equal((await p.ok("entita_elenco", { tabella: "ce_matrix", filtri: {} })).length, 2);
    await p.clic('[data-azione="crea-sif"]');
    await p.attendiCss("the from-matrix dialog", "[data-dialogo-da-matrice]");
    await b.attendi("the proposed code", 20_000, async () =>
      (await p.script('return document.querySelector("[data-campo-dm=codice]").value;')) ? true : undefined,
    );
    n = (await p.avvisi()).length;
    await p.clic('[data-azione="crea"]');
    assert.match(await p.avviso("ok", n), /^SIF \S+ created from the matrix\.$/);
    const [sif] = await p.ok("entita_elenco", { tabella: "sif", filtri: { ce_matrix_id: matrice } });
    assert.ok(sif, "the SIF of the matrix");

    // ---- Devices: added from the library (twice gives one row), compared and refreshed.
    await p.vai("devices");
    await p.clic('[data-azione="aggiungi-libreria"]');
    await p.attendiCss("the library dialog", "[data-dialogo-libreria]");
    await b.digita(s, 'input[name="ricerca-libreria"]', "SafePLC");
    await b.attendi("the searched device only", 20_000, async () => {
      const r = await p.script("return [...document.querySelectorAll('[data-riga-libreria]')].map((e) => e.getAttribute('data-riga-libreria'));");
      return r.length === 1 && r[0] === semplice.global_uid ? true : undefined;
    });
    for (let i = 0; i < 2; i++) {
      n = (await p.avvisi()).length;
      await p.clic(`[data-riga-libreria="${semplice.global_uid}"] [data-azione="aggiungi-da-libreria"]`);
      assert.equal(await p.avviso("ok", n), "Libra SafePLC is available in the project.");
    }
    await p.script("const e = document.querySelector('input[name=\"ricerca-libreria\"]'); e.focus(); e.select(); return null;");
    await b.digita(s, 'input[name="ricerca-libreria"]', "Loop");
    await p.attendiCss("the composite found", `[data-riga-libreria="${composito.global_uid}"]`);
    n = (await p.avvisi()).length;
    await p.clic(`[data-riga-libreria="${composito.global_uid}"] [data-azione="aggiungi-da-libreria"]`);
    assert.equal(await p.avviso("ok", n), "Libra Loop PT is available in the project.");
    await p.chiudiDialoghi();
    const progetto = await p.ok("entita_elenco", { tabella: "device", filtri: {} });
    const copie = progetto.filter((d) => d.library_uid === semplice.global_uid);
    assert.equal(copie.length, 1, "one row for a device added twice");
    const copia = copie[0];
    const copiaComposito = progetto.find((d) => d.library_uid === composito.global_uid && d.is_composite === 1);
    assert.ok(copiaComposito, JSON.stringify(progetto));
    await p.attendiRighe("device", (r) => r.some((x) => x.id === String(copia.id)));
    assert.equal(await p.presente('[data-origine="libreria"]'), true);

    await p.apriRiga("device", copia.id);
    await p.clic('[data-azione="confronta-libreria"]');
    await p.attendiCss("an identical comparison", '[data-confronto="identico"]');
    assert.equal(await p.presente('[data-azione="aggiorna-da-libreria"]'), false, "no refresh when identical");
    await p.chiudiDialoghi();
    await p.ok("libreria_aggiorna", { id: semplice.id, dati: { lambda_du: 20 } });
    await p.clic('[data-azione="confronta-libreria"]');
    await p.attendiCss("a comparison with differences", '[data-confronto="diverso"] [data-differenza="lambda_du"]');
    const finestre = b.finestreSistema();
    await p.clic('[data-azione="aggiorna-da-libreria"]');
    n = (await p.avvisi()).length;
    await p.rispondiConferma(finestre, true);
    assert.equal(await p.avviso("ok", n), "Device updated from the library.");
    assert.equal((await p.ok("entita_leggi", { tabella: "device", id: copia.id })).lambda_du, 20);
    await p.attendiAssente("the comparison closed", "[data-confronto]");

    // A composite: its components and its architecture panel.
    await p.apriRiga("device", copiaComposito.id);
    await p.attendiRighe("device_component", (r) => r.length === 1);
    await p.attendiCss("the architecture panel", "[data-architettura]");
    assert.deepEqual(await p.errori(), []);

    // ---- A project manager: promotion, compare and import; no add, no refresh, no cell edit.
    await p.accedi("pm", PASSWORD);
    await apriVoce();
    await p.attendiCss("the promotion for a project manager", '[data-azione="promuovi-hazop"]');
    await p.vai("devices");
    await p.apriRiga("device", copia.id);
    await p.attendiCss("compare for a project manager", '[data-azione="confronta-libreria"]');
    assert.equal(await p.presente('[data-azione="importa-documenti"]'), true);
    assert.equal(await p.presente('[data-azione="aggiungi-libreria"]'), false);
    await p.ok("libreria_aggiorna", { id: semplice.id, dati: { lambda_du: 30 } });
    await p.clic('[data-azione="confronta-libreria"]');
    await p.attendiCss("the differences", '[data-confronto="diverso"]');
    assert.equal(await p.presente('[data-azione="aggiorna-da-libreria"]'), false, "no refresh for a project manager");
    await p.chiudiDialoghi();
    await p.vai("riskMatrix");
    await p.clic('[data-cella="S4L2"]');
    await p.attendiCss("the cell's form", '[data-dialogo] [data-modulo="risk_matrix"]');
    assert.equal(await p.presente('[data-dialogo] [data-azione="salva"]'), false, "no cell edit for a project manager");
    await p.chiudiDialoghi();

    // ---- A team member: only the comparison.
    await p.accedi("tm", PASSWORD);
    await apriVoce();
    assert.equal(await p.presente('[data-azione="promuovi-hazop"]'), false);
    await p.vai("ceMatrices");
    await p.apriRiga("ce_matrix", matrice);
    await p.attendiCss("the way to the SIF", '[data-azione="apri-sif"]');
    assert.equal(await p.presente('[data-azione="copia-matrice"]'), false);
    await p.vai("devices");
    assert.equal(await p.presente('[data-azione="aggiungi-libreria"]'), false);
    await p.apriRiga("device", copia.id);
    await p.attendiCss("compare for a team member", '[data-azione="confronta-libreria"]');
    assert.equal(await p.presente('[data-azione="importa-documenti"]'), false);
    assert.deepEqual(await p.errori(), []);
    await b.chiudiProgramma(s);
  },
  { limiteMs: 400_000 },
);
