// End-to-end test of the IEC guide in its help window, as a reader uses it: the start
// screen's button opens the guide; in English and then, through the language selector, in
// Italian, the contents list the eighteen chapters with their anchors and, for the chapter
// being read, its sections; the sub-sections of 1.3 and 5.8 have anchors but are not
// listed; every formula is typeset (no error marks) and, at the window's opening width,
// no display formula is wider than its column; every diagram is loaded; the search
// finds a word that stands only in a table cell and lists the cell's section; a click on a
// chapter in the contents brings it to the top of the page.
import assert from "node:assert/strict";
import { eseguiProva } from "./banco.mjs";

const CAPITOLI = {
  en: [
    "1-introduction",
    "2-concepts-and-terminology",
    "3-safety-lifecycle",
    "4-functional-safety-management",
    "5-hazard-and-risk-analysis",
    "6-allocation-and-sil-determination",
    "7-safety-requirements-specification-srs",
    "8-hardware-design",
    "9-reliability-calculations",
    "10-software-and-application-program",
    "11-realization-fat-installation-commissioning-and-validation",
    "12-operation-and-maintenance",
    "13-modification-and-decommissioning",
    "14-sis-cybersecurity",
    "15-documentation",
    "16-operational-checklists",
    "17-common-mistakes-and-good-practice",
    "18-appendices",
  ],
  it: [
    "1-introduzione",
    "2-concetti-e-terminologia",
    "3-ciclo-di-vita-di-sicurezza",
    "4-gestione-della-sicurezza-funzionale",
    "5-analisi-dei-pericoli-e-del-rischio",
    "6-allocazione-e-determinazione-del-sil",
    "7-specifica-dei-requisiti-di-sicurezza-srs",
    "8-progettazione-hardware",
    "9-calcoli-di-affidabilità",
    "10-software-e-programma-applicativo",
    "11-realizzazione-fat-installazione-messa-in-servizio-e-validazione",
    "12-esercizio-e-manutenzione",
    "13-modifiche-e-dismissione",
    "14-cybersecurity-del-sis",
    "15-documentazione",
    "16-checklist-operative",
    "17-errori-comuni-e-buone-pratiche",
    "18-appendici",
  ],
};

// A word of each language that stands in the guide only inside a table cell (the
// indicative LOPA values of 5.9), with the section the search must name.
const RICERCA = {
  en: { parola: "rupture disc", sezione: "5.9 Indicative values for LOPA" },
  it: { parola: "disco di rottura", sezione: "5.9 Valori indicativi per LOPA" },
};

// Chapter 9, its sections, and a sub-section that must not be listed.
const SEZIONI_9 = {
  en: ["91-basics-exponential-distribution-and-unavailability", "96-the-general-moon-formula-used-by-velmaro", "916-failure-data-sources-and-uncertainty"],
  it: ["91-basi-esponenziale-e-indisponibilità", "96-la-formula-generale-moon-usata-da-velmaro", "916-fonti-dei-dati-di-guasto-e-incertezza"],
};
const SOTTOSEZIONI = { en: "583-formulas", it: "583-formule" };

