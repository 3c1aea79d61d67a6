// End-to-end test of the functional-safety-management screens in the real window on the
// example project: the independence warnings of the assessments (the icon on exactly the
// rows the register summary names, its tooltip, and the panel of the open row with its
// involvements, the line about an assessor recognised by name, and nothing on a row
// without a warning), and the competence strip and review badges (overdue, due within
// 60 days, 61 days ahead up to date, no date).
import assert from "node:assert/strict";
import { eseguiProva } from "./banco.mjs";
import { pagina } from "./registri_comune.mjs";
import { progettoEsempio } from "./stampe_comune.mjs";

// A date of the local calendar, days from today, as stored (YYYY-MM-DD).
function giorno(n) {
  const a = new Date();
  const d = new Date(a.getFullYear(), a.getMonth(), a.getDate() + n);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

await eseguiProva("real window: independence warnings of the assessments and the competence strip", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  await progettoEsempio(b, s, p, "en");
  const elenco = (tabella) => p.ok("entita_elenco", { tabella });
  const crea = async (tabella, dati) => (await p.ok("entita_crea", { tabella, dati })).id;

  // An assessment whose assessor is only written by name, in other letter case.
  const [avvisoEsempio] = (await p.ok("registri2_riepilogo", {})).indipendenza;
  assert.ok(avvisoEsempio && !avvisoEsempio.daNome, "the example project has a warning from the assessor's user");
  const perNome = await crea("fs_assessment", {
    stage: 2,
    title: "Stage 2 again, assessor by name",
    lead_assessor: `  ${avvisoEsempio.utente.toUpperCase()} `,
    planned_date: giorno(10),
    status: "planned",
    independence: "independent_person",
  });
  await crea("competence_record", { person_name: "Ada Sessanta", next_review_date: giorno(60) });
  await crea("competence_record", { person_name: "Bruno Sessantuno", next_review_date: giorno(61) });
  await crea("competence_record", { person_name: "Nina Senzadata" });
  await crea("competence_record", { person_name: "Olga Ieri", next_review_date: giorno(-1) });
  await p.ricarica();

  // The icon column: on exactly the rows of the summary, with its tooltip.
  const avvisi = (await p.ok("registri2_riepilogo", {})).indipendenza;
  assert.deepEqual(avvisi.map((a) => [a.fsaId, a.daNome]).sort(), [[avvisoEsempio.fsaId, false], [perNome, true]].sort());
  const valutazioni = await elenco("fs_assessment");
  await p.vai("fsAssessments");
  await p.attendiRighe("fs_assessment", (r) => r.length === valutazioni.length);
  const icone = await b.attendi("the independence icons", 20_000, async () => {
    const l = await p.script(`return [...document.querySelectorAll('tr[data-riga] [data-avviso-indipendenza]')].map((e) =>
      [Number(e.closest("tr").getAttribute("data-riga")), e.getAttribute("title")]);`);
    return l.length > 0 ? l : undefined;
  });
  assert.deepEqual(
    icone.sort(),
    avvisi
      .map((a) => [a.fsaId, `${a.utente} also worked on ${a.coinvolgimenti.length} assessed item${a.coinvolgimenti.length === 1 ? "" : "s"}`])
      .sort(),
  );

  // The panel of the open row: title, involvements, hint; the by-name line only there.
  const pannello = () =>
    p.script(`const e = document.querySelector("[data-pannello-indipendenza]");
      if (!e) return null;
      return { testi: [...e.querySelectorAll(":scope > p")].map((x) => x.textContent),
               voci: [...e.querySelectorAll("li")].map((x) => x.textContent) };`);
  const NOTA =
    "Informative warning (IEC 61511-1 §5.2.6.1): it does not block the assessment. " +
    "Check that the required level of independence is still met.";
  const PER_NOME = "The assessor was recognized from the name written in “Lead assessor”.";
  for (const a of avvisi) {
    await p.apriRiga("fs_assessment", a.fsaId);
    const visto = await b.attendi(`the independence panel of ${a.fsaId}`, 20_000, async () => {
      const v = await pannello();
      return v && v.testi[0].includes(a.utente) && v.testi.includes(PER_NOME) === a.daNome ? v : undefined;
    });
    assert.deepEqual(visto.testi, [
      `Independence: ${a.utente} also worked on the items in scope`,
      ...(a.daNome ? [PER_NOME] : []),
      NOTA,
    ]);
    assert.equal(visto.voci.length, a.coinvolgimenti.length);
    visto.voci.forEach((v, i) => assert.match(v, new RegExp(`^\\S.* ${a.coinvolgimenti[i].codice}: \\S.*$`)));
  }
  const esempio = await pannello();
  assert.ok(esempio.voci.includes("SRS SRS-EX-U100-SIF003: Reviewed by"), JSON.stringify(esempio.voci));
  const senza = valutazioni.find((v) => !avvisi.some((a) => a.fsaId === v.id));
  await p.apriRiga("fs_assessment", senza.id);
  await p.attendiAssente("no independence panel", "[data-pannello-indipendenza]");

  // Competence: the strip counts each review state; each row's badge has its tone and tooltip.
  const competenze = await elenco("competence_record");
  const oggi = giorno(0);
  const limite = giorno(60);
  const stato = (r) => {
    const d = (r.next_review_date ?? "").slice(0, 10);
    return d === "" ? "senzaData" : d < oggi ? "scaduta" : d <= limite ? "inScadenza" : "valida";
  };
  const quante = (st) => competenze.filter((r) => stato(r) === st).length;
  await p.vai("competence");
  await p.attendiRighe("competence_record", (r) => r.length === competenze.length);
  const striscia = await p.script(`return [...document.querySelectorAll("[data-striscia-competenze] [data-tono]")].map((e) =>
    [e.textContent, e.getAttribute("data-tono")]);`);
  const tono = (n, t) => (n > 0 ? t : "grigio");
  assert.deepEqual(striscia, [
    [`Review overdue: ${quante("scaduta")}`, tono(quante("scaduta"), "rosso")],
    [`Review due within 60 days: ${quante("inScadenza")}`, tono(quante("inScadenza"), "giallo")],
    [`No review date: ${quante("senzaData")}`, tono(quante("senzaData"), "grigio")],
  ]);
  assert.ok(quante("scaduta") >= 1 && quante("inScadenza") >= 1 && quante("senzaData") >= 1);
  const badge = await p.script(`return [...document.querySelectorAll("tr[data-riga]")].map((r) => {
    const c = r.querySelector("[data-tono]");
    return [Number(r.getAttribute("data-riga")), c ? [c.getAttribute("data-tono"), c.getAttribute("title")] : null];
  });`);
  const attesi = {
    scaduta: ["rosso", "Review overdue"],
    inScadenza: ["giallo", "Review due within 60 days"],
    valida: ["verde", "Review up to date"],
    senzaData: null,
  };
  assert.deepEqual(
    new Map(badge),
    new Map(competenze.map((r) => [r.id, attesi[stato(r)]])),
  );
  const nome = (n) => competenze.find((r) => r.person_name === n);
  assert.deepEqual(
    ["Ada Sessanta", "Bruno Sessantuno", "Nina Senzadata", "Olga Ieri"].map((n) => stato(nome(n))),
    ["inScadenza", "valida", "senzaData", "scaduta"],
  );
});
