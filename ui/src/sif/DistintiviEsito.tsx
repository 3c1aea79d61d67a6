import { useTraduzione } from "../catalogo/useTraduzione";
import { Badge } from "../componenti/Badge";
import type { EsitoSif } from "./esiti";
import { testoNessunSil } from "./logica";

// The marks of a SIF's state beside its stored results: incomplete (a subsystem without
// devices or a device without a needed failure rate, no SIL can be claimed) and changed
// since its current verification revision.

export function DistintiviEsito({ esito }: { esito: EsitoSif | undefined }) {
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
        <span data-modificata="">
          <Badge tono="giallo">{t("sif.calc.changedSince", { rev: esito.revisione ?? "" })}</Badge>
        </span>
      )}
    </span>
  );
}
