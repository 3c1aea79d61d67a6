import { useEffect, useRef, useState } from "react";
import { useCaricamento, type Caricamento } from "../stato/caricamento";

// The loads of the device panels, shared by the library screen and the project device
// screen.

/**
 * A load keyed as every load of the screens, run again when `aggiornamento` changes (the
 * library screen's own count of library writes, or a stamp of the shown row), keeping what
 * it shows while the new answer comes. The library is a file of its own: a write of the
 * project does not load it again.
 */
export function useCaricamentoAggiornato<T>(
  chiave: string | null,
  carica: () => Promise<T>,
  aggiornamento?: unknown,
): Caricamento<T> {
  const caricamento = useCaricamento(chiave, carica, { dopoScritture: false });
  const { ricarica } = caricamento;
  const visto = useRef(aggiornamento);
  useEffect(() => {
    if (Object.is(visto.current, aggiornamento)) return;
    visto.current = aggiornamento;
    ricarica();
  }, [aggiornamento, ricarica]);
  return caricamento;
}

/** `valore` as it was `ms` milliseconds after its last change: the first value at once. */
export function useValoreRitardato<T>(valore: T, ms: number): T {
  const [ritardato, setRitardato] = useState(valore);
  useEffect(() => {
    const timer = setTimeout(() => setRitardato(valore), ms);
    return () => clearTimeout(timer);
  }, [valore, ms]);
  return ritardato;
}
