import { AlertTriangle, CheckCircle2, CircleHelp, Info, XCircle } from "lucide-react";
import { useState } from "react";
import type { Riga } from "../api";
import { etichettaEnum } from "../catalogo/catalogo";
import { formattaNumero } from "../catalogo/formati";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Badge, type Tono } from "../componenti/Badge";
import { classi, Distintivo } from "../componenti/ui";
import { silTesto } from "../registri/campi";
import { AvvisoVoting } from "./AvvisoVoting";
import {
  BANDE_PREDEFINITE,
  CHIAVE_SOTTOSISTEMA,
  eOggetto,
  esp,
  nellaBanda,
  numero,
  SOTTOSISTEMI,
  sottosistemiVuoti,
  testoBanda,
  type Banda,
  type Sottosistema,
} from "./logica";
import { testo } from "../componenti/testo";

// The results of one SIF calculation, live or stored with a revision: headline tiles,
// the model, a table of the subsystems, the SIL bands, the conformity findings and the
// detail of each subsystem with its formulas and devices.

function fisso(v: unknown, cifre: number, lingua: "it" | "en"): string {
  const t = formattaNumero(v, cifre, lingua);
  return t === "" ? "—" : t;
}

function oggetto(v: unknown): Riga {
  return eOggetto(v) ? v : {};
}

/** The tone of a conformity result. */
const TONI_ESITO: Record<string, Tono> = {
  ok: "verde",
  avviso: "giallo",
  non_conforme: "rosso",
  da_verificare: "tratteggiato",
  info: "neutro",
};

function IconaEsito({ esito }: { esito: string }) {
  if (esito === "ok") return <CheckCircle2 className="h-4 w-4 shrink-0 text-semaforo-verde" />;
  if (esito === "avviso") return <AlertTriangle className="h-4 w-4 shrink-0 text-semaforo-giallo" />;
  if (esito === "non_conforme") return <XCircle className="h-4 w-4 shrink-0 text-semaforo-rosso" />;
  if (esito === "da_verificare") return <CircleHelp className="h-4 w-4 shrink-0 text-muted-foreground" />;
  return <Info className="h-4 w-4 shrink-0 text-muted-foreground" />;
}

/** The conformity findings of a calculation, with a switch that hides those that are met. */
export function PannelloConformita({ conformita }: { conformita: Riga }) {
  const t = useTraduzione();
  const [soloProblemi, setSoloProblemi] = useState(false);
  const esito = testo(conformita.esito);
  const controlli = (Array.isArray(conformita.controlli) ? conformita.controlli : []).filter(eOggetto);
  const mostrati = soloProblemi ? controlli.filter((c) => c.esito !== "ok") : controlli;
  return (
    <section data-conformita={esito} className="rounded-lg border p-3">
      <div className="mb-2 flex flex-wrap items-center gap-2">
        <h3 className="text-sm font-semibold">{t("compliance.title")}</h3>
        <Badge tono={TONI_ESITO[esito] ?? "neutro"}>{t(`compliance.result.${esito}`)}</Badge>
        <label className="ml-auto inline-flex cursor-pointer items-center gap-2 text-xs">
          <input
            type="checkbox"
            role="switch"
            data-interruttore="solo-problemi"
            className="h-4 w-4 accent-[hsl(var(--primary))]"
            checked={soloProblemi}
            onChange={(e) => setSoloProblemi(e.target.checked)}
          />
          {t("compliance.onlyIssues")}
        </label>
      </div>
      <p className="mb-2 text-xs text-muted-foreground">{t("compliance.note")}</p>
      {mostrati.length === 0 ? (
        <p className="text-sm text-semaforo-verde">{t("compliance.allOk")}</p>
      ) : (
        <ul className="flex flex-col gap-2">
          {mostrati.map((c, i) => (
            <RigaControllo key={i} controllo={c} />
          ))}
        </ul>
      )}
    </section>
  );
}

