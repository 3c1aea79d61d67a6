import { useTraduzione } from "../catalogo/useTraduzione";
import { Badge } from "../componenti/Badge";
import type { EsitoSif } from "./esiti";
import { testoNessunSil } from "./logica";

// The marks of a SIF's state beside its stored results: incomplete (a subsystem without
// devices or a device without a needed failure rate, no SIL can be claimed) and changed
// since its current verification revision. In a list (`compatto`) the change mark is short
// and says the whole on hover, so that the column stays narrow and the figures beside it
// stay in sight.

export function DistintiviEsito({ esito, compatto = false }: { esito: EsitoSif | undefined; compatto?: boolean }) {
  const t = useTraduzione();
  if (!esito || (esito.vuoti.length === 0 && !esito.modificata)) return null;
  return (
    <span className="inline-flex flex-wrap items-center gap-1" data-esito-sif="">
      {esito.vuoti.length > 0 && (
        <span data-incompleta="" title={testoNessunSil(t, esito.vuoti, esito.mancanti)}>
          <Badge tono="rosso">{t("sif.calc.incomplete")}</Badge>
        </span>
      )}
      {esito.modificata && (
        <span
          data-modificata=""
          title={compatto ? t("sif.calc.changedSince", { rev: esito.revisione ?? "" }) : undefined}
        >
          <Badge tono="giallo">
            {t(compatto ? "sif.list.changedSince" : "sif.calc.changedSince", { rev: esito.revisione ?? "" })}
          </Badge>
        </span>
      )}
    </span>
  );
}
