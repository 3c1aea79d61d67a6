import { formattaData } from "../../catalogo/formati";
import type { Riga } from "../tipi";

// The pieces the views name their rows with: one line of text per row, empty when the
// row has nothing to show (the register then shows the table's title instead).

/** The text of a value: empty for null or absent, else its plain text form. */
export function testoDi(valore: unknown): string {
  return valore === null || valore === undefined ? "" : String(valore);
}

/**
 * The date part (first ten characters) of a date or timestamp text, in the interface
 * language's form (06/05/2024) when it is a calendar date; empty for anything else.
 */
export function dataBreve(valore: unknown): string {
  if (typeof valore !== "string") return "";
  const data = valore.slice(0, 10);
  return /^\d{4}-\d{2}-\d{2}$/.test(data) ? formattaData(data) : data;
}

/** The texts that are not empty, joined by a spaced em dash. */
export function unisciNonVuoti(testi: readonly string[]): string {
  return testi.filter((t) => t !== "").join(" — ");
}

/** The label made of one column's text. */
export function etichettaCampo(colonna: string): (riga: Riga) => string {
  return (riga) => testoDi(riga[colonna]);
}

/** The label made of the texts of two columns, empty ones dropped, joined by " — ". */
export function etichettaDueCampi(a: string, b: string): (riga: Riga) => string {
  return (riga) => unisciNonVuoti([testoDi(riga[a]), testoDi(riga[b])]);
}
