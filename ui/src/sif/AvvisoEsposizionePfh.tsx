import { AlertTriangle } from "lucide-react";
import type { ReactNode } from "react";
import type { Riga } from "../api";
import { formattaNumero } from "../catalogo/formati";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { confrontoEsteso, esp, esposizioniPfhBrevi, sottosistemiVuoti, type EsposizioneBreve } from "./logica";

function Riquadro({ attributo, titolo, children }: { attributo: string; titolo: string; children: ReactNode }) {
  return (
    <section
      {...{ [attributo]: "" }}
      role="note"
      className="rounded-lg border border-semaforo-giallo bg-semaforo-giallo/15 p-3 text-sm"
    >
      <h3 className="mb-1 flex items-center gap-2 font-semibold">
        <AlertTriangle className="h-4 w-4 shrink-0 text-semaforo-giallo" />
        {titolo}
      </h3>
      <ul className="flex flex-col gap-1">{children}</ul>
    </section>
  );
}

/**
 * The warnings beside a high-demand result whose PFH may read too good: for each
 * redundant subsystem whose PFH is below the standard's figure, both figures, the
 * standard's down times and the t that gives its figure.
 */
export function AvvisoEsposizionePfh({ valutazione }: { valutazione: Riga }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const avvisi = esposizioniPfhBrevi(valutazione);
  if (avvisi.length === 0) return null;
  const ore = (v: number) => formattaNumero(v, 1, lingua);
  const tempi = (a: EsposizioneBreve) => {
    if (a.tempiStandard.length === 1) return t("calc.pfhExposureTimes2", { tCe: ore(a.tempiStandard[0]) });
    if (a.tempiStandard.length === 2)
      return t("calc.pfhExposureTimes3", { tCe: ore(a.tempiStandard[0]), tGe: ore(a.tempiStandard[1]) });
    return t("calc.pfhExposureTimesN", { k: String(a.k), times: a.tempiStandard.map(ore).join("; ") });
  };
  const regola = (a: EsposizioneBreve) =>
    t(
      a.tempiStandard.length === 1
        ? "calc.pfhExposureRule2"
        : a.tempiStandard.length === 2
          ? "calc.pfhExposureRule3"
          : "calc.pfhExposureRuleN",
    );
  return (
    <Riquadro attributo="data-avviso-esposizione" titolo={t("calc.pfhExposureTitle")}>
      {avvisi.map((a) => (
        <li key={a.sottosistema} data-sottosistema={a.sottosistema}>
          {t("calc.pfhExposure", {
            subsystem: t(`sif.subsystem.${a.sottosistema}`),
            voting: a.voting,
            pfh: `${esp(a.pfh, 2, lingua)} 1/h`,
            t: ore(a.t),
            source:
              a.clausola === null
                ? t("calc.pfhExposureNoClause", { voting: a.voting })
                : t("calc.pfhExposureClause", { clause: a.clausola }),
            pfhStandard: `${esp(a.pfhStandard, 2, lingua)} 1/h`,
            times: tempi(a),
            t1: ore(a.t1),
            mttr: ore(a.mttr),
            tEquivalent: ore(a.equivalente),
            rule: regola(a),
          })}
        </li>
      ))}
    </Riquadro>
  );
}

/**
 * The warning beside a simplified result whose data contradict the model's assumptions
 * (detected failures on redundant high-demand channels, a proof-test coverage below
 * 100 %): each place, then the extended model's figure and SIL for the same SIF.
 */
export function AvvisoIpotesiSemplificato({ valutazione }: { valutazione: Riga }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const c = confrontoEsteso(valutazione);
  if (c === null) return null;
  const unita =
    typeof valutazione.unitaMetrica === "string" && valutazione.unitaMetrica ? ` ${valutazione.unitaMetrica}` : "";
  const figura = (v: unknown) => `${esp(v, 2, lingua)}${unita}`;
  const copertura = c.ipotesi.some((i) => i.ipotesi === "copertura");
  return (
    <Riquadro attributo="data-avviso-ipotesi" titolo={t("calc.assumptionsTitle")}>
      {c.ipotesi.map((i) => {
        const rilevati = i.ipotesi === "guasti_rilevati";
        const dispositivi = i.dispositivi
          .map((d) =>
            t(rilevati ? "calc.assumptionDetectedDevice" : "calc.assumptionCoverageDevice", {
              device: d.nome,
              value: formattaNumero(d.valore, rilevati ? 2 : 1, lingua),
            }),
          )
          .join("; ");
        return (
          <li key={`${i.sottosistema}-${i.ipotesi}`} data-sottosistema={i.sottosistema} data-ipotesi={i.ipotesi}>
            {t(rilevati ? "calc.assumptionDetected" : "calc.assumptionCoverage", {
              subsystem: t(`sif.subsystem.${i.sottosistema}`),
              voting: i.voting,
              devices: dispositivi,
            })}
          </li>
        );
      })}
      {/* An incomplete SIF has no figure of its own, by either model. */}
      {sottosistemiVuoti(valutazione).length === 0 && (
        <li data-esteso="">
          {c.valoreMetrica === null
            ? t("calc.assumptionsNoExtended")
            : t("calc.assumptionsExtended", {
                metric: typeof valutazione.etichettaMetrica === "string" ? valutazione.etichettaMetrica : "",
                value: figura(c.valoreMetrica),
                sil: String(c.silProbabilistico ?? 0),
                valueSimplified: figura(valutazione.valoreMetrica),
                silSimplified: String(valutazione.silProbabilistico ?? 0),
              })}
        </li>
      )}
      {copertura && !c.tempoMissioneDichiarato && <li data-missione="">{t("calc.assumptionsNoMission")}</li>}
    </Riquadro>
  );
}
