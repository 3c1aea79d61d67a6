import { Loader2 } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState, type MutableRefObject, type RefObject } from "react";
import { useTraduzione } from "../catalogo/useTraduzione";
import { classi } from "../componenti/ui";
import type { DocumentoPdf, PaginaPdf } from "./motorePdf";
import { larghezzaPagina } from "./selezione";

// The preview of a PDF file inside the window: the pages one under the other, centred,
// white with a shadow, at a width that follows the scroll area in steps of 40 px.
//
// Pages are drawn only near the visible part of the list (one screen above and below)
// and their canvases are let go when they move far away, so a long dossier scrolls
// smoothly and keeps little memory. New bytes or a new width start again on a copy of
// the bytes; the pages already shown stay until the new document is open and the pages
// in view are drawn, then the new ones take their place in one step, at the same scroll
// position.

/** Space between pages and around them, in CSS pixels. */
const SPAZIO = 16;

/** What one shown document holds, and its release. */
interface Mostrato {
  chiudi: () => void;
}

/**
 * Gives back at once the drawing memory of the canvases under `radice` (a canvas's pixels
 * otherwise stay until the page's garbage collector reaches the element, which in a long
 * session of previews comes far later than the next dossier).
 */
function svuotaCanvas(radice: Element): void {
  for (const c of radice.querySelectorAll("canvas")) {
    c.width = 0;
    c.height = 0;
  }
}

function messaggioDi(e: unknown): string {
  if (e instanceof Error) return e.message || e.name;
  return String(e);
}

/** A drawing stopped on purpose is no failure. */
function annullamento(e: unknown): boolean {
  return e instanceof Error && e.name === "RenderingCancelledException";
}

interface Cornice {
  elemento: HTMLDivElement;
  pagina: PaginaPdf;
  /** Near the visible part of the list. */
  vicina: boolean;
  stato: "vuota" | "in-coda" | "disegnata";
}

/** Where a document is shown and what the component is told of it. */
interface Destinazione {
  area: RefObject<HTMLDivElement | null>;
  radice: RefObject<HTMLDivElement | null>;
  mostrato: MutableRefObject<Mostrato | null>;
  /** The new pages took the place of the old: their count and the file's size. */
  mostrati: (pagine: number, dimensione: number) => void;
  /** A failure, which ends the preparing. */
  errore: (messaggio: string) => void;
  /** The shown document is gone. */
  togli: () => void;
}

/**
 * Opens the bytes and lays their pages out at width `w`, hidden under the ones shown,
 * draws those in view and then swaps them in; afterwards draws and lets go pages as they
 * come near the view or move away. Gives the clean-up, which gives up a document still
 * being prepared and leaves one already shown.
 */
