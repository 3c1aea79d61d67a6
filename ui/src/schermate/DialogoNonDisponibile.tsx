import type { ReactNode } from "react";
import { usaTraduzione } from "../catalogo/usaTraduzione";
import { Button, Dialogo } from "../componenti/ui";

/**
 * The stand-in of a dialog whose work this version cannot do yet: its title and one
 * line saying so. It is shown and hidden like the dialog that will take its place.
 */
export function DialogoNonDisponibile(p: { aperto: boolean; onChiudi: () => void; titolo: ReactNode }) {
  const t = usaTraduzione();
  return (
    <Dialogo
      aperto={p.aperto}
      onChiudi={p.onChiudi}
      titolo={p.titolo}
      piede={
        <Button variant="outline" onClick={p.onChiudi}>
          {t("common.close")}
        </Button>
      }
    >
      <p data-non-disponibile="" className="text-sm text-muted-foreground">
        {t("common.notAvailableYet")}
      </p>
    </Dialogo>
  );
}
