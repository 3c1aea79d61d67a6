import { testoErrore } from "../ponte";
import { creaStore } from "../creaStore";

// The notices shown in a corner of the window: an error stays 8 seconds, any other
// notice 3.5 seconds, each on its own timer; the close button removes one at once.

export type TipoAvviso = "ok" | "errore";

export interface Avviso {
  id: number;
  tipo: TipoAvviso;
  testo: string;
}

export interface StatoAvvisi {
  voci: Avviso[];
  mostra: (tipo: TipoAvviso, testo: string) => void;
  chiudi: (id: number) => void;
}

/** How long a notice stays, in milliseconds. */
export const DURATA_ERRORE_MS = 8000;
export const DURATA_OK_MS = 3500;

// One counter for the whole page: ids start at 1 and never repeat.
let ultimoId = 0;

export const useAvvisi = creaStore<StatoAvvisi>((scrivi, leggi) => ({
  voci: [],
  mostra: (tipo, testo) => {
    const id = ++ultimoId;
    scrivi((s) => ({ voci: [...s.voci, { id, tipo, testo }] }));
    setTimeout(() => leggi().chiudi(id), tipo === "errore" ? DURATA_ERRORE_MS : DURATA_OK_MS);
  },
  chiudi: (id) => {
    if (!leggi().voci.some((v) => v.id === id)) return;
    scrivi((s) => ({ voci: s.voci.filter((v) => v.id !== id) }));
  },
}));

/** Shows an ok notice with this text. */
export function avvisaOk(testo: string): void {
  useAvvisi.leggi().mostra("ok", testo);
}

/** Shows an error notice with the text of the failure (`testoErrore`). */
export function avvisaErrore(errore: unknown): void {
  useAvvisi.leggi().mostra("errore", testoErrore(errore));
}

/** What `tentaComando` gives for a failed call: distinct from null and from any result. */
export const FALLITO: unique symbol = Symbol("comando fallito");
export type Fallito = typeof FALLITO;

/**
 * Runs one call (usually a command of `api`) and gives its result, null included. A
 * failure becomes one error notice and the result `FALLITO`; nothing is thrown.
 */
export async function tentaComando<T>(chiamata: () => Promise<T>): Promise<T | Fallito> {
  try {
    return await chiamata();
  } catch (errore) {
    avvisaErrore(errore);
    return FALLITO;
  }
}
