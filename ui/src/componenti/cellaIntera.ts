import type { SyntheticEvent } from "react";

// A list cell whose text cannot be read whole shows it on hover: the pointer entering a
// cell gives it the text as its tooltip while the text is cut with "…" or lies partly
// under a column kept in sight at an edge of the list, and takes the tooltip away once
// it is whole in sight. The cut is drawn by the style only, so the cell's text itself
// stays whole for a screen reader.

/** Class of the cells kept in sight at the list's left and right edges. */
const FISSE = ".registro-fissa-sinistra, .registro-fissa-destra";
/** A cell's own box of its text, when it has one: the text is cut at its edge. */
const TESTO = ":scope > .registro-testo";

// Whether the cell's text is cut with "…", at the cell's edge or at its text box's.
function tagliata(cella: HTMLElement): boolean {
  const testo = cella.querySelector<HTMLElement>(TESTO);
  return cella.scrollWidth > cella.clientWidth || (testo !== null && testo.scrollWidth > testo.clientWidth);
}

// Whether part of the cell's text lies under a cell kept in sight in the same row.
function sottoFissa(cella: HTMLElement): boolean {
  const riga = cella.parentElement;
  if (!riga || cella.matches(FISSE)) return false;
  const r = document.createRange();
  r.selectNodeContents(cella);
  const testo = r.getBoundingClientRect();
  const box = (cella.querySelector<HTMLElement>(TESTO) ?? cella).getBoundingClientRect();
  const sinistra = Math.max(testo.left, box.left);
  const destra = Math.min(testo.right, box.right);
  if (destra <= sinistra) return false;
  for (const f of Array.from(riga.querySelectorAll<HTMLElement>(FISSE))) {
    const b = f.getBoundingClientRect();
    if (b.left < destra - 0.5 && b.right > sinistra + 0.5) return true;
  }
  return false;
}

/** Gives the cell under the pointer its whole text as a tooltip while it is not all in sight. */
export function mostraCellaIntera(e: SyntheticEvent<HTMLElement>): void {
  const cella = (e.target as Element).closest?.("td");
  if (!(cella instanceof HTMLElement) || !e.currentTarget.contains(cella)) return;
  const intero = (cella.textContent ?? "").trim();
  if (intero !== "" && (tagliata(cella) || sottoFissa(cella))) {
    // A value that carries its own tooltip (a long text cut at a fixed length) keeps it.
    if (cella.title !== intero && !cella.querySelector("[title]")) cella.title = intero;
  } else if (cella.hasAttribute("title")) {
    cella.removeAttribute("title");
  }
}

/**
 * Gives the column header under the pointer its whole title as a tooltip while the title
 * is cut with "…" or hidden by a column kept in sight, and takes it away once the title is
 * whole in sight. A header with a hint has a tooltip of its own, its title and the hint,
 * wherever the pointer is on it.
 */
export function mostraIntestazioneIntera(e: SyntheticEvent<HTMLElement>): void {
  const th = (e.target as Element).closest?.("th");
  if (!(th instanceof HTMLElement) || !e.currentTarget.contains(th)) return;
  const testo = th.querySelector<HTMLElement>(TESTO);
  if (!testo) return;
  const intero = (testo.textContent ?? "").trim();
  const tagliato =
    intero !== "" &&
    !th.hasAttribute("title") &&
    (Array.from(testo.querySelectorAll<HTMLElement>(".truncate")).some((x) => x.scrollWidth > x.clientWidth) ||
      sottoFissa(th));
  if (tagliato) {
    if (testo.title !== intero) testo.title = intero;
  } else if (testo.hasAttribute("title")) {
    testo.removeAttribute("title");
  }
}
