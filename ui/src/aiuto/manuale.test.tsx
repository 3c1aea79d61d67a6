import type { Element, Root, RootContent } from "hast";
import remarkParse from "remark-parse";
import remarkRehype from "remark-rehype";
import { unified } from "unified";
import { beforeAll, describe, expect, it } from "vitest";
import testoEn from "../../docs/manuale/manuale.en.md?raw";
import testoIt from "../../docs/manuale/manuale.it.md?raw";
import guidaEn from "../../docs/guida-iec/guida-iec.en.md?raw";
import guidaIt from "../../docs/guida-iec/guida-iec.it.md?raw";
import { catalogo } from "../catalogo";
import { ancoraDaTesto } from "./ancore";
import { classificaCollegamento } from "./collegamenti";
import { TABELLA_IMMAGINI } from "./immagini";
import { testoNodo } from "./rehypeAiuto";
import { PASSI_MARKDOWN, passiDocumento } from "./VisualizzatoreArticolo";

// The user manual as the help viewer builds it, in both languages: the same Markdown and
// document steps as the viewer's article. The two texts are parallel line by line: the same
// headings at the same numbers, the same tables, lists, callouts, formulas and pictures, in
// the same order. Every bold name of a button, field or screen is a text of the interface's
// catalogue in that language, and every link lands on a heading of the manual or the guide.

type Lingua = "en" | "it";

const TESTI: Record<Lingua, string> = { en: testoEn, it: testoIt };
const GUIDE: Record<Lingua, string> = { en: guidaEn, it: guidaIt };
const alberi: Partial<Record<Lingua, Root>> = {};
const alberiGuida: Partial<Record<Lingua, Root>> = {};

function costruisci(doc: "manuale" | "guida-iec", testo: string): Root {
  const processore = unified()
    .use(remarkParse)
    .use(PASSI_MARKDOWN)
    .use(remarkRehype, { allowDangerousHtml: true })
    .use(passiDocumento(doc));
  return processore.runSync(processore.parse(testo)) as Root;
}

beforeAll(() => {
  for (const lingua of ["en", "it"] as const) {
    alberi[lingua] = costruisci("manuale", TESTI[lingua]);
    alberiGuida[lingua] = costruisci("guida-iec", GUIDE[lingua]);
  }
}, 120_000);

const albero = (l: Lingua) => alberi[l]!;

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

function tutti(a: Root | Element, prova: (e: Element) => boolean): Element[] {
  const radice: Root = a.type === "root" ? a : { type: "root", children: [a] };
  return Array.from(elementi(radice), ([e]) => e).filter(prova);
}

const ha = (c: string) => (e: Element) => classi(e).includes(c);
const tag = (t: string) => (e: Element) => e.tagName === t;
const titolo = (e: Element) => /^h[1-6]$/.test(e.tagName);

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
    if (titolo(e)) voci.push(`${e.tagName} ${numeroTitolo(e)}`);
    else if (e.tagName === "p" && (genitore.type === "root" || (genitore as Element).tagName === "blockquote"))
      voci.push(`paragraph [${dentro}]`);
    else if (e.tagName === "table") {
      const righe = tutti(e, tag("tr"));
      const colonne = righe.map((r) => r.children.filter((c) => c.type === "element").length);
      voci.push(`table ${righe.length}x${colonne[0]} [${dentro}] cols ${[...new Set(colonne)].join(",")}`);
    } else if (e.tagName === "blockquote") voci.push(`callout ${riquadroDi(e)} [${dentro}]`);
    else if (e.tagName === "ul" || e.tagName === "ol")
      voci.push(`${e.tagName} ${e.children.filter((c) => c.type === "element").length} [${dentro}]`);
    else if (e.tagName === "figure") {
      const img = tutti(e, tag("img"))[0];
      voci.push(`figure ${String(img?.properties.alt ?? "") === "" ? "without caption" : "captioned"}`);
    } else if (classi(e).includes("katex-display")) voci.push(`display formula [${dentro}]`);
    else if (classi(e).includes("katex-error")) voci.push(`formula error: ${testoNodo(e)}`);
    else if (e.tagName === "a") voci.push(`link ${collegamentoNeutro(String(e.properties.href ?? ""))}`);
  }
  return voci;
}

