import { useTraduzione } from "../catalogo/useTraduzione";
import { Distintivo } from "../componenti/ui";
import type { EsitoSif } from "./esiti";

// The marks of a SIF's state beside its stored results: incomplete (a subsystem without
// devices, no SIL can be claimed) and changed since its current verification revision.

export function DistintiviEsito({ esito }: { esito: EsitoSif | undefined }) {
  const t = useTraduzione();
  if (!esito || (esito.vuoti.length === 0 && !esito.modificata)) return null;
  const vuoti = esito.vuoti.map((s) => t(`sif.subsystem.${s}`)).join(", ");
  return (
    <span className="inline-flex flex-wrap items-center gap-1" data-esito-sif="">
      {esito.vuoti.length > 0 && (
        <span data-incompleta="" title={t("sif.calc.noSilClaimed", { subsystems: vuoti })}>
          <Distintivo className="border-transparent bg-semaforo-rosso text-semaforo-rosso-fg">
            {t("sif.calc.incomplete")}
          </Distintivo>
        </span>
      )}
      {esito.modificata && (
        <span data-modificata="">
          <Distintivo className="border-transparent bg-semaforo-giallo text-semaforo-giallo-fg">
            {t("sif.calc.changedSince", { rev: esito.revisione ?? "" })}
          </Distintivo>
        </span>
      )}
    </span>
  );
}
