import { useEffect, useState } from "react";
import { api, type VoceStoria } from "../../api";
import { useTraduzione } from "../../catalogo/useTraduzione";
import { FALLITO, tentaComando } from "../../stato/avvisi";
import { DiffCommit } from "./DiffCommit";

/**
 * The saved history of one row, newest first. It loads when shown and again when the
 * row changes; changes not yet saved in a version are not part of it, so it does not
 * follow the write counter. A failed load is an error notice and an empty history.
 */
export function StoriaEntita({ tabella, id }: { tabella: string; id: number }) {
  const t = useTraduzione();
  // null until the answer arrives.
  const [voci, setVoci] = useState<VoceStoria[] | null>(null);

  useEffect(() => {
    // An answer for a row no longer shown, or after the history went, is dropped.
    let valido = true;
    setVoci(null);
    void tentaComando(() => api.storiaEntita(tabella, id)).then((r) => {
      if (valido) setVoci(r !== FALLITO && Array.isArray(r) ? r : []);
    });
    return () => {
      valido = false;
    };
  }, [tabella, id]);

  if (voci === null) return <p className="text-sm text-muted-foreground">{t("common.loading")}</p>;
  if (voci.length === 0) return <p className="text-sm text-muted-foreground">{t("versions.noChanges")}</p>;
  return <DiffCommit commit={voci} />;
}