function RigaControllo({ controllo: c }: { controllo: Riga }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const parametri = { ...oggetto(c.parametri) } as Record<string, unknown>;
  if (typeof parametri.modo === "string") parametri.modo = etichettaEnum("sif.demand_mode", parametri.modo, lingua);
  const codice = testo(c.codice);
  let soggetto = "";
  if (codice === "capacita_sistematica" && testo(parametri.dispositivo) !== "") {
    soggetto = testo(parametri.dispositivo);
    const tag = testo(parametri.tag).trim();
    if (tag !== "") soggetto += ` (${tag})`;
  } else if (typeof c.sottosistema === "string") {
    soggetto = t(`sif.subsystem.${c.sottosistema}`);
  }
  const hft = parametri.hftInterno;
  const esito = testo(c.esito);
  return (
    <li data-controllo={codice} data-esito={esito} className="flex gap-2 text-sm">
      <IconaEsito esito={esito} />
      <div className="min-w-0 flex-1">
        <div className="flex flex-wrap items-baseline gap-x-1">
          <strong>{t(`compliance.check.${codice}`)}</strong>
          {soggetto !== "" && <span>· {soggetto}</span>}
          <span className="ml-auto text-xs text-muted-foreground">{testo(c.riferimento)}</span>
        </div>
        <div className="text-xs text-muted-foreground">
          {t(`compliance.result.${esito}`)} — {t(`compliance.msg.${testo(c.messaggio)}`, parametri)}
          {hft !== undefined && hft !== null && String(hft) !== "0" && (
            <> {t("calc.hftInternal", { voting: parametri.voting, interno: hft })}</>
          )}
        </div>
      </div>
    </li>
  );
}

function Tessera(p: {
  titolo: string;
  valore: string;
  nota?: string;
  enfasi?: boolean;
  tono?: "ok" | "ko";
  /** A word rather than a number: smaller, so a long label keeps to one or two lines. */
  testuale?: boolean;
}) {
  return (
    <div
      data-tessera=""
      className={classi(
        "rounded-lg border p-3",
        p.tono === "ok" && "border-semaforo-verde bg-semaforo-verde/10",
        p.tono === "ko" && "border-semaforo-rosso bg-semaforo-rosso/10",
        p.enfasi === false && "opacity-60",
      )}
    >
      <div className="text-xs text-muted-foreground">{p.titolo}</div>
      <div
        className={classi(p.testuale ? "text-sm" : "text-lg tabular-nums", p.enfasi !== false ? "font-semibold" : "")}
      >
        {p.valore}
      </div>
      {p.nota && <div className="text-xs text-muted-foreground">{p.nota}</div>}
    </div>
  );
}

export interface ProprietaPannello {
  valutazione: Riga;
  silTarget?: number | null;
  bande?: readonly Banda[] | null;
  rrf?: number | null;
  /** The findings; null shows that the calculation holds none. */
  conformita: Riga | null;
  /** What the figures are ("Current data", "Verified, revision n"), shown above them. */
  fonte?: string;
}

