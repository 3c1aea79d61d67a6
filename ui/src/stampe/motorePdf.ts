import * as pdfjs from "pdfjs-dist";
import urlWorker from "pdfjs-dist/build/pdf.worker.min.mjs?url";

// The PDF display library, loaded only when a preview first shows a document. Its parser
// runs in a worker served from the application's own scheme, as the page's
// content-security policy asks (scripts from the page's origin only); it never builds
// code from strings.
pdfjs.GlobalWorkerOptions.workerSrc = urlWorker;

/** One page of an open document: its size at scale 1 and its drawing onto a canvas. */
export interface PaginaPdf {
  larghezza: number;
  altezza: number;
  /** Draws the page at `scala` onto the canvas; `annulla` stops a drawing in progress. */
  disegna(canvas: HTMLCanvasElement, scala: number): { fatto: Promise<void>; annulla: () => void };
}

/** An open document: its pages, and the release of everything it holds. */
export interface DocumentoPdf {
  pagine: number;
  pagina(n: number): Promise<PaginaPdf>;
  chiudi(): void;
}

/** A document being opened: its promise, and the way to give it up. */
export interface AperturaPdf {
  documento: Promise<DocumentoPdf>;
  annulla(): void;
}

/** Opens the bytes of a PDF file. The library takes over the buffer: pass a copy. */
export function apriPdf(byte: Uint8Array): AperturaPdf {
  const compito = pdfjs.getDocument({
    data: byte,
    isEvalSupported: false,
    enableXfa: false,
    // The reports embed their fonts; nothing is fetched from anywhere.
    useSystemFonts: false,
    useWorkerFetch: false,
    stopAtErrors: true,
  });
  return {
    documento: compito.promise.then((doc) => aperto(doc)),
    annulla: () => {
      void compito.destroy();
    },
  };
}

function aperto(doc: pdfjs.PDFDocumentProxy): DocumentoPdf {
  let chiuso = false;
  return {
    pagine: doc.numPages,
    pagina: async (n: number) => {
      const p = await doc.getPage(n);
      const v = p.getViewport({ scale: 1 });
      return {
        larghezza: v.width,
        altezza: v.height,
        disegna: (canvas: HTMLCanvasElement, scala: number) => {
          const viewport = p.getViewport({ scale: scala });
          const contesto = canvas.getContext("2d");
          if (!contesto) return { fatto: Promise.reject(new Error("canvas 2d")), annulla: () => {} };
          const r = p.render({ canvas, canvasContext: contesto, viewport });
          return { fatto: r.promise, annulla: () => r.cancel() };
        },
      };
    },
    // Closing twice is closing once.
    chiudi: () => {
      if (chiuso) return;
      chiuso = true;
      void doc.destroy();
    },
  };
}
