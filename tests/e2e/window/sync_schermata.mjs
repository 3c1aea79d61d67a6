// End-to-end test of the hub synchronisation in the real window, with two workstations:
// two runs of the program, each with a configuration folder of its own. The administrator
// of the first publishes the project to a hub folder through the synchronisation screen;
// the second clones it from the hub through the start screen's dialog and signs in; both
// change the title of one hazard; the second pushes; the first pulls, sees the conflict
// with both values, keeps its own, applies and pushes; the second pulls, and both files
// hold the same hazard. The system's dialogs are answered by keys.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { eseguiProva } from "./banco.mjs";
import { tastiDi } from "./libreria_comune.mjs";
import { nuovoProgetto, pagina, PASSWORD_ADMIN } from "./registri_comune.mjs";

const PASSWORD_HUB = "Hub-password-2026";

await eseguiProva(
  "real window, two workstations: publish, clone from the hub, conflicting edits, pull with the conflict answered",
  async (b) => {
    const hub = path.join(b.cartella, "hub");
    fs.mkdirSync(hub);
    const configurazioneB = path.join(b.cartella, "config-b");
    fs.mkdirSync(configurazioneB);
    const fileB = path.join(b.cartella, "SYNC-B.velmaro");

    // One run of the program on a workstation: the page's helpers for it.
    const postazione = async (configurazione) => {
      const s = await b.avviaProgramma(configurazione);
      const p = pagina(b, s);
      const titoloHazard = async () => (await p.ok("entita_elenco", { tabella: "hazard", filtri: null }))[0].title;
      const cambiaTitolo = async (titolo) => {
        const [h] = await p.ok("entita_elenco", { tabella: "hazard", filtri: null });
        await p.ok("entita_aggiorna", { tabella: "hazard", id: h.id, dati: { title: titolo } });
        await p.ok("versione_salva", { messaggio: `Title ${titolo}` });
      };
      const schermoSync = async () => {
        await p.ricarica();
        await p.vai("sync");
        await b.attendiSchermata(s, "sync");
      };
      // The workstation's own recent project, signed in with the hub's password.
      const apriRecente = async () => {
        await b.attendiSchermata(s, "iniziale");
        const [file] = (await p.ok("preferenze", {})).recenti;
        await p.ok("progetto_apri", { percorso: file });
        await p.ok("accedi", { uid: "admin", password: PASSWORD_HUB });
        return file;
      };
      const statoVoce = (nome) => b.testoDi(s, `[data-valore="${nome}"]`);
      return { s, p, titoloHazard, cambiaTitolo, schermoSync, apriRecente, statoVoce };
    };

    // First workstation: a project with one hazard in a saved version, published.
    {
      const { s, p, schermoSync, statoVoce } = await postazione();
      await nuovoProgetto(b, s, p, "SYNC-A");
      await p.ok("entita_crea", { tabella: "hazard", dati: { hazard_id: "HZ001", title: "Overpressure", severity: 3, likelihood: 3 } });
      await p.ok("versione_salva", { messaggio: "First hazard" });
      await schermoSync();
      await p.attendiCss("the not-connected text", "[data-testo=non-collegato]");
      // The hub is created through the bridge: the system's folder chooser does not take a
      // folder typed under Xvfb without a window manager.
      assert.ok(await p.presente('[data-azione="pubblica"]'));
      // Publishing asks for the administrator's own password, not the initial one.
      await p.ok("cambia_password", { attuale: PASSWORD_ADMIN, nuova: PASSWORD_HUB });
      await p.ok("sync_pubblica", { cartella: hub });
      await schermoSync();
      await b.attendi("the hub folder shown", 20_000, async () => ((await b.testoDi(s, "[data-cartella-hub]")) === hub ? true : undefined));
      assert.equal(await statoVoce("versioniInAttesa"), "0");
      await b.chiudiProgramma(s);
    }

    // Second workstation: clones the hub from its start screen, signs in, changes the
    // hazard's title and pushes first.
    {
      const { s, p, titoloHazard, cambiaTitolo, schermoSync } = await postazione(configurazioneB);
      await b.attendiSchermata(s, "iniziale");
      assert.deepEqual((await p.ok("preferenze", {})).recenti, [], "a workstation of its own");
      await p.clic('[data-azione="clona-hub"]');
      await b.digita(s, "input[name=cartella]", hub);
      await p.clic('[data-azione="clona"]');
      await b.tastiInFinestra("Choose where to save the local project file", "ctrl+a", ...tastiDi("SYNC-B.velmaro"), "Return");
      await b.attendiSchermata(s, "accesso");
      assert.ok(fs.existsSync(fileB), "the cloned file");
      await p.accedi("admin", PASSWORD_HUB);
      assert.equal(await titoloHazard(), "Overpressure");
      await cambiaTitolo("Overpressure in B");
      await schermoSync();
      const n = (await p.avvisi()).length;
      await p.clic('[data-azione="push"]');
      assert.match(await p.avviso("ok", n), /^Pushed 1 version: the hub is at revision \d+\.$/);
      await b.chiudiProgramma(s);
    }

    // First workstation: its own change, then the pull with the conflict answered.
    let righeA;
    {
      const { s, p, titoloHazard, cambiaTitolo, schermoSync, apriRecente, statoVoce } = await postazione();
      assert.equal(path.basename(await apriRecente()), "SYNC-A.velmaro");
      await cambiaTitolo("Overpressure in A");
      await schermoSync();
      await b.attendi("one package to pull", 20_000, async () => ((await statoVoce("daRicevere")) === "1" ? true : undefined));
      await p.clic('[data-azione="pull"]');
      await p.attendiCss("the pull preview", "[data-anteprima-pull]");
      assert.equal(await b.testoDi(s, "[data-conflitto] [data-valore=mio]"), "Overpressure in A");
      assert.equal(await b.testoDi(s, "[data-conflitto] [data-valore=loro]"), "Overpressure in B");
      // Nothing applies while the conflict has no answer.
      assert.ok(await p.presente('[data-blocco="sync.chooseAll"]'));
      assert.equal(await p.script("return document.querySelector('[data-azione=applica-pull]').disabled;"), true);
      await p.clic('[data-conflitto] [data-azione="tieni-mio"]');
      await p.attendiAssente("the block gone", "[data-blocco]");
      let n = (await p.avvisi()).length;
      await p.clic('[data-azione="applica-pull"]');
      assert.match(await p.avviso("ok", n), /^Pulled 1 package: now at revision \d+\.$/);
      assert.equal(await titoloHazard(), "Overpressure in A");
      await p.attendiAssente("the preview closed", "[data-anteprima-pull]");
      n = (await p.avvisi()).length;
      await p.clic('[data-azione="push"]');
      assert.match(await p.avviso("ok", n), /^Pushed \d+ versions?:/);
      righeA = await p.ok("entita_elenco", { tabella: "hazard", filtri: null });
      await b.chiudiProgramma(s);
    }

    // Second workstation: pulls the answer; both files hold the same hazard.
    {
      const { s, p, titoloHazard, schermoSync, apriRecente } = await postazione(configurazioneB);
      assert.equal(await apriRecente(), fileB);
      await schermoSync();
      await p.clic('[data-azione="pull"]');
      await p.attendiCss("the pull preview", "[data-anteprima-pull]");
      assert.equal(await p.presente("[data-conflitto]"), false);
      const n = (await p.avvisi()).length;
      await p.clic('[data-azione="applica-pull"]');
      assert.match(await p.avviso("ok", n), /^Pulled/);
      assert.equal(await titoloHazard(), "Overpressure in A");
      const righeB = await p.ok("entita_elenco", { tabella: "hazard", filtri: null });
      const confronto = (r) => r.map(({ hazard_id, title, severity, likelihood, global_uid }) => ({ hazard_id, title, severity, likelihood, global_uid }));
      assert.deepEqual(confronto(righeB), confronto(righeA));
      await b.chiudiProgramma(s);
    }
  },
  { limiteMs: 230_000 },
);
