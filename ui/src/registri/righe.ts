import type { ReactNode } from "react";
import type { Riga } from "../api";
import { localeCorrente } from "../catalogo/lingua";

// The work a list does over its loaded rows: the order of its columns, the search and
// the sort. All of it runs in memory over the rows as they came.

/** A computed list column. */
export interface ColonnaExtra {
  /** Unique among the columns of the table. */
  id: string;
  /** Header text, already translated. */
  titolo: string;
  /** The cell's content for a row. */
  cella: (riga: Riga) => ReactNode;
  /** The column after which it stands; at the end when absent or not among the columns. */
  dopo?: string;
  /** The value to sort by; only extra columns with it can be sorted. */
  ordina?: (riga: Riga) => unknown;
  /** Tooltip of the header. */
  suggerimento?: string;
}

export type ColonnaElenco = { tipo: "colonna"; id: string } | { tipo: "extra"; id: string; extra: ColonnaExtra };

/**
 * The list's columns in order: each column followed by the extra columns placed after
 * it (in the order given), then the extra columns placed nowhere among them.
 */
export function ordineColonne(colonne: readonly string[], extra: readonly ColonnaExtra[]): ColonnaElenco[] {
  const out: ColonnaElenco[] = [];
  for (const c of colonne) {
    out.push({ tipo: "colonna", id: c });
    for (const e of extra) if (e.dopo === c) out.push({ tipo: "extra", id: e.id, extra: e });
  }
  for (const e of extra) {
    if (e.dopo === undefined || !colonne.includes(e.dopo)) out.push({ tipo: "extra", id: e.id, extra: e });
  }
  return out;
}

// Separates the texts of one row in its search text; a typed query cannot hold it, so
// no match spans two members.
const SEPARATORE = "\u0000";

/**
 * A text as searched: without accents and in lower case, so that "citta" finds "Città"
 * and "MAJOR" finds "Major".
 */
export function normalizzaTesto(testo: string): string {
  // Only texts with characters beyond ASCII need the decomposition.
  // eslint-disable-next-line no-control-regex
  const semplice = /^[\u0000-\u007f]*$/.test(testo);
  return (semplice ? testo : testo.normalize("NFD").replace(/\p{M}/gu, "")).toLowerCase();
}

/**
 * For each row, the searchable texts of all its members (shown or not) in one string,
 * with the texts that `mostrati` gives for the row (labels of its list words and
 * references, dates in the language's form). Numbers and other values are left out: a
 * search for a row's id does not find it.
 */
export function testiRicerca(righe: readonly Riga[], mostrati?: (riga: Riga) => readonly string[]): string[] {
  // One normalisation per row, of its texts joined: the same as each text normalised,
  // since the separator is no letter, and several times quicker on long lists.
  return righe.map((r) => {
    const testi: string[] = [];
    for (const k in r) {
      const v = r[k];
      if (typeof v === "string" && v !== "") testi.push(v);
    }
    if (mostrati) for (const t of mostrati(r)) testi.push(t);
    return normalizzaTesto(testi.join(SEPARATORE));
  });
}

/** The query as searched: trimmed, without accents, lower-case; empty means no search. */
export function normalizzaRicerca(query: string): string {
  return normalizzaTesto(query.trim());
}

/** A cell with nothing to show: such values sort after all others in both directions. */
export function vuoto(v: unknown): boolean {
  return v === null || v === undefined || v === "";
}

function rango(v: unknown): number {
  if (typeof v === "number" || typeof v === "bigint") return 0;
  if (typeof v === "boolean") return 1;
  if (typeof v === "string") return 2;
  return 3;
}

const collatori = new Map<string, Intl.Collator>();

/**
 * The comparison of texts in the interface language: without regard to case and
 * accents, digits within a text by their number (V-9 before V-10).
 */
export function collatore(locale: string = localeCorrente()): Intl.Collator {
  let c = collatori.get(locale);
  if (!c) {
    c = new Intl.Collator(locale, { sensitivity: "base", numeric: true });
    collatori.set(locale, c);
  }
  return c;
}

/**
 * Compares two values that are not empty in their natural order: numbers by value,
 * texts as the interface language orders them (case and accents aside), booleans false
 * first. Values of different kinds order numbers, booleans, texts, then anything else.
 */
export function confrontaValori(a: unknown, b: unknown, confrontaTesti = collatore().compare): number {
  const ra = rango(a);
  const rb = rango(b);
  if (ra !== rb) return ra - rb;
  if (ra === 2) return confrontaTesti(a as string, b as string);
  if (ra === 3) {
    const ta = JSON.stringify(a) ?? "";
    const tb = JSON.stringify(b) ?? "";
    return ta < tb ? -1 : ta > tb ? 1 : 0;
  }
  const x = a as number | boolean;
  const y = b as number | boolean;
  return x < y ? -1 : x > y ? 1 : 0;
}

/**
 * The positions of `righe` in sorted order by the values `valore` gives: equal values
 * keep their order, empty values come last whether ascending or descending.
 */
export function ordinaPosizioni(
  righe: readonly Riga[],
  posizioni: readonly number[],
  valore: (riga: Riga) => unknown,
  discendente: boolean,
): number[] {
  const valori: unknown[] = new Array(righe.length);
  for (const i of posizioni) valori[i] = valore(righe[i]);
  const verso = discendente ? -1 : 1;
  const testi = collatore().compare;
  // Array sort is stable, so equal values keep the order in which they came.
  return [...posizioni].sort((i, j) => {
    const a = valori[i];
    const b = valori[j];
    const va = vuoto(a);
    const vb = vuoto(b);
    if (va || vb) return va === vb ? 0 : va ? 1 : -1;
    return verso * confrontaValori(a, b, testi);
  });
}
