import { useCallback, useEffect, useRef, useState } from "react";
import { useApp } from "./app";
import { avvisaErrore, FALLITO } from "./avvisi";

// The one way a screen loads what it shows: a load keyed by what it is for, run again
// after every write of the page and on demand, whose late answers never land.

export interface Caricamento<T> {
  /** The answer of the last load of this key; null until it arrives or when the key is null. */
  dato: T | null;
  /** True while a load of this key has not answered yet. */
  caricando: boolean;
  /** Loads again. */
  ricarica: () => void;
}

export interface OpzioniCaricamento {
  /** Load again after every write of the page (true unless said otherwise). */
  dopoScritture?: boolean;
  /** Whether a failed load shows its error notice (true unless said otherwise). */
  avvisa?: boolean;
  /**
   * A change of this value loads again, keeping what this key shows until the answer
   * comes: a screen's own count of writes that are not the page's, the stamp of a row.
   */
  aggiornamento?: unknown;
}

/**
 * Loads with `carica` whenever `chiave` changes, after every write of the page and on
 * `ricarica`. `chiave` names what is loaded (a record, a filter): the answer for one key is
 * never shown for another, so while another record loads nothing of the previous one is on
 * screen. A null key loads nothing. Only the answer of the latest load counts: an older one
 * arriving late, or one arriving after the screen went, is dropped, failure notice and all.
 * A failed load shows an error notice and keeps what this key showed before.
 */
export function useCaricamento<T>(
  chiave: string | null,
  carica: () => Promise<T>,
  opzioni: OpzioniCaricamento = {},
): Caricamento<T> {
  const { dopoScritture = true, avvisa = true, aggiornamento } = opzioni;
  const revisioneApp = useApp((s) => s.revisione);
  const revisione = dopoScritture ? revisioneApp : 0;
  const [giro, setGiro] = useState(0);
  const [stato, setStato] = useState<{ chiave: string | null; dato: T | null; inCorso: boolean }>({
    chiave: null,
    dato: null,
    inCorso: false,
  });
  // The latest function: a screen passes a new closure every render, and that alone must
  // not load again.
  const caricaRef = useRef(carica);
  caricaRef.current = carica;

  useEffect(() => {
    if (chiave === null) return;
    let valida = true;
    setStato((s) => (s.chiave === chiave ? { ...s, inCorso: true } : { chiave, dato: null, inCorso: true }));
    let chiamata: Promise<T>;
    try {
      chiamata = caricaRef.current();
    } catch (errore) {
      chiamata = Promise.reject(errore);
    }
    // A failure is told only while its answer still counts.
    const esito: Promise<T | typeof FALLITO> = chiamata.catch((errore: unknown) => {
      if (valida && avvisa) avvisaErrore(errore);
      return FALLITO;
    });
    void esito.then((r) => {
      if (!valida) return;
      setStato((s) =>
        r === FALLITO
          ? { chiave, dato: s.chiave === chiave ? s.dato : null, inCorso: false }
          : { chiave, dato: r, inCorso: false },
      );
    });
    return () => {
      valida = false;
    };
  }, [chiave, revisione, giro, avvisa, aggiornamento]);

  const ricarica = useCallback(() => setGiro((g) => g + 1), []);
  const proprio = chiave !== null && stato.chiave === chiave;
  return {
    dato: proprio ? stato.dato : null,
    caricando: chiave !== null && (!proprio || stato.inCorso),
    ricarica,
  };
}
