import generato from "../catalogo/schema.gen.json";
import type { ColonnaSchema } from "./tipi";

// The project file's tables as the interface knows them: per table and column, the
// declared type, whether a new row needs a value, the allowed values or integer range and
// the referenced table. The copy is generated from a freshly migrated project file by
// the program `vlm_schema_interfaccia`, so it follows the schema without being written
// by hand. The field editor and the value display choose their controls from it; nothing
// validates with it (the back end does).

export type SchemaTabelle = Readonly<Record<string, Readonly<Record<string, ColonnaSchema>>>>;

export const schemaTabelle: SchemaTabelle = (generato as unknown as { tabelle: SchemaTabelle }).tabelle;

/** The description of one column; nothing for a table or column that the copy lacks. */
export function colonnaSchema(tabella: string, colonna: string): ColonnaSchema | undefined {
  const t = Object.hasOwn(schemaTabelle, tabella) ? schemaTabelle[tabella] : undefined;
  return t && Object.hasOwn(t, colonna) ? t[colonna] : undefined;
}

/**
 * The values a new row of the table gets from the schema where none is given, by column:
 * what a form for a new row shows before anything is typed.
 */
export function predefinitiSchema(tabella: string): Readonly<Record<string, number | string>> {
  const t = Object.hasOwn(schemaTabelle, tabella) ? schemaTabelle[tabella] : {};
  const out: Record<string, number | string> = {};
  for (const [colonna, c] of Object.entries(t)) if (c.predefinito !== undefined) out[colonna] = c.predefinito;
  return out;
}

/** An INTEGER column limited to exactly 0 and 1. */
export function colonnaBooleana(c: ColonnaSchema | undefined): boolean {
  const v = c?.valori;
  return c?.tipo === "INTEGER" && v !== undefined && v.length === 2 && v.includes(0) && v.includes(1);
}

/** A column with a REFERENCES clause. */
export function colonnaRiferimento(c: ColonnaSchema | undefined): boolean {
  return c?.ref !== undefined;
}

/** A column limited to a list of values. */
export function colonnaElencata(c: ColonnaSchema | undefined): boolean {
  return (c?.valori?.length ?? 0) > 0;
}

/** An INTEGER column limited to a range. */
export function colonnaConIntervallo(c: ColonnaSchema | undefined): boolean {
  return c?.intervallo !== undefined;
}

/** An INTEGER or REAL column. */
export function colonnaNumerica(c: ColonnaSchema | undefined): boolean {
  return c?.tipo === "INTEGER" || c?.tipo === "REAL";
}

/** A column a new row needs a value for. */
export function colonnaObbligatoria(c: ColonnaSchema | undefined): boolean {
  return c?.obbligatorio === true;
}

/**
 * Columns the back end fills in itself when a row comes without a value (the next proof
 * test from the test date and the interval, a document's number from its type and its
 * revision date as today, a change request's number): the form does not mark them
 * required.
 */
const RIEMPITE_SE_VUOTE: ReadonlySet<string> = new Set([
  "proof_test.next_test_date",
  "document.document_number",
  "document.revision_date",
  "modification_request.request_number",
]);

/** Whether the form marks the column of this table as required. */
export function campoObbligatorio(tabella: string, colonna: string, c: ColonnaSchema | undefined): boolean {
  return colonnaObbligatoria(c) && !RIEMPITE_SE_VUOTE.has(`${tabella}.${colonna}`);
}
