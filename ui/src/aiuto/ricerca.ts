// Search in the rendered help document: every occurrence of the query in the article's
// text is wrapped in a highlight; the first ones are listed with the section they are
// in and a short excerpt around them.

/** Class of every highlighted occurrence. */
export const CLASSE_TROVATO = "doc-trovato";
/** Extra class of the current occurrence. */
export const CLASSE_CORRENTE = "doc-trovato-corrente";
/** At most this many occurrences are listed (all of them stay highlighted). */
export const MASSIMO_RISULTATI = 200;
/**
 * Whether a query is searched: from two characters on, or a single character that is not
 * an ASCII letter or digit (a symbol such as β, λ or ≤ is worth finding on its own, a
 * single "a" would mark most of the text).
 */
export function querySiCerca(query: string): boolean {
  const caratteri = [...query];
  return caratteri.length >= 2 || (caratteri.length === 1 && !/^[A-Za-z0-9]$/.test(query));
}

const PRIMA = 50;
const DOPO = 70;

// Text that is never searched: scripts, styles, existing highlights, a formula KaTeX could
// not typeset. A typeset formula is searched as one piece, by the text it shows.
const ESCLUSI = `.katex-error, script, style, mark.${CLASSE_TROVATO}`;
const FORMULA = ".katex";
// The block an excerpt is taken from.
const BLOCCHI = "p, li, td, th, h1, h2, h3, h4, figcaption, pre";

export interface Estratto {
  prima: string;
  trovato: string;
  dopo: string;
}

export interface RisultatoRicerca {
  /** The highlight element of the occurrence. */
  mark: HTMLElement;
  /** Text of the last level-2 or level-3 heading before it; empty when none. */
  sezione: string;
  estratto: Estratto;
}

/**
 * Removes every highlight. Those of the last search are undone exactly, touching only the
 * pieces it split; any other is removed by putting its text back into its parent and
 * merging the text pieces.
 */
export function rimuoviEvidenziazioni(radice: HTMLElement): void {
  const propri = segnati.get(radice);
  if (propri) {
    segnati.delete(radice);
    for (const s of propri) ripristina(s);
    return;
  }
  const genitori = new Set<Node>();
  for (const mark of Array.from(radice.querySelectorAll(`mark.${CLASSE_TROVATO}`))) {
    const genitore = mark.parentNode;
    if (!genitore) continue;
    while (mark.firstChild) genitore.insertBefore(mark.firstChild, mark);
    genitore.removeChild(mark);
    genitori.add(genitore);
  }
  for (const g of genitori) g.normalize();
}

// A text lower-cased by the language's rules, with the position in the original text
// of every position in the lower-cased one (lower-casing may change the length).
function minuscolo(testo: string, locale: string): { testo: string; origine: number[] | null } {
  const intero = testo.toLocaleLowerCase(locale);
  if (intero.length === testo.length) return { testo: intero, origine: null };
  let risultato = "";
  const origine: number[] = [];
  let i = 0;
  for (const carattere of testo) {
    const basso = carattere.toLocaleLowerCase(locale);
    for (let k = 0; k < basso.length; k++) origine.push(i);
    risultato += basso;
    i += carattere.length;
  }
  origine.push(i);
  return { testo: risultato, origine };
}

// One searchable text piece of the article, as it was when the article was read.
interface Pezzo {
  /** A text node, or a typeset formula searched by its shown text and highlighted whole. */
  nodo: Text | HTMLElement;
  testo: string;
  /** The text lower-cased by the locale, with its positions in `testo` when the length changed. */
  basso: string;
  origine: number[] | null;
  /** The last level-2 or level-3 heading before it (or around it): its index in `titoli`, -1 when none. */
  titolo: number;
}

// The article read once for its searches in one locale: its searchable text pieces in
// document order, with the section each lies in. A search then only scans these strings
// and touches the pieces it highlights.
interface Indice {
  locale: string;
  pezzi: Pezzo[];
  titoli: HTMLElement[];
  /** The visible text of each heading, read when a result first names it. */
  sezioni: Map<number, string>;
}

// A text piece split by a search: the parent it was in and the nodes the search put
// there (highlights and the text between and after them), for an exact undo.
interface Segnato {
  pezzo: Pezzo;
  genitore: Node;
  creati: ChildNode[];
}

const indici = new WeakMap<HTMLElement, Indice>();
const segnati = new WeakMap<HTMLElement, Segnato[]>();

const TITOLI_SEZIONE = new Set(["H2", "H3"]);

