// End-to-end test of the user manual in its help window: the side menu's entry opens it in
// English and, through the language selector, in Italian; each time the contents list the
// eighteen chapters, every picture of the text (the logo and the screenshots of that
// language) is loaded and shown, the formulas are typeset, a search for the single
// character β finds its occurrences in the text, and a link to the IEC guide opens
// the guide's own window at that section, in the language of the manual.
import assert from "node:assert/strict";
import { eseguiProva } from "./banco.mjs";
import { pagina } from "./registri_comune.mjs";
import { progettoEsempio } from "./stampe_comune.mjs";

const PRIMO_CAPITOLO = { en: "1-introduction", it: "1-introduzione" };
const LOPA = { en: "58-lopa", it: "58-lopa" };

await eseguiProva(
  "real window: the user manual in both languages with its pictures shown and its links to the guide",
  async (b) => {
    const s = await b.avviaProgramma();
    const p = pagina(b, s);
    await progettoEsempio(b, s, p, "en");
    const principale = await b.richiesta("GET", `/session/${s}/window`);
    await p.clic('[data-aiuto="manuale"]');
    const manuale = await b.attendiFinestraNuova(s, [principale]);
    await b.passaA(s, manuale);

    const controllaLingua = async (lingua) => {
      await b.attendi(`the manual in ${lingua}`, 30_000, async () =>
        (await b.script(
          s,
          `const v = document.querySelector("[data-schermata='aiuto']");
           return v !== null && v.getAttribute("data-documento") === "manuale" &&
             v.getAttribute("data-lingua") === arguments[0] &&
             document.querySelectorAll("article.doc-corpo h2").length === 18 &&
             document.querySelector("nav [data-ancora]")?.getAttribute("data-ancora") === arguments[1];`,
          [lingua, PRIMO_CAPITOLO[lingua]],
        ))
          ? true
          : undefined,
      );
      // Every picture loaded: the lazy ones are asked for at once.
      const immagini = await b.attendi(`${lingua}: the pictures`, 60_000, async () => {
        const r = await b.script(
          s,
          `document.querySelectorAll("article.doc-corpo img").forEach((i) => { i.loading = "eager"; });
           const imgs = Array.from(document.querySelectorAll("article.doc-corpo figure img"));
           return {
             figure: imgs.length,
             caricate: imgs.filter((i) => i.complete && i.naturalWidth > 0).length,
             sorgenti: imgs.map((i) => i.getAttribute("src")),
             didascalie: document.querySelectorAll("article.doc-corpo figure figcaption").length,
             errori: document.querySelectorAll("article.doc-corpo .katex-error").length,
             formule: document.querySelectorAll("article.doc-corpo .katex-display").length,
           };`,
        );
        return r.figure > 0 && r.caricate === r.figure ? r : undefined;
      });
      // The logo and the 43 screenshots.
      assert.equal(immagini.figure, 44, `${lingua}: ${immagini.figure} pictures`);
      assert.equal(immagini.didascalie, immagini.figure - 1, `${lingua}: every screenshot captioned, the logo not`);
      assert.ok(immagini.sorgenti.every((src) => !src.startsWith("img/")), `${lingua}: every picture resolved`);
      assert.equal(immagini.errori, 0, `${lingua}: formulas typeset`);
      assert.equal(immagini.formule, 3, `${lingua}: display formulas`);
      // The pictures are those of the language, the logo shared.
      assert.ok(immagini.sorgenti.slice(1).every((src) => src.includes(`.${lingua}`)), `${lingua}: pictures of the language`);

      // A search for the single character β finds its occurrences in the text and in the
      // typeset formulas (a formula highlighted whole, listed once per occurrence in it) and
      // lists them under their sections; Escape clears it.
      await b.digita(s, "input[name=ricerca]", "β");
      const beta = await b.attendi(`${lingua}: search results for β`, 20_000, async () => {
        const r = await b.script(
          s,
          `const segni = Array.from(document.querySelectorAll("article.doc-corpo mark.doc-trovato"));
           return {
             segni: segni.map((m) => (m.closest(".katex") ? "split formula" : m.querySelector(".katex") ? "formula" : m.textContent)),
             risultati: Array.from(document.querySelectorAll("[data-risultato]"), (e) => e.textContent),
           };`,
        );
        return r.segni.length > 0 && r.risultati.length >= r.segni.length ? r : undefined;
      });
      assert.ok(beta.segni.length >= 4, `${lingua}: ${beta.segni.length} occurrences of β`);
      assert.ok(beta.segni.every((m) => m === "β" || m === "formula"), `${lingua}: ${beta.segni}`);
      assert.equal(beta.segni.filter((m) => m === "formula").length, 2, `${lingua}: the two formulas holding β`);
      for (const sezione of ["7.2 ", "7.4 ", "14. "])
        assert.ok(beta.risultati.some((r) => r.startsWith(sezione)), `${lingua}: a result in ${sezione}`);
      await b.digita(s, "input[name=ricerca]", "\uE00C");
      await b.attendi(`${lingua}: the search cleared`, 10_000, async () =>
        (await b.script(s, 'return document.querySelectorAll("mark.doc-trovato").length;')) === 0 ? true : undefined,
      );
    };

    await controllaLingua("en");
    await b.clic(s, 'select[name="lingua-aiuto"] option[value="it"]');
    await controllaLingua("it");

    // A link to the guide's LOPA section opens the guide's window there, in Italian.
    const prima = await b.finestre(s);
    await b.script(
      s,
      `document.querySelector('article.doc-corpo a[href="guida-iec.it.md#${LOPA.it}"]').scrollIntoView({ block: "center" });
       return null;`,
    );
    await b.clic(s, `article.doc-corpo a[href="guida-iec.it.md#${LOPA.it}"]`);
    const guida = await b.attendiFinestraNuova(s, prima);
    await b.passaA(s, guida);
    await b.attendi("the guide at the LOPA section", 30_000, async () =>
      (await b.script(
        s,
        `const v = document.querySelector("[data-schermata='aiuto']");
         const h = document.getElementById(arguments[0]);
         if (!v || v.getAttribute("data-documento") !== "guida-iec" || v.getAttribute("data-lingua") !== "it" || !h) return false;
         const zona = document.querySelector("main.doc-scorrimento");
         return Math.abs(h.getBoundingClientRect().top - zona.getBoundingClientRect().top) < 40;`,
        [LOPA.it],
      ))
        ? true
        : undefined,
    );

    await b.passaA(s, principale);
    await b.chiudiProgramma(s);
  },
  { limiteMs: 300_000 },
);
