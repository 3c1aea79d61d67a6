// End-to-end test of the registers in the real window, by clicks and typing: actions no
// user can complete are not offered, a composite device is never offered as one of its
// own components, and notices say what happened, name the row, use plural forms and
// cover no control.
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

await eseguiProva("real window: hidden actions, composite components, notices", async (b) => {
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
  let finestre;

  // ---- 5. No New where rows are made elsewhere: the risk matrix, SIL verifications.
  // The risk matrix is a grid of its 25 cells, with no way to add one.
  await p.vai("riskMatrix");
  await b.attendi("the 25 cells", 20_000, async () =>
    (await p.script("return document.querySelectorAll('[data-griglia-rischio] button[data-cella]').length;")) === 25 ? true : undefined,
  );
  assert.equal(await p.presente('[data-azione="nuovo"]'), false, "no New on risk_matrix");
  // The verification screen is an overview of the SIFs, with no way to add a verification.
  await p.vai("verifications");
  await p.attendiCss("the verification overview", `[data-panoramica-verifiche] tr[data-riga="${id.sif}"]`);
  assert.equal(await p.presente('[data-azione="nuovo"]'), false, "no New on the verification overview");
  await p.vai("sifs");
  // The SIF screen has its New in the page header, over its list.
  await p.attendiCss("the SIF list", '[data-registro="sif"]');
  await p.attendiCss("New on the SIFs", '[data-azione="nuovo"]');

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
