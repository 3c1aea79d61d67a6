import type { ReactNode } from "react";
import { Distintivo } from "./ui";

// The coloured badge of statuses and results: one of five tones, with an optional tooltip.

export type Tono = "verde" | "giallo" | "arancio" | "rosso" | "grigio";

const CLASSI_TONO: Record<Tono, string> = {
  verde: "border-transparent bg-semaforo-verde text-semaforo-verde-fg",
  giallo: "border-transparent bg-semaforo-giallo text-semaforo-giallo-fg",
  arancio: "border-transparent bg-orange-500 text-white",
  rosso: "border-transparent bg-semaforo-rosso text-semaforo-rosso-fg",
  grigio: "bg-muted text-muted-foreground",
};

export function Badge({ tono, titolo, children }: { tono: Tono; titolo?: string; children: ReactNode }) {
  return (
    <span title={titolo} data-tono={tono} className="inline-flex">
      <Distintivo className={CLASSI_TONO[tono]}>{children}</Distintivo>
    </span>
  );
}
