import { api, type Riga } from "../api";
import { useCaricamento } from "../stato/caricamento";

export interface ElencoEntita {
  /** The rows as last loaded; empty until the first answer. */
  righe: Riga[];
  /** Whether the rows of these filters have arrived (an empty list before is not yet a fact). */
  caricate: boolean;
  /** Loads the rows again. */
  ricarica: () => void;
}

const NESSUNA_RIGA: Riga[] = [];

/**
 * The rows of a table that match the filters (column → value). They load when the list
 * is first used, when the table or the filters' content change, after every write of the
 * page and on `ricarica`. A failed load shows an error notice and keeps the rows there
 * were; rows of other filters are never shown for these.
 */
export function useElencoEntita(tabella: string, filtri?: Riga | null): ElencoEntita {
  // Two filter objects with the same content are the same filters.
  const testoFiltri = JSON.stringify(filtri ?? {});
  const { dato, ricarica } = useCaricamento(`${tabella}\n${testoFiltri}`, () =>
    api.elenco(tabella, JSON.parse(testoFiltri) as Riga),
  );
  return { righe: Array.isArray(dato) ? dato : NESSUNA_RIGA, caricate: dato !== null, ricarica };
}
