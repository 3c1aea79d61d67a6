import type { DatiSifSrs, Riga, RigaIoSrs } from "../api";
import { formattaEsponenziale, formattaNumero } from "../catalogo/formati";
import type { Lingua } from "../catalogo/lingua";
import { normalizzaRicerca, normalizzaTesto } from "../registri/righe";
import { testo } from "../componenti/testo";
import { BANDE_PREDEFINITE, esp, numero, testoBanda } from "../sif/logica";

// What the SRS screen computes over rows and the SIF data without drawing anything:
// the workflow buttons by status, search and filter, the summary counts, the target
// suggestion and the trip text of an input device.

/** The workflow actions offered in each status, in order. */
export const AZIONI_SRS_PER_STATO: Readonly<Record<string, readonly string[]>> = {
  draft: ["submit_review"],
  review: ["review", "approve"],
  approved: ["implement"],
};

export const STATI_SRS = ["draft", "review", "approved", "implemented", "obsolete"] as const;

/** The actions of a status; none for a status without any. */
export function azioniSrs(stato: unknown): readonly string[] {
  const s = testo(stato);
  return Object.prototype.hasOwnProperty.call(AZIONI_SRS_PER_STATO, s) ? AZIONI_SRS_PER_STATO[s] : [];
}

/** An SRS can be edited in these statuses (by the editing roles). */
export function srsModificabile(stato: unknown): boolean {
  return stato === "draft" || stato === "review";
}

/** The row label: document number and title joined by " — ", an empty part left out. */
export function etichettaSrs(r: Riga): string {
  return [testo(r.document_number).trim(), testo(r.title).trim()].filter((x) => x !== "").join(" — ");
}

/**
 * The rows kept by the search text and the status filter: the text (trimmed, lower case)
 * must be in the title, the document number or the code of the row's SIF; the status
 * must equal the filter. Empty ones keep every row.
 */
export function filtraSrs(righe: readonly Riga[], sif: readonly Riga[], ricerca: string, stato: string): Riga[] {
  const q = normalizzaRicerca(ricerca.trim());
  const codici = new Map(sif.map((s) => [Number(s.id), testo(s.sif_id)]));
  return righe.filter((r) => {
    if (stato !== "" && r.status !== stato) return false;
    if (q === "") return true;
    const testi = [testo(r.title), testo(r.document_number), codici.get(Number(r.sif_id)) ?? ""];
    return testi.some((x) => normalizzaTesto(x).includes(q));
  });
}

/** The counts of the summary line over every SRS row. */
export function riepilogoSrs(righe: readonly Riga[]): Record<string, number> {
  const conta: Record<string, number> = { total: righe.length, draft: 0, review: 0, approved: 0, implemented: 0 };
  for (const r of righe) {
    const s = testo(r.status);
    if (s in conta && s !== "total") conta[s] += 1;
  }
  return conta;
}

function comeNumero(v: unknown): number | null {
  if (typeof v === "number") return Number.isFinite(v) ? v : null;
  if (typeof v === "string" && v.trim() !== "") {
    const n = Number(v);
    return Number.isFinite(n) ? n : null;
  }
  return null;
}

/**
 * The target that the SIF data gives for the form's SIL, when the form's target differs
 * from it; null when there is nothing to suggest.
 */
export function targetSuggerito(dati: { bersagli: unknown } | null, valori: Riga): number | null {
  if (!dati || !Array.isArray(dati.bersagli)) return null;
  const sil = comeNumero(valori.sil_requirement);
  if (sil === null) return null;
  const voce = (dati.bersagli as Riga[]).find((b) => numero(b.sil) === sil);
  const s = voce ? numero(voce.target) : null;
  if (s === null) return null;
  return comeNumero(valori.pfd_target) === s ? null : s;
}

/** The suggested target as the button shows it: 1.00E-03, with a decimal comma in Italian. */
export function testoTarget(valore: number, lingua: Lingua): string {
  return formattaEsponenziale(valore, 2, lingua);
}

/** An input's trip text: the condition and the value (at most four decimals), empty parts left out. */
export function testoTrip(r: Pick<RigaIoSrs, "condizioneTrip" | "valoreTrip">, lingua: Lingua): string {
  return [testo(r.condizioneTrip).trim(), formattaNumero(r.valoreTrip, 4, lingua)].filter((x) => x !== "").join(" ");
}

/** The fields of the form's sections, in order. */
export function campiSezioni(sezioni: readonly { campi: readonly string[] }[]): string[] {
  return sezioni.flatMap((s) => [...s.campi]);
}

/** Completion entries ordered by the position of their field in the form; unknown fields last. */
export function ordinaPerCampo<T extends { campo?: unknown }>(voci: readonly T[], campi: readonly string[]): T[] {
  const pos = (c: unknown) => {
    const i = campi.indexOf(testo(c));
    return i < 0 ? campi.length : i;
  };
  return [...voci].sort((a, b) => pos(a.campo) - pos(b.campo));
}

/**
 * The SIF's target and required band in the window's number form, as the SIF's
 * Calculation tab writes them ("< 1E-02", "1E-03 ≤ PFDavg < 1E-02", a decimal comma in
 * Italian); the texts of the SIF data as they come when the SIL has no band.
 */
export function testiBandaSrs(
  dati: Pick<DatiSifSrs, "sil" | "demandMode" | "metrica" | "target" | "targetTesto" | "intervalloTesto">,
  lingua: Lingua,
): { target: string; banda: string } {
  const target = typeof dati.target === "number" ? `< ${esp(dati.target, 0, lingua)}` : testo(dati.targetTesto);
  const bande = BANDE_PREDEFINITE[dati.demandMode === "high" ? "high" : "low"];
  const banda = testoBanda(dati.sil, testo(dati.metrica), bande, lingua) || testo(dati.intervalloTesto);
  return { target, banda };
}
