import { AlertTriangle } from "lucide-react";
import { useState } from "react";
import type { Riga } from "../api";
import { etichettaEnum } from "../catalogo/catalogo";
import { formattaData } from "../catalogo/formati";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Badge, type Tono } from "../componenti/Badge";
import { testo } from "../componenti/testo";
import { Schede } from "../componenti/Schede";
import { classi, IntestazionePagina, Select } from "../componenti/ui";
import { useElencoEntita } from "../registri/elencoEntita";
import { RegistroEntita } from "../registri/RegistroEntita";
import type { ColonnaExtra } from "../registri/righe";
import { useApp } from "../stato/app";
import { useNavigazione } from "../stato/navigazione";
import { AzioneChiusura } from "./AzioneChiusura";
import { contaBypass, etichettaSif, oggiIso, statoBypass, tonoEsito, tonoModoGuasto, tonoTipoEvento } from "./logica";
import { VistaStatistiche } from "./VistaStatistiche";

// The operations screen: the demand, bypass and failure registers of the SIFs in
// operation, with the closing of bypasses and failures, a banner of the active bypasses
// and the operating statistics. A SIF chosen in the header narrows every tab to it.

/** The columns each register adds: badges of the kinds and outcomes, the bypass state, the closing date. */
function useColonneEsercizio(oggi: string) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const badge = (tabellaColonna: string, valore: unknown, tono: Tono) =>
    valore === null || valore === undefined || valore === "" ? null : (
      <Badge tono={tono}>{etichettaEnum(tabellaColonna, valore, lingua)}</Badge>
    );

  const extraDomande: ColonnaExtra[] = [
    {
      id: "tipo_evento",
      titolo: t("field.sif_demand.event_type"),
      dopo: "sif_id",
      cella: (r) => badge("sif_demand.event_type", r.event_type, tonoTipoEvento(r.event_type)),
      ordina: (r) => etichettaEnum("sif_demand.event_type", r.event_type, lingua),
    },
    {
      id: "esito",
      titolo: t("field.sif_demand.outcome"),
      dopo: "sif_id",
      cella: (r) => badge("sif_demand.outcome", r.outcome, tonoEsito(r.outcome)),
      ordina: (r) => etichettaEnum("sif_demand.outcome", r.outcome, lingua),
    },
  ];
  const extraBypass: ColonnaExtra[] = [
    {
      id: "stato",
      titolo: t("field.sif_bypass.status"),
      dopo: "sif_id",
      cella: (r) => {
        const stato = statoBypass(r, oggi);
        if (stato === "overdue") {
          return (
            <span data-stato-bypass="overdue">
              <Badge tono="rosso">{t("operations.bypassOverdue")}</Badge>
            </span>
          );
        }
        return (
          <span data-stato-bypass={stato}>
            <Badge tono={stato === "closed" ? "verde" : "giallo"}>
              {etichettaEnum("sif_bypass.status", stato, lingua)}
            </Badge>
          </span>
        );
      },
      ordina: (r) => statoBypass(r, oggi),
    },
  ];
  const extraGuasti: ColonnaExtra[] = [
    {
      id: "modo",
      titolo: t("field.sif_failure.failure_mode"),
      dopo: "device_id",
      cella: (r) => badge("sif_failure.failure_mode", r.failure_mode, tonoModoGuasto(r.failure_mode)),
      ordina: (r) => etichettaEnum("sif_failure.failure_mode", r.failure_mode, lingua),
    },
    {
      id: "chiuso",
      titolo: t("field.sif_failure.closed_date"),
      cella: (r) => {
        const data = testo(r.closed_date);
        return data.trim() !== "" ? (
          <span className="tabular-nums">{formattaData(data.trim().slice(0, 10), lingua)}</span>
        ) : (
          <Badge tono="giallo">{t("operations.open")}</Badge>
        );
      },
      ordina: (r) => testo(r.closed_date).trim().slice(0, 10),
    },
  ];

  return { extraDomande, extraBypass, extraGuasti };
}

/** The header's choice of one SIF, or all. */
function FiltroSif({ sifId, onScegli }: { sifId: number | null; onScegli: (id: number | null) => void }) {
  const t = useTraduzione();
  const { righe: sif } = useElencoEntita("sif");
  return (
    <div className="w-72">
      <Select
        aria-label={t("operations.filterSif")}
        title={t("operations.filterSif")}
        data-filtro-sif=""
        value={sifId === null ? "" : String(sifId)}
        onChange={(e) => onScegli(e.target.value === "" ? null : Number(e.target.value))}
      >
        <option value="">{t("operations.allSifs")}</option>
        {sif.map((s) => (
          <option key={String(s.id)} value={String(s.id)}>
            {etichettaSif(s)}
          </option>
        ))}
      </Select>
    </div>
  );
}

