import { AlertTriangle } from "lucide-react";
import type { Riga } from "../api";
import { formattaNumero } from "../catalogo/formati";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { esposizioniPfhBrevi } from "./logica";

/**
 * The warnings beside a high-demand result whose PFH may read too good: for each
 * redundant subsystem whose exposure time t is shorter than half its proof-test interval,
 * t, T1/2 + MTTR and the t that gives the standard's figure.
 */
export function AvvisoEsposizionePfh({ valutazione }: { valutazione: Riga }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const avvisi = esposizioniPfhBrevi(valutazione);
  if (avvisi.length === 0) return null;
  const ore = (v: number) => formattaNumero(v, 1, lingua);
  return (
    <section
      data-avviso-esposizione=""
      role="note"
      className="rounded-lg border border-semaforo-giallo bg-semaforo-giallo/15 p-3 text-sm"
    >
      <h3 className="mb-1 flex items-center gap-2 font-semibold">
        <AlertTriangle className="h-4 w-4 shrink-0 text-semaforo-giallo" />
        {t("calc.pfhExposureTitle")}
      </h3>
      <ul className="flex flex-col gap-1">
        {avvisi.map((a) => (
          <li key={a.sottosistema} data-sottosistema={a.sottosistema}>
            {t("calc.pfhExposure", {
              subsystem: t(`sif.subsystem.${a.sottosistema}`),
              voting: a.voting,
              t: ore(a.t),
              standard: ore(a.standard),
              t1: ore(a.t1),
              mttr: ore(a.mttr),
            })}
          </li>
        ))}
      </ul>
    </section>
  );
}
