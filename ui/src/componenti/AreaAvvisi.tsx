import { X } from "lucide-react";
import { useEffect, useId, useLayoutEffect, useRef, useState, type CSSProperties } from "react";
import { useTraduzione } from "../catalogo/useTraduzione";
import { useAvvisi } from "../stato/avvisi";
import { creaStore } from "../creaStore";

// The notices. They float over the bottom-right corner of the window, in front of the
// page and outside its layout, so they never change the size of anything on screen.
// While a modal dialog is open they stand inside its panel instead, in a strip of its own
// above the buttons: the dialog keeps every button in sight and clickable, and the
// notices stay readable and closable (the page behind a modal dialog takes no clicks).
// While a register shows a row's detail beside its list, the corner moves to the left of
// that detail, over the list's rows: the form's fields and its Save and Cancel stay clear.
// A dialog's strip keeps the room its notices have taken until the dialog closes, empty
// when they have gone: a notice that goes by its timer never moves the dialog's buttons
// (those under it, and a form's buttons kept at the bottom of its body) under the pointer.
// The strip grows only when a notice comes, which follows what the user just did.

/** Widest notice column, and the narrowest worth moving the notices beside a detail for. */
const LARGHEZZA_AVVISI = 384;
const LARGHEZZA_MINIMA = 224;
const MARGINE = 16;

/**
 * Where the corner notices stand: beside the leftmost register detail on screen, when one
 * leaves room for them over the list to its left; otherwise in the window's corner.
 */
function posizioneAngolo(): CSSProperties | undefined {
  const dettagli = [...document.querySelectorAll<HTMLElement>("[data-dettaglio]")]
    .map((e) => e.getBoundingClientRect())
    .filter((r) => r.width > 0 && r.height > 0);
  if (dettagli.length === 0) return undefined;
  const sinistra = Math.min(...dettagli.map((r) => r.left));
  const menu = document.querySelector("nav")?.getBoundingClientRect().right ?? 0;
  const spazio = sinistra - menu - 2 * MARGINE;
  if (spazio < LARGHEZZA_MINIMA) return undefined;
  return { right: window.innerWidth - sinistra + MARGINE, width: Math.min(LARGHEZZA_AVVISI, spazio) };
}

/** The dialogs' areas on screen, the last opened last: only that one shows the notices. */
const useAreeDialogo = creaStore<{ aree: readonly string[] }>(() => ({ aree: [] }));

export function AreaAvvisi({ nelDialogo = false }: { nelDialogo?: boolean }) {
  const id = useId();
  const voci = useAvvisi((s) => s.voci);
  const chiudi = useAvvisi((s) => s.chiudi);
  const ultimaDialogo = useAreeDialogo((s) => s.aree[s.aree.length - 1]);
  const t = useTraduzione();
  const [posizione, setPosizione] = useState<CSSProperties | undefined>(undefined);
  useEffect(() => {
    if (!nelDialogo) return;
    useAreeDialogo.scrivi((s) => ({ aree: [...s.aree, id] }));
    return () => useAreeDialogo.scrivi((s) => ({ aree: s.aree.filter((a) => a !== id) }));
  }, [nelDialogo, id]);
  // Measured again whenever the notices change, when the window is resized and, while
  // notices show, when the page changes (a detail opened or closed under them).
  const presenti = voci.length > 0;
  const inDialogo = nelDialogo && ultimaDialogo === id;
  const striscia = useRef<HTMLDivElement>(null);
  const [riservata, setRiservata] = useState(0);
  useLayoutEffect(() => {
    if (!inDialogo || !striscia.current) return;
    const altezza = striscia.current.getBoundingClientRect().height;
    if (altezza > riservata) setRiservata(altezza);
  }, [inDialogo, voci, riservata]);
  useLayoutEffect(() => {
    if (nelDialogo || !presenti) return;
    let ultima = "";
    const misura = () => {
      const nuova = posizioneAngolo();
      const testo = JSON.stringify(nuova ?? null);
      if (testo === ultima) return;
      ultima = testo;
      setPosizione(nuova);
    };
    misura();
    const osservatore = new MutationObserver(misura);
    osservatore.observe(document.body, { childList: true, subtree: true });
    window.addEventListener("resize", misura);
    return () => {
      osservatore.disconnect();
      window.removeEventListener("resize", misura);
    };
  }, [nelDialogo, presenti, voci]);
  if (nelDialogo ? !inDialogo : ultimaDialogo !== undefined) return null;
  if (voci.length === 0 && !(inDialogo && riservata > 0)) return null;
  return (
    <div
      ref={striscia}
      data-area-avvisi={nelDialogo ? "dialogo" : "angolo"}
      style={nelDialogo ? { minHeight: riservata } : posizione}
      className={
        nelDialogo
          ? `flex shrink-0 flex-col gap-1 px-4 py-2 ${voci.length > 0 ? "border-t" : ""}`
          : "pointer-events-none fixed bottom-8 right-4 z-[100] flex max-h-[calc(100vh-6rem)] w-96 max-w-[calc(100vw-2rem)] flex-col justify-end gap-2 overflow-hidden"
      }
    >
      {voci.map((v) => (
        <div
          key={v.id}
          role={v.tipo === "errore" ? "alert" : "status"}
          data-avviso={v.tipo}
          data-avviso-id={v.id}
          className={[
            "pointer-events-auto flex shrink-0 items-start gap-2 rounded-md px-3 py-1.5 text-sm",
            nelDialogo ? "" : "shadow-lg",
            v.tipo === "errore"
              ? "bg-destructive text-destructive-foreground"
              : "border border-border bg-popover text-popover-foreground",
          ].join(" ")}
        >
          <span className="min-w-0 flex-1 break-words">{v.testo}</span>
          <button
            type="button"
            aria-label={t("common.close")}
            className="shrink-0 rounded-sm opacity-70 hover:opacity-100 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
            onClick={() => chiudi(v.id)}
          >
            <X className="h-4 w-4" />
          </button>
        </div>
      ))}
    </div>
  );
}
