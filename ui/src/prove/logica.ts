import type { Riga } from "../api";
import { testo } from "../componenti/testo";
import { normalizzaTesto } from "../registri/righe";
import { vuotiRevisione } from "../sif/logica";

// The SIL verification overview: each SIF with its current verification and the light
// that says whether the SIF meets its target and whether that was approved.

/** The light of a SIF, in the order the filter offers them. */
export const LUCI = ["verde", "giallo", "rosso", "grigio"] as const;
export type Luce = (typeof LUCI)[number];

/**
 * One SIF of the overview: its row, its current verification (if any), its light, and
 * whether that verification was calculated with a subsystem without devices (it then
 * claims no SIL and has no governing constraint).
 */
export interface VoceVerifica {
  sif: Riga;
  verifica: Riga | null;
  luce: Luce;
  incompleta: boolean;
}

const numero = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

/**
 * The light of a SIF from its current verification: grey without one; red when it is
 * incomplete, or its achieved SIL is missing or below the SIF's target; green once
 * approved; yellow else.
 */
export function luceDi(sif: Riga, verifica: Riga | null): Luce {
  if (!verifica) return "grigio";
  if (vuotiRevisione(verifica).length > 0) return "rosso";
  const raggiunto = numero(verifica.sil_achieved);
  const obiettivo = numero(sif.sil_target);
  if (raggiunto === null || (obiettivo !== null && raggiunto < obiettivo)) return "rosso";
  return Number(verifica.approved) === 1 ? "verde" : "giallo";
}

/**
 * Each SIF in list order with the current verification of highest revision number among
 * those of that SIF (the first listed wins a tie) and its light.
 */
export function vociVerifica(sif: readonly Riga[], correnti: readonly Riga[]): VoceVerifica[] {
  const perSif = new Map<unknown, Riga>();
  for (const v of correnti) {
    const prima = perSif.get(v.sif_id);
    if (!prima || (numero(v.revision_number) ?? -Infinity) > (numero(prima.revision_number) ?? -Infinity)) {
      perSif.set(v.sif_id, v);
    }
  }
  return sif.map((s) => {
    const verifica = perSif.get(s.id) ?? null;
    return {
      sif: s,
      verifica,
      luce: luceDi(s, verifica),
      incompleta: verifica !== null && vuotiRevisione(verifica).length > 0,
    };
  });
}

/** How many SIFs show each light. */
export function contaLuci(voci: readonly VoceVerifica[]): Record<Luce, number> {
  const conta: Record<Luce, number> = { verde: 0, giallo: 0, rosso: 0, grigio: 0 };
  for (const v of voci) conta[v.luce] += 1;
  return conta;
}

/**
 * The SIFs that pass both filters: the search text (trimmed, case and accents aside)
 * found in the SIF's code or title, and the chosen light; an empty filter lets all pass.
 */
export function filtraVoci(voci: readonly VoceVerifica[], ricerca: string, luce: Luce | ""): VoceVerifica[] {
  const q = normalizzaTesto(ricerca.trim());
  return voci.filter(
    (v) =>
      (luce === "" || v.luce === luce) &&
      (q === "" || normalizzaTesto(testo(v.sif.sif_id)).includes(q) || normalizzaTesto(testo(v.sif.title)).includes(q)),
  );
}

/** The probability measure of a verification: PFH for a high-demand one, else PFDavg, with its value. */
export function metricaDi(verifica: Riga): { sigla: "PFH" | "PFDavg"; valore: number | null; perOra: boolean } {
  const alta = verifica.demand_mode === "high";
  const valore = numero(verifica.probability_metric_value) ?? numero(verifica.pfd_calculated);
  return { sigla: alta ? "PFH" : "PFDavg", valore, perOra: alta };
}
