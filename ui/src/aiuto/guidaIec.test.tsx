import { cleanup, render } from "@testing-library/react";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import testoEn from "../../docs/guida-iec/guida-iec.en.md?raw";
import testoIt from "../../docs/guida-iec/guida-iec.it.md?raw";
import ancoreAttese from "./guidaIec.ancore.json";
import { TABELLA_IMMAGINI } from "./immagini";
import { VisualizzatoreArticolo } from "./VisualizzatoreArticolo";

// The IEC guide as the help viewer renders it, in both languages. The two texts are
// parallel: the same headings at the same numbers, the same tables with the same rows and
// columns, the same callouts, formulas, lists, task items and figures, in the same order;
// only the words (and with them the anchors) differ. The sequence of these elements is
// taken from the rendered page and compared between the two languages.

type Lingua = "en" | "it";

const articoli: Partial<Record<Lingua, HTMLElement>> = {};

function articolo(lingua: Lingua): HTMLElement {
  const a = articoli[lingua];
  if (!a) throw new Error(`guide in ${lingua} not rendered`);
  return a;
}

beforeAll(() => {
  for (const [lingua, testo] of [
    ["en", testoEn],
    ["it", testoIt],
  ] as const) {
    const { container } = render(
      <article className="doc-corpo">
        <VisualizzatoreArticolo doc="guida-iec" testo={testo} />
      </article>,
    );
    articoli[lingua] = container.querySelector("article")!;
  }
  // Two long texts with several hundred formulas: rendering takes a while in a simulated page.
}, 180_000);

afterAll(cleanup);

// The callout a node lies in, or "" outside callouts.
function riquadroDi(n: Element): string {
  const q = n.closest("blockquote");
  if (!q) return "";
  const tipo = Array.from(q.classList).find((c) => c.startsWith("doc-riquadro-"));
  return tipo ? tipo.slice("doc-riquadro-".length) : "quote";
}

// The number of a heading ("9.4") or, for the title, "title".
function numeroTitolo(h: Element): string {
  if (h.tagName === "H1") return "title";
  return (h.textContent ?? "").trim().split(/\s+/)[0].replace(/\.$/, "");
}

/** The document's structure in reading order, one text per element. */
function struttura(a: HTMLElement): string[] {
  const voci: string[] = [];
  const elementi = a.querySelectorAll(
    "h1, h2, h3, h4, h5, h6, article > p, blockquote > p, table, blockquote, .katex-display, ul, ol, li input[type=checkbox], figure, .katex-error",
  );
  for (const e of Array.from(elementi)) {
    const dentro = riquadroDi(e.parentElement ?? e);
    switch (e.tagName) {
      case "TABLE": {
        const righe = Array.from(e.querySelectorAll("tr"));
        const colonne = righe.map((r) => r.children.length);
        voci.push(`table ${righe.length}x${colonne[0]} [${dentro}] cols ${[...new Set(colonne)].join(",")}`);
        break;
      }
      case "P":
        voci.push(`paragraph [${dentro}]`);
        break;
      case "BLOCKQUOTE":
        voci.push(`callout ${riquadroDi(e)} [${riquadroDi(e.parentElement!)}]`);
        break;
      case "UL":
      case "OL":
        voci.push(`${e.tagName.toLowerCase()} ${e.children.length} [${dentro}]`);
        break;
      case "INPUT":
        voci.push(`task ${(e as HTMLInputElement).checked ? "ticked" : "open"}`);
        break;
      case "FIGURE": {
        const src = e.querySelector("img")?.getAttribute("src") ?? "";
        const alt = e.querySelector("img")?.getAttribute("alt") ?? "";
        voci.push(`figure ${alt === "" ? "without caption" : "captioned"} ${src === "" ? "without source" : "with source"}`);
        break;
      }
      default:
        if (/^H[1-6]$/.test(e.tagName)) voci.push(`${e.tagName.toLowerCase()} ${numeroTitolo(e)}`);
        else if (e.classList.contains("katex-display")) voci.push(`display formula [${dentro}]`);
        else voci.push(`formula error: ${e.textContent}`);
    }
  }
  return voci;
}

function conta(a: HTMLElement, selettore: string): number {
  return a.querySelectorAll(selettore).length;
}