/** The whole results panel of one evaluation. */
export function PannelloRisultati({
  valutazione: v,
  silTarget,
  bande: date,
  rrf,
  conformita,
  fonte,
}: ProprietaPannello) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const alta = v.modalitaDomanda === "high";
  const dettaglio = oggetto(v.dettaglio);
  const bande = date && date.length > 0 ? date : BANDE_PREDEFINITE[alta ? "high" : "low"];
  const misura = numero(v.misuraTarget);
  const target = numero(silTarget) ?? bande.find((b) => misura !== null && b.massimo === misura)?.sil ?? 0;
  const unita = testo(v.unitaMetrica);
  const etichettaMetrica = testo(v.etichettaMetrica) + (unita !== "" ? ` (${unita})` : "");
  const totale = numero(alta ? dettaglio.pfhTotale : dettaglio.pfdTotale);
  const silLoop = numero(v.silLoop) ?? 0;
  // A subsystem without devices: no SIL can be claimed and no target is met, whatever
  // the figures of the subsystems there are.
  const vuoti = sottosistemiVuoti(v);
  const raggiunto = vuoti.length === 0 && target > 0 && silLoop >= target;
  const vincolo = testo(v.vincoloDeterminante);
  const etichettaVincolo = etichettaEnum("sil_verification.governing_constraint", vincolo, lingua);
  const valoreMetrica = numero(v.valoreMetrica);
  const rrfValore = numero(rrf) ?? (totale !== null && totale > 0 && !alta ? 1 / totale : null);
  const modello = testo(dettaglio.modello) || "simplified";
  const spurio = eOggetto(dettaglio.spurio) ? dettaglio.spurio : null;

  return (
    <div data-pannello-risultati={alta ? "high" : "low"} className="flex flex-col gap-4">
      {fonte && (
        <p data-fonte="" className="text-sm font-semibold">
          {fonte}
        </p>
      )}
      <div className="grid grid-cols-2 gap-2 md:grid-cols-3 xl:grid-cols-6">
        <Tessera titolo={etichettaMetrica} valore={esp(v.valoreMetrica, 3, lingua)} nota={fonte} />
        <Tessera
          titolo={t("sif.calc.target")}
          valore={`SIL ${target}`}
          nota={testoBanda(target, testo(v.etichettaMetrica), bande, lingua)}
        />
        <Tessera
          titolo={t("sif.calc.silProbability")}
          valore={`SIL ${numero(v.silProbabilistico) ?? 0}`}
          enfasi={vincolo !== "architecture"}
        />
        <Tessera
          titolo={t("sif.calc.silArchitecture")}
          valore={silTesto(v.silArchitetturale, true)}
          enfasi={vincolo !== "probability"}
        />
        {vuoti.length > 0 ? (
          <Tessera
            titolo={t("sif.calc.silFinal")}
            valore={t("sif.calc.incomplete")}
            tono="ko"
            nota={t("sif.calc.noSilClaimed", { subsystems: vuoti.map((x) => t(`sif.subsystem.${x}`)).join(", ") })}
            testuale
          />
        ) : (
          <Tessera
            titolo={t("sif.calc.silFinal")}
            valore={`SIL ${silLoop}`}
            tono={raggiunto ? "ok" : "ko"}
            nota={t(raggiunto ? "sif.calc.targetMet" : "sif.calc.targetNotMet")}
          />
        )}
        {alta ? (
          <Tessera
            titolo={t("field.sil_verification.governing_constraint")}
            valore={etichettaVincolo || "—"}
            testuale
          />
        ) : (
          <Tessera
            titolo="RRF"
            valore={rrfValore === null ? "—" : fisso(rrfValore, 0, lingua)}
            nota={etichettaVincolo}
          />
        )}
      </div>

      <div className="text-sm">
        <div>
          <span className="text-muted-foreground">{t("calc.model")}: </span>
          {etichettaEnum("sif.pfd_model", modello, lingua)}
          {spurio && (
            <>
              <span className="ml-4 text-muted-foreground">{t("calc.str")}: </span>
              {spurio.calcolabile === true
                ? t("calc.strPerYear", { valore: esp(spurio.totaleAnno, 3, lingua) })
                : t("calc.strNotComputable")}{" "}
              <span className="text-xs text-muted-foreground">
                {t("calc.strDetail", {
                  mttr: fisso(spurio.mttrOre, 1, lingua),
                  trip: t(spurio.guastiRilevatiIntervento === true ? "common.yes" : "common.no"),
                })}
              </span>
            </>
          )}
        </div>
        <p className="text-xs text-muted-foreground">
          {t(modello === "extended" ? "calc.extendedNote" : "calc.simplifiedNote")}
        </p>
      </div>

      <TabellaSottosistemi
        dettaglio={dettaglio}
        alta={alta}
        totale={totale}
        etichettaMetrica={testo(v.etichettaMetrica)}
      />

      <section className="rounded-lg border p-3" data-bande="">
        <h3 className="mb-2 text-sm font-semibold">
          {t("sif.calc.bands")} — {etichettaMetrica}
        </h3>
        <ul className="flex flex-col gap-1 text-sm tabular-nums">
          {bande.map((b) => {
            const qui = valoreMetrica !== null && nellaBanda(valoreMetrica, b);
            return (
              <li
                key={b.sil}
                data-banda={b.sil}
                data-qui={qui ? "" : undefined}
                className={classi("flex items-center gap-2 rounded px-2 py-0.5", qui && "bg-accent font-semibold")}
              >
                <span className="w-12">SIL {b.sil}</span>
                <span>
                  {esp(b.minimo, 0, lingua)} ≤ x &lt; {esp(b.massimo, 0, lingua)}
                </span>
                {b.sil === target && <Distintivo>{t("sif.calc.targetShort")}</Distintivo>}
                {qui && <Badge tono="blu">{t("sif.calc.here", { metric: testo(v.etichettaMetrica) })}</Badge>}
              </li>
            );
          })}
        </ul>
      </section>

      {conformita ? (
        <PannelloConformita conformita={conformita} />
      ) : (
        <p className="text-sm text-muted-foreground" data-nota="compliance.notInSnapshot">
          {t("compliance.notInSnapshot")}
        </p>
      )}

      {SOTTOSISTEMI.map((s) => {
        const r = oggetto(dettaglio[CHIAVE_SOTTOSISTEMA[s]]);
        return r.disponibile === true ? (
          <DettaglioSottosistema key={s} sottosistema={s} r={r} alta={alta} conformita={conformita} />
        ) : null;
      })}
    </div>
  );
}

