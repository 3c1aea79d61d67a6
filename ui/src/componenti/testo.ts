// A stored value as the text a screen shows.

/**
 * The text of a stored value: a text as it stands, a finite number or an integer as its
 * digits, anything else (null, a missing member, an object) as the empty text.
 */
export function testo(v: unknown): string {
  if (typeof v === "string") return v;
  if ((typeof v === "number" && Number.isFinite(v)) || typeof v === "bigint") return String(v);
  return "";
}
