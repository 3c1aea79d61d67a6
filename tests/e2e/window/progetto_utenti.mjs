// End-to-end test of a user's first steps in the real window, by clicks and typing:
// a project created through the new-project dialog and the system's save dialog, the
// administrator's sign-in, the users screen, a team member created, signed in without
// the users entry, a version saved, the password dialog's refusal, the project closed,
// an existing file refused, and a recent project whose file was removed.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { eseguiProva } from "./banco.mjs";

const PASSWORD_ADMIN = process.env.VLM_INITIAL_ADMIN_PASSWORD || "tuvel";

await eseguiProva("real window: new project, sign-in, users, save version, password, recent entries", async (b) => {
  const s = await b.avviaProgramma();
  const testo = (css) => b.testoDi(s, css);
  // Waits for the element's text; a timeout names the text last seen.
  const attendiTesto = async (descrizione, css, atteso) => {
    let visto = null;
    try {
      await b.attendi(descrizione, 20_000, async () => ((visto = await testo(css)) === atteso ? true : undefined));
    } catch (e) {
      throw new Error(`${e.message}; last seen: ${JSON.stringify(visto)}`);
    }
  };
  const presente = (css) => b.script(s, "return document.querySelector(arguments[0]) !== null;", [css]);
  // The text of the first notice of this kind ("ok" or "errore") shown since the last
  // call of `chiudiAvvisi`, which closes the notices on screen.
  const avviso = (tipo) =>
    b.attendi(`a notice of kind ${tipo}`, 20_000, async () => {
      const t = await b.script(
        s,
        "const v = document.querySelector(`[data-avviso='${arguments[0]}']:not([data-visto])`); return v ? v.textContent : null;",
        [tipo],
      );
      return t ?? undefined;
    });
  // Closes the notices on screen through their own buttons (a notice moves between the
  // corner and an open dialog, so a mark on its element would not last).
  const chiudiAvvisi = () =>
    b.script(s, "document.querySelectorAll('[data-avviso] button').forEach((e) => e.click()); return null;");
  const accedi = async (uid, password) => {
    await b.attendiSchermata(s, "accesso");
    await b.digita(s, 'input[name="uid"]', uid);
    await b.digita(s, 'input[name="password"]', password);
    await b.clic(s, 'button[type="submit"]');
    await b.attendiSchermata(s, "guscio");
    // Signed in with the initial password, the window asks at once for a new one: kept here.
    if (await presente("[data-password-iniziale]")) {
      await b.clic(s, '[data-dialogo] [data-azione="chiudi-dialogo"]');
      await b.attendi("the password dialog closed", 10_000, async () => ((await presente("[data-dialogo]")) ? undefined : true));
    }
  };
  const vociMenu = () =>
    b.script(s, "return [...document.querySelectorAll('[data-voce]')].map((e) => e.getAttribute('data-voce'));");

  // The new-project dialog: the system's save dialog proposes the code followed by
  // ".velmaro" in the program's folder; Enter accepts it.
  await b.attendiSchermata(s, "iniziale");
  await b.clic(s, '[data-azione="nuovo-progetto"]');
  await b.digita(s, 'input[name="name"]', "Impianto nord");
  await b.digita(s, 'input[name="projectCode"]', "IMP-1");
  await b.clic(s, '[data-azione="crea"]');
  await b.tastiInFinestra("Choose where to save the project file", "Return");
  const file = path.join(b.cartella, "IMP-1.velmaro");
  await b.attendiSchermata(s, "accesso");
  assert.ok(fs.existsSync(file), "the project file");

  // The administrator signs in with the installation's password: the dashboard, and the
  // users entry between the library and the settings.
  await accedi("admin", PASSWORD_ADMIN);
  for (let i = 0; i < 100 && !(await presente("[data-cruscotto]")); i++) await new Promise((r) => setTimeout(r, 100));
  assert.equal(await presente("[data-cruscotto]"), true, "the dashboard");
  const voci = await vociMenu();
  assert.equal(voci.length, 31);
  assert.deepEqual(voci.slice(-3), ["library", "users", "settings"]);

  // A team member created on the users screen.
  await b.clic(s, '[data-voce="users"]');
  await b.clic(s, '[data-azione="nuovo-utente"]');
  await b.digita(s, 'input[name="uid"]', "mrossi");
  await b.digita(s, 'input[name="nome"]', "Mario Rossi");
  await b.digita(s, 'input[name="password"]', "segreta-1");
  await b.clic(s, '[data-azione="salva-utente"]');
  await b.attendi("the new user's row", 20_000, async () =>
    (await presente('[data-utente-riga="mrossi"]')) ? true : undefined,
  );

  // Signed out, then in as the team member: no users entry, the role in the status bar.
  await b.clic(s, '[data-azione="esci"]');
  await accedi("mrossi", "segreta-1");
  assert.equal(await testo("[data-utente]"), "Mario Rossi");
  assert.equal((await vociMenu()).includes("users"), false);
  assert.match(await testo("[data-ruoli]"), /Team member$/);

  // Saving a version through the dialog, then again with nothing changed.
  await chiudiAvvisi();
  await b.clic(s, '[data-azione="salva-versione"]');
  await b.digita(s, 'input[name="messaggio"]', "Prima versione");
  await b.clic(s, '[data-azione="conferma-salva-versione"]');
  assert.match(await avviso("ok"), /^Version saved/);
  await attendiTesto("the status after saving", "[data-stato-modifiche]", "All changes saved in a version");
  await chiudiAvvisi();
  await b.clic(s, '[data-azione="salva-versione"]');
  await b.clic(s, '[data-azione="conferma-salva-versione"]');
  assert.equal(await avviso("ok"), "No net changes to save.");

  // The password dialog with both new-password fields empty: the back end's refusal.
  await b.clic(s, '[data-azione="cambia-password"]');
  await b.digita(s, 'input[name="attuale"]', "segreta-1");
  await b.clic(s, '[data-azione="conferma-password"]');
  await attendiTesto("the password refusal", "[data-dialogo] [data-errore]", "The password must have at least 4 characters.");
  await b.clic(s, '[data-dialogo] [data-azione="chiudi-dialogo"]');

  // Closing the project: the start screen lists it first among the recent projects.
  await b.clic(s, '[data-azione="chiudi-progetto"]');
  await b.attendiSchermata(s, "iniziale");
  assert.equal(await testo("[data-recente] span"), "IMP-1.velmaro");

  // The same code again: the save dialog's overwrite question is confirmed, and the
  // existing file is refused in the dialog without being touched.
  const prima = fs.readFileSync(file);
  await b.clic(s, '[data-azione="nuovo-progetto"]');
  await b.digita(s, 'input[name="name"]', "Impianto sud");
  await b.digita(s, 'input[name="projectCode"]', "IMP-1");
  await b.clic(s, '[data-azione="crea"]');
  await b.tastiInFinestra("Choose where to save the project file", "Return");
  // (the window list is taken after the chooser's Enter: the question is the new one)
  await b.tastiInFinestra(b.finestreSistema(), "Return");
  await attendiTesto("the refusal of an existing file", "[data-dialogo] [data-errore]", `A file already exists at ${file}.`);
  assert.ok(prima.equals(fs.readFileSync(file)), "the existing file is unchanged");
  await b.clic(s, '[data-dialogo] [data-azione="chiudi-dialogo"]');

  // A recent project whose file was removed: the notice names it, the entry stays.
  fs.renameSync(file, `${file}.altrove`);
  await chiudiAvvisi();
  await b.clic(s, "[data-recente]");
  assert.equal(await avviso("errore"), `File not found: ${file}`);
  assert.equal(await testo("[data-recente] span"), "IMP-1.velmaro");
  assert.equal(await presente('[data-schermata="iniziale"]'), true);

  await b.chiudiProgramma(s);
});