await eseguiProva(
  "real window: the IEC guide in both languages, contents with every chapter, formulas typeset, diagrams loaded, search in a table cell",
  async (b) => {
    const s = await b.avviaProgramma();
    await b.attendiSchermata(s, "iniziale");
    const principale = await b.richiesta("GET", `/session/${s}/window`);

    await b.clic(s, '[data-schermata="iniziale"] [data-aiuto="guida-iec"]');
    const guida = await b.attendiFinestraNuova(s, [principale]);
    await b.passaA(s, guida);

    const attendiDocumento = (lingua) =>
      b.attendi(`the guide in ${lingua}`, 30_000, async () =>
        (await b.script(
          s,
          `const v = document.querySelector("[data-schermata='aiuto']");
           return v !== null && v.getAttribute("data-documento") === "guida-iec" &&
             v.getAttribute("data-lingua") === arguments[0] &&
             document.querySelectorAll("article.doc-corpo h2").length === 18 &&
             document.querySelector("nav [data-ancora]")?.getAttribute("data-ancora") === arguments[1];`,
          [lingua, CAPITOLI[lingua][0]],
        ))
          ? true
          : undefined,
      );

    // The entries of the contents panel as (anchor, level).
    const indice = () =>
      b.script(
        s,
        `return Array.from(document.querySelectorAll("nav [data-ancora]"),
           (e) => e.getAttribute("data-livello") + " " + e.getAttribute("data-ancora"));`,
      );

    const controllaLingua = async (lingua) => {
      await attendiDocumento(lingua);

      // At the top only the chapters are listed, each with its anchor.
      // (The page shows the top once the new text is laid out.)
      const inCima = await b.attendi(`${lingua}: the top of the guide`, 20_000, async () => {
        const voci = await indice();
        const cima = await b.script(s, 'return document.querySelector("main.doc-scorrimento").scrollTop;');
        return cima === 0 && voci.length === 18 ? voci : undefined;
      });
      assert.deepEqual(inCima, CAPITOLI[lingua].map((a) => `2 ${a}`), `${lingua}: contents at the top`);

      // The page: formulas typeset without error, every diagram loaded.
      const pagina = await b.attendi(`${lingua}: formulas and diagrams`, 30_000, async () => {
        const p = await b.script(
          s,
          `document.querySelectorAll("article.doc-corpo img").forEach((i) => { i.loading = "eager"; });
           const imgs = Array.from(document.querySelectorAll("article.doc-corpo figure img"));
           return {
             errori: Array.from(document.querySelectorAll("article.doc-corpo .katex-error"), (e) => e.textContent),
             formule: document.querySelectorAll("article.doc-corpo .katex-display").length,
             figure: imgs.length,
             caricate: imgs.filter((i) => i.complete && i.naturalWidth > 0).length,
             sorgenti: imgs.map((i) => i.getAttribute("src")),
             larghezza: window.outerWidth,
             // Display formulas wider than the article's column (they would scroll sideways).
             larghe: Array.from(document.querySelectorAll("article.doc-corpo .katex-display"))
               .filter((e) => e.scrollWidth > e.clientWidth)
               .map((e) => e.scrollWidth + " > " + e.clientWidth + ": " +
                 (e.querySelector("annotation")?.textContent ?? "").trim().slice(0, 60)),
           };`,
        );
        return p.caricate === p.figure ? p : undefined;
      });
      assert.deepEqual(pagina.errori, [], `${lingua}: no formula error`);
      assert.equal(pagina.formule, 42, `${lingua}: display formulas`);
      assert.equal(pagina.figure, 13, `${lingua}: figures`);
      assert.ok(pagina.sorgenti.every((src) => !src.startsWith("img/")), `${lingua}: every diagram resolved`);
      // At the width the help window opens with, every display formula fits its column.
      assert.equal(pagina.larghezza, 1100, `${lingua}: the window's opening width`);
      assert.deepEqual(pagina.larghe, [], `${lingua}: display formulas wider than their column`);

      // A click on chapter 9 brings it to the top and lists its sections, not the
      // sub-sections of another chapter.
      const capitolo9 = CAPITOLI[lingua][8];
      await b.clic(s, `nav [data-ancora="${capitolo9}"]`);
      const aperto = await b.attendi(`${lingua}: chapter 9 at the top`, 20_000, async () => {
        const voci = await indice();
        const distanza = await b.script(
          s,
          `const zona = document.querySelector("main.doc-scorrimento");
           const h = document.getElementById(arguments[0]);
           return h.getBoundingClientRect().top - zona.getBoundingClientRect().top;`,
          [capitolo9],
        );
        return Math.abs(distanza) < 40 && voci.includes(`3 ${SEZIONI_9[lingua][0]}`) ? voci : undefined;
      });
      for (const sezione of SEZIONI_9[lingua]) assert.ok(aperto.includes(`3 ${sezione}`), `${lingua}: ${sezione} listed`);
      assert.equal(aperto.filter((v) => v.startsWith("2 ")).length, 18, `${lingua}: still every chapter`);
      assert.ok(!aperto.some((v) => v.startsWith("3 5")), `${lingua}: other chapters' sections hidden`);
      assert.equal(
        await b.script(s, "return document.getElementById(arguments[0])?.tagName ?? null;", [SOTTOSEZIONI[lingua]]),
        "H4",
        `${lingua}: a sub-section has its anchor`,
      );
      assert.ok(!aperto.some((v) => v.endsWith(SOTTOSEZIONI[lingua])), `${lingua}: sub-sections are not listed`);

      // The search finds the word in its table cell and names the section.
      const { parola, sezione } = RICERCA[lingua];
      await b.script(s, 'const c = document.querySelector("input[name=ricerca]"); c.focus(); c.select(); return null;');
      await b.digita(s, "input[name=ricerca]", parola);
      const trovato = await b.attendi(`${lingua}: search results for ${parola}`, 20_000, async () => {
        const r = await b.script(
          s,
          `const segni = Array.from(document.querySelectorAll("article.doc-corpo mark.doc-trovato"));
           const risultati = Array.from(document.querySelectorAll("[data-risultato]"), (e) => e.textContent);
           const corrente = document.querySelector("mark.doc-trovato-corrente");
           return segni.length === 0 || corrente === null ? null : {
             celle: segni.map((m) => m.closest("td") !== null),
             risultati,
             corrente: corrente.closest("td")?.textContent ?? null,
           };`,
        );
        return r ?? undefined;
      });
      assert.ok(trovato.celle.length >= 1 && trovato.celle.every(Boolean), `${lingua}: found in table cells only`);
      assert.ok(trovato.risultati[0].includes(sezione), `${lingua}: the result names ${sezione}`);
      assert.ok(trovato.corrente?.toLowerCase().includes(parola), `${lingua}: the current match is in its cell`);
      await b.script(
        s,
        `const c = document.querySelector("input[name=ricerca]");
         c.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })); return null;`,
      );
    };

    await controllaLingua("en");
    await b.clic(s, 'select[name="lingua-aiuto"] option[value="it"]');
    await controllaLingua("it");

    await b.passaA(s, principale);
    await b.chiudiProgramma(s);
  },
  { limiteMs: 300_000 },
);
