import { traduci } from "../../catalogo/catalogo";

// How a SIL and a SIL capability read.

/**
 * A SIL value as text: 0 reads "not allowed" (with the SIL wording when `sil` is set),
 * any other number as itself ("SIL 2" with `sil`), anything else "—".
 */
export function silTesto(valore: unknown, sil = false): string {
  if (typeof valore !== "number" || !Number.isFinite(valore)) return "—";
  if (valore === 0) return traduci(sil ? "validation.silNotAllowed" : "validation.notAllowed");
  return sil ? `SIL ${valore}` : String(valore);
}

/**
 * The SIL a device allows: the lower of its SIL capability (when set and not 0) and the
 * SIL its SFF allows (0 included); nothing when neither is a number.
 */
export function silMinimo(capacita: unknown, silDaSff: unknown): number | null {
  const candidati: number[] = [];
  if (typeof capacita === "number" && Number.isFinite(capacita) && capacita !== 0) candidati.push(capacita);
  if (typeof silDaSff === "number" && Number.isFinite(silDaSff)) candidati.push(silDaSff);
  return candidati.length === 0 ? null : Math.min(...candidati);
}
