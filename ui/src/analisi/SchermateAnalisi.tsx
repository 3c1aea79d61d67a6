import { useState, type ComponentType } from "react";
import { api, type Riga } from "../api";
import { etichettaCampo, etichettaEnum, traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Badge, classiTono, tonoStato } from "../componenti/Badge";
import { testo } from "../componenti/testo";
import { classi, Dialogo, Riquadro } from "../componenti/ui";
import { testoErrore } from "../ponte";
import { useElencoEntita } from "../registri/elencoEntita";
import { ModuloEntita } from "../registri/ModuloEntita";
import { Pagina, schermata, Sottoregistro } from "../registri/SchermateRegistri";
import { AzionePromuoviHazop } from "../sif/AzioniCondivise";
import { useApp } from "../stato/app";
import { useCaricamento } from "../stato/caricamento";
import { haRuolo, ruoliScrittura } from "../stato/ruoli";
import { celleMatrice, righeRisultatiLopa, type EsitoLopa } from "./logica";

// The hazard-analysis screens: the hazard register, the HAZOP worksheets with the
// promotion of an entry to a hazard, LOPA with its results card, and the risk matrix.

const id = (riga: Riga) => riga.id as number;

const nodiHazop = (studio: Riga) => (
  <Sottoregistro
    tabella="hazop_node"
    vincoli={{ study_id: id(studio) }}
    dettaglio={(nodo) => (
      <Sottoregistro
        tabella="hazop_entry"
        vincoli={{ node_id: id(nodo) }}
        predefiniti={{ action_status: "open" }}
        azioniDettaglio={(voce) => <AzionePromuoviHazop voce={voce} />}
      />
    )}
  />
);

/** Label and value pairs of the evaluation of one scenario, as the back end computed it. */
export function RisultatiLopa({ scenario }: { scenario: number }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  // A failed evaluation shows its error in place of the card, not as a notice.
  const { dato: stato } = useCaricamento(String(scenario), (): Promise<{ esito?: EsitoLopa; errore?: string }> =>
    api.lopaValuta(scenario).then(
      (esito) => ({ esito }),
      (errore: unknown) => ({ errore: testoErrore(errore) }),
    ),
  );

  if (!stato) return null;
  if (stato.errore !== undefined) {
    return (
      <p data-risultati-lopa="errore" className="mt-4 text-sm text-destructive">
        {stato.errore}
      </p>
    );
  }
  const righe = righeRisultatiLopa(stato.esito ?? {}, lingua);
  return (
    <div data-risultati-lopa="" className="mt-4">
      <Riquadro titolo={t("lopa.results")}>
        <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 text-sm">
          {righe.map((r) => (
            <div key={r.chiave} data-voce-lopa={r.chiave} className="contents">
              <dt className="text-muted-foreground">{t(r.chiave, r.parametri)}</dt>
              <dd className={classi("font-mono tabular-nums", r.grassetto && "font-semibold")}>
                {r.esito === undefined ? (
                  r.chiaveValore ? (
                    t(r.chiaveValore)
                  ) : (
                    r.valore
                  )
                ) : r.esito === null ? (
                  <span className="text-muted-foreground">{t("lopa.noTarget")}</span>
                ) : (
                  <Badge tono={r.esito ? "verde" : "rosso"}>
                    {t(r.esito ? "lopa.acceptable" : "lopa.notAcceptable")}
                  </Badge>
                )}
              </dd>
            </div>
          ))}
        </dl>
        <p className="mt-3 text-xs text-muted-foreground">{t("lopa.formula")}</p>
      </Riquadro>
    </div>
  );
}

const dettaglioLopa = (scenario: Riga) => (
  <>
    <RisultatiLopa scenario={id(scenario)} />
    <Sottoregistro
      tabella="lopa_layer"
      vincoli={{ scenario_id: id(scenario) }}
      predefiniti={{ layer_type: "bpcs", pfd: 0.1 }}
    />
  </>
);

