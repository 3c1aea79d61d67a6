import { useSyncExternalStore } from "react";

// A small observable store: components read it through a selector and render again
// when the selected member changes; actions and code outside components change it.

export type Scrivi<T> = (parziale: Partial<T> | ((stato: T) => Partial<T>)) => void;

export interface Store<T> {
  /** The selected part of the state, for components; renders again when it changes. */
  <U>(selettore: (stato: T) => U): U;
  /** The current state, outside components. */
  leggi(): T;
  /** Merges members into the state and tells the observers. */
  scrivi: Scrivi<T>;
  /** Calls `ascoltatore` after every change; returns the function that stops it. */
  osserva(ascoltatore: () => void): () => void;
}

/**
 * Builds a store from a function that receives `scrivi` and `leggi` and returns the
 * initial state, actions included. A selector should pick single members (or values
 * derived without building new objects), as it is compared by identity.
 */
export function creaStore<T extends object>(crea: (scrivi: Scrivi<T>, leggi: () => T) => T): Store<T> {
  let stato: T;
  const ascoltatori = new Set<() => void>();
  const leggi = () => stato;
  const scrivi: Scrivi<T> = (parziale) => {
    const nuovo = typeof parziale === "function" ? parziale(stato) : parziale;
    stato = { ...stato, ...nuovo };
    for (const a of [...ascoltatori]) a();
  };
  const osserva = (ascoltatore: () => void) => {
    ascoltatori.add(ascoltatore);
    return () => {
      ascoltatori.delete(ascoltatore);
    };
  };
  stato = crea(scrivi, leggi);
  const useStore = <U>(selettore: (stato: T) => U): U =>
    useSyncExternalStore(
      osserva,
      () => selettore(stato),
      () => selettore(stato),
    );
  return Object.assign(useStore, { leggi, scrivi, osserva });
}
