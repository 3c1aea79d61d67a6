import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { useApp } from "./app";
import { avvisaErrore, FALLITO } from "./avvisi";

// The one way a screen loads what it shows: a load keyed by what it is for, run again
// after every write of the page and on demand, whose late answers never land.

export interface Caricamento<T> {
  /** The answer of the last load of this key; null until it arrives or when the key is null. */
  dato: T | null;
  /** True while a load of this key has not answered yet. */
  caricando: boolean;
  /** True while `dato` is the first part a load gave ahead of its answer, not the answer. */
  parziale: boolean;
  /** Loads again. */
  ricarica: () => void;
}

interface Stato<T> {
  chiave: string | null;
  dato: T | null;
  inCorso: boolean;
  parziale: boolean;
}

export interface OpzioniCaricamento<T = unknown> {
  /** Load again after every write of the page (true unless said otherwise). */
  dopoScritture?: boolean;
  /** Whether a failed load shows its error notice (true unless said otherwise). */
  avvisa?: boolean;
  /**
   * A change of this value loads again, keeping what this key shows until the answer
   * comes: a screen's own count of writes that are not the page's, the stamp of a row.
   */
  aggiornamento?: unknown;
  /**
   * The answer for this key already at hand (a cache shared by several screens), or
   * undefined: when given, it shows from the first drawing and nothing is loaded.
   */
  pronto?: () => T | undefined;
}

/**
 * Gives a load's first part ahead of its answer; settles once that part is on screen.
 * The part is shown only while this key shows nothing yet: a load that replaces what is
 * shown waits for its whole answer.
 */
export type Anticipa<T> = (parte: T) => Promise<void>;

// Settles after two frames, the first holding what was just drawn and the second after
// its painting, once that second frame's own work is done; or after a tenth of a second
// when the page draws no frames (hidden).
function dopoDueFotogrammi(): Promise<void> {
  return new Promise((risolvi) => {
    const scadenza = setTimeout(risolvi, 100);
    if (typeof requestAnimationFrame !== "function") return;
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        clearTimeout(scadenza);
        setTimeout(risolvi, 0);
      }),
    );
  });
}

/**
 * Loads with `carica` whenever `chiave` changes, after every write of the page and on
 * `ricarica`. `chiave` names what is loaded (a record, a filter): the answer for one key is
 * never shown for another, so while another record loads nothing of the previous one is on
 * screen. A null key loads nothing. Only the answer of the latest load counts: an older one
 * arriving late, or one arriving after the screen went, is dropped, failure notice and all.
 * A failed load shows an error notice and keeps what this key showed before. A load may
 * give a first part through `anticipa` (see `Anticipa`): it shows at once, and a failure
 * after it keeps nothing of it. An answer given by `pronto` shows at once, without a load.
 */
export function useCaricamento<T>(
  chiave: string | null,
  carica: (anticipa: Anticipa<T>) => Promise<T>,
  opzioni: OpzioniCaricamento<T> = {},
): Caricamento<T> {
  const { dopoScritture = true, avvisa = true, aggiornamento, pronto } = opzioni;
  const revisioneApp = useApp((s) => s.revisione);
  const revisione = dopoScritture ? revisioneApp : 0;
  const [giro, setGiro] = useState(0);
  const [stato, setStato] = useState<Stato<T>>({ chiave: null, dato: null, inCorso: false, parziale: false });
  // What is shown now, for a first part arriving between renders.
  const statoRef = useRef(stato);
  statoRef.current = stato;
  // The latest function: a screen passes a new closure every render, and that alone must
  // not load again.
  const caricaRef = useRef(carica);
  caricaRef.current = carica;
  const prontoRef = useRef(pronto);
  prontoRef.current = pronto;
  // The first part given to `anticipa` while it is not yet drawn, and what settles its wait.
  const inAttesa = useRef<{ dato: T; risolvi: () => void } | null>(null);

  useEffect(() => {
    if (chiave === null) return;
    const subito = prontoRef.current?.();
    if (subito !== undefined) {
      setStato((s) =>
        s.chiave === chiave && s.dato === subito && !s.inCorso
          ? s
          : { chiave, dato: subito, inCorso: false, parziale: false },
      );
      return;
    }
    let valida = true;
    setStato((s) =>
      s.chiave === chiave ? { ...s, inCorso: true } : { chiave, dato: null, inCorso: true, parziale: false },
    );
    // The first part is drawn at once, in the page's next task: a screen that shows a long
    // list draws only a few of its rows in a frame, so that rendering is short; what this
    // returns settles once the part is in the document (or the load no longer counts) and
    // two frames have held it.
    const anticipa = (parte: T): Promise<void> => {
      const s = statoRef.current;
      if (!valida || (s.chiave === chiave && s.dato !== null)) return Promise.resolve();
      const mostrata = new Promise<void>((risolvi) => {
        inAttesa.current = { dato: parte, risolvi };
      });
      setStato({ chiave, dato: parte, inCorso: true, parziale: true });
      return mostrata.then(dopoDueFotogrammi);
    };
    let chiamata: Promise<T>;
    try {
      chiamata = caricaRef.current(anticipa);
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
          ? { chiave, dato: s.chiave === chiave && !s.parziale ? s.dato : null, inCorso: false, parziale: false }
          : { chiave, dato: r, inCorso: false, parziale: false },
      );
    });
    return () => {
      valida = false;
      // A first part still waiting to be drawn never will be: its load no longer counts.
      inAttesa.current?.risolvi();
      inAttesa.current = null;
    };
  }, [chiave, revisione, giro, avvisa, aggiornamento]);

  // Settles the wait of a first part once it is in the document.
  useLayoutEffect(() => {
    const attesa = inAttesa.current;
    if (attesa === null || stato.dato !== attesa.dato) return;
    inAttesa.current = null;
    attesa.risolvi();
  }, [stato]);

  const ricarica = useCallback(() => setGiro((g) => g + 1), []);
  const proprio = chiave !== null && stato.chiave === chiave;
  // An answer at hand shows before this key's first load has even been looked at.
  const subito = !proprio && chiave !== null ? pronto?.() : undefined;
  if (subito !== undefined) return { dato: subito, caricando: false, parziale: false, ricarica };
  return {
    dato: proprio ? stato.dato : null,
    caricando: chiave !== null && (!proprio || stato.inCorso),
    parziale: proprio && stato.parziale,
    ricarica,
  };
}
