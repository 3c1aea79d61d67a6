// End-to-end test in the real window of the forms outside the registers' own lists: the
// project data, a reference table's dialog in the settings, a user's dialog and the
// report header's dialog. What is typed is asked about on every way out (the side menu,
// the dialog's close button, Escape, its Cancel): No keeps the screen and the typed text,
// Yes leaves without writing. The password dialog keeps what was typed when it closes
// (nothing is lost, nothing asked) and asks before the window's close button.
import assert from "node:assert/strict";
import { eseguiProva } from "./banco.mjs";
import { nuovoProgetto, pagina } from "./registri_comune.mjs";

// The questions asked through the page's confirmation box, and how many answers reached
// the page.
const REGISTRA_DOMANDE = `
  if (!window.__domande) {
    window.__domande = [];
    window.__risposte = 0;
    const originale = window.confirm.bind(window);
    window.confirm = (testo, opzioni) => {
      window.__domande.push(String(testo));
      const risposta = originale(testo, opzioni);
      Promise.resolve(risposta).finally(() => { window.__risposte += 1; });
      return risposta;
    };
  }
  return null;`;

const DISCARD = "Discard the changes not yet saved?";
const TITOLO_FINESTRA = "Velmaro Demo";

await eseguiProva(
  "real window: project data, settings, users and report header asked about on every way out",
  async (b) => {
    const s = await b.avviaProgramma();
    const p = pagina(b, s);
    await nuovoProgetto(b, s, p, "MOD-U");
    await p.ricarica();
    await p.script(REGISTRA_DOMANDE);
    const schermata = () =>
      p.script("return document.querySelector('[data-voce][data-corrente]')?.getAttribute('data-voce') ?? null;");
    const valore = (css) => p.script("return document.querySelector(arguments[0])?.value ?? null;", css);
    const sostituisci = async (css, testo) => {
      const el = await b.attendi(css, 20_000, async () => (await p.script("return document.querySelector(arguments[0]);", css)) ?? undefined);
      await p.script("arguments[0].focus(); arguments[0].select(); return null;", el);
      await b.richiesta("POST", `/session/${s}/element/${Object.values(el)[0]}/value`, { text: testo });
    };
    const escape = async (css) => {
      await p.script("document.querySelector(arguments[0]).focus(); return null;", css);
      await b.richiesta("POST", `/session/${s}/actions`, {
        actions: [{ type: "key", id: "tastiera", actions: [{ type: "keyDown", value: "\uE00C" }, { type: "keyUp", value: "\uE00C" }] }],
      });
    };
    let chieste = 0;
    const domande = async () => (await p.script("return window.__domande;")).length;
    const risposta = async (dove) => {
      chieste += 1;
      await b.attendi(`${dove}: the answer`, 20_000, async () =>
        (await p.script("return [window.__domande.length, window.__risposte];")).every((n) => n === chieste)
          ? true
          : undefined,
      );
    };
    const esci = async (dove, via, si) => {
      await p.attendiCss(`${dove}: the edit known to the window`, "html[data-modifiche-in-finestra]");
      const finestre = b.finestreSistema();
      await via();
      await p.rispondiConferma(finestre, si);
      await risposta(`${dove}, ${si ? "Yes" : "No"}`);
    };
    const dialogoChiuso = () => p.attendiAssente("the dialog closed", "[data-dialogo]");
    const apriSchermata = async (voce, css) => {
      if ((await schermata()) !== voce) await p.vai(voce);
      await p.attendiCss(`the screen ${voce}`, css);
    };

    const USCITE = {
      "the side menu": {
        via: () => p.clic('[data-voce="dashboard"]'),
        dopo: () => b.attendi("the dashboard", 20_000, async () => ((await schermata()) === "dashboard" ? true : undefined)),
      },
      "the dialog's close button": { via: () => p.clic('[data-dialogo] [data-azione="chiudi-dialogo"]'), dopo: dialogoChiuso },
      Escape: { via: () => escape("[data-dialogo] input:not([type=checkbox])"), dopo: dialogoChiuso },
      "the dialog's Cancel": {
        via: () => p.clic('[data-dialogo] :is([data-azione="annulla-dialogo"], [data-azione="annulla"])'),
        dopo: dialogoChiuso,
      },
    };
    const DEL_DIALOGO = ["the dialog's close button", "Escape", "the dialog's Cancel"];

    const CASI = [
      {
        nome: "The project data",
        schermata: "projectInfo",
        uscite: ["the side menu"],
        box: '[data-modulo="project"] [data-campo="client"] input',
        apri: async () => {
          await apriSchermata("projectInfo", '[data-modulo="project"]');
          await p.scrivi("project", "client", "Typed client");
        },
        salvato: async () => JSON.stringify(await p.ok("entita_elenco", { tabella: "project" })),
      },
      {
        nome: "A new hazard category in the settings' dialog",
        schermata: "settings",
        uscite: DEL_DIALOGO,
        box: '[data-dialogo] [data-modulo="hazard_category"] [data-campo="name"] input',
        apri: async () => {
          await apriSchermata("settings", '[data-registro="hazard_category"]');
          if (!(await p.presente("[data-dialogo]"))) await p.clic('[data-registro="hazard_category"] [data-azione="nuovo"]');
          await p.scrivi("hazard_category", "name", "Typed category");
        },
        salvato: async () => (await p.ok("entita_elenco", { tabella: "hazard_category" })).length,
      },
      {
        nome: "A new user's dialog",
        schermata: "users",
        uscite: DEL_DIALOGO,
        box: '[data-dialogo] input[name="nome"]',
        apri: async () => {
          await apriSchermata("users", "[data-schermata-utenti]");
          if (!(await p.presente("[data-dialogo]"))) await p.clic('[data-azione="nuovo-utente"]');
          await sostituisci('[data-dialogo] input[name="nome"]', "Typed name");
        },
        salvato: async () => (await p.ok("utenti_elenco", {})).length,
      },
      {
        nome: "The report header's dialog",
        schermata: "reports",
        uscite: DEL_DIALOGO,
        box: '[data-dialogo] input[name="organization_name"]',
        apri: async () => {
          await apriSchermata("reports", '[data-azione="intestazione-report"]');
          if (!(await p.presente("[data-dialogo]"))) await p.clic('[data-azione="intestazione-report"]');
          await sostituisci('[data-dialogo] input[name="organization_name"]', "Typed organisation");
        },
        salvato: async () => JSON.stringify(await p.ok("entita_elenco", { tabella: "setting" })),
      },
    ];

    for (const caso of CASI) {
      await caso.apri();
      const prima = await caso.salvato();
      for (const nome of caso.uscite) {
        const dove = `${caso.nome}, ${nome}`;
        await caso.apri();
        const scritto = await valore(caso.box);
        await esci(dove, USCITE[nome].via, false);
        assert.equal(await valore(caso.box), scritto, `${dove}, No: the typed text stays`);
        assert.equal(await schermata(), caso.schermata, `${dove}, No: the screen stays`);
        await esci(dove, USCITE[nome].via, true);
        await USCITE[nome].dopo();
      }
      assert.deepEqual(await caso.salvato(), prima, `${caso.nome}: nothing written`);
    }

    // The password dialog keeps what was typed when it closes: nothing is asked then; the
    // window's close button asks while it is open.
    await p.clic('[data-azione="cambia-password"]');
    await sostituisci('[data-dialogo] input[name="attuale"]', "typed");
    const n = await domande();
    await p.clic('[data-dialogo] [data-azione="chiudi-dialogo"]');
    await dialogoChiuso();
    await p.clic('[data-azione="cambia-password"]');
    await p.attendiCss("the password dialog again", '[data-dialogo] input[name="attuale"]');
    assert.equal(await valore('[data-dialogo] input[name="attuale"]'), "typed", "the password dialog keeps the text");
    assert.equal(await domande(), n, "closing the password dialog asks nothing");
    await esci("the password dialog, the window's close button", () => b.pulsanteChiudi(TITOLO_FINESTRA), false);
    assert.equal(await valore('[data-dialogo] input[name="attuale"]'), "typed", "No keeps the window and the text");
    await sostituisci('[data-dialogo] input[name="attuale"]', "\uE003");
    await p.attendiAssente("nothing typed any more", "html[data-modifiche-in-finestra]");
    await p.clic('[data-dialogo] [data-azione="chiudi-dialogo"]');
    await dialogoChiuso();

    assert.deepEqual(new Set(await p.script("return window.__domande;")), new Set([DISCARD]), "the one question");
    assert.deepEqual(await p.errori(), [], "no error notice");
    await b.chiudiProgramma(s);
  },
  { limiteMs: 400_000 },
);