function mostraPdf(byte: Uint8Array, w: number, m: Destinazione): () => void {
  let finito = false;
  let scambiato = false;
  let documento: DocumentoPdf | null = null;
  let annullaApertura: (() => void) | null = null;
  const inCorso = new Set<() => void>();
  let contenitore: HTMLDivElement | null = null;
  let osservatore: IntersectionObserver | null = null;
  const dpr = window.devicePixelRatio || 1;

  // Draws one page onto a new canvas, which replaces the frame's content when done.
  const disegna = async (c: Cornice) => {
    const canvas = document.createElement("canvas");
    const altezza = c.elemento.clientHeight || Math.round((w * c.pagina.altezza) / c.pagina.larghezza);
    canvas.width = Math.round(w * dpr);
    canvas.height = Math.round(altezza * dpr);
    canvas.className = "block h-full w-full";
    const lavoro = c.pagina.disegna(canvas, (w / c.pagina.larghezza) * dpr);
    inCorso.add(lavoro.annulla);
    try {
      await lavoro.fatto;
    } catch (e) {
      canvas.width = 0;
      canvas.height = 0;
      throw e;
    } finally {
      inCorso.delete(lavoro.annulla);
    }
    svuotaCanvas(c.elemento);
    c.elemento.replaceChildren(canvas);
    // Drawn just as the document was given up: its frames are gone already.
    if (finito) svuotaCanvas(c.elemento);
    c.elemento.setAttribute("data-disegnata", "");
    c.stato = "disegnata";
  };

  // One page at a time, so drawing never holds the window for long; a page that went
  // out of reach while waiting is skipped.
  let coda: Promise<void> = Promise.resolve();
  const accoda = (c: Cornice) => {
    if (c.stato !== "vuota") return;
    c.stato = "in-coda";
    coda = coda.then(async () => {
      if (finito) return;
      if (!c.vicina) {
        c.stato = "vuota";
        return;
      }
      try {
        await disegna(c);
        if (!c.vicina) libera(c);
      } catch (e) {
        c.stato = "vuota";
        if (!annullamento(e)) m.errore(messaggioDi(e));
      }
    });
  };
  const libera = (c: Cornice) => {
    svuotaCanvas(c.elemento);
    c.elemento.replaceChildren();
    c.elemento.removeAttribute("data-disegnata");
    c.stato = "vuota";
  };

  const chiudiQuesto = () => {
    finito = true;
    for (const a of inCorso) a();
    osservatore?.disconnect();
    if (contenitore) {
      svuotaCanvas(contenitore);
      contenitore.remove();
    }
    documento?.chiudi();
  };

  void (async () => {
    try {
      const { apriPdf } = await import("./motorePdf");
      if (finito) return;
      // The library takes the buffer it is given: the caller's bytes stay whole.
      const apertura = apriPdf(byte.slice());
      annullaApertura = apertura.annulla;
      documento = await apertura.documento;
      if (finito) return documento.chiudi();
      const doc = documento;
      const pagineDoc: PaginaPdf[] = await Promise.all(Array.from({ length: doc.pagine }, (_, i) => doc.pagina(i + 1)));
      if (finito) return documento.chiudi();
      const area = m.area.current;
      const radice = m.radice.current;
      if (!area || !radice) return documento.chiudi();

      // The new pages are laid out hidden under the ones shown, so their places are known.
      contenitore = document.createElement("div");
      contenitore.className = "absolute inset-x-0 top-0 flex flex-col items-center";
      contenitore.style.visibility = "hidden";
      contenitore.style.gap = `${SPAZIO}px`;
      const cornici: Cornice[] = pagineDoc.map((pagina, i) => {
        const el = document.createElement("div");
        el.className = "shrink-0 bg-white shadow-md ring-1 ring-black/10";
        el.style.width = `${w}px`;
        el.style.height = `${Math.round((w * pagina.altezza) / pagina.larghezza)}px`;
        el.setAttribute("data-pagina", String(i + 1));
        return { elemento: el, pagina, vicina: false, stato: "vuota" };
      });
      contenitore.append(...cornici.map((c) => c.elemento));
      radice.appendChild(contenitore);

      const riquadro = area.getBoundingClientRect();
      const inVista = cornici.filter((c) => {
        const r = c.elemento.getBoundingClientRect();
        return r.bottom > riquadro.top && r.top < riquadro.bottom;
      });
      // At least the first page, even when the area has no height yet.
      for (const c of inVista.length > 0 ? inVista : cornici.slice(0, 1)) {
        c.vicina = true;
        await disegna(c);
        if (finito) return chiudiQuesto();
      }

      m.mostrato.current?.chiudi();
      contenitore.classList.remove("absolute", "inset-x-0", "top-0");
      contenitore.style.visibility = "";
      scambiato = true;
      m.mostrato.current = { chiudi: chiudiQuesto };
      m.mostrati(pagineDoc.length, byte.length);

      if (typeof IntersectionObserver !== "undefined") {
        const perElemento = new Map(cornici.map((c) => [c.elemento as Element, c]));
        osservatore = new IntersectionObserver(
          (voci) => {
            for (const v of voci) {
              const c = perElemento.get(v.target);
              if (!c) continue;
              c.vicina = v.isIntersecting;
              if (c.vicina) accoda(c);
              else if (c.stato === "disegnata") libera(c);
            }
          },
          { root: area, rootMargin: "100% 0px" },
        );
        for (const c of cornici) osservatore.observe(c.elemento);
      }
    } catch (e) {
      if (finito || annullamento(e)) return;
      chiudiQuesto();
      m.togli();
      m.errore(messaggioDi(e));
    }
  })();

  return () => {
    // A document already shown stays until the next one replaces it; one still being
    // prepared is given up.
    if (scambiato) return;
    annullaApertura?.();
    chiudiQuesto();
  };
}

