import { useState, type ReactNode } from "react";
import type { Riga } from "../api";
import { etichettaEnum, traduci } from "../catalogo/catalogo";
import { formattaData } from "../catalogo/formati";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Schede } from "../componenti/Schede";
import { Badge, BadgeStato, tonoStato, type Tono } from "../componenti/Badge";
import { testo } from "../componenti/testo";
import { classi, IntestazionePagina, Riquadro } from "../componenti/ui";
import { BadgeRischio } from "../registri/campi";
import { useElencoEntita } from "../registri/elencoEntita";
import { RegistroEntita } from "../registri/RegistroEntita";
import { useRiepilogo } from "../registri/riepilogo";
import { useNavigazione } from "../stato/navigazione";
import { oggiIso } from "../stato/oggi";
import { conteggiCyber, riesameScaduto, zonaSottoTarget } from "./logica";

// The cybersecurity screen: zones and conduits, cyber risks, and a summary with the two
// risk matrices of the risks not closed and the four checks of the register summary.

const LIVELLI = ["low", "medium", "high", "very_high"] as const;

/** The tint of a matrix cell, pale, by the tone of the project matrix's risk level. */
const TINTA: Partial<Record<Tono, string>> = {
  verde: "bg-semaforo-verde/25",
  giallo: "bg-semaforo-giallo/30",
  arancio: "bg-orange-500/25",
  rosso: "bg-semaforo-rosso/25",
};

function Nota({ testo }: { testo: string }) {
  return <p className="mt-3 text-xs text-muted-foreground">{testo}</p>;
}

function badgeLivello(livello: unknown) {
  if (typeof livello !== "string" || livello === "") return null;
  return <BadgeRischio livello={livello} testo={etichettaEnum("hazard.risk_level", livello)} />;
}

function RegistroZone() {
  const t = useTraduzione();
  return (
    <RegistroEntita
      tabella="cyber_zone"
      apriDaNavigazione
      colonne={["code", "name", "kind", "includes_sis", "security_level_target"]}
      predefiniti={{ kind: "zone", includes_sis: 1, security_level_target: 2 }}
      extra={[
        {
          id: "sl_raggiunto",
          titolo: t("field.cyber_zone.security_level_achieved"),
          cella: (z) => {
            const sl = typeof z.security_level_achieved === "number" ? `SL ${z.security_level_achieved}` : "—";
            if (Number(z.includes_sis) !== 1) return <span data-sl="">{sl}</span>;
            const sotto = zonaSottoTarget(z);
            return (
              <span data-sl={sotto ? "sotto" : "ok"} title={sotto ? t("cyber.slBelowTarget") : undefined}>
                <Badge tono={sotto ? "rosso" : "verde"}>{sl}</Badge>
              </span>
            );
          },
        },
      ]}
      dettaglio={() => <Nota testo={t("cyber.zoneHint")} />}
    />
  );
}

function RegistroRischi() {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const oggi = oggiIso();
  return (
    <RegistroEntita
      tabella="cyber_risk"
      apriDaNavigazione
      colonne={["risk_number", "zone_id", "threat", "threat_source", "owner"]}
      predefiniti={{ status: "open", likelihood: 3, severity: 3 }}
      extra={[
        { id: "livello", titolo: t("field.cyber_risk.risk_level"), cella: (r) => badgeLivello(r.risk_level) },
        {
          id: "livello_residuo",
          titolo: t("field.cyber_risk.residual_risk_level"),
          cella: (r) => badgeLivello(r.residual_risk_level),
        },
        {
          id: "stato",
          titolo: t("field.cyber_risk.status"),
          cella: (r) => (r.status ? <BadgeStato enumerazione="cyber_risk.status" stato={testo(r.status)} /> : null),
        },
        {
          id: "riesame",
          titolo: t("field.cyber_risk.review_date"),
          cella: (r) => {
            if (typeof r.review_date !== "string" || r.review_date === "") return null;
            const data = formattaData(r.review_date.slice(0, 10), lingua);
            return riesameScaduto(r, oggi) ? (
              <span data-scaduto="">
                <Badge tono="rosso">{data}</Badge>
              </span>
            ) : (
              data
            );
          },
        },
      ]}
      dettaglio={() => <Nota testo={t("cyber.riskHint")} />}
    />
  );
}

