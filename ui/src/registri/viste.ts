import type { VistaEntita } from "./tipi";

// The view of every table the registers show. (Filled in with the definitions of all
// tables; until then no table has a view.)

export const viste: Readonly<Record<string, VistaEntita>> = {};

/** The view of a table; a table without one is a programming error. */
export function vistaDi(tabella: string): VistaEntita {
  const v = Object.prototype.hasOwnProperty.call(viste, tabella) ? viste[tabella] : undefined;
  if (!v) throw new Error(`vista mancante: ${tabella}`);
  return v;
}
