import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from "react";
import { ancoraDaTesto } from "./ancore";
import { testoVisibile } from "./ricerca";

// The page view of a help document: jumps to anchors, the place being read kept while the
// article grows, the contents from the article's headings and the heading being read.

/** One entry of the contents: a level-2 or level-3 heading of the article. */
export interface VoceIndice {
  id: string;
  testo: string;
  livello: 2 | 3;
}

// The reading line: the active heading is the last one that reached this far below the
// top of the document area.
const LINEA_LETTURA = 90;
// Scrolled further than this, the back-to-top button shows.
const SOGLIA_TORNA_SU = 600;

const TITOLI = "h2[id], h3[id]";

export interface LetturaAiuto {
  /** The scrolling document area. */
  area: RefObject<HTMLElement | null>;
  /** The article, built afresh for every load. */
  articolo: RefObject<HTMLElement | null>;
  /** The side panel of the contents. */
  pannello: RefObject<HTMLElement | null>;
  /** Jumps to an anchor (null: the top), instantly unless told otherwise. */
  scorriA: (obiettivo: string | null, comportamento?: ScrollBehavior) => void;
  /** The contents shown: every level-2 entry and the level-3 entries of the section being read. */
  vociVisibili: VoceIndice[];
  /** The heading being read. */
  attivo: string | null;
  /** Whether the back-to-top button shows. */
  tornaSu: boolean;
}

/**
 * The page view of the article of load `contatore`. After every load the contents are
 * taken from its headings and the page goes to the anchor waiting in `ancoraInAttesa`
 * (or to the top).
 */
export function useLetturaAiuto(contatore: number, ancoraInAttesa: RefObject<string | null>): LetturaAiuto {
  const area = useRef<HTMLElement>(null);
  const articolo = useRef<HTMLElement>(null);
  const pannello = useRef<HTMLElement>(null);
  const [indice, setIndice] = useState<VoceIndice[]>([]);
  // Notes the place being read (set by the effect that keeps it while the article grows).
  const segnaLuogo = useRef<() => void>(() => {});

  // Jumps are instant: a smooth scroll down a long document brings lazy pictures into view,
  // the article grows under it and keeping the place interrupts the animation halfway. An
  // instant jump notes the heading as the place at once, and growth above keeps it there.
  const scorriA = useCallback((obiettivo: string | null, comportamento: ScrollBehavior = "instant") => {
    if (!obiettivo) {
      area.current?.scrollTo?.({ top: 0, behavior: comportamento });
      if (comportamento !== "smooth") segnaLuogo.current();
      return;
    }
    const conId = Array.from(articolo.current?.querySelectorAll<HTMLElement>("[id]") ?? []);
    const trovato = conId.find((e) => e.id === obiettivo) ?? conId.find((e) => e.id === ancoraDaTesto(obiettivo));
    if (!trovato) return;
    trovato.scrollIntoView?.({ block: "start", behavior: comportamento });
    if (comportamento !== "smooth") segnaLuogo.current();
    const { pathname, search } = window.location;
    window.history.replaceState(window.history.state, "", `${pathname}${search}#${encodeURIComponent(trovato.id)}`);
  }, []);

  // After every load: the contents from the article's headings, then the waiting anchor (or the top).
  useLayoutEffect(() => {
    if (contatore === 0) return;
    const titoli = Array.from(articolo.current?.querySelectorAll<HTMLElement>(TITOLI) ?? []);
    setIndice(titoli.map((h) => ({ id: h.id, testo: testoVisibile(h), livello: h.tagName === "H2" ? 2 : 3 })));
    const quadro = requestAnimationFrame(() => {
      const ancora = ancoraInAttesa.current;
      ancoraInAttesa.current = null;
      scorriA(ancora, "instant");
    });
    return () => cancelAnimationFrame(quadro);
  }, [contatore, scorriA, ancoraInAttesa]);

  useMantieniLuogo(area, articolo, segnaLuogo, contatore);
  const { attivo, tornaSu } = usePosizioneLettura(area, articolo, indice);
  const vociVisibili = useMemo(() => vociDaMostrare(indice, attivo), [indice, attivo]);

  // The entry being read stays in sight in the contents.
  useEffect(() => {
    if (attivo === null) return;
    const voce = Array.from(pannello.current?.querySelectorAll<HTMLElement>("[data-ancora]") ?? []).find(
      (e) => e.dataset.ancora === attivo,
    );
    voce?.scrollIntoView?.({ block: "nearest" });
  }, [attivo]);

  return { area, articolo, pannello, scorriA, vociVisibili, attivo, tornaSu };
}

