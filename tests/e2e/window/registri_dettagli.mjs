// End-to-end test of registers with rows of their own in the real window, by clicks and
// typing: a node saved in a HAZOP study's node register belongs to that study, and the
// study's unsaved edits stay across the node's save and are guarded by the system's
// confirmation box; a device's form in its sections with its components; a released
// application program, locked and without link controls, beside one still in
// development, which links a second SIF.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { eseguiProva } from "./banco.mjs";
import { nuovoProgetto, PASSWORD_ADMIN, pagina, semina } from "./registri_comune.mjs";

// The sqlite3 shell: a program's release is a workflow step of its own, so the test
// writes the status into the closed project file.
const i = process.argv.indexOf("--sqlite3");
if (i < 0) throw new Error("missing --sqlite3");
const SQLITE3 = process.argv[i + 1];

// The sections of a device's form: title (none for the first) and fields.
const SEZIONI_DISPOSITIVO = [
  ["", ["device_type", "manufacturer", "model", "description", "part_number", "firmware_version", "is_composite"]],
  ["Architecture", ["arch_type", "route", "hft", "sil_capable"]],
  ["Failure rates (FIT)", ["lambda_sd", "lambda_su", "lambda_dd", "lambda_du", "lambda_d", "mtbf_hours"]],
  ["Safety integrity", ["sff_hft0", "sff_sil", "sff_sil_manual", "systematic_capability"]],
  ["Proven in use (Route 2H)", ["operational_years", "operational_hours", "confidence_level", "proven_in_use_standard"]],
  ["Low demand mode", ["pfd_value", "test_interval", "proof_test_coverage"]],
  ["High demand / continuous mode", ["lambda_du_hdm", "diagnostic_test_interval_hours_hdm", "pfh_value_hdm"]],
  ["Certification", ["certification", "certificate_number", "certification_body", "certificate_expiry"]],
];