export function AnteprimaPdf(p: {
  /** The PDF file's bytes; null shows the hint to compose one. */
  byte: Uint8Array | null;
  /** The widest a page is drawn, in CSS pixels. */
  larghezzaMassima?: number;
  /** A composition is running: a marker shows over the pages. */
  occupato?: boolean;
}) {
  const t = useTraduzione();
  const massima = p.larghezzaMassima ?? 900;
  const refArea = useRef<HTMLDivElement>(null);
  const refPagine = useRef<HTMLDivElement>(null);
  const mostrato = useRef<Mostrato | null>(null);
  const [larghezzaArea, setLarghezzaArea] = useState(0);
  const [pagine, setPagine] = useState<number | null>(null);
  // The size of the file whose pages are shown, for the tests of the window.
  const [dimensione, setDimensione] = useState(0);
  // A new document is being opened and its first pages drawn.
  const [preparando, setPreparando] = useState(false);
  const [errore, setErrore] = useState<string | null>(null);

  useLayoutEffect(() => {
    const area = refArea.current;
    if (!area) return;
    setLarghezzaArea(area.clientWidth);
    if (typeof ResizeObserver === "undefined") return;
    const osservatore = new ResizeObserver(() => setLarghezzaArea(area.clientWidth));
    osservatore.observe(area);
    return () => osservatore.disconnect();
  }, []);

  // The shown document goes with the component.
  useEffect(
    () => () => {
      mostrato.current?.chiudi();
      mostrato.current = null;
    },
    [],
  );

  const w = larghezzaArea > 0 ? larghezzaPagina(larghezzaArea, massima) : 0;
  const byte = p.byte;

  useEffect(() => {
    const togli = () => {
      mostrato.current?.chiudi();
      mostrato.current = null;
      setPagine(null);
      setDimensione(0);
    };
    if (byte === null) {
      togli();
      setErrore(null);
      setPreparando(false);
      return;
    }
    if (w === 0) return;
    setPreparando(true);

    return mostraPdf(byte, w, {
      area: refArea,
      radice: refPagine,
      mostrato,
      mostrati: (n, dimensioneFile) => {
        setPagine(n);
        setDimensione(dimensioneFile);
        setErrore(null);
        setPreparando(false);
      },
      errore: (messaggio) => {
        setErrore(messaggio);
        setPreparando(false);
      },
      togli,
    });
  }, [byte, w]);

  return (
    <div className="relative flex min-h-0 flex-1 flex-col">
      {(p.occupato || preparando) && (
        <div
          data-anteprima-occupata=""
          className="pointer-events-none absolute right-4 top-2 z-10 flex items-center gap-1 rounded-full border bg-popover px-2 py-0.5 text-xs text-popover-foreground shadow"
        >
          <Loader2 className="h-3.5 w-3.5 animate-spin" />
          {t("common.loading")}
        </div>
      )}
      <div
        ref={refArea}
        data-anteprima-pdf=""
        data-dimensione={dimensione}
        className="min-h-0 flex-1 overflow-auto rounded-lg border bg-muted/60"
        style={{ padding: SPAZIO }}
      >
        {errore !== null && (
          <p data-errore-anteprima="" className="mb-2 text-sm text-destructive">
            {errore}
          </p>
        )}
        {byte === null && errore === null && (
          <p data-nessuna-anteprima="" className="py-8 text-center text-sm text-muted-foreground">
            {t("report.noPreview")}
          </p>
        )}
        {byte !== null && pagine !== null && (
          <p data-pagine={pagine} className="mb-2 text-center text-xs text-muted-foreground">
            {t("report.pages", { count: pagine })}
          </p>
        )}
        <div ref={refPagine} className={classi("relative", byte === null && "hidden")} />
      </div>
    </div>
  );
}
