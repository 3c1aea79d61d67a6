import { AlertTriangle } from "lucide-react";
import type { ReactNode } from "react";
import type { Riga } from "../api";
import { formattaNumero } from "../catalogo/formati";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import {
  canaliMediati,
  confrontoEsteso,
  confrontoNorma,
  esp,
  esposizioniPfhBrevi,
  figureDistinte,
  ipotesiRilevati,
  oreDaDigitare,
  sottosistemiVuoti,
  type EsposizioneBreve,
} from "./logica";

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
 * redundant subsystem whose PFH is below the standard's figure, both figures with their
 * SILs, the standard's data and down times, and the t that brings the program's figure up
 * to the standard's, or why none does.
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
    return t("calc.pfhExposureTimesN", {
      k: String(a.tempiStandard.length),
      times: a.tempiStandard.map(ore).join("; "),
    });
  };
  const consiglio = (a: EsposizioneBreve) => {
    if (a.equivalente !== null)
      return t(a.lambdaDd > 0 ? "calc.pfhExposureAdviceDetected" : "calc.pfhExposureAdvice", {
        tEquivalent: oreDaDigitare(a.equivalente, lingua),
      });
    if (a.motivo === "oltre_intervallo")
      return t("calc.pfhExposureNoTBeyond", {
        t1: ore(a.t1),
        pfhStandard: `${figureDistinte(a.pfh, a.pfhStandard, lingua)[1]} 1/h`,
        silStandard: String(a.silStandard),
      });
    return t(a.motivo === "esteso" ? "calc.pfhExposureNoTExtended" : "calc.pfhExposureNoTVoting");
  };
  return (
    <Riquadro attributo="data-avviso-esposizione" titolo={t("calc.pfhExposureTitle")}>
      {avvisi.map((a) => {
        const [pfh, pfhStandard] = figureDistinte(a.pfh, a.pfhStandard, lingua);
        return (
          <li key={a.sottosistema} data-sottosistema={a.sottosistema}>
            {t("calc.pfhExposure", {
              subsystem: t(`sif.subsystem.${a.sottosistema}`),
              voting: a.voting,
              pfh: `${pfh} 1/h`,
              sil: String(a.silPfh),
              model: a.modello === "extended" ? t("calc.pfhExposureExtended") : t("calc.pfhExposureT", { t: ore(a.t) }),
              source: fonteNorma(t, a.clausola, a.voting, true),
              pfhStandard: `${pfhStandard} 1/h`,
              silStandard: String(a.silStandard),
              lambdaDu: esp(a.lambdaDu, 2, lingua),
              lambdaDd: esp(a.lambdaDd, 2, lingua),
              beta: formattaNumero(a.beta, 3, lingua) || "—",
              betaD: formattaNumero(a.betaD, 3, lingua) || "—",
              down:
                a.tempiStandard.length === 0
                  ? ""
                  : t("calc.pfhExposureDown", { times: tempi(a), t1: ore(a.t1), mttr: ore(a.mttr) }),
              advice: consiglio(a),
            })}
          </li>
        );
      })}
    </Riquadro>
  );
}

/** "IEC 61508-6 B.3.3.2.2", or the pattern of the annex carried over to a voting it lacks. */
function fonteNorma(t: ReturnType<typeof useTraduzione>, clausola: string | null, voting: string, alta: boolean) {
  return clausola === null
    ? t("calc.pfhExposureNoClause", { clause: alta ? "B.3.3.2" : "B.3.2.2", voting })
    : t("calc.pfhExposureClause", { clause: clausola });
}

/**
 * The warning beside a SIF whose metric reads a better SIL by probability than IEC
 * 61508-6 Annex B gives for the same data: both figures with both SILs, each subsystem's
 * two figures and, in low demand, whether the detected failures' repair time counts.
 */
