// End-to-end test of the dashboard in the real window on the example project: the counters
// against the project's lists, a past bypass end listed first in bold red, a proof test
// due in 30 days, a review 60 days ahead listed and one 61 days ahead not; a click on the
// bypass opens the operations screen on that bypass, a click on the proof test the
// proof-test screen on that row; the missing assessment stages are dashed red cards and
// an audit past its follow-up date has its red badge; a long list of deadlines scrolls in
// its own box, drawing the lines in view, and its last line opens its row.
import assert from "node:assert/strict";
import { eseguiProva } from "./banco.mjs";
import { pagina } from "./registri_comune.mjs";
import { progettoEsempio } from "./stampe_comune.mjs";

// The UTC date n days from now, as stored (YYYY-MM-DD): the dashboard's "today" is the UTC date.
function giorno(n) {
  return new Date(Date.now() + n * 86_400_000).toISOString().slice(0, 10);
}

await eseguiProva("real window: the dashboard of the example project and its links to rows", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  await progettoEsempio(b, s, p, "en");
  const elenco = (tabella) => p.ok("entita_elenco", { tabella });
  const crea = async (tabella, dati) => (await p.ok("entita_crea", { tabella, dati })).id;

  const [sif] = await elenco("sif");
  const bypass = await crea("sif_bypass", {
    sif_id: sif.id,
    start_date: giorno(-10),
    planned_end_date: giorno(-1),
    status: "active",
    reason: "Transmitter replacement",
  });
  const proof = await crea("proof_test", { sif_id: sif.id, test_date: giorno(0), next_test_date: giorno(30), test_result: 1 });
  await crea("competence_record", { person_name: "Ada Sessanta", next_review_date: giorno(60) });
  await crea("competence_record", { person_name: "Bruno Sessantuno", next_review_date: giorno(61) });
  await p.ricarica();

  // Counters: what the lists hold.
  const [pericoli, sifs, documenti] = [await elenco("hazard"), await elenco("sif"), await elenco("document")];
  const alti = pericoli.filter((h) => h.risk_level === "high" || h.risk_level === "very_high").length;
  const verificate = sifs.filter((x) => typeof x.sil_achieved === "number" && x.sil_achieved >= Number(x.sil_target)).length;
  const attesi = [
    ["dashboard.hazards", String(pericoli.length), `${alti} high or very high risk`],
    ["dashboard.sifs", String(sifs.length), null],
    ["dashboard.verified", String(verificate), `${Math.floor((verificate * 100) / sifs.length + 0.5)}%`],
    ["dashboard.documents", String(documenti.length), null],
  ];
  const contatori = () =>
    p.script(`return [...document.querySelectorAll("[data-contatore]")].map((c) => [
      c.getAttribute("data-contatore"),
      c.querySelector("[data-valore]").textContent,
      c.querySelector("[data-seconda]")?.textContent ?? null,
    ]);`);
  await b.attendi("the counters", 30_000, async () =>
    JSON.stringify(await contatori()) === JSON.stringify(attesi) ? true : undefined,
  );

  // Deadlines: sorted by date, the past ones in bold red.
  const scadenze = () =>
    p.script(`return [...document.querySelectorAll("[data-scadenza]")].map((e) => ({
      schermata: e.getAttribute("data-scadenza"),
      id: Number(e.getAttribute("data-id")),
      scaduta: e.hasAttribute("data-scaduta"),
      testo: e.textContent,
      grassetto: getComputedStyle(e.querySelector("span")).fontWeight,
    }));`);
  const elencoScadenze = await b.attendi("our deadlines", 30_000, async () => {
    const l = await scadenze();
    return l.some((x) => x.schermata === "operations" && x.id === bypass) && l.some((x) => x.id === proof) ? l : undefined;
  });
  const past = elencoScadenze.filter((x) => x.scaduta);
  assert.ok(past.length >= 1);
  assert.ok(elencoScadenze.slice(0, past.length).every((x) => x.scaduta), "past deadlines come first");
  assert.ok(past.every((x) => Number(x.grassetto) >= 700), "past deadlines are bold");
  const suBypass = elencoScadenze.find((x) => x.schermata === "operations" && x.id === bypass);
  assert.equal(suBypass.scaduta, true);
  assert.match(suBypass.testo, new RegExp(`Planned end of bypass on ${sif.sif_id}$`));
  assert.match(elencoScadenze.find((x) => x.id === proof && x.schermata === "proofTests").testo, /Proof test due for /);
  const testi = elencoScadenze.map((x) => x.testo).join("\n");
  assert.match(testi, /Competence review of Ada Sessanta/);
  assert.doesNotMatch(testi, /Bruno Sessantuno/);

  // Attention lines: active bypasses, one past its end, as a serious line.
  const attive = (await elenco("sif_bypass")).filter((x) => x.status === "active").length;
  const linea = await p.script(
    `const e = document.querySelector('[data-riga-attenzione="registers.dashboard.activeBypasses"]');
     return e ? [e.textContent, e.hasAttribute("data-grave")] : null;`,
  );
  assert.ok(linea);
  assert.match(linea[0], new RegExp(`^${attive} active bypass(es)?, \\d+ past the planned end$`));
  assert.equal(linea[1], true);

  // The bypass deadline opens the operations screen on its tab, with that bypass open.
  await p.clic(`[data-scadenza="operations"][data-id="${bypass}"]`);
  await p.attendiCss("the bypass tab", '[data-scheda="bypass"][aria-selected="true"]');
  await p.attendiRighe("sif_bypass", (r) => r.some((x) => x.id === String(bypass) && x.selezionata), "the bypass selected");

  // The proof-test deadline opens the proof-test screen on that row.
  await p.vai("dashboard");
  await p.clic(`[data-scadenza="proofTests"][data-id="${proof}"]`);
  await p.attendiRighe("proof_test", (r) => r.some((x) => x.id === String(proof) && x.selezionata), "the proof test selected");

  // Assessments: each stage without a row is a dashed red card.
  const fasi = new Set((await elenco("fs_assessment")).map((r) => Number(r.stage)));
  const mancanti = [1, 2, 3, 4, 5].filter((f) => !fasi.has(f));
  assert.ok(mancanti.length > 0, "the example project misses a stage");
  await p.vai("fsAssessments");
  await p.attendiCss("the stage cards", "[data-fase]");
  const carte = await p.script(`return [...document.querySelectorAll("[data-fase]")].map((c) => [
    Number(c.getAttribute("data-fase")), c.hasAttribute("data-mancante"), getComputedStyle(c).borderTopStyle]);`);
  assert.deepEqual(
    carte,
    [1, 2, 3, 4, 5].map((f) => [f, mancanti.includes(f), mancanti.includes(f) ? "dashed" : "solid"]),
  );

  // Audits: a completed audit past its follow-up date has the red badge with its tooltip.
  const oltre = (await elenco("fs_audit")).filter(
    (a) => a.status === "completed" && a.follow_up_date && a.follow_up_date.slice(0, 10) < giorno(0),
  );
  assert.ok(oltre.length > 0, "the example project has an audit past its follow-up date");
  await p.vai("audits");
  await p.attendiRighe("fs_audit", (r) => r.some((x) => x.id === String(oltre[0].id)));
  const badge = await p.script(
    `const c = document.querySelector('tr[data-riga="' + arguments[0] + '"] [data-tono]');
     return c ? [c.getAttribute("data-tono"), c.getAttribute("title")] : null;`,
    oltre[0].id,
  );
  assert.deepEqual(badge, ["rosso", "Follow-up date passed"]);

  // Many deadlines: the list scrolls in a box of its own and draws only the lines in
  // view; scrolled to the end, its last line (the review 60 days ahead) opens that record.
  for (let k = 1; k <= 55; k++) {
    await crea("competence_record", { person_name: `Persona ${k}`, next_review_date: giorno(k) });
  }
  const ada = (await elenco("competence_record")).find((r) => r.person_name === "Ada Sessanta");
  await p.vai("dashboard");
  await p.attendiCss("the scrolling deadline list", "[data-scorrimento]");
  const disegnate = await p.script('return document.querySelectorAll("[data-scadenza]").length;');
  assert.ok(disegnate > 0 && disegnate < 55, `${disegnate} deadline lines drawn`);
  await p.script('const s = document.querySelector("[data-scorrimento]"); s.scrollTop = s.scrollHeight; return null;');
  const ultima = await b.attendi("the last deadline drawn", 20_000, async () => {
    const l = await p.script(`const l = [...document.querySelectorAll("[data-scadenza]")].pop();
      return l ? [l.getAttribute("data-scadenza"), Number(l.getAttribute("data-id")), l.getAttribute("title")] : null;`);
    return l && l[1] === ada.id ? l : undefined;
  });
  assert.deepEqual(ultima, ["competence", ada.id, "Competence review of Ada Sessanta"]);
  await p.clic(`[data-scadenza="competence"][data-id="${ada.id}"]`);
  await p.attendiRighe("competence_record", (r) => r.some((x) => x.id === String(ada.id) && x.selezionata), "Ada's record selected");
});
