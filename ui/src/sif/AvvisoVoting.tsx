import { AlertTriangle } from "lucide-react";
import { useTraduzione } from "../catalogo/useTraduzione";
import { votingRidotto } from "./logica";

/**
 * The warning beside a subsystem's voting when fewer channels are assigned than the
 * voting needs: the calculation then takes the reduced voting it names.
 */
export function AvvisoVoting(p: { voting: unknown; canali: number }) {
  const t = useTraduzione();
  const r = votingRidotto(p.voting, p.canali);
  if (r === null) return null;
  return (
    <span
      data-avviso-voting={r.calcolato}
      className="inline-flex items-center gap-1 rounded-md border border-semaforo-giallo bg-semaforo-giallo/15 px-1.5 py-0.5 text-xs text-foreground"
    >
      <AlertTriangle className="h-3.5 w-3.5 shrink-0" />
      {t("sif.devices.votingReduced", {
        voting: r.voting,
        needed: r.richiesti,
        count: r.assegnati,
        calculated: r.calcolato,
      })}
    </span>
  );
}