// A link without its language: the kind of target, and for the guide its document.
function collegamentoNeutro(href: string): string {
  const c = classificaCollegamento(href);
  if (c.tipo === "documento") return `${c.doc}${c.ancora ? " at a heading" : ""}`;
  return c.tipo;
}

// The pictures of a text, as written in the Markdown.
function immaginiScritte(testo: string): string[] {
  return Array.from(testo.matchAll(/!\[[^\]]*\]\(([^)\s]+)/g), (m) => m[1]);
}

const idTitoli = (a: Root) => new Set(tutti(a, titolo).map((h) => String(h.properties.id)));

// The chapter (its number) in which each element lies, for the bold names.
function grassettiPerCapitolo(
  a: Root,
): { capitolo: string; testo: string; inizioRiquadro: boolean; tagline: boolean }[] {
  const out: { capitolo: string; testo: string; inizioRiquadro: boolean; tagline: boolean }[] = [];
  let capitolo = "title";
  for (const [e, , genitore] of elementi(a)) {
    if (e.tagName === "h2") capitolo = numeroTitolo(e);
    if (e.tagName !== "strong") continue;
    const paragrafo = genitore as Element;
    const primo = paragrafo.children.find((c) => c.type !== "text" || c.value.trim() !== "") === e;
    // The lead word of a callout: the first bold of the callout's first paragraph.
    const inizioRiquadro =
      primo && tutti(a, tag("blockquote")).some((q) => q.children.find((c) => c.type === "element") === paragrafo);
    out.push({ capitolo, testo: testoNodo(e).trim(), inizioRiquadro, tagline: capitolo === "title" });
  }
  return out;
}

// The 43 screenshots of each language in order of appearance, with their captions.
const SCHERMATE: readonly [string, string, string][] = [
  ["menu-aiuto", "The Help menu at the bottom of the side menu", "Il menu Aiuto in fondo al menu laterale"],
  ["aiuto", "The manual window with contents and search", "La finestra del manuale con indice e ricerca"],
  ["salva-versione", "The Save version dialog", "Il dialogo Salva versione"],
  ["progetto-esempio", "The example project dialog", "Il dialogo del progetto di esempio"],
  ["home", "The start screen", "La schermata iniziale"],
  ["accesso", "The sign-in screen", "La schermata di accesso"],
  ["cruscotto", "The dashboard", "Il cruscotto"],
  [
    "pericoli",
    "The hazard register with the detail of a hazard",
    "Il registro pericoli con il dettaglio di un pericolo",
  ],
  ["hazop", "A HAZOP node with its worksheet entries", "Un nodo HAZOP con le righe del worksheet"],
  ["lopa", "A LOPA scenario with its results", "Uno scenario LOPA con i risultati"],
  ["matrice-rischio", "The risk matrix", "La matrice di rischio"],
  ["cybersecurity", "The cybersecurity summary", "Il riepilogo della cybersecurity"],
  ["causa-effetto", "A cause and effect matrix", "Una matrice causa-effetto"],
  ["sif-elenco", "The SIF list", "L'elenco delle SIF"],
  ["sif-dati", "The Data tab of a SIF", "La scheda Dati di una SIF"],
  ["sif-dispositivi", "The Devices tab", "La scheda Dispositivi"],
  ["sif-calcolo", "The Calculation tab", "La scheda Calcolo"],
  ["sif-conformita", "Compliance checks", "I controlli di conformità"],
  ["sif-verifiche", "The verification revisions of a SIF", "Le revisioni di verifica di una SIF"],
  ["dispositivi-composito", "Project devices: a composite device", "Dispositivi di progetto: un dispositivo composito"],
  [
    "dispositivi-componenti",
    "Components of a composite and architectural constraint",
    "I componenti di un composito e il vincolo architetturale",
  ],
  ["srs", "An SRS with the Specification tab", "Una SRS con la scheda Specifica"],
  ["programma-applicativo", "The application program", "Il programma applicativo"],
  ["verifica-sil", "The SIL verification overview", "La panoramica delle verifiche SIL"],
  ["validazione", "A validation", "Una validazione"],
  ["proof-test", "The proof test register", "Il registro dei proof test"],
  ["esercizio", "The operation register", "Il registro di esercizio"],
  ["esercizio-statistiche", "Operating statistics", "Le statistiche di esercizio"],
  ["documenti", "The document register", "L'archivio documenti"],
  ["fsmp", "The FSMP editor with preview", "L'editor dell'FSMP con l'anteprima"],
  ["fsa", "FS assessments", "Le valutazioni FSA"],
  ["audit", "FSM audits", "Gli audit FSM"],
  ["competenze", "The competence register", "Il registro delle competenze"],
  ["modifiche", "A modification request", "Una richiesta di modifica"],
  ["report", "The report composer with preview", "Il compositore dei report con l'anteprima"],
  ["excel", "Excel exports", "Gli export Excel"],
  ["validazione-strumento", "Tool validation", "La validazione dello strumento"],
  ["dati-progetto", "Project data", "I dati di progetto"],
  ["versioni", "Version history", "La cronologia delle versioni"],
  ["sincronizzazione", "The synchronization screen", "La schermata di sincronizzazione"],
  ["libreria", "The device library", "La libreria dispositivi"],
  ["utenti", "Project users", "Gli utenti del progetto"],
  ["impostazioni", "Settings", "Le impostazioni"],
];

