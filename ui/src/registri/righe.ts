import type { ReactNode } from "react";
import type { Riga } from "../api";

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
 * For each row, the lower-case texts of all its members (shown or not) in one string.
 * Numbers and other values are left out: a search for a row's id does not find it.
 */
export function testiRicerca(righe: readonly Riga[]): string[] {
  // One lower-casing per row, of its texts joined: the same as each text lower-cased,
  // since the separator is no letter, and several times quicker on long lists.
  return righe.map((r) => {
    const testi: string[] = [];
    for (const k in r) {
      const v = r[k];
      if (typeof v === "string" && v !== "") testi.push(v);
    }
    return testi.join(SEPARATORE).toLowerCase();
  });
}

/** The query as searched: trimmed and lower-case; empty means no search. */
export function normalizzaRicerca(query: string): string {
  return query.trim().toLowerCase();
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

/**
 * Compares two values that are not empty in their natural order: numbers by value,
 * texts by character codes (capitals before small letters), booleans false first.
 * Values of different kinds order numbers, booleans, texts, then anything else.
 */
export function confrontaValori(a: unknown, b: unknown): number {
  const ra = rango(a);
  const rb = rango(b);
  if (ra !== rb) return ra - rb;
  if (ra === 3) {
    const ta = JSON.stringify(a) ?? "";
    const tb = JSON.stringify(b) ?? "";
    return ta < tb ? -1 : ta > tb ? 1 : 0;
  }
  const x = a as number | string | boolean;
  const y = b as number | string | boolean;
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
  // Array sort is stable, so equal values keep the order in which they came.
  return [...posizioni].sort((i, j) => {
    const a = valori[i];
    const b = valori[j];
    const va = vuoto(a);
    const vb = vuoto(b);
    if (va || vb) return va === vb ? 0 : va ? 1 : -1;
    return verso * confrontaValori(a, b);
  });
}