// The text pieces of the article outside the excluded elements (whose whole subtree is
// skipped), and the headings, in document order: one walk over the article.
function leggiArticolo(radice: HTMLElement, locale: string): Indice {
  const indice: Indice = { locale, pezzi: [], titoli: [], sezioni: new Map() };
  if (radice.closest(ESCLUSI)) return indice;
  const percorso = document.createTreeWalker(radice, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, (n) => {
    if (n.nodeType === Node.TEXT_NODE) return NodeFilter.FILTER_ACCEPT;
    if ((n as Element).matches(ESCLUSI)) return NodeFilter.FILTER_REJECT;
    // A formula is one piece: its own parts are not walked.
    if ((n as Element).parentElement?.matches(FORMULA)) return NodeFilter.FILTER_REJECT;
    if ((n as Element).matches(FORMULA)) return NodeFilter.FILTER_ACCEPT;
    return TITOLI_SEZIONE.has((n as Element).tagName) ? NodeFilter.FILTER_ACCEPT : NodeFilter.FILTER_SKIP;
  });
  for (let n = percorso.nextNode(); n; n = percorso.nextNode()) {
    if (n.nodeType !== Node.TEXT_NODE && (n as Element).matches(FORMULA)) {
      const mostrato = testoFormula(n as HTMLElement);
      const { testo: basso, origine } = minuscolo(mostrato, locale);
      indice.pezzi.push({ nodo: n as HTMLElement, testo: mostrato, basso, origine, titolo: indice.titoli.length - 1 });
      continue;
    }
    if (n.nodeType !== Node.TEXT_NODE) {
      indice.titoli.push(n as HTMLElement);
      continue;
    }
    const nodo = n as Text;
    const { testo: basso, origine } = minuscolo(nodo.data, locale);
    indice.pezzi.push({ nodo, testo: nodo.data, basso, origine, titolo: indice.titoli.length - 1 });
  }
  return indice;
}

// The article's index, read again only when the locale differs or its text changed
// other than by these searches (a piece gone from the article or holding other text).
function indiceDi(radice: HTMLElement, locale: string): Indice {
  const noto = indici.get(radice);
  if (
    noto?.locale === locale &&
    noto.pezzi.every((p) => testoPezzo(p.nodo) === p.testo && radice.contains(p.nodo)) &&
    noto.titoli.every((t) => radice.contains(t))
  ) {
    return noto;
  }
  const indice = leggiArticolo(radice, locale);
  indici.set(radice, indice);
  return indice;
}

// Start and end (in the original text) of each occurrence, left to right, no overlap.
function occorrenze(pezzo: Pezzo, ago: string): [number, number][] {
  const { basso, origine } = pezzo;
  const trovate: [number, number][] = [];
  let da = 0;
  for (;;) {
    const i = basso.indexOf(ago, da);
    if (i < 0) break;
    const fine = i + ago.length;
    trovate.push(origine ? [origine[i], origine[fine]] : [i, fine]);
    da = fine;
  }
  return trovate;
}

// The text a typeset formula shows (its hidden MathML copy left out), blanks collapsed.
function testoFormula(formula: HTMLElement): string {
  return compatta(formula.querySelector(".katex-html")?.textContent ?? "").trim();
}

function testoPezzo(nodo: Text | HTMLElement): string {
  return nodo instanceof Text ? nodo.data : testoFormula(nodo);
}

// Puts a split text piece back as it was: the same node, in its place, with its text.
// A formula is only taken out of its highlight.
function ripristina({ pezzo, genitore, creati }: Segnato): void {
  const { nodo } = pezzo;
  const mark = nodo.parentNode;
  if (mark && mark !== genitore && mark.parentNode === genitore) genitore.insertBefore(nodo, mark);
  if (nodo instanceof Text) nodo.data = pezzo.testo;
  for (const n of creati) n.remove();
}

function testiDa(radice: Node, filtro: (t: Text) => boolean): Text[] {
  const percorso = document.createTreeWalker(radice, NodeFilter.SHOW_TEXT);
  const testi: Text[] = [];
  for (let n = percorso.nextNode(); n; n = percorso.nextNode()) {
    if (filtro(n as Text)) testi.push(n as Text);
  }
  return testi;
}

function compatta(testo: string): string {
  return testo.replaceAll("\u200b", "").replace(/\s+/g, " ");
}

// Text pieces a reader sees: the hidden MathML copy of a formula is left out.
const visibile = (t: Text) => !t.parentElement?.closest(".katex-mathml");

/** The text of an element as the reader sees it, blanks collapsed and trimmed. */
export function testoVisibile(el: Element): string {
  return compatta(
    testiDa(el, visibile)
      .map((t) => t.data)
      .join(""),
  ).trim();
}

