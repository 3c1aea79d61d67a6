import type { Lingua } from "../api";
import { etichettaBase, haTesto, traduci } from "./catalogo";

/** The label of a table ("entity." + name), or the name with its underscores as blanks. */
export function etichettaTabella(tabella: string, lingua?: Lingua): string {
  const chiave = `entity.${tabella}`;
  return haTesto(chiave) ? traduci(chiave, undefined, lingua) : etichettaBase(tabella);
}