const TH = "px-2 py-1 text-left font-medium text-muted-foreground";
const TD = "px-2 py-1 tabular-nums";

function TabellaSottosistemi(p: { dettaglio: Riga; alta: boolean; totale: number | null; etichettaMetrica: string }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const { alta, totale } = p;
  return (
    <div className="overflow-x-auto rounded-lg border">
      <table data-tabella-sottosistemi="" className="w-full text-sm">
        <thead className="border-b bg-muted/50">
          <tr>
            <th className={TH}>{t("field.sif_device.subsystem")}</th>
            <th className={TH}>Voting</th>
            <th className={TH}>M</th>
            <th className={TH}>N</th>
            <th className={TH}>k</th>
            <th className={TH}>β</th>
            <th className={TH}>λDU (1/h)</th>
            <th className={TH}>{alta ? "MTTR (h)" : "T (h)"}</th>
            <th className={TH}>{p.etichettaMetrica}</th>
            <th className={TH}>%</th>
          </tr>
        </thead>
        <tbody>
          {SOTTOSISTEMI.map((s) => {
            const r = oggetto(p.dettaglio[CHIAVE_SOTTOSISTEMA[s]]);
            if (r.disponibile !== true) {
              return (
                <tr key={s} data-sottosistema={s} className="border-b text-muted-foreground">
                  <td className={TD}>{t(`sif.subsystem.${s}`)}</td>
                  <td className={TD}>{testo(r.voting)}</td>
                  <td className={TD} colSpan={8}>
                    {t("sif.calc.noDevices")}
                  </td>
                </tr>
              );
            }
            const m = numero(r.m);
            const n = numero(r.n);
            const k = alta ? numero(r.kPfh) : m !== null && n !== null ? n - m + 1 : null;
            const valore = numero(alta ? r.pfhSottosistema : r.pfdSottosistema);
            const quota = valore !== null && totale !== null && totale > 0 ? (valore / totale) * 100 : null;
            return (
              <tr key={s} data-sottosistema={s} className="border-b">
                <td className={TD}>{t(`sif.subsystem.${s}`)}</td>
                <td className={TD}>
                  {testo(r.voting)}
                  <div>
                    <AvvisoVoting voting={r.voting} canali={canaliCalcolati(r)} />
                  </div>
                </td>
                <td className={TD}>{m ?? "—"}</td>
                <td className={TD}>{n ?? "—"}</td>
                <td className={TD}>{k ?? "—"}</td>
                <td className={TD}>{fisso(r.beta, 3, lingua)}</td>
                <td className={TD}>{esp(r.lambdaDuOra, 2, lingua)}</td>
                <td className={TD}>{fisso(alta ? r.mttrOreHdm : r.intervalloTestOre, 1, lingua)}</td>
                <td className={TD} data-valore="">
                  {esp(valore, 2, lingua)}
                </td>
                <td className={TD}>{quota === null ? "" : formattaNumero(quota, 1, lingua)}</td>
              </tr>
            );
          })}
          <tr className="font-semibold">
            <td className={TD} colSpan={8}>
              {t("sif.calc.total")}
            </td>
            <td className={TD} data-totale="">
              {esp(totale, 2, lingua)}
            </td>
            <td className={TD} />
          </tr>
        </tbody>
      </table>
    </div>
  );
}

/** The channels a subsystem's result counts: the sum of its device rows' quantities. */
function canaliCalcolati(r: Riga): number {
  const righe = Array.isArray(r.dispositivi) ? r.dispositivi.filter(eOggetto) : [];
  return righe.reduce((n, d) => n + (numero(d.quantita) ?? 1), 0);
}

