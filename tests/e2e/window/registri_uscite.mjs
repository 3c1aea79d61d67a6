// End-to-end test of the registers in the real window, by clicks and typing: edits not yet
// saved are asked about on every way out of the form (another menu entry, signing out,
// closing the project, Escape, another language), and error messages name fields by their labels in the
// interface language.
import assert from "node:assert/strict";
import { eseguiProva } from "./banco.mjs";
import { nuovoProgetto, pagina, semina } from "./registri_comune.mjs";

// The questions asked through the page's confirmation box, and the buttons' texts and
// theme given with them, recorded on their way to the shell's native box (which answers
// as before: its OK button by Alt+O in both languages, Escape for Cancel).
const REGISTRA_DOMANDE = `
  if (!window.__domande) {
    window.__domande = [];
    window.__opzioniDomande = [];
    const originale = window.confirm.bind(window);
    window.confirm = (testo, opzioni) => {
      window.__domande.push(String(testo));
      window.__opzioniDomande.push(opzioni ?? null);
      return originale(testo, opzioni);
    };
  }
  return null;`;

const DISCARD = "Discard the changes not yet saved?";

await eseguiProva("real window: unsaved edits on every way out, field labels in errors", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  await nuovoProgetto(b, s, p, "IMP-1");
  const id = await semina(p);
  const altro = await p.ok("entita_crea", { tabella: "hazard", dati: { hazard_id: "HZ002", title: "Toxic release", severity: 2, likelihood: 2 } });
  await p.ricarica();
  await p.script(REGISTRA_DOMANDE);
  const domande = () => p.script("return window.__domande;");
  const corrente = () => p.script("return document.querySelector('[data-voce][data-corrente]')?.getAttribute('data-voce') ?? null;");

  // ---- 1. Unsaved edits: another menu entry, sign-out, close project, Escape.
  await p.vai("hazards");
  await p.apriRiga("hazard", id.hazard);
  await p.scrivi("hazard", "title", "Overpressure of V-1");
  let finestre = b.finestreSistema();
  await p.clic('[data-voce="lopa"]');
  await p.rispondiConferma(finestre, false);
  assert.equal(await corrente(), "hazards", "No keeps the screen");
  assert.equal((await p.campo("hazard", "title")).valore, "Overpressure of V-1", "and the typed text");
  assert.deepEqual(await domande(), [DISCARD]);

  for (const azione of ["esci", "chiudi-progetto"]) {
    finestre = b.finestreSistema();
    await p.clic(`[data-azione="${azione}"]`);
    await p.rispondiConferma(finestre, false);
    assert.equal(await p.presente('[data-schermata="guscio"]'), true, `${azione}: No keeps the shell`);
    assert.equal((await p.campo("hazard", "title")).valore, "Overpressure of V-1", `${azione}: and the typed text`);
  }
  assert.equal((await domande()).length, 3);

  // Escape in the form asks too; No keeps it, Yes closes it without saving.
  const escape = async () => {
    await p.script("document.querySelector('[data-modulo=\"hazard\"] [data-campo=\"title\"] input').focus(); return null;");
    await b.richiesta("POST", `/session/${s}/actions`, {
      actions: [{ type: "key", id: "tastiera", actions: [{ type: "keyDown", value: "\uE00C" }, { type: "keyUp", value: "\uE00C" }] }],
    });
  };
  finestre = b.finestreSistema();
  await escape();
  await p.rispondiConferma(finestre, false);
  assert.equal(await p.presente('[data-registro="hazard"] [data-dettaglio]'), true, "Escape, No: the form stays");
  finestre = b.finestreSistema();
  await escape();
  await p.rispondiConferma(finestre, true);
  await p.attendiAssente("the form closed by Escape", '[data-registro="hazard"] [data-dettaglio]');
  assert.equal((await p.ok("entita_leggi", { tabella: "hazard", id: id.hazard })).title, "Overpressure");
  // Without edits Escape closes at once, and another menu entry asks nothing.
  await p.apriRiga("hazard", id.hazard);
  await escape();
  await p.attendiAssente("the unedited form closed by Escape", '[data-registro="hazard"] [data-dettaglio]');
  await p.apriRiga("hazard", id.hazard);
  await p.scrivi("hazard", "title", "Overpressure of V-2");
  finestre = b.finestreSistema();
  await p.clic('[data-voce="lopa"]');
  await p.rispondiConferma(finestre, true);
  await p.attendiCss("the LOPA screen after Yes", '[data-registro="lopa_scenario"]');
  await p.vai("hazards");
  assert.equal((await domande()).length, 6, "no question without edits");

  // ---- 2. Errors name the field by its label, in the interface language.
  await p.apriRiga("hazard", id.hazard);
  await p.scrivi("hazard", "title", "");
  await p.clicControllo("hazard", '[data-azione="salva"]');
  const erroreModulo = () => b.testoDi(s, '[data-modulo="hazard"] [data-errore]');
  await b.attendi("the required title", 20_000, async () => ((await erroreModulo()) === "Title is required." ? true : undefined));
  await p.scrivi("hazard", "title", "Overpressure");
  await p.scrivi("hazard", "hazard_id", altro.hazard_id);
  await p.clicControllo("hazard", '[data-azione="salva"]');
  await b.attendi("the duplicate code", 20_000, async () =>
    (await erroreModulo()) === "The code HZ002 (Hazard ID) is already used." ? true : undefined,
  );
  // Another language is a way out too: Yes gives the edits up and the form starts again
  // from its row, in Italian.
  finestre = b.finestreSistema();
  await p.clic('select[name="lingua"] option[value="it"]');
  await p.rispondiConferma(finestre, true);
  await b.attendi("the form back to its row", 20_000, async () =>
    (await p.campo("hazard", "hazard_id")).valore === "HZ001" ? true : undefined,
  );
  await p.scrivi("hazard", "hazard_id", "HZ001");
  await p.scrivi("hazard", "title", "");
  await p.clicControllo("hazard", '[data-azione="salva"]');
  await b.attendi("the required title in Italian", 20_000, async () =>
    (await erroreModulo()) === "Il campo «Titolo del pericolo» è obbligatorio." ? true : undefined,
  );
  // Back to English with the title emptied: asked first, in an Italian box; its Cancel
  // ("Annulla") keeps the Italian window and the emptied title, its OK goes on; after
  // that, Cancel of the form asks nothing.
  const prima = (await domande()).length;
  finestre = b.finestreSistema();
  await p.clic('select[name="lingua"] option[value="en"]');
  await p.rispondiConferma(finestre, false);
  assert.equal(await p.script("return document.documentElement.lang;"), "it", "Annulla keeps the language");
  assert.equal((await p.campo("hazard", "title")).valore, "", "and the emptied title");
  finestre = b.finestreSistema();
  await p.clic('select[name="lingua"] option[value="en"]');
  await p.rispondiConferma(finestre, true);
  await b.attendi("the title back from its row", 20_000, async () =>
    (await p.campo("hazard", "title")).valore === "Overpressure" ? true : undefined,
  );
  await p.clicControllo("hazard", '[data-azione="annulla"]');
  await p.attendiAssente("the form closed by Cancel", '[data-registro="hazard"] [data-dettaglio]');

  // Every box had its buttons in the window's language of its moment.
  const inglese = { okLabel: "OK", cancelLabel: "Cancel", theme: "light" };
  const italiano = { okLabel: "OK", cancelLabel: "Annulla", theme: "light" };
  const opzioni = await p.script("return window.__opzioniDomande;");
  assert.equal(opzioni.length, prima + 2);
  assert.deepEqual(opzioni.slice(0, prima - 1), Array(prima - 1).fill(inglese));
  // The question about switching to Italian is asked from the English window.
  assert.deepEqual(opzioni.slice(prima - 1), [inglese, italiano, italiano]);

  assert.deepEqual(await p.errori(), [], "no error notice");
  await b.chiudiProgramma(s);
});
