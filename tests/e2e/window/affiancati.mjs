// End-to-end test of two layouts at 1280×800 on the example project, in English with the
// light theme and in Italian with the dark one, measured by the rectangles of their
// elements: the safety-document editor (FSMP and overall SRS) keeps its text box and its
// preview side by side, the text box at least 300 px high and the placeholder picker
// inside its column; the Excel export screen fills its grid of two columns, each card in
// one column and two cards in each row, whatever the length of a card's choices.
import assert from "node:assert/strict";
import { eseguiProva } from "./banco.mjs";
import { pagina } from "./registri_comune.mjs";
import { progettoEsempio } from "./stampe_comune.mjs";

// The editor's rectangles, once the placeholder picker holds its choices.
const EDITORE = `
  const r = (css) => { const e = document.querySelector(css); return e ? e.getBoundingClientRect().toJSON() : null; };
  const scelte = document.querySelectorAll("[data-segnaposto] option").length;
  return { scelte, modulo: r("[data-documento-sicurezza]"), testo: r("[data-testo-documento]"),
           anteprima: r("[data-anteprima-documento]"), scelta: r("[data-segnaposto]") };`;

// What is wrong with the editor's layout: an empty list when the text box and the preview
// lie side by side, each about half the form wide.
function difettiEditore(m) {
  const d = [];
  const { modulo, testo, anteprima, scelta } = m;
  if (testo.height < 300) d.push(`text box ${testo.height} px high`);
  if (testo.right > anteprima.left) d.push(`text box (right ${testo.right}) over the preview (left ${anteprima.left})`);
  if (anteprima.top > testo.bottom) d.push("preview below the text box");
  for (const [nome, r] of [["text box", testo], ["preview", anteprima]]) {
    if (r.width < modulo.width * 0.4 || r.width > modulo.width * 0.6) d.push(`${nome} ${r.width} of ${modulo.width} px wide`);
  }
  if (scelta.left < testo.left - 1 || scelta.right > testo.right + 1) d.push("placeholder picker out of its column");
  return d;
}

// The cards of the export screen, once the choices of every card hold their rows.
const SCHEDE = `
  const schede = [...document.querySelectorAll("[data-export]")];
  const griglia = schede[0]?.parentElement;
  const caricate = [...document.querySelectorAll("[data-export] select")].every((s) => s.options.length > 1);
  return { caricate, griglia: griglia?.getBoundingClientRect().toJSON() ?? null,
           spazio: griglia ? parseFloat(getComputedStyle(griglia).columnGap) : 0,
           schede: schede.map((e) => ({ tipo: e.dataset.export, ...e.getBoundingClientRect().toJSON() })) };`;

// What is wrong with the grid of cards: an empty list when every card takes one of the
// two columns and each row holds two cards.
function difettiSchede(m) {
  const d = [];
  const colonna = (m.griglia.width - m.spazio) / 2;
  const righe = new Map();
  for (const c of m.schede) {
    if (Math.abs(c.width - colonna) > 1) d.push(`${c.tipo} ${c.width} px wide, column ${colonna} px`);
    const top = Math.round(c.top);
    righe.set(top, [...(righe.get(top) ?? []), c.tipo]);
  }
  for (const r of righe.values()) if (r.length !== 2) d.push(`a row with ${r.join(", ")} alone`);
  return d;
}

await eseguiProva("real window: the safety-document editor side by side and the export cards in a full grid", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  assert.deepEqual(await p.script("return [innerWidth, innerHeight];"), [1280, 800]);
  await progettoEsempio(b, s, p, "en");
  for (const [lingua, tema] of [
    ["en", "light"],
    ["it", "dark"],
  ]) {
    if (lingua === "it") await p.clic('select[name="lingua"] option[value="it"]');
    await p.clic(`select[name="tema"] option[value="${tema}"]`);
    await b.attendi(`the page in ${lingua}, ${tema}`, 20_000, async () =>
      (await p.script("return [document.documentElement.lang, document.documentElement.dataset.theme];")).join() ===
      `${lingua},${tema}`
        ? true
        : undefined,
    );

    for (const voce of ["fsmp", "srsDocument"]) {
      await p.vai(voce);
      await p.attendiCss(`the editor of ${voce}`, "[data-documento-sicurezza] [data-segnaposto]");
      // Measured once the picker holds its choices and the layout has settled on them.
      const m = await b
        .attendi(`${voce} side by side in ${lingua}`, 20_000, async () => {
          const x = await p.script(EDITORE);
          return x.scelte > 1 && difettiEditore(x).length === 0 ? x : undefined;
        })
        .catch(async () => p.script(EDITORE));
      assert.ok(m.scelte > 1, `${voce} in ${lingua}: the placeholders`);
      assert.deepEqual(difettiEditore(m), [], `${voce} in ${lingua}, ${tema}: ${JSON.stringify(m)}`);
    }

    await p.vai("excel");
    await p.attendiCss("the export cards", '[data-export="audits"]');
    const m = await b
      .attendi(`the export grid in ${lingua}`, 20_000, async () => {
        const x = await p.script(SCHEDE);
        return x.caricate && difettiSchede(x).length === 0 ? x : undefined;
      })
      .catch(async () => p.script(SCHEDE));
    assert.equal(m.schede.length, 10);
    assert.ok(m.caricate, `the cards' choices in ${lingua}`);
    assert.deepEqual(difettiSchede(m), [], `the export cards in ${lingua}, ${tema}: ${JSON.stringify(m.schede)}`);
  }
  assert.deepEqual(await p.errori(), [], "no error notice");
  await b.chiudiProgramma(s);
});
