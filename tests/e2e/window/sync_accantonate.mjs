// End-to-end test of a version set aside, in the real window. An administrator changes a
// user's roles and leaves the change unsaved; a team member signs in and saves it with
// their own work. The team member's push through the synchronisation screen sends their
// work and sets the role change aside, naming the version, its author and the reason; the
// screen and the pull preview show it, without the administrator's actions. The
// administrator signs in, drops it after the confirmation, and the user holds again the
// roles the hub holds.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { eseguiProva } from "./banco.mjs";
import { nuovoProgetto, pagina, PASSWORD_ADMIN } from "./registri_comune.mjs";

const PASSWORD_HUB = "Hub-password-2026";

await eseguiProva(
  "real window: a role change saved by a team member is set aside by the push, shown, and dropped by an administrator",
  async (b) => {
    const hub = path.join(b.cartella, "hub");
    fs.mkdirSync(hub);
    const s = await b.avviaProgramma();
    const p = pagina(b, s);
    await nuovoProgetto(b, s, p, "SYNC-ACC");
    await p.ok("cambia_password", { attuale: PASSWORD_ADMIN, nuova: PASSWORD_HUB });
    const mario = await p.ok("utente_crea", {
      dati: { uid: "mario", nome: "Mario", attivo: true, ruoli: ["team_member"] },
      password: PASSWORD_HUB,
    });
    await p.ok("versione_salva", { messaggio: "Team" });
    await p.ok("sync_pubblica", { cartella: hub });
    const ruoliMario = async () => (await p.ok("utenti_elenco", {})).find((u) => u.uid === "mario").ruoli;

    // The administrator's unsaved role change, saved by the team member with a preset.
    await p.ok("utente_aggiorna", {
      id: mario,
      dati: { uid: "mario", nome: "Mario", attivo: true, ruoli: ["safety_engineer", "team_member"] },
    });
    // Signed in through the bridge, then the page loaded again for the new user.
    const accedi = async (uid) => {
      await p.ok("esci", {});
      await p.ok("accedi", { uid, password: PASSWORD_HUB });
      await p.ricarica();
    };
    await accedi("mario");
    await p.ok("entita_crea", { tabella: "pdf_preset", dati: { name: "Preset di Mario", selection: "{}" } });
    await p.ok("versione_salva", { messaggio: "Mario's work" });
    await p.vai("sync");
    await b.attendiSchermata(s, "sync");
    let n = (await p.avvisi()).length;
    await p.clic('[data-azione="push"]');
    assert.match(await p.avviso("ok", n), /^Pushed 1 version: the hub is at revision 1\.$/);
    assert.equal(
      await p.avviso("ok", n + 1),
      'Set aside, not pushed: version "Mario\'s work" by Mario, because the author is not an administrator on the hub.',
    );
    await p.attendiCss("the versions set aside", "[data-accantonate] [data-accantonata]");
    assert.match(await b.testoDi(s, "[data-accantonate] [data-accantonata]"), /Mario: Mario's work \(the author is not an administrator on the hub\)/);
    // A team member sees it, without the administrator's actions.
    assert.equal(await p.presente('[data-accantonate] [data-azione="scarta"]'), false);
    // The pull preview shows it too.
    await p.clic('[data-azione="pull"]');
    await p.attendiCss("the preview's versions set aside", "[data-anteprima-accantonate] [data-accantonata]");

    // The administrator drops it: the user holds the hub's roles again, and nothing is left.
    await accedi("admin");
    await p.vai("sync");
    await b.attendiSchermata(s, "sync");
    await p.attendiCss("the drop action", '[data-accantonate] [data-azione="scarta"]');
    // By keyboard: from the status's Refresh, Tab reaches "Redo as mine" and then "Drop";
    // Enter on "Drop" asks for the confirmation, and Escape answers it with Cancel, which
    // leaves the version set aside.
    const tasto = (valore) =>
      b.richiesta("POST", `/session/${s}/actions`, {
        actions: [{ type: "key", id: "tastiera", actions: [{ type: "keyDown", value: valore }, { type: "keyUp", value: valore }] }],
      });
    const aFuoco = () => p.script("return document.activeElement?.getAttribute('data-azione') ?? null;");
    await p.script(`document.querySelector('[data-azione="aggiorna-stato"]').focus(); return null;`);
    await tasto("\uE004");
    assert.equal(await aFuoco(), "rifai");
    assert.equal(await p.script("return document.activeElement.textContent;"), "Redo as mine");
    await tasto("\uE004");
    assert.equal(await aFuoco(), "scarta");
    const primaDelTasto = b.finestreSistema();
    await tasto("\uE007");
    await b.attendi("the confirmation box", 20_000, () => (b.finestreSistema().length > primaDelTasto.length ? true : undefined));
    await p.rispondiConferma(primaDelTasto, false);
    assert.equal((await p.ok("sync_accantonate", {})).length, 1);
    assert.ok(await p.presente('[data-accantonate] [data-azione="scarta"]'));
    const finestre = b.finestreSistema();
    await p.clic('[data-accantonate] [data-azione="scarta"]');
    n = (await p.avvisi()).length;
    await p.rispondiConferma(finestre, true);
    assert.equal(await p.avviso("ok", n), "The change is dropped: the users and roles are as the hub holds them.");
    await p.attendiAssente("the panel gone", "[data-accantonate]");
    assert.deepEqual(await ruoliMario(), ["team_member"]);
    assert.deepEqual(await p.ok("sync_accantonate", {}), []);
    await b.chiudiProgramma(s);
  },
  { limiteMs: 200_000 },
);