/** The banner of the active bypasses, red when one is past its planned end. */
function BannerBypass({ attivi, scaduti }: { attivi: number; scaduti: number }) {
  const t = useTraduzione();
  if (attivi === 0) return null;
  return (
    <div
      data-banner-bypass={scaduti > 0 ? "rosso" : "giallo"}
      className={classi(
        "mb-4 flex items-center gap-2 rounded-lg border px-3 py-2 text-sm",
        scaduti > 0 ? "border-semaforo-rosso bg-semaforo-rosso/10" : "border-semaforo-giallo bg-semaforo-giallo/10",
      )}
    >
      <AlertTriangle
        className={classi("h-4 w-4 shrink-0", scaduti > 0 ? "text-semaforo-rosso" : "text-semaforo-giallo")}
      />
      {t("operations.activeBypassBanner", { active: attivi, overdue: scaduti, count: attivi })}
    </div>
  );
}

export function SchermataEsercizio() {
  const t = useTraduzione();
  const attore = useApp((s) => s.attore);
  // A row handed over by navigation is a bypass (the dashboard's deadlines): the screen
  // opens on the bypasses, and only their register takes the row.
  const apriId = useNavigazione((s) => s.apriId);
  const [iniziale] = useState(() => (apriId !== null ? "bypass" : "domande"));
  const [sifId, setSifId] = useState<number | null>(null);

  const vincoli: Riga | undefined = sifId === null ? undefined : { sif_id: sifId };
  const { righe: bypass } = useElencoEntita("sif_bypass", vincoli);
  const oggi = oggiIso();
  const { attivi, scaduti } = contaBypass(bypass, oggi);
  const tonoBypass: Tono = scaduti > 0 ? "rosso" : "giallo";
  const { extraDomande, extraBypass, extraGuasti } = useColonneEsercizio(oggi);
  const idAttore = attore ? attore.id : null;

  return (
    <div className="flex h-full min-h-0 flex-col" data-esercizio="">
      <IntestazionePagina
        titolo={t("nav.operations")}
        sottotitolo={t("operations.subtitle")}
        azioni={<FiltroSif sifId={sifId} onScegli={setSifId} />}
      />
      <BannerBypass attivi={attivi} scaduti={scaduti} />
      <div className="min-h-0 flex-1">
        <Schede
          iniziale={iniziale}
          schede={[
            {
              id: "domande",
              titolo: t("operations.tab.demands"),
              contenuto: () => (
                <RegistroEntita
                  tabella="sif_demand"
                  vincoli={vincoli}
                  colonne={["event_date", "sif_id", "description", "reported_by"]}
                  extra={extraDomande}
                  predefiniti={{
                    event_date: oggi,
                    event_type: "real_demand",
                    outcome: "success",
                    reported_by: idAttore,
                  }}
                />
              ),
            },
            {
              id: "bypass",
              titolo: (
                <span className="inline-flex items-center gap-1.5">
                  {t("operations.tab.bypasses")}
                  {attivi > 0 && (
                    <span data-badge-bypass={tonoBypass}>
                      <Badge tono={tonoBypass}>{attivi}</Badge>
                    </span>
                  )}
                </span>
              ),
              contenuto: () => (
                <RegistroEntita
                  tabella="sif_bypass"
                  vincoli={vincoli}
                  colonne={["sif_id", "bypassed_items", "start_date", "planned_end_date", "end_date", "authorized_by"]}
                  extra={extraBypass}
                  predefiniti={{ start_date: oggi, authorized_by: idAttore }}
                  apriDaNavigazione
                  azioniDettaglio={(r) => <AzioneChiusura tipo="bypass" riga={r} />}
                />
              ),
            },
            {
              id: "guasti",
              titolo: t("operations.tab.failures"),
              contenuto: () => (
                <RegistroEntita
                  tabella="sif_failure"
                  vincoli={vincoli}
                  colonne={["detected_date", "sif_id", "tag_number", "device_id", "detected_by"]}
                  extra={extraGuasti}
                  predefiniti={{ detected_date: oggi, failure_mode: "dangerous_undetected", detected_by: "proof_test" }}
                  azioniDettaglio={(r) => <AzioneChiusura tipo="guasto" riga={r} />}
                />
              ),
            },
            {
              id: "statistiche",
              titolo: t("operations.tab.statistics"),
              contenuto: () => <VistaStatistiche sifId={sifId} />,
            },
          ]}
        />
      </div>
    </div>
  );
}
