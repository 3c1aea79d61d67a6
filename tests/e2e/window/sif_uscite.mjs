// End-to-end test of the SIF detail in the real window: notes typed on the current
// revision and a β typed on the Devices tab are asked about on every way out (the
// detail's tabs, its Back button, New verification, Copy, another revision, the side
// menu, sign-out, close project, the language and the window's own close button); No
// keeps the screen and what was typed, Yes goes without writing it.
import assert from "node:assert/strict";
import { eseguiProva } from "./banco.mjs";
import { nuovoProgetto, pagina } from "./registri_comune.mjs";

// The questions asked through the page's confirmation box, recorded on their way to the
// shell's native box (which answers as before), and how many answers reached the page: a
// click made before the answer arrives belongs to the question still open.
const REGISTRA_DOMANDE = `
  if (!window.__domande) {
    window.__domande = [];
    window.__risposte = 0;
    const originale = window.confirm.bind(window);
    window.confirm = (testo) => {
      window.__domande.push(String(testo));
      const risposta = originale(testo);
      Promise.resolve(risposta).finally(() => { window.__risposte += 1; });
      return risposta;
    };
  }
  return null;`;

const DISCARD = "Discard the changes not yet saved?";
const TITOLO_FINESTRA = "Velmaro Demo";

await eseguiProva("real window: typed notes and β asked about on every way out of the SIF detail", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  await nuovoProgetto(b, s, p, "SIF-U");
  const crea = async (tabella, dati) => (await p.ok("entita_crea", { tabella, dati })).id;
  const dispositivo = (device_type, model, lambda_du) =>
    crea("device", { device_type, manufacturer: "Acme", model, sil_capable: 2, lambda_du, test_interval: 12 });
  const sifId = await crea("sif", { sif_id: "SIF030", title: "High level", sil_target: 2, demand_mode: "low" });
  for (const [sottosistema, modello, lambda] of [["input", "LT-1", 150], ["logic", "PLC", 10], ["output", "XV", 350]]) {
    await crea("sif_device", { sif_id: sifId, subsystem: sottosistema, device_id: await dispositivo(sottosistema, modello, lambda) });
  }
  const vecchia = (await p.ok("sif_calcola_verifica", { sifId })).verificaId;
  const corrente = (await p.ok("sif_calcola_verifica", { sifId })).verificaId;
  await p.ricarica();
  await p.script(REGISTRA_DOMANDE);
  const domande = async () => (await p.script("return window.__domande;")).length;
  const valore = (css) => p.script("return document.querySelector(arguments[0])?.value ?? null;", css);
  const revisioni = async () => (await p.ok("entita_elenco", { tabella: "sil_verification", filtri: { sif_id: sifId } })).length;
  const sifSalvata = () => p.ok("entita_leggi", { tabella: "sif", id: sifId });
  // Real typing in place of what the box holds.
  const sostituisci = async (css, testo) => {
    await p.script("const e = document.querySelector(arguments[0]); e.focus(); e.select(); return null;", css);
    await b.digita(s, css, testo === "" ? "\uE003" : testo);
  };

  // Opens the SIF on one of its tabs.
  const apriScheda = async (scheda) => {
    if (!(await p.presente(`[data-dettaglio-sif="${sifId}"]`))) {
      await p.vai("sifs");
      await p.apriRiga("sif", sifId);
      await p.attendiCss("the SIF's detail", `[data-dettaglio-sif="${sifId}"]`);
    }
    await p.clic(`[data-scheda="${scheda}"]`);
  };

  // The ways out, each a click (or the system's close request) that would leave the box.
  const USCITE = {
    "the Data tab": () => p.clic('[data-scheda="data"]'),
    "the Calculation tab": () => p.clic('[data-scheda="calculation"]'),
    "the Back button": () => p.clic('[data-dettaglio-sif] [data-azione="indietro"]'),
    "New verification": () => p.clic('[data-scheda-verifiche] [data-azione="nuova-verifica"]'),
    Copy: () => p.clic('[data-dettaglio-sif] [data-azione="copia"]'),
    "another revision": () => p.clic(`[data-registro="sil_verification"] tr[data-riga="${vecchia}"] td`),
    "the side menu": () => p.clic('[data-voce="lopa"]'),
    "sign-out": () => p.clic('[data-azione="esci"]'),
    "close project": () => p.clic('[data-azione="chiudi-progetto"]'),
    "the language": () => p.clic('select[name="lingua"] option[value="it"]'),
    "the window's close button": async () => {
      // The shell learns of the edits from the page: pressed once it knows.
      await p.attendiCss("the shell told of the edits", "html[data-modifiche-in-finestra]");
      b.pulsanteChiudi(TITOLO_FINESTRA);
    },
  };
  const COMUNI = ["the Back button", "the side menu", "sign-out", "close project", "the language", "the window's close button"];

  const CASI = [
    {
      nome: "Assumptions typed on the current revision",
      scheda: "verifications",
      box: '[data-revisione] [data-testo="assumptions"]',
      testo: "Level demand once a year",
      salvato: "",
      uscite: ["the Data tab", "New verification", "another revision", ...COMUNI],
      nelDatabase: async () => (await p.ok("entita_leggi", { tabella: "sil_verification", id: corrente })).assumptions,
    },
    {
      nome: "Final elements β typed on the Devices tab",
      scheda: "devices",
      box: '[data-campo-beta="output"]',
      testo: "0.08",
      salvato: "0.05",
      uscite: ["the Calculation tab", "Copy", ...COMUNI],
      nelDatabase: async () => (await sifSalvata()).output_beta_factor,
    },
  ];

  let chieste = 0;
  // One more question asked and its answer arrived in the page.
  const risposta = async (dove) => {
    chieste += 1;
    await b.attendi(`${dove}: the answer`, 20_000, async () =>
      (await p.script("return [window.__domande.length, window.__risposte];")).every((n) => n === chieste)
        ? true
        : undefined,
    );
  };
  // Yes to the question of a way out, once the window knows of the edit.
  const si = async (uscita) => {
    await p.attendiCss("the edit known to the window", "html[data-modifiche-in-finestra]");
    const finestre = b.finestreSistema();
    await USCITE[uscita]();
    await p.rispondiConferma(finestre, true);
  };
  const revisioniPrima = await revisioni();
  for (const caso of CASI) {
    await apriScheda(caso.scheda);
    await p.attendiCss(caso.nome, caso.box);
    assert.equal(await valore(caso.box), caso.salvato, caso.nome);
    const storedBefore = await caso.nelDatabase();
    await sostituisci(caso.box, caso.testo);
    await b.digita(s, caso.box, "\uE004"); // Tab: the box loses the focus
    const scritto = caso.testo;
    for (const uscita of caso.uscite) {
      const finestre = b.finestreSistema();
      // The page has the edit and the last answer before the next way out is taken.
      await p.attendiCss("the edit known to the window", "html[data-modifiche-in-finestra]");
      await USCITE[uscita]();
      await p.rispondiConferma(finestre, false);
      await risposta(`${caso.nome}, ${uscita}`);
      const dove = `${caso.nome}, ${uscita}, No`;
      assert.equal(await p.presente(`[data-dettaglio-sif="${sifId}"]`), true, `${dove}: the SIF stays`);
      assert.equal(await valore(caso.box), scritto, `${dove}: the typed text stays`);
      assert.equal(await valore('select[name="lingua"]'), "en", `${dove}: the language stays`);
    }
    assert.deepEqual(await caso.nelDatabase(), storedBefore, `${caso.nome}: nothing written`);
    // The stored value typed back: nothing is edited any more.
    await sostituisci(caso.box, caso.salvato);
    await p.attendiAssente("the shell told the edits are gone", "html[data-modifiche-in-finestra]");
  }
  assert.equal(await revisioni(), revisioniPrima, "No to New verification made no revision");
  assert.equal((await p.ok("entita_elenco", { tabella: "sif" })).length, 1, "No to Copy made no copy");

  // Yes on a tab: the β goes back to its stored value, and the Calculation tab shows the
  // figures of the stored β, which the Devices tab shows again.
  await sostituisci('[data-campo-beta="output"]', "0.08");
  await si("the Calculation tab");
  await risposta("the Calculation tab, Yes");
  await p.attendiCss("the results panel", "[data-scheda-calcolo]:not([data-aggiornamento]) [data-pannello-risultati]");
  await p.clic('[data-scheda="devices"]');
  await p.attendiCss("the β box", '[data-campo-beta="output"]');
  assert.equal(await valore('[data-campo-beta="output"]'), "0.05", "Yes: the stored β is shown again");
  assert.equal((await sifSalvata()).output_beta_factor, 0.05);

  // Yes on the language: the window speaks Italian and the typed note is gone.
  await apriScheda("verifications");
  await p.attendiCss("the revision's notes", '[data-revisione] [data-testo="assumptions"]');
  await sostituisci('[data-revisione] [data-testo="assumptions"]', "Level demand once a year");
  await si("the language");
  await risposta("the language, Yes");
  await b.attendi("the Italian window", 20_000, async () =>
    (await valore('select[name="lingua"]')) === "it" ? true : undefined,
  );
  await b.attendi("the note given up", 20_000, async () =>
    (await valore('[data-revisione] [data-testo="assumptions"]')) === "" ? true : undefined,
  );
  assert.equal(await p.presente(`[data-dettaglio-sif="${sifId}"]`), true, "the SIF stays on screen");
  await p.clic('[data-scheda="data"]');
  await p.attendiCss("the data tab without a question", '[data-modulo="sif"]');

  // Without edits nothing is asked on the way out.
  await p.clic('[data-scheda="verifications"]');
  await p.attendiCss("the revision's notes", '[data-revisione] [data-testo="assumptions"]');
  await p.clic('[data-dettaglio-sif] [data-azione="indietro"]');
  await p.attendiCss("the SIF list", '[data-schermata-sif="elenco"]');
  assert.equal(await domande(), chieste, "no question without edits");
  assert.deepEqual(new Set(await p.script("return window.__domande;")), new Set([DISCARD]), "the one question");
  assert.deepEqual(await p.errori(), [], "no error notice");

  // Yes to the window's close button with a note typed: the program ends without writing it.
  await p.apriRiga("sif", sifId);
  await p.clic('[data-scheda="verifications"]');
  await p.attendiCss("the revision's notes", '[data-revisione] [data-testo="assumptions"]');
  await sostituisci('[data-revisione] [data-testo="assumptions"]', "Never saved");
  await p.attendiCss("the edit known to the window", "html[data-modifiche-in-finestra]");
  const finestre = b.finestreSistema();
  await USCITE["the window's close button"]();
  await b.tastiInFinestra(finestre, "alt+o");
  // The box and the window go together, and the program ends (exit code 0, below).
  await b.attendi("the window closed", 30_000, () =>
    b.finestreSistema().length < finestre.length ? true : undefined,
  );
  await b.chiudiProgramma(s);
});
