import { api } from "../../api";
import { useTraduzione } from "../../catalogo/useTraduzione";
import { useCaricamento } from "../../stato/caricamento";
import { DiffCommit } from "./DiffCommit";

/**
 * The saved history of one row, newest first. It loads when shown and again when the
 * row changes; changes not yet saved in a version are not part of it, so it does not
 * follow the write counter. A failed load is an error notice and an empty history.
 */
export function StoriaEntita({ tabella, id }: { tabella: string; id: number }) {
  const t = useTraduzione();
  const { dato, caricando } = useCaricamento(`${tabella}\n${id}`, () => api.storiaEntita(tabella, id), {
    dopoScritture: false,
  });

  if (caricando && dato === null) return <p className="text-sm text-muted-foreground">{t("common.loading")}</p>;
  const voci = Array.isArray(dato) ? dato : [];
  if (voci.length === 0) return <p className="text-sm text-muted-foreground">{t("versions.noChanges")}</p>;
  return <DiffCommit commit={voci} />;
}
