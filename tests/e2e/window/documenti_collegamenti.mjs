// End-to-end test of the links of the safety-document preview in the real window: with
// unsaved text typed in the FSMP editor, a click on a relative link, on a script link, on
// a link the page's own script follows and a reload asked by a link of empty address
// leaves the page where it is and the typed text in the editor; an in-page anchor (a
// footnote) still brings its place into view.
import assert from "node:assert/strict";
import { eseguiProva } from "./banco.mjs";
import { nuovoProgetto, pagina } from "./registri_comune.mjs";

const TESTO = "[data-testo-documento]";
const AGGIUNTA =
  "\n\n[relative link](other.md) [js](javascript:void(0)) and a note[^n].\n\n[^n]: The footnote.\n\n";

await eseguiProva("real window: links of the safety-document preview never leave the page nor lose typed text", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  await nuovoProgetto(b, s, p, "LNK-1");
  await p.ricarica();
  await p.vai("fsmp");
  await p.attendiCss("the FSMP editor", '[data-documento-sicurezza="fsmp"] [data-testo-documento]');
  const indirizzo = await b.script(s, "return location.href;");

  // The links written into the text as a paste would, then words typed after them.
  await b.script(
    s,
    `const t = document.querySelector('${TESTO}');
     Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(t, t.value + arguments[0]);
     t.dispatchEvent(new Event("input", { bubbles: true }));
     t.focus(); t.setSelectionRange(t.value.length, t.value.length); return null;`,
    [AGGIUNTA],
  );
  await b.digita(s, TESTO, "Typed by hand");
  const valore = () => b.script(s, `return document.querySelector('${TESTO}')?.value ?? null;`);
  const scritto = await valore();
  assert.ok(scritto.endsWith("[^n]: The footnote.\n\nTyped by hand"), JSON.stringify(scritto.slice(-60)));
  await p.attendiCss("the unsaved mark", "[data-non-salvato]");
  const link = (testo) => `[...document.querySelectorAll('[data-markdown-documento] a')].find((a) => a.textContent === '${testo}')`;
  await b.attendi("the links in the preview", 20_000, async () =>
    (await b.script(s, `return ${link("relative link")} !== undefined && ${link("js")} !== undefined;`)) ? true : undefined,
  );
  // A marker that a reload or another page would lose.
  await b.script(s, "window.__stessaPagina = true; return null;");

  const restaIntatta = async (cosa) => {
    await b.pausa(1500);
    const stato = await b.script(s, "return { pagina: window.__stessaPagina === true, indirizzo: location.href };");
    assert.deepEqual(stato, { pagina: true, indirizzo }, `${cosa}: the page stays`);
    assert.equal(await valore(), scritto, `${cosa}: the typed text stays`);
  };
  const clicSu = (cosa, espressione) => p.clicSu(cosa, `return ${espressione};`);

  await clicSu("the relative link", link("relative link"));
  await restaIntatta("relative link");
  await clicSu("the script link", link("js"));
  await restaIntatta("script link");
  // Links the page's handlers never see: the shell alone keeps the page.
  for (const [cosa, href] of [
    ["a link to another file of the application", "other.md"],
    ["a link of empty address", ""],
  ]) {
    await b.script(
      s,
      `const a = document.createElement("a"); a.href = arguments[0]; a.textContent = "x"; a.id = "fuori-anteprima";
       document.body.append(a); a.addEventListener("click", (e) => e.stopPropagation()); return null;`,
      [href],
    );
    await b.clic(s, "#fuori-anteprima");
    await restaIntatta(cosa);
    await b.script(s, 'document.getElementById("fuori-anteprima").remove(); return null;');
  }
  await b.script(s, 'setTimeout(() => { location.href = "other.md"; }, 0); return null;');
  await restaIntatta("a script going to another file");

  // The footnote's reference brings the footnote into view, within the page.
  await clicSu("the footnote reference", "document.querySelector('[data-markdown-documento] sup a')");
  await restaIntatta("footnote reference");
  await b.attendi("the footnote in view", 20_000, async () =>
    (await b.script(
      s,
      `const n = document.querySelector('[data-markdown-documento] section.footnotes li');
       const r = n.getBoundingClientRect();
       return r.top >= 0 && r.bottom <= window.innerHeight;`,
    ))
      ? true
      : undefined,
  );

  // The typed text is still the editor's own: saved as typed.
  await b.digita(s, TESTO, "\uE009s\uE009");
  await b.attendi("the text saved", 20_000, async () => ((await p.presente("[data-non-salvato]")) ? undefined : true));
  assert.equal((await p.ok("docmd_leggi", { tipo: "fsmp" })).content.replace(/\r\n/g, "\n"), scritto.replace(/\r\n/g, "\n"));
  await b.chiudiProgramma(s);
});