// The visible text beside a highlight within its block, read outwards from it only as
// far as needed: blanks collapsed, and trimmed on the far side.
function accanto(mark: HTMLElement, blocco: Element, dopo: boolean, limite: number): string {
  const percorso = document.createTreeWalker(blocco, NodeFilter.SHOW_TEXT);
  percorso.currentNode = mark;
  const pezzi: string[] = [];
  let testo = "";
  const passo = () => (dopo ? percorso.nextNode() : percorso.previousNode());
  for (let n = passo(); n; n = passo()) {
    if (mark.contains(n) || !visibile(n as Text)) continue;
    if (dopo) pezzi.push((n as Text).data);
    else pezzi.unshift((n as Text).data);
    testo = compatta(pezzi.join(""));
    testo = dopo ? testo.trimEnd() : testo.trimStart();
    if (testo.length > limite) break;
  }
  return testo;
}

/** The excerpt around a highlight: up to 50 characters before it and 70 after, "…" where cut. */
export function estrattoDi(mark: HTMLElement, radice: HTMLElement): Estratto {
  const trovato = mark.parentElement?.closest(BLOCCHI);
  const blocco = trovato && radice.contains(trovato) ? trovato : (mark.parentElement ?? radice);
  const prima = accanto(mark, blocco, false, PRIMA);
  const dopo = accanto(mark, blocco, true, DOPO);
  return {
    prima: prima.length > PRIMA ? `…${prima.slice(prima.length - PRIMA)}` : prima,
    trovato: mark.querySelector(FORMULA) ? testoVisibile(mark) : (mark.textContent ?? ""),
    dopo: dopo.length > DOPO ? `${dopo.slice(0, DOPO)}…` : dopo,
  };
}

/**
 * Highlights every occurrence of the query (already trimmed, at least 2 characters) in
 * the article's text, case-insensitively by the rules of the locale, and lists the first
 * 200 in document order. The highlights of an earlier search are removed first. Returns
 * the listed results and the number highlighted.
 */
export function cercaNelDocumento(
  radice: HTMLElement,
  query: string,
  locale: string,
): { risultati: RisultatoRicerca[]; totale: number } {
  rimuoviEvidenziazioni(radice);
  const ago = query.toLocaleLowerCase(locale);
  if (ago.length === 0) return { risultati: [], totale: 0 };
  const indice = indiceDi(radice, locale);
  const marks: HTMLElement[] = [];
  // The section of each highlight, as the index of its heading.
  const titoli: number[] = [];
  const fatti: Segnato[] = [];
  for (const pezzo of indice.pezzi) {
    const trovate = occorrenze(pezzo, ago);
    if (trovate.length === 0) continue;
    const testo = pezzo.nodo;
    const segnato: Segnato = { pezzo, genitore: testo.parentNode!, creati: [] };
    const nuovi: HTMLElement[] = [];
    if (!(testo instanceof Text)) {
      // A formula is highlighted whole, once for each occurrence in its text.
      const mark = document.createElement("mark");
      mark.className = CLASSE_TROVATO;
      segnato.genitore.insertBefore(mark, testo);
      mark.appendChild(testo);
      segnato.creati.push(mark);
      fatti.push(segnato);
      for (let k = 0; k < trovate.length; k++) {
        marks.push(mark);
        titoli.push(pezzo.titolo);
      }
      continue;
    }
    // From the last to the first, so that the earlier positions stay valid as the text is split.
    for (let k = trovate.length - 1; k >= 0; k--) {
      const [inizio, fine] = trovate[k];
      if (fine < testo.length) segnato.creati.push(testo.splitText(fine));
      const pezzoTrovato = inizio > 0 ? testo.splitText(inizio) : testo;
      const mark = document.createElement("mark");
      mark.className = CLASSE_TROVATO;
      segnato.genitore.insertBefore(mark, pezzoTrovato);
      mark.appendChild(pezzoTrovato);
      segnato.creati.push(mark);
      nuovi.push(mark);
    }
    fatti.push(segnato);
    marks.push(...nuovi.reverse());
    for (let k = 0; k < nuovi.length; k++) titoli.push(pezzo.titolo);
  }
  if (fatti.length > 0) segnati.set(radice, fatti);
  const risultati = marks.slice(0, MASSIMO_RISULTATI).map((mark, i) => ({
    mark,
    sezione: sezioneDi(indice, titoli[i]),
    estratto: estrattoDi(mark, radice),
  }));
  return { risultati, totale: marks.length };
}

// The visible text of a section's heading, read once per article.
function sezioneDi(indice: Indice, titolo: number): string {
  if (titolo < 0) return "";
  let testo = indice.sezioni.get(titolo);
  if (testo === undefined) {
    testo = testoVisibile(indice.titoli[titolo]);
    indice.sezioni.set(titolo, testo);
  }
  return testo;
}
