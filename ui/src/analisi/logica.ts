import type { EsitoLopa, Lingua, Riga } from "../api";
import { formattaEsponenziale, formattaNumero } from "../catalogo/formati";

// The pure parts of the hazard-analysis screens: the lines of the LOPA results card from
// the back end's evaluation, and the cells of the risk matrix with their hazard counts.

export type { EsitoLopa };

/** One line of the results card: a catalogue key, its value and how it is drawn. */
export interface RigaRisultato {
  chiave: string;
  parametri?: Record<string, number>;
  valore?: string;
  /** A value that is a text of the catalogue. */
  chiaveValore?: string;
  grassetto?: boolean;
  /** Only for the outcome line: acceptable, not acceptable, or no target (null). */
  esito?: boolean | null;
}

const numeroO = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** A frequency or PFD in exponent form, "—" when there is none. */
export function esponente(v: unknown, lingua: Lingua): string {
  return numeroO(v) ? formattaEsponenziale(v, 2, lingua) : "—";
}

const frequenza = (v: unknown, lingua: Lingua) => (numeroO(v) ? `${esponente(v, lingua)} /yr` : "—");

/** The lines of the results card, in the order they are shown. */
export function righeRisultatiLopa(e: EsitoLopa, lingua: Lingua): RigaRisultato[] {
  const righe: RigaRisultato[] = [
    { chiave: "lopa.initiatingFrequency", valore: frequenza(e.frequenzaIniziale, lingua) },
    {
      chiave: "lopa.ipl",
      parametri: { count: numeroO(e.numeroIpl) ? e.numeroIpl : 0 },
      valore: esponente(e.pfdIplTotale, lingua),
    },
    { chiave: "lopa.mitigatedFrequency", valore: frequenza(e.frequenzaMitigata, lingua), grassetto: true },
    { chiave: "lopa.targetFrequency", valore: frequenza(e.frequenzaTarget, lingua) },
    { chiave: "lopa.rrf", valore: numeroO(e.rrfOttenuta) ? formattaNumero(e.rrfOttenuta, 1, lingua) : "—" },
    { chiave: "lopa.outcome", esito: typeof e.rischioAccettabile === "boolean" ? e.rischioAccettabile : null },
  ];
  if (e.pfdAggiuntivaRichiesta !== null && e.pfdAggiuntivaRichiesta !== undefined) {
    righe.push({ chiave: "lopa.additionalPfd", valore: esponente(e.pfdAggiuntivaRichiesta, lingua) });
    righe.push({
      chiave: "lopa.requiredSil",
      ...(e.silRichiesto ? { valore: `SIL ${e.silRichiesto}` } : { chiaveValore: "lopa.noSifNeeded" }),
      grassetto: true,
    });
  }
  return righe;
}

/** One cell of the risk matrix: its row (if the matrix holds one) and the hazards in it. */
export interface CellaMatrice {
  severita: number;
  probabilita: number;
  riga?: Riga;
  pericoli: number;
}

/**
 * The 25 cells, severity 5 down to 1, likelihood 1 to 5 in each. A hazard counts in the
 * cell of its own severity and likelihood, whatever risk level it stored.
 */
export function celleMatrice(matrice: readonly Riga[], pericoli: readonly Riga[]): CellaMatrice[] {
  const celle: CellaMatrice[] = [];
  for (const s of [5, 4, 3, 2, 1]) {
    for (const l of [1, 2, 3, 4, 5]) {
      celle.push({
        severita: s,
        probabilita: l,
        riga: matrice.find((r) => Number(r.severity) === s && Number(r.likelihood) === l),
        pericoli: pericoli.filter((h) => Number(h.severity) === s && Number(h.likelihood) === l).length,
      });
    }
  }
  return celle;
}

/**
 * A zone (or conduit) with SIS equipment whose achieved security level is missing or
 * below its target (1 when absent); zones without SIS equipment never are.
 */
export function zonaSottoTarget(z: Riga): boolean {
  if (Number(z.includes_sis) !== 1) return false;
  const raggiunto = z.security_level_achieved;
  const target = numeroO(z.security_level_target) ? z.security_level_target : 1;
  return !numeroO(raggiunto) || raggiunto < target;
}

/** A review date passed for a risk not closed. */
export function riesameScaduto(r: Riga, oggi: string): boolean {
  const data = typeof r.review_date === "string" ? r.review_date.slice(0, 10) : "";
  return data !== "" && r.status !== "closed" && data < oggi;
}

/**
 * The counts of the risks not closed by severity and likelihood ("S-L" keys), from the
 * inherent values or the residual ones; a risk without both values is in no cell.
 */
export function conteggiCyber(rischi: readonly Riga[], residuo: boolean): Map<string, number> {
  const out = new Map<string, number>();
  for (const r of rischi) {
    if (r.status === "closed") continue;
    const s = residuo ? r.residual_severity : r.severity;
    const l = residuo ? r.residual_likelihood : r.likelihood;
    if (!numeroO(s) || !numeroO(l)) continue;
    const k = `${s}-${l}`;
    out.set(k, (out.get(k) ?? 0) + 1);
  }
  return out;
}