function GrigliaCyber({
  titolo,
  conteggi,
  matrice,
  tipo,
}: {
  titolo: string;
  conteggi: Map<string, number>;
  matrice: readonly Riga[];
  tipo: string;
}) {
  const t = useTraduzione();
  const testa = "px-2 py-1 text-center text-xs font-semibold text-muted-foreground";
  return (
    <div data-griglia-cyber={tipo} className="min-w-0 flex-1">
      <h3 className="mb-2 text-sm font-semibold">{titolo}</h3>
      <table className="w-full border-collapse text-sm">
        <thead>
          <tr>
            <th className={testa}>{t("cyber.severityLikelihood")}</th>
            {[1, 2, 3, 4, 5].map((l) => (
              <th key={l} className={testa} title={traduci(`enum.cyber_likelihood.${l}`)}>
                {l}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {[5, 4, 3, 2, 1].map((s) => (
            <tr key={s}>
              <th className={testa} title={traduci(`enum.cyber_severity.${s}`)}>
                {s}
              </th>
              {[1, 2, 3, 4, 5].map((l) => {
                const riga = matrice.find((r) => Number(r.severity) === s && Number(r.likelihood) === l);
                const n = conteggi.get(`${s}-${l}`) ?? 0;
                return (
                  <td
                    key={l}
                    data-cella={`S${s}L${l}`}
                    className={classi(
                      "h-9 border text-center font-bold",
                      riga && TINTA[tonoStato("risk_matrix.risk_level", testo(riga.risk_level))],
                    )}
                  >
                    {n > 0 ? n : ""}
                  </td>
                );
              })}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function Controllo({ id, titolo, voci }: { id: string; titolo: string; voci: { chiave: string; testo: ReactNode }[] }) {
  const ok = voci.length === 0;
  return (
    <div data-controllo={id} data-esito={ok ? "ok" : "avviso"} className="py-1.5">
      <div className="flex items-center gap-2 text-sm">
        <span className={ok ? "text-semaforo-verde" : "text-destructive"} aria-hidden>
          {ok ? "✓" : "⚠"}
        </span>
        <span className="font-medium">{titolo}</span>
      </div>
      {!ok && (
        <ul className="ml-8 list-disc text-sm">
          {voci.map((v) => (
            <li key={v.chiave}>{v.testo}</li>
          ))}
        </ul>
      )}
    </div>
  );
}

const elenco = (v: unknown): Riga[] => (Array.isArray(v) ? (v as Riga[]) : []);

function voceRischio(r: Riga, nota?: string) {
  return {
    chiave: String(r.id),
    testo: (
      <>
        <strong>{testo(r.numero)}</strong> — {testo(r.minaccia)}
        {nota ? ` (${nota})` : ""}
      </>
    ),
  };
}

function Riepilogo() {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  // A failed summary leaves the tab blank, without a message.
  const cyber = useRiepilogo()?.cyber ?? null;
  const { righe: rischi } = useElencoEntita("cyber_risk");
  const { righe: matrice } = useElencoEntita("risk_matrix");

  if (!cyber) return null;
  const perLivello: Record<string, unknown> = cyber.perLivello ?? {};
  const n = (v: unknown) => (typeof v === "number" ? v : 0);
  const etichettaLivello = (r: Riga) =>
    etichettaEnum("hazard.risk_level", r.livelloResiduo ? r.livelloResiduo : r.livello, lingua);
  return (
    <div data-riepilogo-cyber="" className="flex flex-col gap-4">
      <div className="flex flex-wrap items-center gap-2">
        <Badge tono="grigio">{t("cyber.count.zones", { count: n(cyber.zone) })}</Badge>
        <Badge tono="grigio">{t("cyber.count.conduits", { count: n(cyber.condotti) })}</Badge>
        <Badge tono="grigio">{t("cyber.count.risks", { count: n(cyber.rischi) })}</Badge>
        <Badge tono={n(cyber.rischiAperti) > 0 ? "giallo" : "grigio"}>
          {t("cyber.count.open", { count: n(cyber.rischiAperti) })}
        </Badge>
        {LIVELLI.filter((l) => n(perLivello[l]) > 0).map((l) => (
          <span key={l} data-per-livello={l} className="flex items-center gap-1 text-sm">
            {badgeLivello(l)} {n(perLivello[l])}
          </span>
        ))}
      </div>
      <Riquadro titolo={t("cyber.matrices")}>
        <div className="flex flex-wrap gap-6">
          <GrigliaCyber
            titolo={t("cyber.inherent")}
            tipo="intrinseca"
            conteggi={conteggiCyber(rischi, false)}
            matrice={matrice}
          />
          <GrigliaCyber
            titolo={t("cyber.residual")}
            tipo="residua"
            conteggi={conteggiCyber(rischi, true)}
            matrice={matrice}
          />
        </div>
        <Nota testo={t("cyber.matrixHint")} />
      </Riquadro>
      <Riquadro titolo={t("cyber.checks")}>
        <Controllo
          id="sl"
          titolo={t("cyber.check.sl")}
          voci={elenco(cyber.zoneSl).map((z) => ({
            chiave: String(z.id),
            testo: t("cyber.zoneSl", {
              code: testo(z.codice),
              name: testo(z.nome),
              achieved: typeof z.slRaggiunto === "number" ? z.slRaggiunto : t("cyber.notAssessed"),
              target: n(z.slTarget),
            }),
          }))}
        />
        <Controllo
          id="residuo"
          titolo={t("cyber.check.residual")}
          voci={elenco(cyber.residuoAlto).map((r) => voceRischio(r, etichettaLivello(r)))}
        />
        <Controllo
          id="contromisure"
          titolo={t("cyber.check.countermeasures")}
          voci={elenco(cyber.senzaContromisure).map((r) => voceRischio(r))}
        />
        <Controllo
          id="riesame"
          titolo={t("cyber.check.review")}
          voci={[
            ...elenco(cyber.riesameScaduto).map((r) =>
              voceRischio(
                r,
                t("cyber.reviewOverdue", { date: formattaData(String(r.reviewDate ?? "").slice(0, 10), lingua) }),
              ),
            ),
            ...elenco(cyber.senzaRiesame).map((r) => ({
              ...voceRischio(r, t("cyber.noReview")),
              chiave: `n${String(r.id)}`,
            })),
          ]}
        />
        <Nota testo={t("cyber.checksHint")} />
      </Riquadro>
    </div>
  );
}

export function SchermataCyber() {
  const t = useTraduzione();
  // Entering with a row id (a deadline of a cyber risk) opens the risks tab at that risk.
  const [iniziale] = useState(() => (useNavigazione.leggi().apriId !== null ? "rischi" : "zone"));
  const altezza = "h-[max(20rem,calc(100vh-15rem))]";
  return (
    <div className="flex h-full min-h-0 flex-col">
      <IntestazionePagina titolo={t("nav.cybersecurity")} sottotitolo={t("cyber.subtitle")} />
      <div className="min-h-0 flex-1 overflow-auto">
        <Schede
          iniziale={iniziale}
          schede={[
            {
              id: "zone",
              titolo: t("cyber.tab.zones"),
              contenuto: () => (
                <div className={altezza}>
                  <RegistroZone />
                </div>
              ),
            },
            {
              id: "rischi",
              titolo: t("cyber.tab.risks"),
              contenuto: () => (
                <div className={altezza}>
                  <RegistroRischi />
                </div>
              ),
            },
            { id: "riepilogo", titolo: t("cyber.tab.summary"), contenuto: () => <Riepilogo /> },
          ]}
        />
      </div>
    </div>
  );
}
