import { useCallback } from "react";
import { traduci, type Parametri } from "./catalogo";
import { useLingua } from "./lingua";

/**
 * For components: a function of key and parameters that translates in the current
 * language; the component renders again when the language changes.
 */
export function useTraduzione(): (chiave: string, parametri?: Parametri) => string {
  const lingua = useLingua((s) => s.lingua);
  return useCallback((chiave: string, parametri?: Parametri) => traduci(chiave, parametri, lingua), [lingua]);
}
