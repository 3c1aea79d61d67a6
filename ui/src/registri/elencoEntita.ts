import { useRef } from "react";
import { api, type Riga } from "../api";
import { useCaricamento } from "../stato/caricamento";

/**
 * What a list knows of its rows: all of them ("completo", which may be none), not yet
 * all while a load runs ("inArrivo": before the first answer, or only the first rows of a
 * long list), or nothing since its load failed ("ignoto").
 */
export type StatoElenco = "completo" | "inArrivo" | "ignoto";

/** The state of a list from its loading hook's answer, whether a load runs, and whether the answer is only a first part. */
export function statoElenco(dato: unknown, caricando: boolean, parziale = false): StatoElenco {
  if (dato !== null && !parziale) return "completo";
  return caricando ? "inArrivo" : "ignoto";
}

export interface ElencoEntita {
  /** The rows as last loaded; empty until the first answer. */
  righe: Riga[];
  /** Whether the rows of these filters have arrived (an empty list before is not yet a fact). */
  caricate: boolean;
  /**
   * True while `righe` are only the first rows of a long list, shown ahead of the rest
   * (with `anticipa`): they are the list's first rows in its own order, and no more.
   */
  parziali: boolean;
  /** Whether the rows are all there, still arriving, or unknown after a failed load. */
  stato: StatoElenco;
  /** How many rows the list holds, or is reckoned to hold while `parziali`. */
  totale: number;
  /** Loads the rows again. */
  ricarica: () => void;
}

const NESSUNA_RIGA: Riga[] = [];

/** The state of a list drawn from several: unknown if one is, arriving if one still is, else whole. */
export function statoInsieme(...stati: StatoElenco[]): StatoElenco {
  if (stati.includes("ignoto")) return "ignoto";
  return stati.includes("inArrivo") ? "inArrivo" : "completo";
}

/**
 * The rows of a table that match the filters (column → value). They load when the list
 * is first used, when the table or the filters' content change, after every write of the
 * page and on `ricarica`. A failed load shows an error notice and keeps the rows there
 * were; rows of other filters are never shown for these. With `anticipa`, a long list
 * loading where none is shown gives its first rows while the rest is read (`parziali`):
 * for a list that draws only the rows in sight.
 */
export function useElencoEntita(tabella: string, filtri?: Riga | null, anticipa = false): ElencoEntita {
  // Two filter objects with the same content are the same filters.
  const testoFiltri = JSON.stringify(filtri ?? {});
  // The reckoned length of the list whose first rows are shown.
  const stima = useRef(0);
  const { dato, caricando, parziale, ricarica } = useCaricamento(`${tabella}\n${testoFiltri}`, (primi) =>
    api.elenco(
      tabella,
      JSON.parse(testoFiltri) as Riga,
      undefined,
      anticipa
        ? (righe, stimaTotale) => {
            stima.current = stimaTotale;
            return primi(righe);
          }
        : undefined,
    ),
  );
  const righe = Array.isArray(dato) ? dato : NESSUNA_RIGA;
  return {
    righe,
    caricate: dato !== null && !parziale,
    parziali: parziale,
    stato: statoElenco(dato, caricando, parziale),
    totale: parziale ? Math.max(righe.length, stima.current) : righe.length,
    ricarica,
  };
}
