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

// Text that is never searched: typeset mathematics, scripts, styles, existing highlights.
const ESCLUSI = `.katex, .katex-display, .katex-error, script, style, mark.${CLASSE_TROVATO}`;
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

/** Removes every highlight: the marked text goes back into its parent, text pieces are merged. */
export function rimuoviEvidenziazioni(radice: ParentNode): void {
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

// Start and end (in the original text) of each occurrence, left to right, no overlap.
function occorrenze(testo: string, ago: string, locale: string): [number, number][] {
  const { testo: basso, origine } = minuscolo(testo, locale);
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
    trovato: mark.textContent ?? "",
    dopo: dopo.length > DOPO ? `${dopo.slice(0, DOPO)}…` : dopo,
  };
}

/**
 * Highlights every occurrence of the query (already trimmed, at least 2 characters) in
 * the article's text, case-insensitively by the rules of the locale, and lists the first
 * 200 in document order. Returns the listed results and the number highlighted.
 */
export function cercaNelDocumento(
  radice: HTMLElement,
  query: string,
  locale: string,
): { risultati: RisultatoRicerca[]; totale: number } {
  const ago = query.toLocaleLowerCase(locale);
  const marks: HTMLElement[] = [];
  if (ago.length === 0) return { risultati: [], totale: 0 };
  for (const testo of testiDa(radice, (t) => !t.parentElement?.closest(ESCLUSI))) {
    const trovate = occorrenze(testo.data, ago, locale);
    const nuovi: HTMLElement[] = [];
    // From the last to the first, so that the earlier positions stay valid as the text is split.
    for (let k = trovate.length - 1; k >= 0; k--) {
      const [inizio, fine] = trovate[k];
      if (fine < testo.length) testo.splitText(fine);
      const pezzo = inizio > 0 ? testo.splitText(inizio) : testo;
      const mark = document.createElement("mark");
      mark.className = CLASSE_TROVATO;
      pezzo.parentNode!.insertBefore(mark, pezzo);
      mark.appendChild(pezzo);
      nuovi.push(mark);
    }
    marks.push(...nuovi.reverse());
  }
  const titoli = Array.from(radice.querySelectorAll<HTMLElement>("h2, h3"));
  const risultati: RisultatoRicerca[] = [];
  let t = -1;
  for (const mark of marks.slice(0, MASSIMO_RISULTATI)) {
    // The headings are in document order, and so are the highlights.
    while (t + 1 < titoli.length && mark.compareDocumentPosition(titoli[t + 1]) & Node.DOCUMENT_POSITION_PRECEDING) t++;
    risultati.push({
      mark,
      sezione: t >= 0 ? testoVisibile(titoli[t]) : "",
      estratto: estrattoDi(mark, radice),
    });
  }
  return { risultati, totale: marks.length };
}
