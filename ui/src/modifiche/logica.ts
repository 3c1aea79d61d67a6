import type { Attore, DatiAzioneProgramma, Riga } from "../api";
import type { Tono } from "../componenti/Badge";
import {
  AZIONI_STATO_MOC,
  AZIONI_STATO_PROGRAMMA,
  azioniDiStato,
  RUOLI_AZIONE_MOC,
  RUOLI_AZIONE_PROGRAMMA,
  type AzioneMoc,
  type AzioneProgramma,
} from "../registri/cicloVita";
import { testo } from "../componenti/testo";
import { haRuolo } from "../stato/ruoli";

// What the screens of change requests and application programs compute: counts by
// status, the tones of test results, the steps of the workflow view, the
// buttons a user is offered and the data a dialog sends.

export const STATI_MOC = ["requested", "analysis", "approved", "implemented", "verified", "rejected"] as const;
export const STATI_PROGRAMMA = ["development", "verified", "tested", "released", "superseded"] as const;

/** The steps of the workflow views, in order (a final side status is shown on its own). */
export const PASSI_MOC = ["requested", "analysis", "approved", "implemented", "verified"] as const;
export const PASSI_PROGRAMMA = ["development", "verified", "tested", "released"] as const;

export function tonoEsitoProva(esito: unknown): Tono {
  if (esito === "passed") return "verde";
  if (esito === "passed_with_remarks") return "giallo";
  if (esito === "failed") return "rosso";
  return "grigio";
}

/** How many rows hold each of the statuses, in their order. */
export function conteggiStati(righe: readonly Riga[], stati: readonly string[]): { stato: string; numero: number }[] {
  return stati.map((stato) => ({ stato, numero: righe.filter((r) => r.status === stato).length }));
}

export type FasePasso = "fatto" | "corrente" | "dopo";

/**
 * The steps of a workflow view for a row's status: the steps before it done, it current,
 * the later ones to come. A status that is not a step leaves every step to come.
 */
export function passiFlusso(passi: readonly string[], stato: unknown): { stato: string; fase: FasePasso }[] {
  const i = passi.findIndex((p) => p === stato);
  return passi.map((p, j) => ({ stato: p, fase: i < 0 || j > i ? "dopo" : j === i ? "corrente" : "fatto" }));
}

/** The request's actions the user is offered, in button order. */
export function azioniMoc(stato: unknown, attore: Pick<Attore, "ruoli"> | null): AzioneMoc[] {
  return azioniDiStato(AZIONI_STATO_MOC, stato).filter((a) => haRuolo(attore, RUOLI_AZIONE_MOC[a]));
}

/** The version's actions the user is offered, in button order. */
export function azioniProgramma(stato: unknown, attore: Pick<Attore, "ruoli"> | null): AzioneProgramma[] {
  return azioniDiStato(AZIONI_STATO_PROGRAMMA, stato).filter((a) => haRuolo(attore, RUOLI_AZIONE_PROGRAMMA[a]));
}

/** A released or superseded version: read-only, not deletable, its links fixed. */
export function programmaChiuso(riga: Riga): boolean {
  return riga.status === "released" || riga.status === "superseded";
}

/** The fields of an open action dialog. */
export interface CampiDialogo {
  data: string;
  note: string;
  esito: string;
}

/** The dialog's fields as a request's action opens them. */
export function campiMoc(riga: Riga, oggi: string): CampiDialogo {
  return { data: oggi, note: testo(riga.verification_notes), esito: "" };
}

/** The dialog's fields as a version's "verify" or "test" opens them. */
export function campiProgramma(riga: Riga, azione: "verify" | "test", oggi: string): CampiDialogo {
  if (azione === "verify") {
    return {
      data: testo(riga.verification_date).slice(0, 10) || oggi,
      note: testo(riga.verification_notes),
      esito: "",
    };
  }
  return {
    data: testo(riga.test_date).slice(0, 10) || oggi,
    note: testo(riga.test_notes),
    esito: testo(riga.test_result),
  };
}

/** The data a version's action sends: the dialog's fields for "verify" and "test", none otherwise. */
export function datiProgramma(azione: AzioneProgramma, campi: CampiDialogo): DatiAzioneProgramma | null {
  if (azione === "verify") return { note: campi.note, esito: null, data: campi.data };
  if (azione === "test") return { note: campi.note, esito: campi.esito, data: campi.data };
  return null;
}

/** The label of a SIF in the link select: its code and title, the empty ones left out. */
export function etichettaSif(sif: Riga): string {
  return [testo(sif.sif_id), testo(sif.title)].filter((s) => s.trim() !== "").join(" — ");
}