/** Every level-2 entry, and the level-3 entries of the section `attivo` is in. */
function vociDaMostrare(indice: readonly VoceIndice[], attivo: string | null): VoceIndice[] {
  let sezione: string | null = null;
  let sezioneAttiva: string | null = null;
  for (const v of indice) {
    if (v.livello === 2) sezione = v.id;
    if (v.id === attivo) sezioneAttiva = sezione;
  }
  sezione = null;
  return indice.filter((v) => {
    if (v.livello === 2) sezione = v.id;
    return v.livello === 2 || (sezioneAttiva !== null && sezione === sezioneAttiva);
  });
}

/**
 * Pictures (loaded lazily) and the formulas' fonts make the article grow after it is shown,
 * often above the place being read, which would slide away from the heading just jumped
 * to. The place is kept: the block at the top of the document area stays where it was
 * whenever the article changes size. `segnaLuogo` is set to note the place at once.
 */
function useMantieniLuogo(
  area: RefObject<HTMLElement | null>,
  articolo: RefObject<HTMLElement | null>,
  segnaLuogo: RefObject<() => void>,
  contatore: number,
): void {
  useEffect(() => {
    const zona = area.current;
    const corpo = articolo.current;
    if (!zona || !corpo || typeof ResizeObserver === "undefined") return;
    let segno: { blocco: Element; distanza: number; posizione: number } | null = null;
    const misura = () => {
      segno = null;
      if (zona.scrollTop <= 0) return;
      const cima = zona.getBoundingClientRect().top;
      const blocchi = corpo.children;
      // The first block whose bottom is below the top of the area (blocks are in page order).
      let basso = 0;
      let alto = blocchi.length - 1;
      while (basso < alto) {
        const mezzo = (basso + alto) >> 1;
        if (blocchi[mezzo].getBoundingClientRect().bottom > cima) alto = mezzo;
        else basso = mezzo + 1;
      }
      const blocco = blocchi[basso];
      if (blocco) segno = { blocco, distanza: blocco.getBoundingClientRect().top - cima, posizione: zona.scrollTop };
    };
    const mantieni = () => {
      if (segno?.blocco.isConnected) {
        const scarto = segno.blocco.getBoundingClientRect().top - zona.getBoundingClientRect().top - segno.distanza;
        if (Math.abs(scarto) >= 1) zona.scrollTop += scarto;
      }
      misura();
    };
    // A scroll event that reports no movement (the one that follows a jump can come after
    // the pictures it brought into view have already grown the article) keeps the place.
    const suScorrimento = () => {
      if (segno === null || zona.scrollTop !== segno.posizione) misura();
    };
    zona.addEventListener("scroll", suScorrimento, { passive: true });
    segnaLuogo.current = misura;
    misura();
    const osservatore = new ResizeObserver(mantieni);
    osservatore.observe(corpo);
    return () => {
      zona.removeEventListener("scroll", suScorrimento);
      segnaLuogo.current = () => {};
      osservatore.disconnect();
    };
  }, [area, articolo, segnaLuogo, contatore]);
}

/**
 * The heading being read and whether the back-to-top button shows: at most once per frame
 * while scrolling, and whenever the contents change.
 */
function usePosizioneLettura(
  area: RefObject<HTMLElement | null>,
  articolo: RefObject<HTMLElement | null>,
  indice: readonly VoceIndice[],
): { attivo: string | null; tornaSu: boolean } {
  const [attivo, setAttivo] = useState<string | null>(null);
  const [tornaSu, setTornaSu] = useState(false);
  useEffect(() => {
    const zona = area.current;
    if (!zona) return;
    let quadro = 0;
    const valuta = () => {
      quadro = 0;
      setTornaSu(zona.scrollTop > SOGLIA_TORNA_SU);
      const linea = zona.getBoundingClientRect().top + LINEA_LETTURA;
      let raggiunto: string | null = null;
      for (const h of Array.from(articolo.current?.querySelectorAll<HTMLElement>(TITOLI) ?? [])) {
        if (h.getBoundingClientRect().top <= linea) raggiunto = h.id;
      }
      setAttivo(raggiunto);
    };
    const suScorrimento = () => {
      if (quadro === 0) quadro = requestAnimationFrame(valuta);
    };
    zona.addEventListener("scroll", suScorrimento, { passive: true });
    valuta();
    return () => {
      zona.removeEventListener("scroll", suScorrimento);
      if (quadro !== 0) cancelAnimationFrame(quadro);
    };
  }, [area, articolo, indice]);
  return { attivo, tornaSu };
}
