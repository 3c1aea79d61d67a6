import type { Element, ElementContent, Root, RootContent } from "hast";
import { urlAttributes } from "html-url-attributes";
import { defaultUrlTransform } from "react-markdown";
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import remarkRehype from "remark-rehype";
import { unified } from "unified";
import { visit } from "unist-util-visit";
import { partiParagrafi, pezziMarkdown } from "./logica";

// The Markdown of the preview turned into the HTML tree it shows, as the Markdown view of
// the other screens makes it (GitHub's tables, raw HTML shown as its text, link addresses
// of unsafe protocols dropped), without drawing anything: a long text is analysed away
// from the page (see lavoroMarkdown.ts) and the page only draws the trees.

const processore = unified().use(remarkParse).use(remarkGfm).use(remarkRehype, { allowDangerousHtml: true });

/** The HTML tree of a Markdown text, with no source positions (they are not shown). */
export function alberoMarkdown(testo: string): Root {
  const albero = processore.runSync(processore.parse(testo));
  visit(albero, (nodo, indice, padre) => {
    delete nodo.position;
    if (nodo.type === "raw" && padre && typeof indice === "number") {
      padre.children[indice] = { type: "text", value: nodo.value };
      return;
    }
    if (nodo.type !== "element") return;
    for (const [nome, elementi] of Object.entries(urlAttributes)) {
      if (!Object.hasOwn(nodo.properties, nome)) continue;
      if (elementi === null || elementi.includes(nodo.tagName)) {
        nodo.properties[nome] = defaultUrlTransform(String(nodo.properties[nome] ?? ""));
      }
    }
  });
  return albero;
}

const eParagrafo = (n: RootContent | undefined): n is Element => n?.type === "element" && n.tagName === "p";
const aCapo = (n: RootContent) => n.type === "text" && n.value.trim() === "";

/**
 * The tree of one piece of the preview, from the trees of its parts (partiParagrafi): a
 * part after the first continues the paragraph the one before ends with, so the two
 * paragraphs become one again, their lines joined by a line feed. The trees of the parts
 * are taken from `noti` when known there; every part's tree is put in `usati`.
 */
export function alberoPezzo(
  pezzo: string,
  noti: ReadonlyMap<string, Root>,
  usati: Map<string, Root>,
  dimensione?: number,
): Root {
  const alberi = partiParagrafi(pezzo, dimensione).map((p) => {
    const a = usati.get(p) ?? noti.get(p) ?? alberoMarkdown(p);
    usati.set(p, a);
    return a;
  });
  if (alberi.length === 1) return alberi[0];
  const figli: RootContent[] = [];
  for (const albero of alberi) {
    const nuovi = albero.children;
    const inizio = nuovi.findIndex((n) => !aCapo(n));
    let ultimo = figli.length - 1;
    while (ultimo >= 0 && aCapo(figli[ultimo])) ultimo--;
    const prima = figli[ultimo];
    if (figli.length > 0 && eParagrafo(prima) && eParagrafo(nuovi[inizio])) {
      const seguito = nuovi[inizio] as Element;
      const unito: Element = {
        ...prima,
        children: [...prima.children, { type: "text", value: "\n" }, ...(seguito.children as ElementContent[])],
      };
      figli.splice(ultimo, figli.length - ultimo, unito, ...nuovi.slice(inizio + 1));
    } else {
      figli.push(...nuovi);
    }
  }
  return { type: "root", children: figli };
}

/** The analysis of one text: the number of each of its pieces, in order, and the trees of the numbers new in it. */
export interface AlberiTesto {
  numeri: number[];
  nuovi: [number, Root][];
}

/**
 * The analysis of the successive texts of one preview. A text is cut into pieces
 * (pezziMarkdown); a piece of the text before keeps its number and is neither analysed
 * nor answered again, and of a changed piece only the parts its change touched are
 * analysed again (alberoPezzo). Only the pieces of the last text are kept, and the parts
 * of the last pieces analysed. `dimensione` is the size of a piece and of a part (8 KiB
 * when not given).
 */
export function analisiTesti(dimensione?: number): (testo: string) => AlberiTesto {
  let pezzi = new Map<string, number>();
  let parti: ReadonlyMap<string, Root> = new Map();
  let ultimo = 0;
  return (testo) => {
    const numerati = new Map<string, number>();
    const usati = new Map<string, Root>();
    const nuovi: [number, Root][] = [];
    const numeri = pezziMarkdown(testo, dimensione).map((p) => {
      let n = numerati.get(p) ?? pezzi.get(p);
      if (n === undefined) {
        n = ++ultimo;
        nuovi.push([n, alberoPezzo(p, parti, usati, dimensione)]);
      }
      numerati.set(p, n);
      return n;
    });
    pezzi = numerati;
    if (nuovi.length > 0) parti = usati;
    return { numeri, nuovi };
  };
}

/**
 * The trees of the successive analyses of one source, taken in the order they were made
 * (each one names the pieces of the one before by number): the trees of each text's pieces.
 */
export function alberiRicevuti(): (a: AlberiTesto) => Root[] {
  let noti = new Map<number, Root>();
  return ({ numeri, nuovi }) => {
    const ora = new Map(nuovi);
    for (const n of numeri) if (!ora.has(n)) ora.set(n, noti.get(n) as Root);
    noti = ora;
    return numeri.map((n) => ora.get(n) as Root);
  };
}