function Fatto(p: { etichetta: string; valore: string }) {
  return (
    <div className="flex gap-1">
      <span className="text-muted-foreground">{p.etichetta}:</span>
      <span className="tabular-nums">{p.valore}</span>
    </div>
  );
}

function Espansione(p: { e: Riga; prefisso: string; indipendente: unknown; comune: unknown; riga: string }) {
  const lingua = useLingua((s) => s.lingua);
  return (
    <div className="flex flex-col gap-2 font-mono text-xs">
      <div>
        {p.prefisso} {testo(p.e.totaleSimbolica)}
        <div className="text-muted-foreground">{testo(p.e.totaleNumerica)}</div>
      </div>
      <div className="grid gap-2 md:grid-cols-2">
        <div className="rounded border p-2">
          {testo(p.e.indipendenteSimbolica)}
          <div className="text-muted-foreground">
            {testo(p.e.indipendenteNumerica)} = {esp(p.indipendente, 3, lingua)}
          </div>
        </div>
        <div className="rounded border p-2">
          {testo(p.e.comuneSimbolica)}
          <div className="text-muted-foreground">
            {testo(p.e.comuneNumerica)} = {esp(p.comune, 3, lingua)}
          </div>
        </div>
      </div>
      <div className="text-muted-foreground">{p.riga}</div>
    </div>
  );
}

