// End-to-end test of the registers in the real window, by clicks and typing: edits not yet
// saved are asked about on every way out of the form (another menu entry, signing out,
// closing the project, Escape), error messages name fields by their labels in the
// interface language, actions no user can complete are not offered, a composite device is
// never offered as a component, and notices say what happened, name the row, use plural
// forms and cover no control.
import assert from "node:assert/strict";
import { eseguiProva } from "./banco.mjs";
import { nuovoProgetto, pagina, semina } from "./registri_comune.mjs";

// The questions asked through the page's confirmation box, recorded on their way to the
// shell's native box (which answers as before).
const REGISTRA_DOMANDE = `
  if (!window.__domande) {
    window.__domande = [];
    const originale = window.confirm.bind(window);
    window.confirm = (testo) => { window.__domande.push(String(testo)); return originale(testo); };
  }
  return null;`;

const DISCARD = "Discard the changes not yet saved?";

await eseguiProva("real window: unsaved edits on every way out, field labels in errors, hidden actions, notices", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  await nuovoProgetto(b, s, p, "IMP-1");
  const id = await semina(p);
  const altro = await p.ok("entita_crea", { tabella: "hazard", dati: { hazard_id: "HZ002", title: "Toxic release", severity: 2, likelihood: 2 } });
  const composito2 = await p.ok("entita_crea", {
    tabella: "device",
    dati: { device_type: "input", manufacturer: "Acme", model: "Loop LT", sil_capable: 2, is_composite: 1 },
  });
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
  await p.clic('select[name="lingua"] option[value="it"]');
  await p.scrivi("hazard", "hazard_id", "HZ001");
  await p.scrivi("hazard", "title", "");
  await p.clicControllo("hazard", '[data-azione="salva"]');
  await b.attendi("the required title in Italian", 20_000, async () =>
    (await erroreModulo()) === "Titolo del pericolo è obbligatorio." ? true : undefined,
  );
  await p.clic('select[name="lingua"] option[value="en"]');
  finestre = b.finestreSistema();
  await p.clicControllo("hazard", '[data-azione="annulla"]');
  await p.rispondiConferma(finestre, true);

  // ---- 5. No New where rows are made elsewhere: the risk matrix, SIL verifications.
  for (const [voce, tabella, righe] of [["riskMatrix", "risk_matrix", 25], ["verifications", "sil_verification", 0]]) {
    await p.vai(voce);
    await p.attendiCss(tabella, `[data-registro="${tabella}"]`);
    if (righe > 0) await p.attendiRighe(tabella, (r) => r.length === righe);
    assert.equal(await p.controllo(tabella, '[data-azione="nuovo"]'), null, `no New on ${tabella}`);
  }
  await p.vai("sifs");
  await p.attendiCss("New on the SIFs", '[data-registro="sif"] [data-azione="nuovo"]');

  // ---- 6. A composite's components: neither the composite itself nor another composite.
  await p.vai("devices");
  await p.apriRiga("device", id.device_composito);
  await p.clicControllo("device_component", '[data-azione="nuovo"]');
  await p.attendiCss("the new component's form", '[data-dialogo] [data-modulo="device_component"]');
  const offerti = await b.attendi("the devices offered", 20_000, async () => {
    const v = await p.script(
      "return [...document.querySelectorAll('[data-dialogo] [data-modulo=\"device_component\"] [data-campo=\"device_id\"] option')].map((o) => o.value).filter((v) => v !== '');",
    );
    return v.length > 0 ? v : undefined;
  });
  assert.ok(offerti.includes(String(id.device)), JSON.stringify(offerti));
  assert.ok(!offerti.includes(String(id.device_composito)), "not the composite itself");
  assert.ok(!offerti.includes(String(composito2.id)), "not another composite");
  await p.chiudiDialoghi();

  // ---- 7. Notices: by what happened, placed over no control; the delete names the row.
  await p.vai("hazards");
  await p.salvaVersione("Seeded rows");
  await p.apriRiga("hazard", id.hazard);
  await p.scrivi("hazard", "description", "Blocked outlet");
  let n = (await p.avvisi()).length;
  await p.clicControllo("hazard", '[data-azione="salva"]');
  assert.equal(await p.avviso("ok", n), "Saved");
  // No control has the notice on top of it, and the form's buttons are in sight beside it.
  const coperti = await p.script(`
    const a = document.querySelector("[data-avviso]");
    if (!a) return null;
    return [...document.querySelectorAll("button, input, select, textarea, [tabindex]")]
      .filter((e) => !a.contains(e))
      .filter((e) => {
        const q = e.getBoundingClientRect();
        if (q.width === 0 || q.height === 0) return false;
        const x = q.x + q.width / 2, y = q.y + q.height / 2;
        // A control scrolled out of its box is hidden by the box, not by the notice.
        for (let c = e.parentElement; c; c = c.parentElement) {
          if (getComputedStyle(c).overflow === "visible") continue;
          const r = c.getBoundingClientRect();
          if (x < r.left || x > r.right || y < r.top || y > r.bottom) return false;
        }
        const sopra = document.elementFromPoint(x, y);
        return sopra !== null && a.contains(sopra);
      })
      .map((e) => e.outerHTML.slice(0, 80));`);
  assert.deepEqual(coperti, [], "the notice covers no control");
  const pulsanti = await p.script(`
    return ["salva", "annulla"].map((n) => {
      const e = document.querySelector('[data-modulo="hazard"] [data-azione="' + n + '"]');
      e.scrollIntoView({ block: "nearest" });
      const q = e.getBoundingClientRect();
      const sopra = document.elementFromPoint(q.x + q.width / 2, q.y + q.height / 2);
      return sopra === e || e.contains(sopra);
    });`);
  assert.deepEqual(pulsanti, [true, true], "Save and Cancel can be reached while the notice shows");
  await p.salvaVersione("One hazard");
  assert.ok((await p.avvisi()).some((a) => a.testo === "Version saved: 1 item"), JSON.stringify(await p.avvisi()));

  await p.apriRiga("hazard", altro.id);
  n = (await p.avvisi()).length;
  finestre = b.finestreSistema();
  await p.clicControllo("hazard", '[data-azione="elimina"]');
  await p.rispondiConferma(finestre, true);
  assert.equal(await p.avviso("ok", n), "Deleted");
  assert.equal(
    (await domande()).at(-1),
    "Delete “HZ002 — Toxic release”? This change becomes part of the next saved version.",
  );
  await p.attendiRighe("hazard", (r) => !r.some((x) => x.id === String(altro.id)));

  assert.deepEqual(await p.errori(), [], "no error notice");
  await b.chiudiProgramma(s);
});
