// Callouts: a quotation whose first paragraph opens with bold text is a callout, of
// the kind its bold words name ("Note", "Attenzione", "In Velmaro" …).

export type TipoRiquadro = "attenzione" | "esempio" | "app" | "suggerimento" | "nota" | "generico";

// Tried in this order; the words must end at a word boundary.
const TIPI: [RegExp, TipoRiquadro][] = [
  [/^(?:attenzione|avvertenza|warning|caution|importante|important)(?![\p{L}\p{N}_])/iu, "attenzione"],
  [/^(?:esempio|example)(?![\p{L}\p{N}_])/iu, "esempio"],
  [/^in velmaro(?![\p{L}\p{N}_])/iu, "app"],
  [/^(?:suggerimento|consiglio|tip)(?![\p{L}\p{N}_])/iu, "suggerimento"],
  [/^(?:nota|note|info)(?![\p{L}\p{N}_])/iu, "nota"],
];

/** The kind of a callout from its leading bold text. */
export function tipoRiquadro(grassetto: string): TipoRiquadro {
  const testo = grassetto.trim();
  return TIPI.find(([modello]) => modello.test(testo))?.[1] ?? "generico";
}
