import { Loader2 } from "lucide-react";
import { useEffect, useState, useSyncExternalStore } from "react";
import { useTraduzione } from "../catalogo/useTraduzione";
import { comandiInAttesa, osservaComandiInAttesa } from "../ponte";

/** How long a command may wait for its answer before the page shows that it is busy. */
export const RITARDO_OCCUPATO_MS = 300;

// What the marker says, when a piece of work tells what it does; otherwise it says that an
// answer is coming.
let chiaveTesto: string | null = null;
const osservatoriTesto = new Set<() => void>();

function osservaTesto(osservatore: () => void): () => void {
  osservatoriTesto.add(osservatore);
  return () => {
    osservatoriTesto.delete(osservatore);
  };
}

function impostaTesto(chiave: string | null): void {
  chiaveTesto = chiave;
  for (const o of [...osservatoriTesto]) o();
}

/**
 * Runs `lavoro` with the busy marker saying the catalogue text `chiave` instead of its
 * own, for as long as the work lasts: the user then knows what a long wait is for.
 */
export async function conTestoOccupato<T>(chiave: string, lavoro: () => Promise<T>): Promise<T> {
  impostaTesto(chiave);
  try {
    return await lavoro();
  } finally {
    if (chiaveTesto === chiave) impostaTesto(null);
  }
}

// Commands run on the shell's worker thread, so the page keeps painting while one
// works; after a short wait this marker tells the user that an answer is coming.
// Quick commands never show it, so it does not flicker.
export function IndicatoreOccupato() {
  const inAttesa = useSyncExternalStore(osservaComandiInAttesa, comandiInAttesa) > 0;
  const chiave = useSyncExternalStore(osservaTesto, () => chiaveTesto);
  const [visibile, setVisibile] = useState(false);
  const t = useTraduzione();

  useEffect(() => {
    if (!inAttesa) {
      setVisibile(false);
      return;
    }
    const timer = setTimeout(() => setVisibile(true), RITARDO_OCCUPATO_MS);
    return () => clearTimeout(timer);
  }, [inAttesa]);

  useEffect(() => {
    if (visibile) document.documentElement.setAttribute("aria-busy", "true");
    else document.documentElement.removeAttribute("aria-busy");
    document.documentElement.classList.toggle("cursor-progress", visibile);
  }, [visibile]);

  if (!visibile) return null;
  return (
    <div
      role="status"
      data-occupato=""
      className="pointer-events-none fixed left-1/2 top-2 z-[100] flex -translate-x-1/2 items-center gap-2 rounded-full border border-border bg-popover px-3 py-1 text-xs text-popover-foreground shadow"
    >
      <Loader2 className="h-3.5 w-3.5 animate-spin" />
      {t(chiave ?? "common.loading")}
    </div>
  );
}
