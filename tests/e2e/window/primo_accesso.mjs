// End-to-end test of a first sign-in and of closing the project in the real window: the
// new-project dialog names the initial password; signing in with it through the form opens
// the change-password dialog at once and the header warns until it is changed, while the
// back end's session says so without the password; notices float over a corner without
// changing the shell's size, and inside an open dialog they stand above its buttons;
// closing the project from a screen other than the dashboard shows the start screen with
// no notice at all.
import assert from "node:assert/strict";
import path from "node:path";
import { eseguiProva } from "./banco.mjs";
import { PASSWORD_ADMIN, pagina } from "./registri_comune.mjs";

const PREDEFINITA = !process.env.VLM_INITIAL_ADMIN_PASSWORD;

// The rectangles of the elements matching a selector, in window coordinates.
const RETTANGOLI = `return [...document.querySelectorAll(arguments[0])].map((e) => {
  const r = e.getBoundingClientRect();
  return { x: r.x, y: r.y, w: r.width, h: r.height };
});`;
const siToccano = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

await eseguiProva("real window: first sign-in with the initial password, floating notices, closing the project", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  const rettangoli = (css) => p.script(RETTANGOLI, css);

  // The new-project dialog names the initial password (or points to the installation's).
  await b.attendiSchermata(s, "iniziale");
  await p.clic('[data-azione="nuovo-progetto"]');
  const testo = await b.attendi("the new-project dialog", 20_000, async () =>
    (await p.script("return document.querySelector('[data-dialogo]')?.textContent ?? null;")) ?? undefined,
  );
  if (PREDEFINITA) assert.match(testo, /the user admin \/ tuvel: change the password/);
  else assert.match(testo, /initial password set for the installation/);
  await p.chiudiDialoghi();

  // Signing in with the initial password through the form.
  await p.ok("progetto_crea", { percorso: path.join(b.cartella, "primo.velmaro"), dati: { name: "Primo", projectCode: "P-1" } });
  await p.ricarica();
  await b.attendiSchermata(s, "accesso");
  await b.digita(s, 'input[name="uid"]', "admin");
  await b.digita(s, 'input[name="password"]', PASSWORD_ADMIN);
  await p.clic('button[type="submit"]');
  await b.attendiSchermata(s, "guscio");
  await p.attendiCss("the change-password dialog at once", "[data-dialogo] [data-password-iniziale]");
  assert.equal(await p.presente("[data-avviso-password]"), true, "the header's warning");
  const sessione = await p.ok("sessione", {});
  assert.equal(sessione.passwordIniziale, true);
  assert.equal(sessione.passwordInizialePredefinita, PREDEFINITA);
  assert.ok(!JSON.stringify(sessione).includes(PASSWORD_ADMIN), "the session never carries the password");
  await p.chiudiDialoghi();
  // The warning stays while the password is the initial one, and opens the dialog again.
  assert.equal(await p.presente("[data-avviso-password]"), true);

  // A notice floats: the work area keeps its size, and the notice lies over a corner.
  const [primaArea] = await rettangoli("main");
  let n = (await p.avvisi()).length;
  await p.clic('[data-azione="salva-versione"]');
  await p.clic('[data-azione="conferma-salva-versione"]');
  await p.avviso("ok", n);
  const [conAvviso] = await rettangoli("main");
  assert.deepEqual(conAvviso, primaArea, "the work area keeps its size with a notice shown");
  assert.equal(
    await p.script("return getComputedStyle(document.querySelector('[data-area-avvisi]')).position;"),
    "fixed",
  );
  // With a dialog open the notice stands in it, above its buttons, covering none of them.
  await p.clic("[data-avviso-password]");
  await p.attendiCss("the notice inside the dialog", '[data-dialogo] [data-area-avvisi="dialogo"] [data-avviso]');
  assert.equal(await p.presente('[data-area-avvisi="angolo"]'), false, "no notice in the corner meanwhile");
  const [avviso] = await rettangoli('[data-area-avvisi="dialogo"]');
  for (const pulsante of await rettangoli("[data-dialogo] button:not([data-area-avvisi] button)")) {
    assert.ok(!siToccano(avviso, pulsante), `the notice ${JSON.stringify(avviso)} covers ${JSON.stringify(pulsante)}`);
  }

  // Changing the password ends the warning.
  await b.digita(s, 'input[name="attuale"]', PASSWORD_ADMIN);
  await b.digita(s, 'input[name="nuova"]', "Una-password-nuova-1");
  await b.digita(s, 'input[name="conferma"]', "Una-password-nuova-1");
  await p.clic('[data-azione="conferma-password"]');
  await p.attendiAssente("the warning gone", "[data-avviso-password]");
  assert.equal((await p.ok("sessione", {})).passwordIniziale, false);

  // A notice already shown when a register's detail opens moves beside it, off its fields.
  await p.ok("entita_crea", {
    tabella: "hazard",
    dati: { hazard_id: "HZ001", title: "Overpressure", category_id: 1, severity: 2, likelihood: 3 },
  });
  n = (await p.avvisi()).length;
  await p.clic('[data-azione="salva-versione"]');
  await p.clic('[data-azione="conferma-salva-versione"]');
  await p.avviso("ok", n);
  await p.attendiAssente("the version dialog closed", "[data-dialogo]");
  await p.vai("hazards");
  await p.clic('[data-azione="nuovo"]');
  await p.attendiCss("the new hazard's detail", "[data-dettaglio]");
  await b.attendi("the notice beside the detail", 1_500, async () => {
    const [angolo] = await rettangoli('[data-area-avvisi="angolo"]');
    const [dettaglio] = await rettangoli("[data-dettaglio]");
    return angolo && dettaglio && !siToccano(angolo, dettaglio) ? true : undefined;
  });

  // Closing the project from another screen: the start screen, and no notice at all.
  await p.vai("operations");
  await p.attendiCss("the operations screen", '[data-voce="operations"][data-corrente]');
  n = (await p.avvisi()).length;
  await p.clic('[data-azione="chiudi-progetto"]');
  await b.attendiSchermata(s, "iniziale");
  await b.pausa(2500);
  assert.deepEqual((await p.avvisi()).slice(n), [], "no notice after closing the project");

  // The next project opens on the dashboard.
  await p.ok("progetto_apri", { percorso: path.join(b.cartella, "primo.velmaro") });
  await p.ok("accedi", { uid: "admin", password: "Una-password-nuova-1" });
  await p.ricarica();
  await p.attendiCss("the dashboard", '[data-voce="dashboard"][data-corrente]');
  await b.chiudiProgramma(s);
});
