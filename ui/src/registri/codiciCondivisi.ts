import { useMemo } from "react";
import type { Riga } from "../api";
import generato from "./codici.gen.json";

/**
 * The business code of each register: unique by rule, never by the file, since two
 * workstations may each number a record with the same code and a pull applies both. A
 * code scoped by a column (a node's number within its study) is unique within it. The
 * list is the back end's own (codici.gen.json, written from it).
 */
export const CODICI_REGISTRI: Readonly<Record<string, { colonna: string; ambito?: string }>> = generato.codici;

const NESSUNA: ReadonlySet<unknown> = new Set();

/** The ids of the rows whose code another row of the list holds too (in the same scope). */
export function righeCodiceCondiviso(tabella: string, righe: readonly Riga[]): ReadonlySet<unknown> {
  const codice = CODICI_REGISTRI[tabella];
  if (!codice) return NESSUNA;
  const perCodice = new Map<string, unknown[]>();
  for (const r of righe) {
    const valore = r[codice.colonna];
    if (typeof valore !== "string" || valore === "") continue;
    const chiave = codice.ambito ? `${String(r[codice.ambito])}\u0000${valore}` : valore;
    const ids = perCodice.get(chiave);
    if (ids) ids.push(r.id);
    else perCodice.set(chiave, [r.id]);
  }
  const out = new Set<unknown>();
  for (const ids of perCodice.values()) if (ids.length > 1) for (const id of ids) out.add(id);
  return out.size > 0 ? out : NESSUNA;
}

/**
 * The code column of a list and the ids of its rows that share their code, worked out
 * again only when the table or its rows change.
 */
export function useCodiciCondivisi(tabella: string, righe: readonly Riga[]) {
  const condivise = useMemo(() => righeCodiceCondiviso(tabella, righe), [tabella, righe]);
  return { colonna: CODICI_REGISTRI[tabella]?.colonna, condivise };
}
