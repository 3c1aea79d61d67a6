// End-to-end test of "today" in the real window, with the program in a time zone whose
// calendar date differs from the UTC date (Kiritimati, UTC+14, late in the UTC day; Pago
// Pago, UTC-11, early in it): a bypass ending on the UTC date of today is active, one ending
// the day before is overdue, alike on the dashboard and on the operations screen, and a
// cyber risk reviewed on the UTC date of today is not past on the cybersecurity screen.
import assert from "node:assert/strict";
import { eseguiProva } from "./banco.mjs";
import { pagina } from "./registri_comune.mjs";
import { progettoEsempio } from "./stampe_comune.mjs";

process.env.TZ = new Date().getUTCHours() >= 10 ? "Pacific/Kiritimati" : "Pacific/Pago_Pago";
const giornoUtc = (n) => new Date(Date.now() + n * 86_400_000).toISOString().slice(0, 10);

await eseguiProva(`real window: today is the UTC date on every screen (program in ${process.env.TZ})`, async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  await progettoEsempio(b, s, p, "en");
  // The page's own calendar date is not the UTC one: the test means something.
  const locale = await p.script(
    "const d = new Date(); return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;",
  );
  assert.notEqual(locale, giornoUtc(0), `the program's local date ${locale}`);

  const [sif] = await p.ok("entita_elenco", { tabella: "sif" });
  const crea = async (tabella, dati) => (await p.ok("entita_crea", { tabella, dati })).id;
  const oggi = await crea("sif_bypass", {
    sif_id: sif.id, start_date: giornoUtc(-5), planned_end_date: giornoUtc(0), status: "active", reason: "Ends today",
  });
  const ieri = await crea("sif_bypass", {
    sif_id: sif.id, start_date: giornoUtc(-5), planned_end_date: giornoUtc(-1), status: "active", reason: "Ended yesterday",
  });
  await p.ricarica();

  // What the UTC rule gives over every active bypass of the project.
  const attivi = (await p.ok("entita_elenco", { tabella: "sif_bypass" })).filter((x) => x.status === "active");
  const scaduti = attivi.filter((x) => x.planned_end_date && x.planned_end_date.slice(0, 10) < giornoUtc(0)).length;
  const atteso = `${attivi.length} active bypasses, ${scaduti} past the planned end`;

  const linea = await b.attendi("the dashboard's bypass line", 20_000, async () =>
    (await p.script(
      "return document.querySelector('[data-riga-attenzione=\"registers.dashboard.activeBypasses\"]')?.textContent ?? null;",
    )) ?? undefined,
  );
  assert.equal(linea, atteso);

  await p.vai("operations");
  const banner = await b.attendi("the bypass banner", 20_000, async () => (await b.testoDi(s, "[data-banner-bypass]")) ?? undefined);
  assert.equal(banner, `${atteso}.`);
  await p.clic('[data-scheda="bypass"]');
  const stati = await b.attendi("the bypass rows", 20_000, async () => {
    const v = await p.script(
      `const stato = (id) => document.querySelector('[data-registro="sif_bypass"] [data-riga="' + id + '"] [data-stato-bypass]')?.getAttribute("data-stato-bypass") ?? null;
       return [stato(arguments[0]), stato(arguments[1])];`,
      oggi,
      ieri,
    );
    return v[0] && v[1] ? v : undefined;
  });
  assert.deepEqual(stati, ["active", "overdue"], "a bypass ending today (UTC) is active, one ending yesterday overdue");

  // A cyber risk whose review is due today (UTC) is not past on the cybersecurity screen.
  const rischio = await crea("cyber_risk", { threat: "Review due today", review_date: giornoUtc(0), status: "open" });
  await p.vai("cybersecurity");
  await p.clic('[data-scheda="rischi"]');
  await p.attendiRighe("cyber_risk", (r) => r.some((x) => x.id === String(rischio)));
  assert.equal(
    await p.script(
      `return document.querySelector('[data-registro="cyber_risk"] [data-riga="' + arguments[0] + '"] [data-scaduto]') !== null;`,
      rischio,
    ),
    false,
  );
  await b.chiudiProgramma(s);
});
