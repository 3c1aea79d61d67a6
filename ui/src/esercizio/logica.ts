import { ErroreComando } from "../ponte";
import type { FiltroEsercizio, Riga } from "../api";
import type { Tono } from "../componenti/Badge";
import { bypassScaduto, oggiIso } from "../registri/cicloVita";

// What the operations screen computes from its rows and from the operating statistics:
// today, the overdue bypasses, the tones of the badges, the statistics filter and the
// cells that compare an observed value with its limit.

// Today by the user's calendar and the overdue rule are the lifecycle registers' own.
export { bypassScaduto, oggiIso };

/** The active bypasses among the rows, and how many of them are overdue. */
export function contaBypass(righe: readonly Riga[], oggi: string): { attivi: number; scaduti: number } {
  const attivi = righe.filter((r) => r.status === "active");
  return { attivi: attivi.length, scaduti: attivi.filter((r) => bypassScaduto(r, oggi)).length };
}

const tonoDa =
  (toni: Readonly<Record<string, Tono>>) =>
  (valore: unknown): Tono =>
    typeof valore === "string" && Object.prototype.hasOwnProperty.call(toni, valore) ? toni[valore] : "grigio";

/** The tone of a demand register entry's type. */
export const tonoTipoEvento = tonoDa({ real_demand: "arancio", spurious_trip: "giallo" });
/** The tone of a demand's outcome. */
export const tonoEsito = tonoDa({ success: "verde", partial: "giallo", failure: "rosso" });
/** The tone of a failure's mode. */
export const tonoModoGuasto = tonoDa({ dangerous_undetected: "rosso", dangerous_detected: "arancio" });

/** What the status badge of a bypass shows: closed, overdue or active. */
export function statoBypass(riga: Riga, oggi: string): "closed" | "overdue" | "active" {
  if (riga.status === "closed") return "closed";
  return bypassScaduto(riga, oggi) ? "overdue" : "active";
}

/** The statistics filter: the SIF (or all) and the period's two ends, an empty text as none. */
export function filtroStatistiche(sifId: number | null, dal: string, al: string): FiltroEsercizio {
  return { sifId, dal: dal === "" ? null : dal, al: al === "" ? null : al };
}

/**
 * A failure of the statistics command whose fields are the period's ends ("dal", "al", the
 * command's own names) names them by the labels of the two date fields instead.
 */
export function erroreStatistiche(errore: unknown, etichette: { dal: string; al: string }): unknown {
  if (!(errore instanceof ErroreComando)) return errore;
  const params: Record<string, unknown> = { ...errore.params };
  for (const p of ["field", "after"]) {
    const v = params[p];
    if (v === "dal" || v === "al") params[p] = etichette[v];
  }
  return new ErroreComando(errore.key, params);
}

const numero = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);
const intero = (v: unknown): number => numero(v) ?? 0;

/** A value shown against its limit: nothing, the plain value, or a badge red when exceeded. */
export type CellaLimite =
  { tipo: "vuota" } | { tipo: "valore"; valore: number } | { tipo: "badge"; valore: number; tono: Tono };

export function cellaLimite(valore: unknown, limite: unknown, superato: boolean): CellaLimite {
  const v = numero(valore);
  if (v === null) return { tipo: "vuota" };
  if (numero(limite) === null) return { tipo: "valore", valore: v };
  return { tipo: "badge", valore: v, tono: superato ? "rosso" : "verde" };
}

/** The bypass cell of a statistics row: a badge of the open ones, or the muted count in the period. */
export type CellaBypass =
  { tipo: "badge"; tono: Tono; attivi: number; scaduti: number } | { tipo: "numero"; valore: number };

export function cellaBypass(s: Riga): CellaBypass {
  const attivi = intero(s.bypassAttivi);
  const scaduti = intero(s.bypassScaduti);
  if (scaduti > 0) return { tipo: "badge", tono: "rosso", attivi, scaduti };
  if (attivi > 0) return { tipo: "badge", tono: "giallo", attivi, scaduti: 0 };
  return { tipo: "numero", valore: intero(s.bypass) };
}

/** The failures by device of every statistics row, SIF after SIF: one pair per group. */
export function guastiPerDispositivo(statistiche: readonly Riga[]): { sif: Riga; gruppo: Riga }[] {
  const out: { sif: Riga; gruppo: Riga }[] = [];
  for (const sif of statistiche) {
    if (!Array.isArray(sif.guasti)) continue;
    for (const gruppo of sif.guasti as Riga[]) out.push({ sif, gruppo });
  }
  return out;
}

/** A SIF's option text: its code and title joined by " — ", empty parts left out. */
export function etichettaSif(sif: Riga): string {
  return [sif.sif_id, sif.title]
    .map((v) => (typeof v === "string" ? v.trim() : ""))
    .filter((v) => v !== "")
    .join(" — ");
}
