import { BookMarked, LifeBuoy, type LucideIcon } from "lucide-react";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Button } from "../componenti/ui";
import { apriAiutoProtetto, vociAiuto, type DocumentoAiuto } from "./apriAiuto";

/** The icon of each help document. */
export const ICONE_AIUTO: Record<DocumentoAiuto, LucideIcon> = { manuale: LifeBuoy, "guida-iec": BookMarked };

/** One button per help document, opening it in the interface language at the top. */
export function PulsantiAiuto({ variante = "outline" }: { variante?: "outline" | "ghost" }) {
  const t = useTraduzione();
  return (
    <>
      {vociAiuto.map((v) => {
        const Icona = ICONE_AIUTO[v.id];
        return (
          <Button
            key={v.id}
            variant={variante}
            size={variante === "ghost" ? "sm" : "default"}
            data-aiuto={v.id}
            onClick={() => void apriAiutoProtetto(v.id)}
          >
            <Icona /> {t(v.titolo)}
          </Button>
        );
      })}
    </>
  );
}
