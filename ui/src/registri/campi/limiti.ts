import { numeroPerCampo } from "../../catalogo/formati";
import { colonnaSchema } from "../schema";
import { viste } from "../viste";

/**
 * A bound of a column's allowed range as a message shows it: in the interface language's
 * form for typing it back (0,5 in Italian), and in the scale of the field that edits it, so
 * that a fraction edited as a percentage (SFF) reads from 0 to 100 as typed.
 */
export function limiteCampo(valore: number, colonna: string, tabella?: string): string {
  const vista = tabella !== undefined && Object.prototype.hasOwnProperty.call(viste, tabella) ? viste[tabella] : null;
  const percentuale =
    vista?.widget?.[colonna] === "percentuale" && colonnaSchema(tabella ?? "", colonna)?.tipo === "REAL";
  return numeroPerCampo(percentuale ? Number((valore * 100).toPrecision(12)) : valore);
}
