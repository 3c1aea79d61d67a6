import type { Element, Root, RootContent } from "hast";
import remarkParse from "remark-parse";
import remarkRehype from "remark-rehype";
import { unified } from "unified";
import { beforeAll, describe, expect, it } from "vitest";
import testoEn from "../../docs/guida-iec/guida-iec.en.md?raw";
import testoIt from "../../docs/guida-iec/guida-iec.it.md?raw";
import ancoreAttese from "./guidaIec.ancore.json";
import { TABELLA_IMMAGINI } from "./immagini";
import { testoNodo } from "./rehypeAiuto";
import { PASSI_MARKDOWN, passiDocumento } from "./VisualizzatoreArticolo";

// The IEC guide as the help viewer builds it, in both languages: the same Markdown and
// document steps as the viewer's article (anchors, figures, callouts, typeset formulas),
// taken as a tree rather than painted. The two texts are parallel: the same headings at
// the same numbers, the same tables with the same rows and columns, the same callouts,
// formulas, lists, task items and figures, in the same order; only the words (and with
// them the anchors) differ. The sequence of these elements is compared between the two.

type Lingua = "en" | "it";

const alberi: Partial<Record<Lingua, Root>> = {};

function albero(lingua: Lingua): Root {
  const a = alberi[lingua];
  if (!a) throw new Error(`guide in ${lingua} not built`);
  return a;
}

beforeAll(() => {
  for (const [lingua, testo] of [
    ["en", testoEn],
    ["it", testoIt],
  ] as const) {
    const processore = unified()
      .use(remarkParse)
      .use(PASSI_MARKDOWN)
      .use(remarkRehype, { allowDangerousHtml: true })
      .use(passiDocumento("guida-iec"));
    alberi[lingua] = processore.runSync(processore.parse(testo)) as Root;
  }
  // Two long texts with several hundred formulas to typeset.
}, 120_000);

function classi(e: Element): string[] {
  const c = e.properties.className;
  return Array.isArray(c) ? c.map(String) : [];
}

// Every element in reading order with the callouts it lies in (innermost last).
function* elementi(n: Root | Element, riquadri: string[] = []): Generator<[Element, string[], Element | Root]> {
  for (const figlio of n.children as RootContent[]) {
    if (figlio.type !== "element") continue;
    yield [figlio, riquadri, n];
    const tipo = figlio.tagName === "blockquote" ? riquadroDi(figlio) : null;
    yield* elementi(figlio, tipo === null ? riquadri : [...riquadri, tipo]);
  }
}

function riquadroDi(q: Element): string {
  const tipo = classi(q).find((c) => c.startsWith("doc-riquadro-"));
  return tipo ? tipo.slice("doc-riquadro-".length) : "quote";
}

function tutti(a: Root, prova: (e: Element) => boolean): Element[] {
  return Array.from(elementi(a), ([e]) => e).filter(prova);
}

const ha = (c: string) => (e: Element) => classi(e).includes(c);
const tag = (t: string) => (e: Element) => e.tagName === t;

// The number of a heading ("9.4") or, for the title, "title".
function numeroTitolo(h: Element): string {
  if (h.tagName === "h1") return "title";
  return testoNodo(h).trim().split(/\s+/)[0].replace(/\.$/, "");
}

/** The document's structure in reading order, one text per element. */
function struttura(a: Root): string[] {
  const voci: string[] = [];
  for (const [e, riquadri, genitore] of elementi(a)) {
    const dentro = riquadri.at(-1) ?? "";
    if (/^h[1-6]$/.test(e.tagName)) voci.push(`${e.tagName} ${numeroTitolo(e)}`);
    else if (e.tagName === "p" && (genitore.type === "root" || (genitore as Element).tagName === "blockquote"))
      voci.push(`paragraph [${dentro}]`);
    else if (e.tagName === "table") {
      const righe = tutti({ type: "root", children: [e] }, tag("tr"));
      const colonne = righe.map((r) => r.children.filter((c) => c.type === "element").length);
      voci.push(`table ${righe.length}x${colonne[0]} [${dentro}] cols ${[...new Set(colonne)].join(",")}`);
    } else if (e.tagName === "blockquote") voci.push(`callout ${riquadroDi(e)} [${dentro}]`);
    else if (e.tagName === "ul" || e.tagName === "ol")
      voci.push(`${e.tagName} ${e.children.filter((c) => c.type === "element").length} [${dentro}]`);
    else if (e.tagName === "input" && e.properties.type === "checkbox")
      voci.push(`task ${e.properties.checked ? "ticked" : "open"}`);
    else if (e.tagName === "figure") {
      const img = tutti({ type: "root", children: [e] }, tag("img"))[0];
      voci.push(`figure ${String(img?.properties.alt ?? "") === "" ? "without caption" : "captioned"}`);
    } else if (classi(e).includes("katex-display")) voci.push(`display formula [${dentro}]`);
    else if (classi(e).includes("katex-error")) voci.push(`formula error: ${testoNodo(e)}`);
  }
  return voci;
}

