import type { DatiSifSrs, RigaIoSrs } from "../api";
import { etichettaEnum } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { TabellaSemplice } from "../componenti/TabellaSemplice";
import { testo } from "../componenti/testo";
import { Riquadro } from "../componenti/ui";
import { Voce } from "../componenti/Voce";
import { useNavigazione } from "../stato/navigazione";
import { testiBandaSrs, testoTrip } from "./logica";

// The SRS's "Linked SIF" tab: what the SRS takes from its SIF (code and title, demand
// mode, required SIL, target and range, cause and effect matrix, hazard) and the SIF's
// input and output devices, read-only.

export function SchedaSif({ dati }: { dati: DatiSifSrs }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const vai = useNavigazione((s) => s.vai);
  const { target, banda } = testiBandaSrs(dati, lingua);
  return (
    <div data-scheda-sif="" className="flex flex-col gap-4">
      <dl className="grid grid-cols-[repeat(auto-fill,minmax(12rem,1fr))] gap-3">
        <Voce nome="sif" etichetta={t("entity.sif")}>
          <button
            type="button"
            data-apri-sif=""
            className="text-left text-primary underline-offset-2 hover:underline"
            onClick={() => vai("sifs", Number(dati.sifId))}
          >
            {`${testo(dati.codiceSif)} — ${testo(dati.titoloSif)}`}
          </button>
        </Voce>
        <Voce nome="demandMode" etichetta={t("srs.demandMode")}>
          {etichettaEnum("sif.demand_mode", dati.demandMode)}
        </Voce>
        <Voce nome="sil" etichetta={t("srs.requiredSil")}>
          {`SIL ${String(dati.sil ?? "—")}`}
        </Voce>
        <Voce nome="target" etichetta={t("srs.target", { metric: testo(dati.metrica) })}>
          <span className="font-mono">{`${target} ${testo(dati.unita)}`.trim()}</span>
        </Voce>
        <Voce nome="range" etichetta={t("srs.requiredRange")}>
          <span className="font-mono">{banda}</span>
        </Voce>
        <Voce nome="matrix" etichetta={t("entity.ce_matrix")}>
          {testo(dati.matriceCe)}
        </Voce>
        <Voce nome="hazard" etichetta={t("entity.hazard")}>
          {testo(dati.hazard)}
        </Voce>
      </dl>
      <Riquadro titolo={t("srs.inputDevices")}>
        <TabellaDispositivi righe={dati.input} ingressi />
      </Riquadro>
      <Riquadro titolo={t("srs.outputDevices")}>
        <TabellaDispositivi righe={dati.output} ingressi={false} />
      </Riquadro>
    </div>
  );
}

/** The devices of one side: tag, description and the trip (inputs) or the safe state (outputs). */
function TabellaDispositivi({ righe, ingressi }: { righe: readonly RigaIoSrs[] | undefined; ingressi: boolean }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const oTrattino = (v: string) => v || "—";
  return (
    <TabellaSemplice
      righe={Array.isArray(righe) ? righe : []}
      chiaveRiga={(_, i) => String(i)}
      vuota={t("srs.noDevices")}
      colonne={[
        // A tag reads as one word: it never breaks at its hyphens.
        {
          chiave: "tag",
          titolo: t("srs.device.tag"),
          cella: (r) => oTrattino(testo(r.tag).trim()),
          classe: "whitespace-nowrap",
        },
        {
          chiave: "description",
          titolo: t("srs.device.description"),
          cella: (r) => oTrattino(testo(r.descrizione).trim()),
        },
        ingressi
          ? { chiave: "trip", titolo: t("srs.device.trip"), cella: (r) => oTrattino(testoTrip(r, lingua)) }
          : {
              chiave: "safeState",
              titolo: t("srs.device.safeState"),
              cella: (r) => oTrattino(testo(r.statoSicuro).trim()),
            },
      ]}
    />
  );
}
