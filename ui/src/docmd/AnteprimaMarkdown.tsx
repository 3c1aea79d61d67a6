import type { Root } from "hast";
import { toJsxRuntime } from "hast-util-to-jsx-runtime";
import { memo, startTransition, useEffect, useRef, useState, type MouseEvent } from "react";
import { Fragment, jsx, jsxs } from "react/jsx-runtime";
import { classificaCollegamento } from "../aiuto/collegamenti";
import { apriIndirizzoEsterno } from "../ponte";
import { alberiRicevuti, analisiTesti, type AlberiTesto } from "./alberoMarkdown";

// The preview of the safety-document editor: the expanded text drawn as Markdown. A long
// text is cut into pieces (see pezziMarkdown) by a worker, away from the page, which
// analyses only the pieces not seen before and answers their trees with the numbers of
// the others, so typing never waits for the cut nor for the analysis of a long text, and
// the page only draws the pieces whose text changed.

type Risposta = (AlberiTesto & { n: number }) | { n: number; errore: string };

let lavoratore: Worker | null | undefined;
let numero = 0;
const inAttesa = new Map<number, { risolvi: (a: Root[]) => void; rifiuta: (e: Error) => void }>();
// The worker's answers taken in as they come, every one of them: each names the pieces of
// the one before by number, even where a later text has replaced its own.
const ricevuti = alberiRicevuti();
// Without a worker (the unit tests, or one that failed) the texts are analysed here.
const analisiLocale = analisiTesti();
const ricevutiLocale = alberiRicevuti();

/** The worker of the analysis; null where the page has none (the unit tests) or it failed. */
function lavoro(): Worker | null {
  if (lavoratore !== undefined) return lavoratore;
  try {
    lavoratore =
      typeof Worker === "undefined"
        ? null
        : new Worker(new URL("./lavoroMarkdown.ts", import.meta.url), { type: "module" });
  } catch {
    lavoratore = null;
  }
  if (lavoratore) {
    lavoratore.onmessage = (e: MessageEvent<Risposta>) => {
      const attesa = inAttesa.get(e.data.n);
      inAttesa.delete(e.data.n);
      if ("numeri" in e.data) {
        const alberi = ricevuti(e.data);
        attesa?.risolvi(alberi);
      } else {
        attesa?.rifiuta(new Error(e.data.errore));
      }
    };
    // A worker that cannot start: the requests waiting are analysed here, and so are the next ones.
    lavoratore.onerror = () => {
      lavoratore?.terminate();
      lavoratore = null;
      for (const attesa of inAttesa.values()) attesa.rifiuta(new Error("worker"));
      inAttesa.clear();
    };
  }
  return lavoratore;
}

/** The HTML trees of the pieces of a text, from the worker or, without one, analysed here. */
function analizza(testo: string): Promise<Root[]> {
  const locale = () => ricevutiLocale(analisiLocale(testo));
  const w = lavoro();
  if (w === null) return Promise.resolve(locale());
  const n = ++numero;
  return new Promise<Root[]>((risolvi, rifiuta) => {
    inAttesa.set(n, { risolvi, rifiuta });
    w.postMessage({ n, testo });
  }).catch(locale);
}

/**
 * The trees of the pieces of `testo`, once all of them are known: until then the trees of
 * the text before stay, so the preview never shows half of a new text.
 */
function useAlberi(testo: string): Root[] {
  const ultima = useRef(0);
  const [alberi, setAlberi] = useState<Root[]>([]);
  useEffect(() => {
    const n = ++ultima.current;
    void analizza(testo).then((a) => {
      // A later text's request has replaced this one.
      if (n !== ultima.current) return;
      startTransition(() => setAlberi(a));
    });
  }, [testo]);
  useEffect(() => () => void ++ultima.current, []);
  return alberi;
}

const PezzoMarkdown = memo(function PezzoMarkdown({ albero }: { albero: Root }) {
  return toJsxRuntime(albero, { Fragment, jsx, jsxs, ignoreInvalidStyle: true, passKeys: true });
});

// Links of the preview: an in-page anchor (a footnote) brings its place into view and a
// web or mail address opens with the system's handler; any other link does nothing, so
// the screen and the text being edited always stay.
function clicAnteprima(e: MouseEvent<HTMLElement>) {
  const link = (e.target as Element).closest?.("a");
  if (!link) return;
  e.preventDefault();
  const c = classificaCollegamento(link.getAttribute("href") ?? "");
  if (c.tipo === "ancora" && c.ancora !== "") {
    e.currentTarget.querySelector(`[id="${CSS.escape(c.ancora)}"]`)?.scrollIntoView({ block: "start" });
  } else if (c.tipo === "esterno") {
    apriIndirizzoEsterno(c.indirizzo);
  }
}

/** The expanded text as Markdown, drawn piece by piece. */
export const AnteprimaMarkdown = memo(function AnteprimaMarkdown({ testo }: { testo: string }) {
  const alberi = useAlberi(testo);
  return (
    <div data-markdown-documento="" className="markdown-corpo" onClick={clicAnteprima}>
      {alberi.map((a, i) => (
        <PezzoMarkdown key={i} albero={a} />
      ))}
    </div>
  );
});
