import { ruoliScrittura } from "../stato/ruoli";
import type { DescrizioneVista, VistaEntita } from "./tipi";
import { visteAnalisi } from "./viste/analisi";
import { CAMPI_SOTTOTIPO, visteDocumenti } from "./viste/documenti";
import { visteGestione } from "./viste/gestione";
import { visteSif } from "./viste/sif";

// The view of every table the registers show: its title, list columns, row label, write
// roles, form sections and widget overrides. The tables without a view (users, versions,
// safety documents and the like) have screens of their own. The write roles are not
// written here: each view offers its changes to the roles the back end's entity
// registry accepts for its table.

export { dataBreve, etichettaDueCampi, testoDi } from "./viste/etichette";
export { sezioniDispositivo } from "./viste/sif";

/** A plain view of a table: the first three fields as list, no label, one untitled section. */
export function vistaGenerica(tabella: string, campi: readonly string[]): VistaEntita {
  return conRuoli({
    tabella,
    titolo: `entity.${tabella}`,
    colonne: campi.slice(0, 3),
    etichetta: () => "",
    sezioni: [{ campi: [...campi] }],
  });
}

function conRuoli(d: DescrizioneVista): VistaEntita {
  return { ...d, ruoli: ruoliScrittura(d.tabella) };
}

const tutte: readonly VistaEntita[] = [
  ...[...visteAnalisi, ...visteSif, ...visteDocumenti].map(conRuoli),
  ...Object.entries(CAMPI_SOTTOTIPO).map(([tabella, campi]) => vistaGenerica(tabella, campi)),
  ...visteGestione.map(conRuoli),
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
