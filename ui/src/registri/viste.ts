import { ruoliRedattori } from "../stato/ruoli";
import type { VistaEntita } from "./tipi";
import { visteAnalisi } from "./viste/analisi";
import { CAMPI_SOTTOTIPO, visteDocumenti } from "./viste/documenti";
import { visteGestione } from "./viste/gestione";
import { visteSif } from "./viste/sif";

// The view of every table the registers show: its title, list columns, row label, write
// roles, form sections and widget overrides. The tables without a view (users, versions,
// safety documents and the like) have screens of their own.

export { dataBreve, etichettaDueCampi, testoDi } from "./viste/etichette";
export { sezioniDispositivo } from "./viste/sif";

/** A plain view of a table: the first three fields as list, no label, one untitled section. */
export function vistaGenerica(tabella: string, campi: readonly string[]): VistaEntita {
  return {
    tabella,
    titolo: `entity.${tabella}`,
    colonne: campi.slice(0, 3),
    etichetta: () => "",
    ruoli: ruoliRedattori,
    sezioni: [{ campi: [...campi] }],
  };
}

const tutte: readonly VistaEntita[] = [
  ...visteAnalisi,
  ...visteSif,
  ...visteDocumenti,
  ...Object.entries(CAMPI_SOTTOTIPO).map(([tabella, campi]) => vistaGenerica(tabella, campi)),
  ...visteGestione,
];

export const viste: Readonly<Record<string, VistaEntita>> = Object.fromEntries(tutte.map((v) => [v.tabella, v]));

/** The view of a table; a table without one is a programming error. */
export function vistaDi(tabella: string): VistaEntita {
  const v = Object.prototype.hasOwnProperty.call(viste, tabella) ? viste[tabella] : undefined;
  if (!v) throw new Error(`vista mancante: ${tabella}`);
  return v;
}

/**
 * The table of the subtype record of a document type ("procedure" gives
 * document_procedure); nothing for the types without one or a value that is not text.
 */
export function tabellaSottotipo(tipo: unknown): string | undefined {
  if (typeof tipo !== "string") return undefined;
  const tabella = `document_${tipo}`;
  return Object.prototype.hasOwnProperty.call(CAMPI_SOTTOTIPO, tabella) ? tabella : undefined;
}
