import { Construction } from "lucide-react";
import { usaTraduzione } from "../catalogo/usaTraduzione";
import { IntestazionePagina, Riquadro } from "../componenti/ui";

/** The panel of a screen that this version does not have yet: its title and a short note. */
export function NonDisponibile({ titolo }: { titolo: string }) {
  const t = usaTraduzione();
  return (
    <div data-non-disponibile="">
      <IntestazionePagina titolo={t(titolo)} />
      <Riquadro>
        <p className="flex items-center gap-2 text-sm text-muted-foreground">
          <Construction className="h-4 w-4 shrink-0" />
          {t("common.notAvailableYet")}
        </p>
      </Riquadro>
    </div>
  );
}