// The pictures of a text, as written in the Markdown.
function immaginiScritte(testo: string): string[] {
  return Array.from(testo.matchAll(/!\[[^\]]*\]\(([^)]+)\)/g), (m) => m[1]);
}

describe("the IEC guide in English and Italian", () => {
  it("has the same structure in both languages, element by element", () => {
    const en = struttura(articolo("en"));
    const it = struttura(articolo("it"));
    expect(en.length).toBeGreaterThan(600);
    expect(it).toEqual(en);
  });

  it.each<Lingua>(["en", "it"])("%s: typesets every formula without error", (lingua) => {
    const a = articolo(lingua);
    const errori = Array.from(a.querySelectorAll(".katex-error"), (e) => e.getAttribute("title") ?? e.textContent);
    expect(errori).toEqual([]);
    expect(conta(a, ".katex-display")).toBe(41);
    // Several hundred formulas within the text.
    expect(conta(a, ".katex") - conta(a, ".katex-display")).toBeGreaterThan(300);
  });

  it("has as many inline formulas in each language", () => {
    const inline = (l: Lingua) => conta(articolo(l), ".katex") - conta(articolo(l), ".katex-display");
    expect(inline("it")).toBe(inline("en"));
  });

  it.each<Lingua>(["en", "it"])("%s: has the callouts, task items, chapters and figures of the guide", (lingua) => {
    const a = articolo(lingua);
    const riquadri = Array.from(a.querySelectorAll("blockquote"), (q) => riquadroDi(q));
    const perTipo = Object.fromEntries(["nota", "attenzione", "esempio", "app"].map((t) => [t, riquadri.filter((r) => r === t).length]));
    expect(perTipo).toEqual({ nota: 5, attenzione: 8, esempio: 10, app: 45 });
    expect(riquadri.length).toBe(68);

    const compiti = Array.from(a.querySelectorAll<HTMLInputElement>("li input[type=checkbox]"));
    expect(compiti.length).toBe(70);
    expect(compiti.every((c) => !c.checked)).toBe(true);

    expect(conta(a, "h1")).toBe(1);
    expect(conta(a, "h2")).toBe(18);
    // No links of any kind: references between sections are written as text.
    expect(conta(a, "a")).toBe(0);
  });

  it.each<Lingua>(["en", "it"])("%s: gives every heading the anchor the manual and the contents rely on", (lingua) => {
    const ids = Array.from(articolo(lingua).querySelectorAll("h1, h2, h3, h4, h5, h6"), (h) => h.id);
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
    for (const [en, it] of collegate) {
      expect(articolo("en").querySelector(`[id="${en}"]`), en).not.toBeNull();
      expect(articolo("it").querySelector(`[id="${it}"]`), it).not.toBeNull();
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
      const figure = Array.from(articolo(lingua).querySelectorAll("figure.doc-figura img"));
      expect(figure.length).toBe(13);
      // Every picture resolved to its built address, every figure captioned.
      expect(figure.filter((img) => img.getAttribute("src")?.startsWith("img/"))).toEqual([]);
      expect(figure.filter((img) => (img.getAttribute("alt") ?? "") === "")).toEqual([]);
    }
  });

  it("holds the glossary in each language sorted by its own first column, 77 terms each", () => {
    const righe = (l: Lingua) => {
      const tabella = articolo(l).querySelector('[id^="181-"] ~ .doc-tabella table')!;
      return Array.from(tabella.querySelectorAll("tbody tr"), (r) => Array.from(r.children, (c) => c.textContent ?? ""));
    };
    const en = righe("en");
    const it = righe("it");
    expect(en.length).toBe(77);
    expect(it.length).toBe(77);
    const ordinata = (colonna: string[], lingua: Lingua) =>
      [...colonna].sort((a, b) => a.localeCompare(b, lingua, { sensitivity: "base" }));
    expect(en.map((r) => r[0])).toEqual(ordinata(en.map((r) => r[0]), "en"));
    expect(it.map((r) => r[0])).toEqual(ordinata(it.map((r) => r[0]), "it"));
    // The same pairs of terms, in another order.
    const coppie = (rs: string[][], inglese: number) => rs.map((r) => `${r[inglese]} = ${r[1 - inglese]}`).sort();
    expect(coppie(it, 1)).toEqual(coppie(en, 0));
    expect(it.map((r) => r[1])).not.toEqual(en.map((r) => r[0]));
  });
});