/** The five by five grid of the matrix's cells with the count of hazards in each. */
function SchermataMatriceRischio() {
  const t = useTraduzione();
  useLingua((s) => s.lingua);
  const attore = useApp((s) => s.attore);
  const { righe: matrice } = useElencoEntita("risk_matrix");
  const { righe: pericoli } = useElencoEntita("hazard");
  const [aperta, setAperta] = useState<{ severita: number; probabilita: number } | null>(null);
  const celle = celleMatrice(matrice, pericoli);
  const cella = aperta
    ? celle.find((c) => c.severita === aperta.severita && c.probabilita === aperta.probabilita)
    : undefined;
  const modificabile = haRuolo(attore, ruoliScrittura("risk_matrix"));
  const intestazione = "flex flex-col justify-center rounded-md bg-muted px-2 py-1 text-xs";
  return (
    <Pagina titolo="nav.riskMatrix" sottotitolo="riskMatrix.subtitle">
      <div className="h-full overflow-auto">
        <div data-griglia-rischio="" className="grid min-w-[44rem] grid-cols-[10rem_repeat(5,minmax(0,1fr))] gap-1">
          <div className={classi(intestazione, "font-semibold")}>
            {etichettaCampo("severity", "risk_matrix")} ↓ / {etichettaCampo("likelihood", "risk_matrix")} →
          </div>
          {[1, 2, 3, 4, 5].map((l) => (
            <div key={`l${l}`} className={classi(intestazione, "text-center")}>
              <span className="font-semibold">L{l}</span>
              <span className="text-muted-foreground">{traduci(`enum.likelihood.${l}`)}</span>
            </div>
          ))}
          {[5, 4, 3, 2, 1].map((s) => [
            <div key={`s${s}`} className={intestazione}>
              <span>
                <span className="font-semibold">S{s}</span> {traduci(`enum.severity.${s}`)}
              </span>
            </div>,
            ...celle
              .filter((c) => c.severita === s)
              .map((c) => (
                <button
                  key={`c${s}-${c.probabilita}`}
                  type="button"
                  data-cella={`S${s}L${c.probabilita}`}
                  disabled={!c.riga}
                  onClick={() => setAperta({ severita: s, probabilita: c.probabilita })}
                  className={classi(
                    "flex min-h-[5rem] flex-col items-center justify-center gap-1 rounded-md border p-2 text-sm",
                    "focus:outline-none focus-visible:ring-2 focus-visible:ring-ring disabled:opacity-60",
                    c.riga ? classiTono(tonoStato("risk_matrix.risk_level", testo(c.riga.risk_level))) : "bg-muted",
                  )}
                >
                  <span className="font-semibold">
                    {c.riga ? etichettaEnum("risk_matrix.risk_level", c.riga.risk_level) || "—" : "—"}
                  </span>
                  <span>
                    SIL{" "}
                    {c.riga && c.riga.sil_target !== null && c.riga.sil_target !== undefined
                      ? String(c.riga.sil_target)
                      : "—"}
                  </span>
                  {c.pericoli > 0 && (
                    <span data-conteggio="" className="rounded-full bg-black/25 px-2 text-xs text-white">
                      {t("riskMatrix.hazardCount", { count: c.pericoli })}
                    </span>
                  )}
                </button>
              )),
          ])}
        </div>
      </div>
      <Dialogo
        aperto={cella?.riga !== undefined}
        onChiudi={() => setAperta(null)}
        titolo={aperta ? `S${aperta.severita} L${aperta.probabilita}` : ""}
        larghezza="40rem"
      >
        {cella?.riga && (
          <ModuloEntita
            tabella="risk_matrix"
            riga={cella.riga}
            solaLettura={!modificabile}
            onSalvato={() => setAperta(null)}
            annullaDialogo
          />
        )}
      </Dialogo>
    </Pagina>
  );
}

/** The hazard-analysis screens, by screen id. */
export const schermateAnalisi: Readonly<Record<string, ComponentType>> = {
  hazards: schermata("nav.hazards", { tabella: "hazard", apriDaNavigazione: true, predefiniti: { status: "draft" } }),
  hazop: schermata("nav.hazop", { tabella: "hazop_study", dettaglio: nodiHazop, predefiniti: { status: "draft" } }),
  lopa: schermata("nav.lopa", { tabella: "lopa_scenario", dettaglio: dettaglioLopa, predefiniti: { status: "draft" } }),
  riskMatrix: SchermataMatriceRischio,
};
