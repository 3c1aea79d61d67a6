import type { Riga } from "../api";
import { tonoStato, type Tono } from "../componenti/Badge";
import { dataDi, passata, type Finestra } from "../cruscotto/logica";

export type { Tono };

// The computed states of the functional-safety-management registers: assessments by
// stage, audits past their dates, competence reviews. Dates compare as texts by their
// first ten characters, against the same calendar day as the dashboard.

export const FASI = [1, 2, 3, 4, 5] as const;

/** An assessment not completed whose planned date has passed. */
export function fsaScaduta(r: Riga, f: Finestra): boolean {
  return r.status !== "completed" && passata(dataDi(r.planned_date), f);
}

/** The tone of an assessment's status; red for one not started whose planned date has passed. */
export function tonoStatoFsa(r: Riga, f: Finestra): Tono {
  const tono = tonoStato("fs_assessment.status", r.status);
  return tono === "grigio" && fsaScaduta(r, f) ? "rosso" : tono;
}

export function tonoEsitoFsa(esito: unknown): Tono | null {
  if (esito === "passed") return "verde";
  if (esito === "passed_with_actions") return "giallo";
  if (esito === "failed") return "rosso";
  return null;
}

/** The date an assessment is known by: its assessment date, else its planned date. */
export function dataRiferimento(r: Riga): string {
  return r.assessment_date !== null && r.assessment_date !== undefined
    ? dataDi(r.assessment_date)
    : dataDi(r.planned_date);
}

/** The stages 1 to 5 that no assessment has. */
export function fasiMancanti(righe: readonly Riga[]): number[] {
  const presenti = new Set(righe.map((r) => Number(r.stage)));
  return FASI.filter((s) => !presenti.has(s));
}

/**
 * The assessment a stage's card shows: among its rows, latest reference date first, the
 * first completed one, else the first one; null for a stage without rows.
 */
export function rappresentante(righe: readonly Riga[], fase: number): { riga: Riga; quante: number } | null {
  const della = righe.filter((r) => Number(r.stage) === fase);
  if (della.length === 0) return null;
  const ordinate = [...della].sort((a, b) => {
    const da = dataRiferimento(a);
    const db = dataRiferimento(b);
    return da < db ? 1 : da > db ? -1 : 0;
  });
  return { riga: ordinate.find((r) => r.status === "completed") ?? ordinate[0], quante: della.length };
}

/** The stage of a new assessment: the first missing one, else 1. */
export function faseNuova(righe: readonly Riga[]): number {
  return fasiMancanti(righe)[0] ?? 1;
}

export function auditPianificataPassata(r: Riga, f: Finestra): boolean {
  return (r.status === "planned" || r.status === "in_progress") && passata(dataDi(r.planned_date), f);
}

export function auditFollowUpPassato(r: Riga, f: Finestra): boolean {
  return r.status === "completed" && passata(dataDi(r.follow_up_date), f);
}

/** The tone of an audit's status; red past its planned or follow-up date. */
export function tonoStatoAudit(r: Riga, f: Finestra): Tono {
  if (auditPianificataPassata(r, f) || auditFollowUpPassato(r, f)) return "rosso";
  return tonoStato("fs_audit.status", r.status);
}

export function tonoEsitoAudit(esito: unknown): Tono | null {
  if (esito === null || esito === undefined || esito === "") return null;
  if (esito === "compliant") return "verde";
  if (esito === "minor_findings") return "giallo";
  if (esito === "major_findings") return "rosso";
  return "grigio";
}

/** The latest audit date among completed and closed audits, or null. */
export function ultimoAudit(righe: readonly Riga[]): string | null {
  let ultima: string | null = null;
  for (const r of righe) {
    if (r.status !== "completed" && r.status !== "closed") continue;
    const d = dataDi(r.audit_date);
    if (d !== "" && (ultima === null || d > ultima)) ultima = d;
  }
  return ultima;
}

export type StatoRevisione = "scaduta" | "inScadenza" | "valida" | "senzaData";

/** A competence record's review: overdue, due within 60 days, up to date or without a date. */
export function statoRevisione(r: Riga, f: Finestra): StatoRevisione {
  const d = dataDi(r.next_review_date);
  if (d === "") return "senzaData";
  if (d < f.oggi) return "scaduta";
  return d <= f.limite ? "inScadenza" : "valida";
}

export const TONI_REVISIONE: Record<StatoRevisione, Tono> = {
  scaduta: "rosso",
  inScadenza: "giallo",
  valida: "verde",
  senzaData: "grigio",
};
