import { useCallback, useEffect, useRef, useState } from "react";

// What the user typed into the boxes of one part of the page (a dialog), seen from the
// page itself rather than from the form that owns the values: every box of the part
// counts, whatever component draws it and whether or not its value has been read yet (a
// number or a date is read only when its box is left). A box counts as changed once its
// text, choice or tick differs from what it held when the user first reached it.
//
// A search box or a filter only chooses what is shown: it is marked `data-filtro` (on
// itself or on an element around it) and never counts.

type Casella = HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement;

/** Input types that hold no typed data of the form. */
const TIPI_SENZA_DATO = new Set(["button", "submit", "reset", "file", "hidden", "image", "search"]);

/** The box an event concerns, when it is a box whose content is data of the form. */
export function casellaDato(el: EventTarget | null): Casella | null {
  if (!(el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement)) {
    return null;
  }
  if (el instanceof HTMLInputElement && TIPI_SENZA_DATO.has(el.type)) return null;
  if (el.closest("[data-filtro]") !== null) return null;
  return el;
}

/** What a box holds now, as one text: its tick for a check box or a radio button. */
function contenuto(el: Casella): string {
  if (el instanceof HTMLInputElement && (el.type === "checkbox" || el.type === "radio")) return String(el.checked);
  return el.value;
}

/**
 * Watches the boxes inside the element given to `collega` (a dialog's panel): `toccati`
 * is true while some box holds something other than what it held when the user first
 * reached it (focus, a press, a key), or when a box changed before it was ever reached
 * (its earlier content is then unknown). `ricomincia` takes what the boxes hold now as
 * the new starting point (after a discard, after a save). The watch ends, and starts
 * afresh, when the element goes.
 */
export function useCampiToccati(): {
  collega: (el: HTMLElement | null) => void;
  toccati: boolean;
  ricomincia: () => void;
} {
  const [toccati, setToccati] = useState(false);
  const partenza = useRef(new Map<Casella, string>());
  const ignota = useRef(false);
  const staccaAscolto = useRef<(() => void) | null>(null);

  const valuta = useCallback(() => {
    let diversi = ignota.current;
    for (const [el, prima] of partenza.current) {
      if (!el.isConnected) partenza.current.delete(el);
      else if (contenuto(el) !== prima) diversi = true;
    }
    setToccati(diversi);
  }, []);

  const ricomincia = useCallback(() => {
    partenza.current.clear();
    ignota.current = false;
    setToccati(false);
  }, []);

  const collega = useCallback(
    (el: HTMLElement | null) => {
      staccaAscolto.current?.();
      staccaAscolto.current = null;
      ricomincia();
      if (el === null) return;
      // Reached: what the box holds before any change is its starting point.
      const raggiunta = (e: Event) => {
        const c = casellaDato(e.target);
        if (c !== null && !partenza.current.has(c)) partenza.current.set(c, contenuto(c));
      };
      const cambiata = (e: Event) => {
        const c = casellaDato(e.target);
        if (c === null) return;
        if (!partenza.current.has(c)) {
          // A check box ticked through its label was not reached itself: it held the other tick.
          if (c instanceof HTMLInputElement && c.type === "checkbox") partenza.current.set(c, String(!c.checked));
          else ignota.current = true;
        }
        valuta();
      };
      const eventi: [string, (e: Event) => void][] = [
        ["focusin", raggiunta],
        ["pointerdown", raggiunta],
        ["keydown", raggiunta],
        ["input", cambiata],
        ["change", cambiata],
      ];
      for (const [nome, f] of eventi) el.addEventListener(nome, f, true);
      staccaAscolto.current = () => {
        for (const [nome, f] of eventi) el.removeEventListener(nome, f, true);
      };
    },
    [ricomincia, valuta],
  );

  useEffect(() => () => staccaAscolto.current?.(), []);
  return { collega, toccati, ricomincia };
}
