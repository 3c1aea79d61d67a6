import { useCallback, useEffect, useState } from "react";
import { api, type Riga } from "../api";
import { useApp } from "../stato/app";
import { FALLITO, tentaComando } from "../stato/avvisi";

export interface ElencoEntita {
  /** The rows as last loaded; empty until the first answer. */
  righe: Riga[];
  /** Loads the rows again. */
  ricarica: () => void;
}

const NESSUNA_RIGA: Riga[] = [];

/**
 * The rows of a table that match the filters (column → value). They load when the list
 * is first used, when the table or the filters' content change, after every write of the
 * page (the revision) and on `ricarica`. A failed load shows an error notice and keeps
 * the rows there were.
 */
export function useElencoEntita(tabella: string, filtri?: Riga | null): ElencoEntita {
  const revisione = useApp((s) => s.revisione);
  // Two filter objects with the same content are the same filters.
  const testoFiltri = JSON.stringify(filtri ?? {});
  const chiave = `${tabella}\n${testoFiltri}`;
  const [caricate, setCaricate] = useState<{ chiave: string; righe: Riga[] }>({ chiave, righe: NESSUNA_RIGA });
  const [giro, setGiro] = useState(0);

  useEffect(() => {
    // Only the answer of the latest load counts: an older one arriving late, or one
    // arriving after the list went, is dropped.
    let valida = true;
    void tentaComando(() => api.elenco(tabella, JSON.parse(testoFiltri) as Riga)).then((r) => {
      if (valida && r !== FALLITO) setCaricate({ chiave, righe: Array.isArray(r) ? r : NESSUNA_RIGA });
    });
    return () => {
      valida = false;
    };
  }, [tabella, testoFiltri, chiave, revisione, giro]);

  const ricarica = useCallback(() => setGiro((g) => g + 1), []);
  // Rows of other filters are never shown for these: until they load the list is empty.
  return { righe: caricate.chiave === chiave ? caricate.righe : NESSUNA_RIGA, ricarica };
}