await eseguiProva("real window: nested registers, unsaved edits, device sections, a locked row", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  const percorso = await nuovoProgetto(b, s, p, "IMP-1");
  const id = await semina(p);
  const sif2 = await p.ok("entita_crea", { tabella: "sif", dati: { sif_id: "SIF002", title: "Low level trip", sil_target: 1 } });
  const studio2 = await p.ok("entita_crea", { tabella: "hazop_study", dati: { study_id: "HS-02", title: "Tank farm" } });
  const rilasciato = await p.ok("entita_crea", {
    tabella: "application_program",
    dati: { code: "AP-2", name: "Permissives", version: "2.0" },
  });
  await p.ok("progetto_chiudi", {});
  const sql = spawnSync(SQLITE3, [percorso, `UPDATE application_program SET status = 'released' WHERE id = ${rilasciato.id};`]);
  assert.equal(sql.status, 0, sql.stderr.toString());
  await p.ok("progetto_apri", { percorso });
  await p.ok("accedi", { uid: "admin", password: PASSWORD_ADMIN });
  await p.ricarica();

  // A study's node register: a new node has the study fixed (its field disabled) and is
  // saved under it; the study's title typed and not yet saved stays in its form.
  await p.vai("hazop");
  await p.apriRiga("hazop_study", id.hazop_study);
  await p.attendiRighe("hazop_node", (r) => r.length === 1);
  await p.scrivi("hazop_study", "title", "Reactor area, revision B");
  await p.clicControllo("hazop_node", '[data-azione="nuovo"]');
  await p.attendiCss("the new node's form", '[data-dialogo] [data-modulo="hazop_node"]');
  await p.scrivi("hazop_node", "node_number", "N2");
  await p.scrivi("hazop_node", "name", "Outlet line");
  let n = (await p.avvisi()).length;
  await p.clicControllo("hazop_node", '[data-azione="salva"]');
  assert.equal(await p.avviso("ok", n), "Created");
  const nodi = await p.ok("entita_elenco", { tabella: "hazop_node", filtri: { study_id: id.hazop_study } });
  const nodo = nodi.find((x) => x.node_number === "N2");
  assert.ok(nodo, JSON.stringify(nodi));
  assert.equal(nodo.name, "Outlet line");
  await p.attendiRighe("hazop_node", (r) => r.length === 2 && r.some((x) => x.id === String(nodo.id)));
  // The dialog shows the stored node, with its own worksheet register under it.
  await p.attendiCss("the node's worksheet register", '[data-dialogo] [data-registro="hazop_entry"]');
  assert.ok(
    (await p.script("return [...document.querySelectorAll('[data-dialogo] h2')].map((h) => h.textContent);")).includes(
      "N2 — Outlet line",
    ),
  );
  assert.equal((await p.campo("hazop_study", "title")).valore, "Reactor area, revision B");
  await p.chiudiDialoghi();
  assert.equal((await p.campo("hazop_study", "title")).valore, "Reactor area, revision B");

  // Another study while the title is unsaved: the system's box asks; Cancel keeps the
  // study and the typed title, OK opens the other one.
  let finestre = b.finestreSistema();
  await p.apriRiga("hazop_study", studio2.id);
  await p.rispondiConferma(finestre, false);
  assert.equal((await p.campo("hazop_study", "title")).valore, "Reactor area, revision B");
  assert.ok((await p.righe("hazop_study")).find((r) => r.id === String(id.hazop_study)).selezionata);
  finestre = b.finestreSistema();
  await p.apriRiga("hazop_study", studio2.id);
  await p.rispondiConferma(finestre, true);
  await b.attendi("the other study open", 20_000, async () =>
    (await p.campo("hazop_study", "title"))?.valore === "Tank farm" ? true : undefined,
  );
  await p.attendiRighe("hazop_study", (r) => r.find((x) => x.id === String(studio2.id))?.selezionata);
  // The typed title was never saved.
  const [studio1] = await p.ok("entita_elenco", { tabella: "hazop_study", filtri: { study_id: "HS-01" } });
  assert.equal(studio1.title, "Reactor area");

  // A device's form in its sections, its derived values read-only, its components under
  // it; a change saved.
  await p.vai("devices");
  await p.apriRiga("device", id.device_composito);
  await p.attendiRighe("device_component", (r) => r.length === 1 && r[0].id === String(id.device_component));
  const sezioni = await p.script(`
    return [...document.querySelectorAll('[data-modulo="device"] fieldset')].map((f) => [
      f.querySelector("h3")?.textContent ?? "",
      [...f.querySelectorAll("[data-campo]")].map((c) => c.getAttribute("data-campo")),
    ]);`);
  assert.deepEqual(sezioni, SEZIONI_DISPOSITIVO);
  for (const c of ["lambda_d", "mtbf_hours"]) assert.equal((await p.campo("device", c)).disabilitato, true, c);
  assert.equal((await p.campo("device", "manufacturer")).disabilitato, false);
  await p.scrivi("device", "description", "Pressure transmitter loop");
  n = (await p.avvisi()).length;
  await p.clicControllo("device", '[data-azione="salva"]');
  assert.equal(await p.avviso("ok", n), "Saved");
  const [dispositivo] = (await p.ok("entita_elenco", { tabella: "device", filtri: {} })).filter(
    (d) => d.id === id.device_composito,
  );
  assert.equal(dispositivo.description, "Pressure transmitter loop");

  // A released program is locked: History, but no Delete and no Save, every field
  // disabled; its linked SIFs are still listed. One in development has all three.
  await p.vai("applicationPrograms");
  await p.apriRiga("application_program", rilasciato.id);
  await p.attendiCss("the released program's form", '[data-registro="application_program"] [data-dettaglio] [data-modulo]');
  assert.equal(await b.testoDi(s, '[data-registro="application_program"] [data-dettaglio] h2'), "AP-2 — 2.0 — Permissives");
  const pulsanti = () =>
    p.script(`
      const d = document.querySelector('[data-registro="application_program"] [data-dettaglio]');
      const propri = (css) => [...d.querySelectorAll(css)].filter((e) => e.closest("[data-registro]").getAttribute("data-registro") === "application_program");
      return ["storia", "elimina", "salva"].filter((a) => propri('[data-azione="' + a + '"]').length > 0);`);
  assert.deepEqual(await pulsanti(), ["storia"]);
  const abilitati = await p.script(`
    return [...document.querySelectorAll('[data-modulo="application_program"] :is(input, select, textarea)')]
      .filter((e) => !e.disabled).length;`);
  assert.equal(abilitati, 0, "every field of the locked form disabled");
  assert.equal(await p.presente("[data-scelta-sif]"), false, "no link controls on a released version");
  await p.clicControllo("application_program", '[data-azione="storia"]');
  await p.attendiCss("the history dialog", "[data-dialogo]");
  await p.chiudiDialoghi();
  await p.apriRiga("application_program", id.application_program);
  await b.attendi("the program in development", 20_000, async () =>
    (await pulsanti()).length === 3 ? true : undefined,
  );
  // Its linked SIFs: the released version has no link controls; the one in
  // development links a second SIF through its select.
  await p.attendiCss("the linked SIF", `[data-box="sif-collegate"] [data-collegamento="${id.sif}"]`);
  // An option is clicked once its select is in view: the driver scrolls to the element
  // clicked, not to the select that holds it.
  await p.script("document.querySelector('[data-scelta-sif]').scrollIntoView({ block: 'center' }); return null;");
  await p.clicSu("the option of SIF002", `return document.querySelector('[data-scelta-sif] option[value="${sif2.id}"]');`);
  await p.clic('[data-azione="collega-sif"]');
  await p.attendiCss("the new link", `[data-box="sif-collegate"] [data-collegamento="${sif2.id}"]`);
  const collegamenti = await p.ok("entita_elenco", {
    tabella: "application_program_sif",
    filtri: { application_program_id: id.application_program },
  });
  assert.deepEqual(collegamenti.map((c) => c.sif_id).sort(), [id.sif, sif2.id].sort());

  assert.deepEqual(await p.errori(), [], "no error notice");
  await b.chiudiProgramma(s);
});