function DettaglioSottosistema(p: { sottosistema: Sottosistema; r: Riga; alta: boolean; conformita: Riga | null }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const { r, alta, sottosistema } = p;
  const valore = alta ? r.pfhSottosistema : r.pfdSottosistema;
  const beta = numero(r.beta);
  const betaConf = numero(r.betaConfigurato);
  const esteso = eOggetto(r.esteso) ? r.esteso : null;
  const spurio = eOggetto(r.spurio) ? r.spurio : null;
  const ind = alta ? r.pfhTermineIndipendente : r.termineIndipendente;
  const com = alta ? r.pfhTermineCausaComune : r.termineCausaComune;
  const espPfd = !alta && eOggetto(r.espansionePfd) ? r.espansionePfd : null;
  const espPfh = alta && eOggetto(r.espansionePfh) ? r.espansionePfh : null;
  const dispositivi = (Array.isArray(r.dispositivi) ? r.dispositivi : []).filter(eOggetto);
  const controlli =
    p.conformita && Array.isArray(p.conformita.controlli) ? p.conformita.controlli.filter(eOggetto) : [];
  const sc = (i: number) => {
    const c = controlli.find(
      (x) => x.codice === "capacita_sistematica" && x.sottosistema === sottosistema && x.indiceDispositivo === i,
    );
    const v = c ? oggetto(c.parametri).sc : undefined;
    return v === undefined || v === null || v === "" ? "—" : String(v);
  };
  return (
    <details data-dettaglio-sottosistema={sottosistema} className="rounded-lg border p-3">
      <summary className="cursor-pointer text-sm font-semibold">
        {t(`sif.subsystem.${sottosistema}`)} — {testo(r.voting)} · {alta ? "PFH" : "PFDavg"} {esp(valore, 3, lingua)}{" "}
        <AvvisoVoting voting={r.voting} canali={canaliCalcolati(r)} />
      </summary>
      <div className="mt-3 flex flex-col gap-3 text-sm">
        <div className="flex flex-wrap gap-x-6 gap-y-1">
          <Fatto etichetta="M" valore={String(numero(r.m) ?? "—")} />
          <Fatto etichetta="N" valore={String(numero(r.n) ?? "—")} />
          <Fatto
            etichetta="k"
            valore={String(
              alta
                ? (numero(r.kPfh) ?? "—")
                : numero(r.n) !== null && numero(r.m) !== null
                  ? numero(r.n)! - numero(r.m)! + 1
                  : "—",
            )}
          />
          <Fatto
            etichetta="β"
            valore={
              fisso(beta, 3, lingua) +
              (beta !== null && betaConf !== null && beta !== betaConf
                ? ` (${t("sif.calc.betaConfigured")} ${fisso(betaConf, 3, lingua)})`
                : "")
            }
          />
          <Fatto etichetta="λDU (1/h)" valore={esp(r.lambdaDuOra, 3, lingua)} />
          <Fatto etichetta="T (h)" valore={fisso(r.intervalloTestOre, 1, lingua)} />
          {alta ? (
            <Fatto etichetta="MTTR (h)" valore={fisso(r.mttrOreHdm, 1, lingua)} />
          ) : (
            <Fatto etichetta="q ind" valore={esp(r.qInd, 3, lingua)} />
          )}
        </div>
        {esteso && (
          <div className="flex flex-col gap-1">
            <div className="flex flex-wrap gap-x-6 gap-y-1">
              <Fatto
                etichetta={t("calc.missionTime")}
                valore={
                  `${fisso(esteso.tempoMissioneOre, 0, lingua)} h` +
                  (esteso.tempoMissioneDichiarato === true ? "" : ` (${t("calc.missionTimeAsT")})`)
                }
              />
              <Fatto etichetta="MTTR" valore={`${fisso(esteso.mttrOre, 1, lingua)} h`} />
              <Fatto etichetta="β_D" valore={fisso(esteso.betaD, 3, lingua)} />
              <Fatto etichetta={t("calc.ptc")} valore={`${fisso(esteso.coperturaProofTestMedia, 1, lingua)} %`} />
              <Fatto etichetta="λDD (1/h)" valore={esp(esteso.lambdaDdOra, 3, lingua)} />
              <Fatto etichetta={t("calc.channels")} valore={String(numero(esteso.canali) ?? "—")} />
            </div>
            <div className="font-mono text-xs">
              {t(alta ? "calc.formulaPfh" : "calc.formulaPfd")} = {esp(ind, 3, lingua)} + {esp(com, 3, lingua)}
            </div>
          </div>
        )}
        {spurio && (
          <div className="flex flex-wrap gap-x-6 gap-y-1">
            <Fatto etichetta="λS (1/h)" valore={esp(spurio.lambdaSOra, 3, lingua)} />
            <Fatto etichetta={`${t("calc.strSubsystem")} (1/h)`} valore={esp(spurio.strOra, 3, lingua)} />
          </div>
        )}
        {r.inSerie === true && <p className="text-xs text-muted-foreground">{t("sif.calc.series")}</p>}
        {espPfd && (
          <Espansione
            e={espPfd}
            prefisso="PFDavg ="
            indipendente={ind}
            comune={com}
            riga={testo(espPfd.qIndNumerica)}
          />
        )}
        {espPfh && (
          <Espansione e={espPfh} prefisso="PFH =" indipendente={ind} comune={com} riga={testo(espPfh.mttrNumerica)} />
        )}
        <div className="overflow-x-auto rounded border">
          <table className="w-full text-sm" data-dispositivi-calcolo={sottosistema}>
            <thead className="border-b bg-muted/50">
              <tr>
                <th className={TH}>{t("sif.calc.device")}</th>
                <th className={TH}>{t("field.sif_device.tag_numbers")}</th>
                <th className={TH}>{t("field.sif_device.quantity")}</th>
                <th className={TH}>λDU (FIT)</th>
                <th className={TH}>{alta ? "t HDM (h)" : "T (h)"}</th>
                <th className={TH}>{alta ? "λDU·n (1/h)" : "λDU·T/2·n"}</th>
                {p.conformita && (
                  <th className={TH} title={t("compliance.scTitle")}>
                    {t("compliance.sc")}
                  </th>
                )}
              </tr>
            </thead>
            <tbody>
              {dispositivi.map((d, i) => (
                <tr key={i} className="border-b last:border-0">
                  <td className={TD}>{testo(d.nome)}</td>
                  <td className={TD}>{testo(d.tag)}</td>
                  <td className={TD}>{numero(d.quantita) ?? "—"}</td>
                  <td className={TD}>{fisso(d.lambdaDuFit, 3, lingua)}</td>
                  <td className={TD}>{fisso(alta ? d.intervalloDiagnosticoOreHdm : d.intervalloTestOre, 1, lingua)}</td>
                  <td className={TD}>{esp(alta ? d.pfhDispositivo : d.pfdDispositivo, 2, lingua)}</td>
                  {p.conformita && (
                    <td className={TD} data-sc="">
                      {sc(i)}
                    </td>
                  )}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      </div>
    </details>
  );
}
