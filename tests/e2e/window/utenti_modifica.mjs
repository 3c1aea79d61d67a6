// End-to-end test of the users screen in the real window: an existing user opened from
// the list, its e-mail typed anew and a role ticked, saved, and read back from the back end
// and from the list. In English on a project never synchronised, in Italian on a clone of
// it taken from a hub: the form sends the user as listed with the edits made, and the
// back end takes it.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { eseguiProva } from "./banco.mjs";
import { nuovoProgetto, PASSWORD_ADMIN, pagina } from "./registri_comune.mjs";

const CASI = [
  {
    lingua: "en",
    email: "bruno.verdi@example.com",
    ruolo: "safety_engineer",
    ruoli: ["safety_engineer", "team_member"],
    salvato: "Saved",
    distintivi: "Safety engineer|Team member",
  },
  {
    lingua: "it",
    email: "b.verdi@esempio.it",
    ruolo: "project_manager",
    ruoli: ["project_manager", "safety_engineer", "team_member"],
    salvato: "Salvato",
    distintivi: "Project manager|Safety engineer|Membro del team",
  },
];

await eseguiProva("real window: an existing user's e-mail and roles are changed and saved, in English and Italian", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  await nuovoProgetto(b, s, p, "IMP-1");
  const bruno = await p.ok("utente_crea", {
    dati: { uid: "bverdi", nome: "Bruno Verdi", attivo: true, ruoli: ["team_member"] },
    password: "segreta-1",
  });
  await p.ricarica();

  // Replaces what the form's input holds with the typed text.
  const sostituisci = async (css, testo) => {
    await p.attendiCss(`the input ${css}`, css);
    await p.script("const e = document.querySelector(arguments[0]); e.focus(); e.select(); return null;", css);
    await b.digita(s, css, testo);
  };
  const riga = () =>
    p.script(`
      const r = document.querySelector('[data-utente-riga="bverdi"]');
      return r ? [...r.querySelectorAll("td")].map((c) => {
        const d = [...c.querySelectorAll("span")];
        return d.length > 0 ? d.map((x) => x.textContent).join("|") : c.textContent;
      }) : null;`);

  const modifica = async (c) => {
    await p.vai("users");
    await p.clic(`select[name="lingua"] option[value="${c.lingua}"]`);
    await p.clic('[data-utente-riga="bverdi"]');
    await sostituisci('[data-dialogo] input[name="email"]', c.email);
    await p.clic(`[data-dialogo] [data-ruolo="${c.ruolo}"] input`);
    const n = (await p.avvisi()).length;
    await p.clic('[data-dialogo] [data-azione="salva-utente"]');
    assert.equal(await p.avviso("ok", n), c.salvato);
    await p.attendiAssente("the user's dialog closed", "[data-dialogo]");
    const letto = (await p.ok("utenti_elenco", {})).find((u) => u.id === bruno);
    assert.deepEqual([letto.email, letto.ruoli, letto.nome, letto.attivo], [c.email, c.ruoli, "Bruno Verdi", true]);
    await b.attendi("the list's row of the user saved", 20_000, async () => {
      const r = await riga();
      return r && r[2] === c.distintivi ? true : undefined;
    });
  };

  // A project never synchronised.
  await modifica(CASI[0]);

  // Its clone taken from a hub: the same user, edited there in Italian.
  const hub = path.join(b.cartella, "hub");
  fs.mkdirSync(hub);
  // The hub takes no project whose administrator still has the initial password.
  await p.ok("cambia_password", { attuale: PASSWORD_ADMIN, nuova: "segreta-hub" });
  await p.ok("versione_salva", { messaggio: "Users" });
  await p.ok("sync_pubblica", { cartella: hub });
  await p.ok("progetto_chiudi", {});
  const clone = path.join(b.cartella, "clone.velmaro");
  await p.ok("sync_clona", { cartella: hub, destinazione: clone });
  await p.ok("progetto_apri", { percorso: clone });
  await p.ok("accedi", { uid: "admin", password: "segreta-hub" });
  await p.ricarica();
  assert.equal((await p.ok("sessione", {})).percorso, clone);
  await modifica(CASI[1]);

  await b.chiudiProgramma(s);
});
