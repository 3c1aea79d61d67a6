import { X } from "lucide-react";
import { usaTraduzione } from "../catalogo/usaTraduzione";
import { usaAvvisi } from "../stato/avvisi";

// The notices, in a column at the bottom-right corner, in front of everything else.
// The column lets the pointer through to the page; the notices themselves take it.
export function AreaAvvisi() {
  const voci = usaAvvisi((s) => s.voci);
  const chiudi = usaAvvisi((s) => s.chiudi);
  const t = usaTraduzione();
  return (
    <div className="pointer-events-none fixed bottom-8 right-4 z-[100] flex w-96 flex-col gap-2">
      {voci.map((v) => (
        <div
          key={v.id}
          role={v.tipo === "errore" ? "alert" : "status"}
          data-avviso={v.tipo}
          className={
            "pointer-events-auto flex items-start gap-2 rounded-md px-3 py-2 text-sm shadow-lg " +
            (v.tipo === "errore"
              ? "bg-destructive text-destructive-foreground"
              : "border border-border bg-popover text-popover-foreground")
          }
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