function conta(a: Root, prova: (e: Element) => boolean): number {
  return tutti(a, prova).length;
}

// The pictures of a text, as written in the Markdown.
function immaginiScritte(testo: string): string[] {
  return Array.from(testo.matchAll(/!\[[^\]]*\]\(([^)]+)\)/g), (m) => m[1]);
}

// Formulas within the text: every typeset formula that is not a display one.
const inline = (a: Root) => conta(a, ha("katex")) - conta(a, ha("katex-display"));

describe("the IEC guide in English and Italian", () => {
  it("has the same structure in both languages, element by element", () => {
    const en = struttura(albero("en"));
    const it = struttura(albero("it"));
    expect(en.length).toBeGreaterThan(600);
    expect(it).toEqual(en);
  });

  it.each<Lingua>(["en", "it"])("%s: typesets every formula without error", (lingua) => {
    const a = albero(lingua);
    expect(tutti(a, ha("katex-error")).map((e) => String(e.properties.title ?? testoNodo(e)))).toEqual([]);
    expect(conta(a, ha("katex-display"))).toBe(42);
    // Several hundred formulas within the text.
    expect(inline(a)).toBeGreaterThan(300);
  });

  it("writes the Italian formulas' decimals with a comma, as the English ones with a point", () => {
    // The formula sources, without the checked "% calc:" lines that feed the formula sheet.
    const formule = (testo: string) =>
      [
        ...testo
          .split("\n")
          .filter((riga) => !/^[>\s]*%/.test(riga))
          .join("\n")
          .matchAll(/\$\$([\s\S]*?)\$\$|\$([^$\n]+)\$/g),
      ].map((m) => m[1] ?? m[2]);
    const conPunto = (testo: string) => formule(testo).filter((f) => /\d\.\d/.test(f));
    expect(formule(testoIt).length).toBeGreaterThan(400);
    expect(conPunto(testoIt)).toEqual([]);
    expect(conPunto(testoEn).length).toBeGreaterThan(100);
  });

  it("has as many inline formulas in each language", () => {
    expect(inline(albero("it"))).toBe(inline(albero("en")));
  });

  it.each<Lingua>(["en", "it"])("%s: has the callouts, task items, chapters and figures of the guide", (lingua) => {
    const a = albero(lingua);
    const riquadri = tutti(a, tag("blockquote")).map(riquadroDi);
    const perTipo = Object.fromEntries(
      ["nota", "attenzione", "esempio", "app"].map((t) => [t, riquadri.filter((r) => r === t).length]),
    );
    expect(perTipo).toEqual({ nota: 5, attenzione: 8, esempio: 11, app: 46 });
    expect(riquadri.length).toBe(70);

    const compiti = tutti(a, (e) => e.tagName === "input" && e.properties.type === "checkbox");
    expect(compiti.length).toBe(70);
    expect(compiti.every((c) => !c.properties.checked)).toBe(true);

    expect(conta(a, tag("h1"))).toBe(1);
    expect(conta(a, tag("h2"))).toBe(18);
    // No links of any kind: references between sections are written as text.
    expect(conta(a, tag("a"))).toBe(0);
  });

  it.each<Lingua>(["en", "it"])("%s: gives every heading the anchor the manual and the contents rely on", (lingua) => {
    const ids = tutti(albero(lingua), (e) => /^h[1-6]$/.test(e.tagName)).map((h) => String(h.properties.id));
    expect(ids).toEqual(ancoreAttese[lingua]);
  });

  it("keeps the anchors that the user manual links to", () => {
    const collegate: [string, string][] = [
      ["58-lopa", "58-lopa"],
      ["88-composite-devices", "88-dispositivi-compositi"],
      ["125-comparison-with-the-design-assumptions", "125-confronto-con-le-ipotesi-di-progetto"],
      ["96-the-general-moon-formula-used-by-velmaro", "96-la-formula-generale-moon-usata-da-velmaro"],
      ["97-the-velmaro-extended-model", "97-il-modello-esteso-di-velmaro"],
      ["913-spurious-trip-rate", "913-frequenza-di-intervento-spurio"],
      ["181-english--italian-glossary", "181-glossario-italiano--inglese"],
    ];
    const ids = (l: Lingua) =>
      new Set(tutti(albero(l), (e) => e.properties.id !== undefined).map((e) => String(e.properties.id)));
    const en = ids("en");
    const it = ids("it");
    for (const [e, i] of collegate) {
      expect(en.has(e), e).toBe(true);
      expect(it.has(i), i).toBe(true);
    }
  });

  it("draws its figures from its own diagrams, language-suffixed, one shared", () => {
    const en = immaginiScritte(testoEn);
    const it = immaginiScritte(testoIt);
    expect(en.length).toBe(13);
    expect(it.map((p) => p.replace(/\.it\.svg$/, ".en.svg"))).toEqual(en);
    expect(en.filter((p) => !p.endsWith(".en.svg"))).toEqual(["img/architetture-moon.svg"]);
    expect(it.filter((p) => !p.endsWith(".it.svg"))).toEqual(["img/architetture-moon.svg"]);
    for (const p of [...en, ...it]) {
      expect(TABELLA_IMMAGINI.has(`/docs/guida-iec/${p}`), p).toBe(true);
    }
    for (const lingua of ["en", "it"] as const) {
      const figure = tutti(albero(lingua), ha("doc-figura"));
      expect(figure.length).toBe(13);
      const immagini = figure.map((f) => tutti({ type: "root", children: [f] }, tag("img"))[0]);
      // Every picture resolved to its built address, every figure captioned.
      expect(immagini.filter((img) => String(img.properties.src).startsWith("img/"))).toEqual([]);
      expect(figure.filter((f) => conta({ type: "root", children: [f] }, tag("figcaption")) !== 1)).toEqual([]);
    }
  });

  it("holds the glossary in each language sorted by its own first column, 77 terms each", () => {
    const righe = (l: Lingua) => {
      const radice = albero(l).children.filter((c): c is Element => c.type === "element");
      const titolo = radice.findIndex((e) => String(e.properties.id ?? "").startsWith("181-"));
      const tabella = radice.slice(titolo).find(ha("doc-tabella"))!;
      const corpo = tutti({ type: "root", children: [tabella] }, tag("tbody"))[0];
      return tutti({ type: "root", children: [corpo] }, tag("tr")).map((r) =>
        r.children.filter((c): c is Element => c.type === "element").map((c) => testoNodo(c)),
      );
    };
    const en = righe("en");
    const it = righe("it");
    expect(en.length).toBe(77);
    expect(it.length).toBe(77);
    const ordinata = (colonna: string[], lingua: Lingua) =>
      [...colonna].sort((a, b) => a.localeCompare(b, lingua, { sensitivity: "base" }));
    expect(en.map((r) => r[0])).toEqual(
      ordinata(
        en.map((r) => r[0]),
        "en",
      ),
    );
    expect(it.map((r) => r[0])).toEqual(
      ordinata(
        it.map((r) => r[0]),
        "it",
      ),
    );
    // The same pairs of terms, in another order.
    const coppie = (rs: string[][], inglese: number) => rs.map((r) => `${r[inglese]} = ${r[1 - inglese]}`).sort();
    expect(coppie(it, 1)).toEqual(coppie(en, 0));
    expect(it.map((r) => r[1])).not.toEqual(en.map((r) => r[0]));
  });
});
