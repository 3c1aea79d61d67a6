import { useLayoutEffect, type RefObject } from "react";

// A select box shows its chosen text whole: the box is widened to its longest choice
// where its form has room (its field takes as many of the form grid's columns as the
// choice needs, never more than the grid has), and where it has not, the chosen text is
// its tooltip. Measured again when the box, its grid or its choices change.

let misuratore: HTMLSpanElement | null = null;

/** The width of a text in the font of `el`, in pixels. */
function larghezzaTesto(el: HTMLElement, testo: string): number {
  if (!misuratore) {
    misuratore = document.createElement("span");
    misuratore.setAttribute("aria-hidden", "true");
    misuratore.style.cssText = "position:absolute;left:-10000px;top:0;visibility:hidden;white-space:pre";
    document.body.appendChild(misuratore);
  }
  const s = getComputedStyle(el);
  misuratore.style.font = s.font;
  misuratore.style.letterSpacing = s.letterSpacing;
  misuratore.textContent = testo;
  return misuratore.getBoundingClientRect().width;
}

/** The field of a form grid that holds `el`: the child of the nearest grid around it. */
function cellaGriglia(el: HTMLElement): { cella: HTMLElement; griglia: HTMLElement } | null {
  let figlio: HTMLElement = el;
  for (let i = 0; i < 5 && figlio.parentElement; i++) {
    const padre = figlio.parentElement;
    if (getComputedStyle(padre).display === "grid") return { cella: figlio, griglia: padre };
    figlio = padre;
  }
  return null;
}

// The columns the field takes: as many as the longest choice needs, at most the grid's.
function allarga(sel: HTMLSelectElement, serve: number): void {
  const trovata = cellaGriglia(sel);
  if (!trovata) return;
  const { cella, griglia } = trovata;
  // A field the form already lays out across the grid keeps its place.
  if (cella.dataset.colonneScelta === undefined) {
    const posto = getComputedStyle(cella);
    if (posto.gridColumnStart !== "auto" || posto.gridColumnEnd !== "auto") return;
  }
  const stile = getComputedStyle(griglia);
  const colonne = stile.gridTemplateColumns.split(" ").filter((c) => c.endsWith("px"));
  if (colonne.length < 2) {
    cella.style.gridColumn = "";
    delete cella.dataset.colonneScelta;
    return;
  }
  const colonna = parseFloat(colonne[0]);
  const spazio = parseFloat(stile.columnGap) || 0;
  // What the field needs beside its box (nothing in a plain field).
  const attorno = Math.max(0, cella.getBoundingClientRect().width - sel.getBoundingClientRect().width);
  let n = 1;
  while (n < colonne.length && n * colonna + (n - 1) * spazio < serve + attorno) n++;
  cella.style.gridColumn = n > 1 ? `span ${n}` : "";
  cella.dataset.colonneScelta = String(n);
}

function misura(sel: HTMLSelectElement): void {
  if (!sel.isConnected) return;
  const s = getComputedStyle(sel);
  const bordi =
    parseFloat(s.paddingLeft) +
    parseFloat(s.paddingRight) +
    parseFloat(s.borderLeftWidth) +
    parseFloat(s.borderRightWidth);
  let piuLunga = 0;
  for (const o of Array.from(sel.options)) piuLunga = Math.max(piuLunga, larghezzaTesto(sel, o.text));
  if (piuLunga > 0) allarga(sel, Math.ceil(piuLunga + bordi));
  const scelta = sel.selectedOptions[0]?.text ?? "";
  const larga = sel.getBoundingClientRect().width;
  if (scelta !== "" && larga > 0 && larghezzaTesto(sel, scelta) + bordi > larga + 0.5) sel.title = scelta;
  else sel.removeAttribute("title");
}

/** Keeps the chosen text of the select in `ref` whole: a wider field, else a tooltip. */
export function useSceltaIntera(ref: RefObject<HTMLSelectElement | null>, valore: unknown): void {
  useLayoutEffect(() => {
    const sel = ref.current;
    if (!sel || typeof ResizeObserver === "undefined") return;
    let richiesta = 0;
    const aggiorna = () => {
      cancelAnimationFrame(richiesta);
      richiesta = requestAnimationFrame(() => misura(sel));
    };
    misura(sel);
    const ridimensiona = new ResizeObserver(aggiorna);
    ridimensiona.observe(sel);
    const griglia = cellaGriglia(sel)?.griglia;
    if (griglia) ridimensiona.observe(griglia);
    const scelte = new MutationObserver(aggiorna);
    scelte.observe(sel, { childList: true, subtree: true, characterData: true });
    sel.addEventListener("change", aggiorna);
    return () => {
      cancelAnimationFrame(richiesta);
      ridimensiona.disconnect();
      scelte.disconnect();
      sel.removeEventListener("change", aggiorna);
    };
  }, [ref, valore]);
}
