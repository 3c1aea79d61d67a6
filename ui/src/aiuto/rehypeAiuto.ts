import type { Element, ElementContent, Root, RootContent } from "hast";
import { defaultUrlTransform } from "react-markdown";
import { creaAssegnatoreAncore } from "./ancore";
import { risolviImmagine } from "./immagini";
import { tipoRiquadro } from "./riquadri";

// The help documents' own reshaping of the rendered Markdown: heading ids from the
// heading text as written (before any formula is typeset), pictures resolved to their
// addresses and alone in a paragraph turned into figures, callouts classified, tables
// put in a box that scrolls sideways. Formulas are left as they are, for the typesetting
// step that runs after this one.

export interface OpzioniAiuto {
  /** The document id: pictures are taken relative to its folder. */
  doc: string;
  /** Document path of each picture → its address (the built-in table when not given). */
  immagini?: ReadonlyMap<string, string>;
}

type Nodo = Root | RootContent;

const TITOLI = new Set(["h1", "h2", "h3", "h4", "h5", "h6"]);

function eElemento(n: Nodo | undefined, tag?: string): n is Element {
  return n !== undefined && n.type === "element" && (tag === undefined || n.tagName === tag);
}

function eVuoto(n: Nodo): boolean {
  return n.type === "text" && n.value.trim() === "";
}

/** The plain text of a node: its text pieces joined, raw markup as written. */
export function testoNodo(n: Nodo): string {
  if (n.type === "text" || n.type === "raw") return n.value;
  if ("children" in n) return n.children.map((c) => testoNodo(c)).join("");
  return "";
}

function classiDi(e: Element): string[] {
  return e.properties.className ?? [];
}

function aggiungiClassi(e: Element, ...nuove: string[]): void {
  e.properties.className = [...classiDi(e), ...nuove];
}

// The only content of a paragraph, white space aside, when it is one picture.
function immagineSola(p: Element): Element | undefined {
  const contenuto = p.children.filter((c) => !eVuoto(c));
  return contenuto.length === 1 && eElemento(contenuto[0], "img") ? contenuto[0] : undefined;
}

function sistemaImmagine(img: Element, opzioni: OpzioniAiuto): void {
  const scritto = String(img.properties.src ?? "");
  const sicuro = defaultUrlTransform(scritto);
  // An unsafe address is emptied: the picture is left without a source at all.
  if (sicuro === "") delete img.properties.src;
  else img.properties.src = risolviImmagine(opzioni.doc, sicuro, opzioni.immagini);
  img.properties.alt = String(img.properties.alt ?? "");
  img.properties.loading = "lazy";
  if (img.properties.title === "logo") aggiungiClassi(img, "doc-logo");
}

function figura(p: Element, img: Element): Element {
  const logo = img.properties.title === "logo";
  const alt = String(img.properties.alt ?? "");
  const figli: ElementContent[] = [img];
  if (!logo && alt !== "") {
    figli.push({ type: "element", tagName: "figcaption", properties: {}, children: [{ type: "text", value: alt }] });
  }
  return {
    type: "element",
    tagName: "figure",
    properties: { className: [logo ? "doc-figura-logo" : "doc-figura"] },
    children: figli,
    position: p.position,
  };
}

// A quotation is a callout when its first element is a paragraph that opens with bold text.
function classificaCitazione(q: Element): void {
  const primo = q.children.find((c) => !eVuoto(c));
  if (!eElemento(primo, "p")) return;
  const apertura = primo.children.find((c) => !eVuoto(c));
  if (!eElemento(apertura, "strong")) return;
  aggiungiClassi(q, "doc-riquadro", `doc-riquadro-${tipoRiquadro(testoNodo(apertura))}`);
}

// A formula as the Markdown step leaves it: inline maths is a code element of class
// "math-inline"; display maths (and a fenced "math" block) a preformatted block holding a
// code element of class "language-math".
function eFormula(e: Element): boolean {
  if (e.tagName === "code" && classiDi(e).includes("math-inline")) return true;
  const codice = e.tagName === "pre" ? e.children.find((c) => !eVuoto(c)) : undefined;
  return eElemento(codice, "code") && classiDi(codice).includes("language-math");
}

/** The rehype step that gives the help documents their structure (see above). */
export function rehypeAiuto(opzioni: OpzioniAiuto) {
  return (albero: Root) => {
    const ancora = creaAssegnatoreAncore();
    const visita = (genitore: Root | Element) => {
      genitore.children.forEach((figlio, i) => {
        if (figlio.type !== "element") return;
        // Formulas are left to the typesetting step that follows this one.
        if (eFormula(figlio)) return;
        if (TITOLI.has(figlio.tagName)) {
          figlio.properties.id = ancora(testoNodo(figlio));
        } else if (figlio.tagName === "img") {
          sistemaImmagine(figlio, opzioni);
        } else if (figlio.tagName === "blockquote") {
          classificaCitazione(figlio);
        }
        visita(figlio);
        if (figlio.tagName === "p") {
          const img = immagineSola(figlio);
          if (img) genitore.children[i] = figura(figlio, img);
        } else if (figlio.tagName === "table") {
          genitore.children[i] = {
            type: "element",
            tagName: "div",
            properties: { className: ["doc-tabella"] },
            children: [figlio],
          };
        }
      });
    };
    visita(albero);
  };
}
