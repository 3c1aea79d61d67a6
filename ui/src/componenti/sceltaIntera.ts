import { useLayoutEffect, type RefObject } from "react";

// A select box keeps to its column: it is never wider than the room its form gives it,
// and a chosen text longer than the box is its tooltip, so that it can be read whole on
// hover. Measured again when the box or its choices change.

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

function misura(sel: HTMLSelectElement): void {
  if (!sel.isConnected) return;
  const s = getComputedStyle(sel);
  const bordi =
    parseFloat(s.paddingLeft) +
    parseFloat(s.paddingRight) +
    parseFloat(s.borderLeftWidth) +
    parseFloat(s.borderRightWidth);
  const scelta = sel.selectedOptions[0]?.text ?? "";
  const larga = sel.getBoundingClientRect().width;
  if (scelta !== "" && larga > 0 && larghezzaTesto(sel, scelta) + bordi > larga + 0.5) sel.title = scelta;
  else sel.removeAttribute("title");
}

/** Gives the select in `ref` its chosen text as a tooltip while the box is too narrow for it. */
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
