import { X } from "lucide-react";
import { useEffect } from "react";
import { usaTraduzione } from "../catalogo/usaTraduzione";
import { classi } from "./ui";
import { usaAvvisi } from "../stato/avvisi";
import { creaStore } from "../stato/creaStore";

// The notices. Inside the working shell they stand in a strip of their own above the
// status bar, in the layout's flow: the screen above gives them room, so a notice never
// covers a control. Elsewhere (start screen, sign-in) they float in the bottom-right
// corner, in front of everything else, where those screens have no controls.

/** How many in-line areas are on screen: while there is one, the floating area is empty. */
const usaAreeInLinea = creaStore<{ n: number }>(() => ({ n: 0 }));

export function AreaAvvisi({ inLinea = false }: { inLinea?: boolean }) {
  const voci = usaAvvisi((s) => s.voci);
  const chiudi = usaAvvisi((s) => s.chiudi);
  const altrove = usaAreeInLinea((s) => s.n > 0);
  const t = usaTraduzione();
  useEffect(() => {
    if (!inLinea) return;
    usaAreeInLinea.scrivi((s) => ({ n: s.n + 1 }));
    return () => usaAreeInLinea.scrivi((s) => ({ n: s.n - 1 }));
  }, [inLinea]);
  if (!inLinea && altrove) return null;
  if (inLinea && voci.length === 0) return null;
  return (
    <div
      data-area-avvisi={inLinea ? "riga" : "angolo"}
      className={
        inLinea
          ? "flex shrink-0 flex-col items-end gap-1 border-t bg-zona-area px-3 py-1.5"
          : "pointer-events-none fixed bottom-8 right-4 z-[100] flex w-96 flex-col gap-2"
      }
    >
      {voci.map((v) => (
        <div
          key={v.id}
          role={v.tipo === "errore" ? "alert" : "status"}
          data-avviso={v.tipo}
          className={classi(
            "pointer-events-auto flex items-start gap-2 rounded-md px-3 py-1.5 text-sm",
            inLinea ? "w-full max-w-3xl" : "shadow-lg",
            v.tipo === "errore"
              ? "bg-destructive text-destructive-foreground"
              : "border border-border bg-popover text-popover-foreground",
          )}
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