export function AvvisoNorma({ valutazione }: { valutazione: Riga }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const c = confrontoNorma(valutazione);
  const mediati = canaliMediati(valutazione);
  if (c === null && mediati.length === 0) return null;
  return (
    <Riquadro attributo="data-avviso-norma" titolo={t("calc.standardTitle")}>
      {c !== null && <RigheNorma valutazione={valutazione} c={c} />}
      {mediati.flatMap((m) => {
        const sottosistema = t(`sif.subsystem.${m.sottosistema}`);
        const ore = (x: number) => `${formattaNumero(Math.round(x * 10) / 10, 1, lingua)} h`;
        return [
          m.intervalliDiversi && (
            <li key={`intervalli-${m.sottosistema}`} data-intervallo-medio={m.sottosistema}>
              {t(
                valutazione.modalitaDomanda === "high" ? "calc.standardMeanIntervalHigh" : "calc.standardMeanInterval",
                {
                  subsystem: sottosistema,
                  voting: m.voting,
                  min: ore(m.intervalloMinimo),
                  max: ore(m.intervalloMassimo),
                  mean: ore(m.intervalloMedio),
                },
              )}
            </li>
          ),
          m.oltreVoting && (
            <li key={`oltre-${m.sottosistema}`} data-oltre-voting={m.sottosistema}>
              {t("calc.standardBeyondVoting", {
                subsystem: sottosistema,
                voting: m.voting,
                channels: String(m.canali),
                n: String(m.n),
              })}
            </li>
          ),
        ];
      })}
    </Riquadro>
  );
}

/** The lines of a SIF whose metric reads a better SIL than the standard's: both figures, each subsystem's. */
function RigheNorma({ valutazione, c }: { valutazione: Riga; c: NonNullable<ReturnType<typeof confrontoNorma>> }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const alta = valutazione.modalitaDomanda === "high";
  const unita =
    typeof valutazione.unitaMetrica === "string" && valutazione.unitaMetrica ? ` ${valutazione.unitaMetrica}` : "";
  const [valore, valoreNorma] = figureDistinte(c.valore, c.valoreNorma, lingua);
  return (
    <>
      <li data-sif="">
        {t("calc.standardSif", {
          metric: typeof valutazione.etichettaMetrica === "string" ? valutazione.etichettaMetrica : "",
          value: `${valore}${unita}`,
          sil: String(c.sil),
          valueStandard: `${valoreNorma}${unita}`,
          silStandard: String(c.silNorma),
        })}
      </li>
      {c.sottosistemi.map((s) => {
        const [v, n] = figureDistinte(s.valore, s.valoreNorma, lingua);
        return (
          <li key={s.sottosistema} data-sottosistema={s.sottosistema}>
            {t("calc.standardSubsystem", {
              subsystem: t(`sif.subsystem.${s.sottosistema}`),
              voting: s.voting,
              value: `${v}${unita}`,
              valueStandard: `${n}${unita}`,
              source: fonteNorma(t, s.clausola, s.voting, alta),
            })}
            {s.gruppoInSerie && ` ${t("calc.standardSeriesGroup", { voting: s.voting })}`}
            {!s.gruppoInSerie && s.intervalliPropri && ` ${t("calc.standardOwnIntervals")}`}
            {s.compositiPerRiga.length > 0 &&
              ` ${t(alta ? "calc.standardCompositeRowsHigh" : "calc.standardCompositeRowsLow", {
                devices: s.compositiPerRiga.join(", "),
              })}`}
          </li>
        );
      })}
      {/* With detected failures the assumption stands on its own (AvvisoRilevati). */}
      {!alta && ipotesiRilevati(valutazione) === null && (
        <li data-rilevati="">
          {t(c.guastiRilevatiContati ? "calc.standardDetectedCounted" : "calc.standardDetectedTrip", {
            mttr: formattaNumero(c.mttr, 1, lingua),
          })}
        </li>
      )}
    </>
  );
}

/**
 * In low demand with detected failures: which assumption on them the comparison with the
 * standard used ("Detected failures trip the process"), and the standard's figure and SIL
 * under each, so that the setting's weight is in sight.
 */
export function AvvisoRilevati({ valutazione }: { valutazione: Riga }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const i = ipotesiRilevati(valutazione);
  if (i === null) return null;
  const [intervento, contati] = figureDistinte(i.valoreIntervento, i.valoreContati, lingua);
  return (
    <section data-ipotesi-rilevati="" role="note" className="rounded-lg border border-border p-3 text-sm">
      <h3 className="mb-1 font-semibold">{t("calc.detectedTitle")}</h3>
      <p>
        {t(i.contati ? "calc.detectedAssumptionCounted" : "calc.detectedAssumptionTrip", {
          mttr: formattaNumero(i.mttr, 1, lingua),
          valueTrip: intervento,
          silTrip: String(i.silIntervento),
          valueCounted: contati,
          silCounted: String(i.silContati),
        })}
      </p>
    </section>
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
