// End-to-end test of the proof-test, SIL verification and validation screens in the real
// window on the example project: the overview shows red, yellow, green and grey SIFs as
// their current verifications say, counts them in the light filter, filters by light and
// by search, and leads to the SIF; a validation is created, started, refused completion
// while its reviews are missing (a notice), and completed from its screen; a team member
// finds no action button on the three screens.
import assert from "node:assert/strict";
import { eseguiProva } from "./banco.mjs";
import { pagina } from "./registri_comune.mjs";
import { progettoEsempio } from "./stampe_comune.mjs";

const REVISIONI = ["design_review", "installation_review", "commissioning_review", "proof_testing", "functional_testing"];

await eseguiProva("real window: SIL verification overview, validations, and a team member's view", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  await progettoEsempio(b, s, p, "en");
  const elenco = (tabella, filtri = null) => p.ok("entita_elenco", { tabella, filtri });
  const grigia = (await p.ok("entita_crea", { tabella: "sif", dati: { sif_id: "SIF090", title: "Flare drum level", sil_target: 1 } })).id;
  await p.ok("utente_crea", { dati: { uid: "tm", nome: "Tina Membro", attivo: true, ruoli: ["team_member"] }, password: "segreta-1" });
  await p.ricarica();

  // The lights the example's current verifications give: the highest current revision of
  // each SIF, red below its target, green approved, yellow otherwise, grey without one.
  const sif = await elenco("sif");
  const correnti = await elenco("sil_verification", { is_current: 1 });
  const attese = Object.fromEntries(
    sif.map((x) => {
      const v = correnti.filter((c) => c.sif_id === x.id).sort((a, c) => c.revision_number - a.revision_number)[0];
      const luce = !v ? "grigio" : !(v.sil_achieved >= x.sil_target) ? "rosso" : v.approved === 1 ? "verde" : "giallo";
      return [String(x.id), luce];
    }),
  );
  for (const l of ["verde", "giallo", "rosso", "grigio"]) assert.ok(Object.values(attese).includes(l), `a ${l} SIF`);
  assert.equal(attese[String(grigia)], "grigio");

  await p.vai("verifications");
  const luci = () =>
    p.script(`return Object.fromEntries([...document.querySelectorAll("[data-panoramica-verifiche] tr[data-riga]")].map((r) =>
      [r.getAttribute("data-riga"), r.querySelector("[data-luce]").getAttribute("data-luce")]));`);
  await b.attendi("every SIF with its light", 20_000, async () =>
    JSON.stringify(await luci()) === JSON.stringify(attese) ? true : undefined,
  );
  const conta = (l) => Object.values(attese).filter((x) => x === l).length;
  const opzioni = () => p.script(`return [...document.querySelectorAll('select[name="luce"] option')].map((o) => o.textContent);`);
  const etichette = [
    "All",
    `Target met and approved (${conta("verde")})`,
    `Target met, to be approved (${conta("giallo")})`,
    `Target not met (${conta("rosso")})`,
    `Not verified (${conta("grigio")})`,
  ];
  assert.deepEqual(await opzioni(), etichette);
  // The red SIF: its achieved SIL in red, its tooltip.
  const rossa = Object.keys(attese).find((k) => attese[k] === "rosso");
  assert.deepEqual(
    await p.script(
      `const r = document.querySelector('[data-panoramica-verifiche] tr[data-riga="' + arguments[0] + '"]');
       return [r.querySelector("[data-luce]").title, getComputedStyle((r.children[8].querySelector(":scope > .registro-testo") ?? r.children[8]).firstElementChild).fontWeight];`,
      rossa,
    ),
    ["Target not met", "700"],
  );
  // A SIF without devices claims no SIL: its mark, which comes with its calculation after
  // the rows, says so as the SIF list does.
  const celleGrigia = () =>
    p.script(
      `return [...document.querySelector('[data-panoramica-verifiche] tr[data-riga="' + arguments[0] + '"]').children].map((c) => c.textContent);`,
      grigia,
    );
  await b.attendi("the mark of the SIF without devices", 20_000, async () =>
    (await celleGrigia())[3] === "Incomplete" ? true : undefined,
  );
  const grigiaCelle = await p.script(
    `return [...document.querySelector('[data-panoramica-verifiche] tr[data-riga="' + arguments[0] + '"]').children].map((c) => c.textContent);`,
    grigia,
  );
  assert.deepEqual(grigiaCelle, ["", "SIF090", "Flare drum level", "Incomplete", "1", "—", "", "", "", "", "Never calculated", "", "", ""]);

  // Each light through the select, then a search on top: the counts never change.
  for (const l of ["rosso", "giallo", "verde", "grigio"]) {
    await p.clic(`select[name="luce"] option[value="${l}"]`);
    await b.attendi(`only the ${l} SIFs`, 20_000, async () => {
      const v = await luci();
      return Object.keys(v).length === conta(l) && Object.values(v).every((x) => x === l) ? true : undefined;
    });
  }
  await p.clic('select[name="luce"] option[value="giallo"]');
  const gialla = Object.keys(attese).find((k) => attese[k] === "giallo");
  const codiceGialla = sif.find((x) => String(x.id) === gialla).sif_id;
  await b.digita(s, 'input[name="ricerca"]', codiceGialla.toLowerCase());
  await b.attendi("the yellow SIF found by its code", 20_000, async () =>
    JSON.stringify(await luci()) === JSON.stringify({ [gialla]: "giallo" }) ? true : undefined,
  );
  assert.deepEqual(await opzioni(), etichette);
  assert.equal(await p.presente("main [data-azione]"), false, "no action on the overview");

  // A row leads to its SIF.
  await p.clic(`[data-panoramica-verifiche] tr[data-riga="${gialla}"] td:nth-child(2)`);
  await p.attendiCss("the SIF screen on that SIF", "[data-dettaglio-sif]");

  // A validation made on its screen: pending, started, refused completion while its
  // reviews are missing, completed once they are done and dated.
  // Completion needs a SIF in validation: the example has one.
  const validata = sif.find((x) => x.status === "validation");
  assert.ok(validata, "a SIF in validation");
  await p.vai("validations");
  await p.attendiRighe("sil_validation", (r) => r.length > 0);
  const prima = (await elenco("sil_validation")).length;
  await p.clicControllo("sil_validation", '[data-azione="nuovo"]');
  await p.scrivi("sil_validation", "sif_id", String(validata.id));
  let n = (await p.avvisi()).length;
  await p.clicControllo("sil_validation", '[data-azione="salva"]');
  assert.equal(await p.avviso("ok", n), "Created");
  const tutte = await elenco("sil_validation");
  assert.equal(tutte.length, prima + 1);
  const nuova = tutte.reduce((a, v) => (v.id > a.id ? v : a));
  assert.equal(nuova.sif_id, validata.id);
  assert.equal(nuova.status, "pending");
  const pulsanti = () =>
    p.script(
      `return [...document.querySelectorAll('[data-registro="sil_validation"] [data-dettaglio] [data-azione$="-validazione"]')].map((e) => e.textContent);`,
    );
  await b.attendi("Start validation", 20_000, async () =>
    JSON.stringify(await pulsanti()) === JSON.stringify(["Start validation"]) ? true : undefined,
  );
  const passo = async (azione, avviso, tipo = "ok") => {
    const prima = (await p.avvisi()).length;
    await p.clicControllo("sil_validation", `[data-azione="${azione}"]`);
    assert.equal(await p.avviso(tipo, prima), avviso);
  };
  await passo("avvia-validazione", "Validation updated.");
  await b.attendi("Complete and Mark as failed", 20_000, async () =>
    JSON.stringify(await pulsanti()) === JSON.stringify(["Complete", "Mark as failed"]) ? true : undefined,
  );
  await passo("completa-validazione", "To complete the validation, every review must be marked as done and dated.", "errore");
  assert.equal((await p.ok("entita_leggi", { tabella: "sil_validation", id: nuova.id })).status, "in_progress");
  assert.deepEqual(await p.errori(), ["To complete the validation, every review must be marked as done and dated."]);
  const revisioni = {};
  for (const r of REVISIONI) Object.assign(revisioni, { [r]: 1, [`${r}_date`]: "2026-03-01" });
  await p.ok("entita_aggiorna", { tabella: "sil_validation", id: nuova.id, dati: revisioni });
  await p.ricarica();
  await p.vai("validations");
  await p.apriRiga("sil_validation", nuova.id);
  await passo("completa-validazione", "Validation updated.");
  await b.attendi("no more status buttons", 20_000, async () => ((await pulsanti()).length === 0 ? true : undefined));
  assert.equal((await p.ok("entita_leggi", { tabella: "sil_validation", id: nuova.id })).status, "completed");
  assert.equal((await p.ok("entita_leggi", { tabella: "sif", id: validata.id })).status, "operational");

  // A team member: no New, Delete, Save or status button; no action on the overview.
  await p.accedi("tm", "segreta-1");
  const AZIONI = ["nuovo", "storia", "elimina", "salva", "avvia-validazione", "completa-validazione", "fallisci-validazione"];
  const propri = (tabella) =>
    p.script(
      `const r = [...document.querySelectorAll('[data-registro="' + arguments[0] + '"]')].pop();
       return [...r.querySelectorAll("[data-azione]")].map((e) => e.dataset.azione).filter((a) => arguments[1].includes(a));`,
      tabella,
      AZIONI,
    );
  const inCorso = (await elenco("sil_validation")).find((v) => v.status === "in_progress");
  assert.ok(inCorso, "the example has a validation in progress");
  const [prova] = await elenco("proof_test");
  for (const [voce, tabella, riga] of [
    ["proofTests", "proof_test", prova.id],
    ["validations", "sil_validation", inCorso.id],
  ]) {
    await p.vai(voce);
    await p.apriRiga(tabella, riga);
    await p.attendiCss(`the form of ${tabella}`, `[data-registro="${tabella}"] [data-dettaglio] [data-modulo="${tabella}"]`);
    assert.deepEqual(await propri(tabella), ["storia"], tabella);
  }
  await p.vai("verifications");
  await b.attendi("the overview", 20_000, async () => (Object.keys(await luci()).length === sif.length ? true : undefined));
  assert.equal(await p.presente("main [data-azione]"), false, "no action on the overview");
  assert.deepEqual(await p.errori(), [], "no other error notice");
  await b.chiudiProgramma(s);
});
