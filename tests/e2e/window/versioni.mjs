// End-to-end test of the versions screen in the real window: a project and a hazard made
// through the bridge and saved as a version; the screen opened from the menu lists it,
// and a click shows the hazard's creation with its changed fields; a second version,
// saved from the header while the screen is shown, comes first and shows the update. Then
// the project goes to a hub: a team member's version with an administrator's role change
// is set aside by the push and listed so, not as pushed; once an administrator redoes it,
// the new version reads as pushed after the next push and the first one as redone.
import assert from "node:assert/strict";
import path from "node:path";
import { eseguiProva } from "./banco.mjs";

const PASSWORD_ADMIN = process.env.VLM_INITIAL_ADMIN_PASSWORD || "tuvel";

await eseguiProva("real window: versions list newest first, a version's commits with their changed fields", async (b) => {
  const s = await b.avviaProgramma();
  const ok = async (nome, args) => {
    const r = await b.invoca(s, nome, args);
    assert.ok("ok" in r, `${nome}: ${JSON.stringify(r)}`);
    return r.ok;
  };
  const script = (testo, ...args) => b.script(s, testo, args);
  const uidsElenco = () =>
    script("return [...document.querySelectorAll('[data-versione]')].map((e) => e.getAttribute('data-versione'));");
  const selezionate = () =>
    script(
      "return [...document.querySelectorAll('[data-versione][data-selezionata]')].map((e) => e.getAttribute('data-versione'));",
    );
  // One commit card as the screen shows it: the header's parts and each changed field as
  // [column, label, before, after, before struck through].
  const scheda = (id) =>
    script(
      `const c = document.querySelector('[data-commit="' + arguments[0] + '"]');
       if (!c) return null;
       return {
         intestazione: [...c.firstElementChild.children].map((e) => e.textContent),
         campi: [...c.querySelectorAll("tr[data-campo]")].map((r) => [
           r.getAttribute("data-campo"),
           ...[...r.children].map((td) => td.textContent),
           getComputedStyle(r.children[1]).textDecorationLine.includes("line-through"),
         ]),
       };`,
      id,
    );
  const attendiScheda = (id, descrizione) =>
    b.attendi(descrizione, 20_000, async () => (await scheda(id)) ?? undefined);
  const titoloScheda = () => b.testoDi(s, '[data-schermata-interna="versioni"] section h2');

  // A project, the administrator and a hazard, all through the bridge, saved as a version.
  await b.attendiSchermata(s, "iniziale");
  const progetto = path.join(b.cartella, "impianto.velmaro");
  await ok("progetto_crea", { percorso: progetto, dati: { name: "Impianto", projectCode: "IMP-1", lingua: "en" } });
  await ok("accedi", { uid: "admin", password: PASSWORD_ADMIN });
  const hazard = await ok("entita_crea", {
    tabella: "hazard",
    dati: { hazard_id: "HZ001", title: "Overpressure", description: "", severity: 3, likelihood: 3 },
  });
  const prima = await ok("versione_salva", { messaggio: "Primo rischio" });
  assert.ok(prima.versionUid, JSON.stringify(prima));

  // The page, loaded again, finds the open project and the signed-in user.
  try {
    await script("setTimeout(() => location.reload(), 0); return null;");
  } catch {
    // The page may be going away while the driver answers.
  }
  await b.attendiSchermata(s, "guscio");
  await b.clic(s, '[data-voce="versions"]');
  await b.attendi("the saved version in the list", 20_000, async () =>
    (await uidsElenco()).length === 1 ? true : undefined,
  );
  assert.deepEqual(await uidsElenco(), [prima.versionUid]);
  assert.equal(await b.testoDi(s, "main h1"), "Version history");
  const [info] = await ok("versioni_elenco", { limite: null });
  const voce = `[data-versione="${prima.versionUid}"]`;
  assert.equal(await b.testoDi(s, `${voce} [data-messaggio]`), "Primo rischio");
  assert.match(await b.testoDi(s, voce), /^Primo rischioLocal only/);
  assert.match(await b.testoDi(s, `${voce} [data-dettagli]`), new RegExp(` · ${info.autore} · Changes: ${info.modifiche}$`));
  assert.equal(await titoloScheda(), null, "no card before a selection");

  // A click shows the version's commits; the hazard's creation names its row and lists
  // the non-empty columns, each with an empty value before.
  await b.clic(s, voce);
  const commitPrima = await ok("versione_dettaglio", { versionUid: prima.versionUid });
  const creazione = commitPrima.find((c) => c.entity === "hazard" && c.entityId === hazard.id);
  assert.ok(creazione, JSON.stringify(commitPrima.map((c) => c.entity)));
  const creata = await attendiScheda(creazione.id, "the hazard's creation card");
  assert.deepEqual(await selezionate(), [prima.versionUid]);
  assert.match(await titoloScheda(), /^Primo rischio — \S/);
  assert.equal(
    await script("return document.querySelectorAll('[data-commit]').length;"),
    commitPrima.length,
    "one card per commit",
  );
  assert.deepEqual(creata.intestazione.slice(1), [info.autore, "Hazards", "HZ001 — Overpressure", "created"]);
  assert.deepEqual(
    creata.campi.map(([campo, etichetta, valorePrima]) => [campo, etichetta, valorePrima]),
    [
      ["hazard_id", "Hazard ID", ""],
      ["likelihood", "Likelihood", ""],
      ["risk_level", "Risk level", ""],
      ["severity", "Severity", ""],
      ["sil_target", "SIL target", ""],
      ["status", "Status", ""],
      ["title", "Title", ""],
    ],
  );
  const dopo = Object.fromEntries(creata.campi.map(([campo, , , valoreDopo]) => [campo, valoreDopo]));
  assert.equal(dopo.hazard_id, "HZ001");
  assert.equal(dopo.title, "Overpressure");
  for (const [campo, valore] of Object.entries(dopo)) assert.notEqual(valore, "", `the value after of ${campo}`);
  // Scales and value lists show their catalogue labels, not the stored numbers and words.
  assert.match(dopo.severity, /Moderate/);
  assert.match(dopo.likelihood, /Occasional/);
  assert.doesNotMatch(dopo.status, /^draft$/);

  // A change, saved from the header while the screen is shown: the new version comes
  // first at once, and the selection stays on the first one.
  await ok("entita_aggiorna", { tabella: "hazard", id: hazard.id, dati: { title: "Overpressure in V-101", description: null } });
  await b.clic(s, '[data-azione="salva-versione"]');
  await b.digita(s, 'input[name="messaggio"]', "Titolo corretto");
  await b.clic(s, '[data-azione="conferma-salva-versione"]');
  await b.attendi("the second version in the list", 20_000, async () =>
    (await uidsElenco()).length === 2 ? true : undefined,
  );
  const elenco = await ok("versioni_elenco", { limite: null });
  assert.deepEqual(elenco.map((v) => v.messaggio), ["Titolo corretto", "Primo rischio"]);
  assert.deepEqual(await uidsElenco(), elenco.map((v) => v.versionUid));
  assert.deepEqual(await selezionate(), [prima.versionUid]);
  assert.equal(await b.testoDi(s, `[data-versione="${elenco[0].versionUid}"] [data-messaggio]`), "Titolo corretto");

  // The second version holds the update alone: the title struck through before, the new
  // one after; the description, empty text before and null after, is not listed.
  await b.clic(s, `[data-versione="${elenco[0].versionUid}"]`);
  const [aggiornamento] = await ok("versione_dettaglio", { versionUid: elenco[0].versionUid });
  const aggiornata = await attendiScheda(aggiornamento.id, "the hazard's update card");
  assert.deepEqual(await selezionate(), [elenco[0].versionUid]);
  assert.match(await titoloScheda(), /^Titolo corretto — \S/);
  assert.equal(await script("return document.querySelectorAll('[data-commit]').length;"), 1);
  assert.deepEqual(aggiornata.intestazione.slice(1), [info.autore, "Hazards", "HZ001 — Overpressure in V-101", "updated"]);
  assert.deepEqual(aggiornata.campi, [["title", "Title", "Overpressure", "Overpressure in V-101", true]]);

  // Published to a hub; a team member saves an administrator's unsaved role change, which
  // the hub will not take from them: the push sets that version aside.
  await ok("cambia_password", { attuale: PASSWORD_ADMIN, nuova: "segreta-admin" });
  await ok("versione_salva", { messaggio: "Password" });
  await ok("sync_pubblica", { cartella: path.join(b.cartella, "hub") });
  const mario = await ok("utente_crea", {
    dati: { uid: "mario", nome: "Mario", attivo: true, ruoli: ["team_member"] },
    password: "segreta",
  });
  await ok("versione_salva", { messaggio: "Squadra" });
  await ok("entita_aggiorna", { tabella: "hazard", id: hazard.id, dati: { title: "Overpressure in V-102" } });
  await ok("utente_aggiorna", {
    id: mario,
    dati: { uid: "mario", nome: "Mario", attivo: true, ruoli: ["safety_engineer"] },
  });
  await ok("esci", {});
  await ok("accedi", { uid: "mario", password: "segreta" });
  const diMario = (await ok("versione_salva", { messaggio: "Di Mario" })).versionUid;
  const [accantonata] = (await ok("sync_push", {})).accantonate;
  assert.equal(accantonata.versione, diMario);
  // The list as the screen shows it after a write: each version's badge, newest first.
  const stati = async () => {
    await script("window.__primaPagina = true; setTimeout(() => location.reload(), 0); return null;").catch(() => null);
    await b.attendi("the page loaded again", 20_000, async () =>
      (await script(
        "return window.__primaPagina === undefined && document.querySelector('[data-voce=\"versions\"]') !== null;",
      ).catch(() => false)) || undefined,
    );
    await b.clic(s, '[data-voce="versions"]');
    const atteso = (await ok("versioni_elenco", { limite: null })).length;
    return b.attendi("the versions with their badges", 20_000, async () => {
      const voci = await script(
        "return [...document.querySelectorAll('[data-versione]')].map((e) => [e.querySelector('[data-messaggio]').textContent, e.querySelector('[data-stato]').textContent]);",
      );
      return voci.length === atteso ? voci : undefined;
    });
  };
  assert.deepEqual((await stati()).slice(0, 2), [
    ["Di Mario", "Set aside"],
    ["Squadra", "Pushed"],
  ]);
  await ok("esci", {});
  await ok("accedi", { uid: "admin", password: "segreta-admin" });
  await ok("sync_accantonata_rifai", { versione: diMario });
  assert.deepEqual((await stati()).slice(0, 3), [
    ["Di Mario", "Local only"],
    ["Di Mario", "Redone"],
    ["Squadra", "Pushed"],
  ]);
  await ok("sync_push", {});
  assert.deepEqual((await stati()).slice(0, 3), [
    ["Di Mario", "Pushed"],
    ["Di Mario", "Redone"],
    ["Squadra", "Pushed"],
  ]);

  await b.chiudiProgramma(s);
});
