import type { ReactNode } from "react";
import { Distintivo } from "./ui";

/** The five tones of the small state badges. */
export type Tono = "verde" | "giallo" | "arancio" | "rosso" | "grigio";

/** The colours of each tone, from the theme's signal colours. */
export const CLASSI_TONO: Readonly<Record<Tono, string>> = {
  verde: "border-transparent bg-semaforo-verde text-semaforo-verde-fg",
  giallo: "border-transparent bg-semaforo-giallo text-semaforo-giallo-fg",
  arancio: "border-transparent bg-orange-500 text-white",
  rosso: "border-transparent bg-semaforo-rosso text-semaforo-rosso-fg",
  grigio: "bg-muted text-muted-foreground",
};

/** A small rounded badge in one tone, with an optional tooltip. */
export function BadgeTono({ tono, titolo, children }: { tono: Tono; titolo?: string; children: ReactNode }) {
  return (
    <span title={titolo} data-tono={tono} className="inline-flex">
      <Distintivo className={CLASSI_TONO[tono]}>{children}</Distintivo>
    </span>
  );
}
