// End-to-end test of the operations screen in the real window: the dashboard's bypass
// deadline opens the screen on the bypasses with that bypass selected under a red banner;
// closing it three days after its planned end gives the notice with 3 days and turns its
// badge green; the statistics of a period show a red badge for the SIF whose demand rate
// exceeds its SRS target and a green one for the SIF within it; a failure is closed from
// its detail; choosing a SIF narrows the registers; a team member sees no action button.
import assert from "node:assert/strict";
import { eseguiProva } from "./banco.mjs";
import { nuovoProgetto, pagina } from "./registri_comune.mjs";

// A date of the local calendar, days from today, as stored (YYYY-MM-DD).
function giorno(n) {
  const a = new Date();
  const d = new Date(a.getFullYear(), a.getMonth(), a.getDate() + n);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

await eseguiProva("real window: the operations screen, its closings, statistics and roles", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  await nuovoProgetto(b, s, p, "OPS-1");
  const crea = async (tabella, dati) => (await p.ok("entita_crea", { tabella, dati })).id;
  const srs = (sif, numero, domanda) => ({
    sif_id: sif,
    document_number: numero,
    title: `SRS ${numero}`,
    sil_requirement: 2,
    pfd_target: 0.001,
    response_time_requirement: 2,
    proof_test_interval: 12,
    demand_rate: domanda,
  });
  const alta = await crea("sif", { sif_id: "SIF001", title: "Reactor pressure", sil_target: 2, demand_mode: "high" });
  const calma = await crea("sif", { sif_id: "SIF002", title: "Tank level", sil_target: 1, demand_mode: "low" });
  await crea("srs", srs(alta, "SRS-001", 2));
  await crea("srs", srs(calma, "SRS-002", 0.5));
  // Three real demands in 2024 against a target of two a year; none on the other SIF.
  for (const data of ["2024-02-01", "2024-05-10", "2024-09-30"]) {
    await crea("sif_demand", { sif_id: alta, event_date: data, event_type: "real_demand", outcome: "success" });
  }
  const bypass = await crea("sif_bypass", {
    sif_id: alta,
    start_date: giorno(-10),
    planned_end_date: giorno(-3),
    bypassed_items: "PT-101 trip",
    reason: "Transmitter replacement",
  });
  const altroBypass = await crea("sif_bypass", { sif_id: calma, start_date: giorno(-1), bypassed_items: "LT-201" });
  const guasto = await crea("sif_failure", {
    sif_id: calma,
    detected_date: giorno(-2),
    tag_number: "LT-201",
    failure_mode: "dangerous_undetected",
    detected_by: "proof_test",
  });
  const guastoAperto = await crea("sif_failure", {
    sif_id: alta,
    detected_date: giorno(-1),
    tag_number: "PT-101",
    failure_mode: "safe_detected",
    detected_by: "diagnostics",
  });
  await p.ok("utente_crea", { dati: { uid: "mrossi", nome: "Mario Rossi", attivo: true, ruoli: ["team_member"] }, password: "segreta-1" });
  await p.ricarica();

  // The dashboard's deadline opens the operations screen on the bypass tab, that bypass
  // selected; the banner and the tab badge are red: one of the two active bypasses is overdue.
  await p.clic(`[data-scadenza="operations"][data-id="${bypass}"]`);
  await p.attendiCss("the bypass tab", '[data-scheda="bypass"][aria-selected="true"]');
  await p.attendiRighe("sif_bypass", (r) => r.some((x) => x.id === String(bypass) && x.selezionata), "the bypass selected");
  await p.attendiCss("the red banner", '[data-banner-bypass="rosso"]');
  assert.equal(await b.testoDi(s, "[data-banner-bypass]"), "2 active bypasses, 1 past the planned end.");
  assert.equal(await b.testoDi(s, '[data-scheda="bypass"] [data-badge-bypass="rosso"]'), "2");
  const statoDi = (id) =>
    p.script(`return document.querySelector('tr[data-riga="' + arguments[0] + '"] [data-stato-bypass]')?.getAttribute("data-stato-bypass") ?? null;`, id);
  assert.equal(await statoDi(bypass), "overdue");
  assert.equal(await statoDi(altroBypass), "active");

  // Closing it today, three days after its planned end.
  let n = (await p.avvisi()).length;
  await p.clic('[data-azione="chiudi-bypass"]');
  await p.attendiCss("the closing dialog", '[data-chiusura="bypass"]');
  const valore = await p.script("return document.querySelector('#data-chiusura').value;");
  assert.equal(valore, giorno(0).split("-").reverse().join("/"), "the date starts as today");
  await p.clic('[data-azione="conferma-chiusura"]');
  assert.equal(await p.avviso("ok", n), "Bypass closed 3 days after the planned end.");
  await p.attendiAssente("the dialog closed", "[data-dialogo]");
  await b.attendi("the closed badge", 20_000, async () => ((await statoDi(bypass)) === "closed" ? true : undefined));
  await p.attendiCss("the yellow banner", '[data-banner-bypass="giallo"]');
  assert.equal(await b.testoDi(s, "[data-banner-bypass]"), "1 active bypass, 0 past the planned end.");
  assert.equal((await p.ok("entita_leggi", { tabella: "sif_bypass", id: bypass })).end_date, giorno(0));
  assert.equal(await p.presente('[data-azione="chiudi-bypass"]'), false, "a closed bypass has no Close button");

  // Choosing a SIF narrows the list and the banner to it.
  await p.clic(`[data-filtro-sif] option[value="${alta}"]`);
  await p.attendiRighe("sif_bypass", (r) => r.length === 1 && r[0].id === String(bypass), "only the first SIF's bypass");
  await p.attendiAssente("no banner", "[data-banner-bypass]");
  await p.clic('[data-filtro-sif] option[value=""]');
  await p.attendiRighe("sif_bypass", (r) => r.length === 2, "both bypasses again");

  // The failure closes from its detail; the list shows the closing date instead of "Open".
  await p.clic('[data-scheda="guasti"]');
  await p.apriRiga("sif_failure", guasto);
  n = (await p.avvisi()).length;
  await p.clic('[data-azione="chiudi-guasto"]');
  await p.attendiCss("the closing dialog", '[data-chiusura="guasto"]');
  await p.clic('[data-azione="conferma-chiusura"]');
  assert.equal(await p.avviso("ok", n), "Failure closed.");
  assert.equal((await p.ok("entita_leggi", { tabella: "sif_failure", id: guasto })).closed_date, giorno(0));

  // Statistics of 2024: red for the SIF above its SRS demand rate, green for the other.
  await p.clic('[data-scheda="statistiche"]');
  await p.attendiCss("the statistics", "[data-tabella-statistiche]");
  for (const [id, data] of [["statistiche-dal", "2024-01-01"], ["statistiche-al", "2024-12-31"]]) {
    await b.digita(s, `#${id}`, `${data}\uE007`);
  }
  const cella = (id) =>
    p.script(
      `const r = document.querySelector('[data-statistica="' + arguments[0] + '"]');
       if (!r) return null;
       const c = r.querySelector('[data-cella="domanda"] [data-valore-limite]');
       return [r.children[1].textContent, c?.getAttribute("data-valore-limite") ?? null, c?.querySelector("[data-tono]")?.getAttribute("data-tono") ?? null, c?.textContent ?? null];`,
      id,
    );
  const rossa = await b.attendi("the period's statistics", 20_000, async () => {
    const c = await cella(alta);
    return c && c[0] === "01/01/2024 → 31/12/2024" ? c : undefined;
  });
  assert.deepEqual(rossa, ["01/01/2024 → 31/12/2024", "superato", "rosso", "3.002"]);
  assert.deepEqual(await cella(calma), ["01/01/2024 → 31/12/2024", "entro", "verde", "0"]);

  // A team member sees the registers without any action button.
  await p.accedi("mrossi", "segreta-1");
  await p.vai("operations");
  await p.clic('[data-scheda="bypass"]');
  await p.apriRiga("sif_bypass", altroBypass);
  await p.attendiCss("the bypass form", '[data-modulo="sif_bypass"]');
  // Only the history button and Cancel of the read-only form; no New, Save, Delete or Close.
  const azioni = () =>
    p.script(`return [...document.querySelectorAll("[data-esercizio] [data-azione]")].map((e) => e.getAttribute("data-azione")).sort();`);
  assert.deepEqual(await azioni(), ["annulla", "storia"]);
  await p.clic('[data-scheda="guasti"]');
  await p.apriRiga("sif_failure", guastoAperto);
  await p.attendiCss("the failure form", '[data-modulo="sif_failure"]');
  assert.deepEqual(await azioni(), ["annulla", "storia"]);
  await b.chiudiProgramma(s);
});