const normalizza = (t: string) => t.replace(/\s+/g, " ").trim().toLocaleLowerCase();

describe("the user manual in English and Italian", () => {
  it("has the same structure in both languages, element by element", () => {
    const en = struttura(albero("en"));
    const it = struttura(albero("it"));
    expect(en.length).toBeGreaterThan(200);
    expect(it).toEqual(en);
  });

  it("has as many lines in each language, blank where the other is blank", () => {
    const righe = (l: Lingua) =>
      TESTI[l].split("\n").map((r) => (r.trim() === "" ? "" : r.replace(/[^#>|\-$!*0-9. ]+.*/, "")));
    expect(righe("it").length).toBe(righe("en").length);
    // The same kind of line on each line: heading marks, table rows, callouts, list items, formulas.
    const forma = (r: string) => r.match(/^(#+ |> |\| |- |\d+\. |\$\$|!\[)?/)?.[0] ?? "";
    expect(TESTI.it.split("\n").map(forma)).toEqual(TESTI.en.split("\n").map(forma));
  });

  it.each<Lingua>(["en", "it"])("%s: has the title, the 18 chapters and the callouts of the manual", (lingua) => {
    const a = albero(lingua);
    expect(tutti(a, tag("h1")).map((h) => String(h.properties.id))).toEqual([
      lingua === "en" ? "velmaro--user-manual" : "velmaro--manuale-utente",
    ]);
    const capitoli = tutti(a, tag("h2")).map(numeroTitolo);
    expect(capitoli).toEqual(Array.from({ length: 18 }, (_, i) => String(i + 1)));
    // Sections numbered within their chapter, and no deeper headings.
    let capitolo = "";
    for (const h of tutti(a, (e) => /^h[2-6]$/.test(e.tagName))) {
      expect(["h2", "h3"]).toContain(h.tagName);
      if (h.tagName === "h2") capitolo = numeroTitolo(h);
      else expect(numeroTitolo(h).split(".")[0]).toBe(capitolo);
    }
    const riquadri = tutti(a, tag("blockquote")).map(riquadroDi);
    expect(
      riquadri.every((r) => ["nota", "attenzione", "suggerimento", "esempio"].includes(r)),
      riquadri.join(),
    ).toBe(true);
    expect(tutti(a, ha("katex-error"))).toEqual([]);
    expect(tutti(a, ha("katex-display")).length).toBe(3);
  });

  it("draws its pictures from its own screenshots, language-suffixed, and the shared logo", () => {
    const en = immaginiScritte(testoEn);
    const it = immaginiScritte(testoIt);
    expect(en[0]).toBe("img/logo-velmaro.png");
    expect(it.map((p) => p.replace(/\.it\.webp$/, ".en.webp"))).toEqual(en);
    expect(
      en.slice(1).every((p) => /^img\/[a-z-]+\.en\.webp$/.test(p)),
      en.join(),
    ).toBe(true);
    for (const p of [...en, ...it]) expect(TABELLA_IMMAGINI.has(`/docs/manuale/${p}`), p).toBe(true);
    for (const lingua of ["en", "it"] as const) {
      const figure = tutti(albero(lingua), (e) => e.tagName === "figure");
      expect(figure.length).toBe(en.length);
      // Every picture resolved to its built address; the logo alone without caption.
      expect(tutti(albero(lingua), tag("img")).filter((img) => String(img.properties.src).startsWith("img/"))).toEqual(
        [],
      );
      expect(figure.filter((f) => tutti(f, tag("figcaption")).length === 0).length).toBe(1);
    }
  });

  it.each<Lingua>(["en", "it"])("%s: has the tables of the manual with their rows", (lingua) => {
    // The body rows of each table, by the number of the section it lies in.
    const tabelle: Record<string, number[]> = {};
    let sezione = "title";
    for (const [e] of elementi(albero(lingua))) {
      if (e.tagName === "h2" || e.tagName === "h3") sezione = numeroTitolo(e);
      if (e.tagName !== "table") continue;
      const corpo = tutti(e, tag("tbody"))[0];
      (tabelle[sezione] ??= []).push(corpo ? tutti(corpo, tag("tr")).length : 0);
    }
    expect(tabelle).toEqual({
      "1.3": [4],
      "1.4": [2],
      "2.1": [4],
      "2.2": [4],
      "3": [6],
      "4": [6],
      "7.9": [6],
      "9.5": [5],
      "14": [4],
      "16": [10],
      "17": [7],
      "18": [24],
    });
  });

  it.each<Lingua>(["en", "it"])("%s: shows the 43 screenshots in order, each under its caption", (lingua) => {
    const scritte = Array.from(TESTI[lingua].matchAll(/!\[([^\]]*)\]\(([^)\s]+)/g), (m) => [m[2], m[1]]);
    expect(scritte.slice(1)).toEqual(
      SCHERMATE.map(([nome, en, it]) => [`img/${nome}.${lingua}.webp`, lingua === "en" ? en : it]),
    );
  });

  it.each<Lingua>(["en", "it"])(
    "%s: every link lands on a heading of the manual or of the guide in the same language",
    (lingua) => {
      const proprie = idTitoli(albero(lingua));
      const guida = idTitoli(alberiGuida[lingua]!);
      const collegamenti = tutti(albero(lingua), tag("a")).map((e) => String(e.properties.href));
      expect(collegamenti.length).toBeGreaterThan(15);
      const mancanti = collegamenti.filter((href) => {
        const c = classificaCollegamento(href);
        if (c.tipo === "ancora") return !proprie.has(c.ancora);
        if (c.tipo === "documento") {
          if (c.doc !== "guida-iec" || c.lingua !== lingua) return true;
          return c.ancora !== undefined && !guida.has(c.ancora);
        }
        return true;
      });
      expect(mancanti).toEqual([]);
      // The anchors of each heading are those the viewer's rule gives its text.
      for (const h of tutti(albero(lingua), titolo)) expect(h.properties.id).toBe(ancoraDaTesto(testoNodo(h)));
    },
  );

  it.each<Lingua>(["en", "it"])(
    "%s: every bold name of a button, field or screen is a text of the interface",
    (lingua) => {
      const testi = new Set([...catalogo[lingua].values()].map(normalizza));
      const nomi = grassettiPerCapitolo(albero(lingua))
        // Not names: the tagline, the lead words of callouts and the questions of the FAQ.
        .filter((g) => !g.tagline && !g.inizioRiquadro && g.capitolo !== "15")
        .map((g) => g.testo);
      expect(nomi.length).toBeGreaterThan(100);
      expect(nomi.filter((n) => !testi.has(normalizza(n)))).toEqual([]);
    },
  );

  it.each<Lingua>(["en", "it"])(
    "%s: prints chapter 14's PFH of a redundant group as the guide's formula sheet does",
    (lingua) => {
      // Spacing and sizing commands aside, the same LaTeX: the factor k! and the exposure time t.
      const forma = (f: string) =>
        f
          .replace(/\\(,|big|left|right)/g, "")
          .replace(/\s+/g, "")
          .replace(/\^\{(\w)\}/g, "^$1");
      const capitolo = TESTI[lingua].split(/^## 14\./m)[1].split(/^## /m)[0];
      const manuale = /^PFH = (.*?)\\quad \(N > 1\)/m.exec(capitolo);
      const foglio = GUIDE[lingua].split("\n").find((r) => /^\| (General MooN PFH|PFH MooN generale) \|/.test(r));
      const guida = /\$(.*)\$/.exec(foglio?.split("|")[2] ?? "");
      expect(manuale && guida).toBeTruthy();
      expect(forma(manuale![1])).toBe(forma(guida![1]));
      expect(forma(manuale![1])).toContain("k!((1-\\beta)\\lambda_{DU})^kt^{k-1}");
    },
  );
});
