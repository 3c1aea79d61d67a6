import { useCallback, useEffect, useRef, useState } from "react";

// What the user typed into the boxes of one part of the page (a dialog), seen from the
// page itself rather than from the form that owns the values: every box of the part
// counts, whatever component draws it and whether or not its value has been read yet (a
// number or a date is read only when its box is left). A box the user changed counts
// while its text, choice or tick differs from what it held before the user changed it.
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

/** What a box holds now, as one text: its tick for a check box, its group's choice for a radio button. */
function contenuto(el: Casella): string {
  if (el instanceof HTMLInputElement && el.type === "checkbox") return String(el.checked);
  if (el instanceof HTMLInputElement && el.type === "radio") {
    if (el.name === "") return String(el.checked);
    const gruppo = el.form ?? el.closest("[data-dialogo]") ?? el.ownerDocument;
    const scelto = [...gruppo.querySelectorAll<HTMLInputElement>("input[type=radio]")].find(
      (r) => r.name === el.name && r.checked,
    );
    return scelto?.value ?? "";
  }
  return el.value;
}

/** The boxes of data inside an element. */
function caselleIn(el: Element): Casella[] {
  return [...el.querySelectorAll("input, textarea, select")].map(casellaDato).filter((c) => c !== null);
}

/**
 * Watches the boxes inside the element given to `collega` (a dialog's panel): `toccati`
 * is true while some box the user changed holds something other than its starting point:
 * what it held when it came on the page, or when the user last reached it (focus, a
 * press, a key) before changing it, so that a value the program put in meanwhile (a
 * proposed code) is no edit. `ricomincia` takes what the boxes hold now as the new
 * starting point (after a discard, after a save); `avvisa` hears every change of
 * `toccati` at once. The watch ends, and starts afresh, when the element goes.
 */
export function useCampiToccati(avvisa?: (toccati: boolean) => void): {
  collega: (el: HTMLElement | null) => void;
  toccati: boolean;
  ricomincia: () => void;
} {
  const [toccati, setToccati] = useState(false);
  const partenza = useRef(new Map<Casella, string>());
  const cambiate = useRef(new Set<Casella>());
  const elemento = useRef<HTMLElement | null>(null);
  const staccaAscolto = useRef<(() => void) | null>(null);
  // Told at once, besides the state: a way out taken right after a change (or after a box
  // went) meets the guard as it is, not as the next drawing of the page will say.
  const avvisaOra = useRef(avvisa);
  useEffect(() => {
    avvisaOra.current = avvisa;
  });

  const valuta = useCallback(() => {
    // A box no longer on the page (a step of the dialog that went) holds nothing any more.
    let diversi = false;
    for (const c of cambiate.current) {
      if (!c.isConnected) cambiate.current.delete(c);
      else if (contenuto(c) !== partenza.current.get(c)) diversi = true;
    }
    setToccati(diversi);
    avvisaOra.current?.(diversi);
  }, []);

  const ricomincia = useCallback(() => {
    partenza.current.clear();
    cambiate.current.clear();
    for (const c of elemento.current ? caselleIn(elemento.current) : []) partenza.current.set(c, contenuto(c));
    setToccati(false);
    avvisaOra.current?.(false);
  }, []);

  const collega = useCallback(
    (el: HTMLElement | null) => {
      staccaAscolto.current?.();
      staccaAscolto.current = null;
      elemento.current = el;
      ricomincia();
      if (el === null) return;
      const raggiunta = (e: Event) => {
        const c = casellaDato(e.target);
        if (c !== null && !cambiate.current.has(c)) partenza.current.set(c, contenuto(c));
      };
      const cambiata = (e: Event) => {
        const c = casellaDato(e.target);
        if (c === null) return;
        cambiate.current.add(c);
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
      // Boxes that come later start from what they hold when they come.
      const cambiamenti = new MutationObserver(() => {
        for (const c of caselleIn(el)) if (!partenza.current.has(c)) partenza.current.set(c, contenuto(c));
        if (cambiate.current.size > 0) valuta();
      });
      cambiamenti.observe(el, { childList: true, subtree: true });
      staccaAscolto.current = () => {
        for (const [nome, f] of eventi) el.removeEventListener(nome, f, true);
        cambiamenti.disconnect();
      };
    },
    [ricomincia, valuta],
  );

  useEffect(() => () => staccaAscolto.current?.(), []);
  return { collega, toccati, ricomincia };
}
