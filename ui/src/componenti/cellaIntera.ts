import type { SyntheticEvent } from "react";

// A list cell cut to its column's width with "…" shows its whole text on hover: the
// pointer entering a cell gives it the text as its tooltip while the text does not fit,
// and takes the tooltip away once it fits. The cut is drawn by the style only, so the
// cell's text itself stays whole for a screen reader.

/** Gives the cell under the pointer its whole text as a tooltip while the text is cut. */
export function mostraCellaIntera(e: SyntheticEvent<HTMLElement>): void {
  const cella = (e.target as Element).closest?.("td");
  if (!(cella instanceof HTMLElement) || !e.currentTarget.contains(cella)) return;
  const intero = (cella.textContent ?? "").trim();
  if (intero !== "" && cella.scrollWidth > cella.clientWidth) {
    // A value that carries its own tooltip (a long text cut at a fixed length) keeps it.
    if (cella.title !== intero && !cella.querySelector("[title]")) cella.title = intero;
  } else if (cella.hasAttribute("title")) {
    cella.removeAttribute("title");
  }
}
