import { api, type RiepilogoRegistri } from "../api";
import { useCaricamento } from "../stato/caricamento";

/**
 * The register summary, asked again after every write; null until it comes. A failed
 * reading shows no notice: what needs it leaves its lines out, the rest of the screen
 * stands.
 */
export function useRiepilogo(): RiepilogoRegistri | null {
  const { dato } = useCaricamento("riepilogo", () => api.registri2Riepilogo(), { avvisa: false });
  return dato && typeof dato === "object" ? dato : null;
}
