// Heading anchors of the help documents: every heading gets an id made from its text,
// so that links, the contents and the window's address can name a section.

// Everything but letters, combining marks, digits and other numbers, connector
// punctuation ("_"), spaces and hyphens is dropped from an anchor.
const ESCLUSI = /[^\p{L}\p{M}\p{N}\p{Pc} -]/gu;

/**
 * The anchor of a heading text: trimmed, lower-cased, every character that is not a
 * letter, mark, number, connector, space or hyphen deleted, each space made a hyphen.
 * "18.1 English / Italian glossary" → "181-english--italian-glossary".
 */
export function ancoraDaTesto(testo: string): string {
  return testo.trim().toLowerCase().replace(ESCLUSI, "").replaceAll(" ", "-");
}

/**
 * Hands out the anchors of one document in heading order: the first heading with a
 * given anchor takes it as is, the n-th repeat takes it followed by "-n".
 */
export function creaAssegnatoreAncore(): (testo: string) => string {
  const visti = new Map<string, number>();
  return (testo) => {
    const base = ancoraDaTesto(testo);
    const volte = visti.get(base) ?? 0;
    visti.set(base, volte + 1);
    return volte === 0 ? base : `${base}-${volte}`;
  };
}
