import { AlertTriangle, CheckCircle2, CircleHelp, Info, XCircle } from "lucide-react";
import { useState } from "react";
import type { Riga } from "../api";
import { etichettaEnum } from "../catalogo/catalogo";
import { formattaNumero, formattaNumeroMotore } from "../catalogo/formati";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Badge, type Tono } from "../componenti/Badge";
import { type ColonnaTabella, TabellaSemplice } from "../componenti/TabellaSemplice";
import { Voce } from "../componenti/Voce";
import { testo } from "../componenti/testo";
import { classi, Distintivo } from "../componenti/ui";
import { silTesto } from "../registri/campi";
import { AvvisoEsposizionePfh, AvvisoIpotesiSemplificato, AvvisoNorma, AvvisoRilevati } from "./AvvisoEsposizionePfh";
import { AvvisoVoting } from "./AvvisoVoting";
import {
  BANDE_PREDEFINITE,
  CHIAVE_SOTTOSISTEMA,
  datiMancanti,
  eOggetto,
  esp,
  nellaBanda,
  numero,
  senzaFigura,
  SOTTOSISTEMI,
  sottosistemiVuoti,
  testoBanda,
  testoNessunSil,
  type Banda,
  type Sottosistema,
} from "./logica";
import { Codice } from "../componenti/Codice";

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
  da_verificare: "neutro",
  info: "grigio",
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
  // The engine writes its figures with a point (0.0301, 1.00e-06): shown in the language's
  // form; a device's name and tag stay as typed.
  for (const [nome, valore] of Object.entries(parametri)) {
    if (typeof valore === "string" && nome !== "dispositivo" && nome !== "tag")
      parametri[nome] = formattaNumeroMotore(valore, lingua);
  }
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
  const vuoti = sottosistemiVuoti(v);
  // A subsystem without devices: the SIF has no figure of its own (no total, no metric in
  // a band), only those of the subsystems there are.
  const totale = vuoti.length > 0 ? null : numero(alta ? dettaglio.pfhTotale : dettaglio.pfdTotale);
  const valoreMetrica = vuoti.length > 0 ? null : numero(v.valoreMetrica);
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
      <TessereRisultati
        v={v}
        alta={alta}
        fonte={fonte}
        target={target}
        bande={bande}
        vuoti={vuoti}
        rrf={rrfValore}
        etichettaMetrica={etichettaMetrica}
      />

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

      <AvvisoEsposizionePfh valutazione={v} />
      <AvvisoNorma valutazione={v} />
      <AvvisoRilevati valutazione={v} />
      <AvvisoIpotesiSemplificato valutazione={v} />

      <TabellaSottosistemi
        dettaglio={dettaglio}
        alta={alta}
        totale={totale}
        etichettaMetrica={testo(v.etichettaMetrica)}
      />

      <BandeSil
        bande={bande}
        target={target}
        valore={valoreMetrica}
        metrica={testo(v.etichettaMetrica)}
        titolo={etichettaMetrica}
      />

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

/** The headline tiles: the metric, the target, the SIL by probability, by architecture and achieved, and RRF or the governing constraint. */
function TessereRisultati(p: {
  v: Riga;
  alta: boolean;
  fonte?: string;
  target: number;
  bande: readonly Banda[];
  vuoti: readonly Sottosistema[];
  rrf: number | null;
  etichettaMetrica: string;
}) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const { v, alta, fonte, target, bande, vuoti, etichettaMetrica } = p;
  const silLoop = numero(v.silLoop) ?? 0;
  // A subsystem without devices: no SIL can be claimed and no target is met, whatever
  // the figures of the subsystems there are.
  const raggiunto = vuoti.length === 0 && target > 0 && silLoop >= target;
  // Incomplete: no figure of the whole SIF (metric, SILs, RRF, governing constraint).
  const incompleta = vuoti.length > 0;
  const vincolo = incompleta ? "" : testo(v.vincoloDeterminante);
  const etichettaVincolo = etichettaEnum("sil_verification.governing_constraint", vincolo, lingua);
  return (
    <div className="grid grid-cols-2 gap-2 md:grid-cols-3 xl:grid-cols-6">
      <Tessera titolo={etichettaMetrica} valore={incompleta ? "—" : esp(v.valoreMetrica, 3, lingua)} nota={fonte} />
      <Tessera
        titolo={t("sif.calc.target")}
        valore={`SIL ${target}`}
        nota={testoBanda(target, testo(v.etichettaMetrica), bande, lingua)}
      />
      <Tessera
        titolo={t("sif.calc.silProbability")}
        valore={incompleta ? t("sif.calc.incomplete") : `SIL ${numero(v.silProbabilistico) ?? 0}`}
        enfasi={vincolo !== "architecture"}
        testuale={incompleta}
      />
      <Tessera
        titolo={t("sif.calc.silArchitecture")}
        valore={incompleta ? t("sif.calc.incomplete") : silTesto(v.silArchitetturale, true)}
        enfasi={vincolo !== "probability"}
        testuale={incompleta}
      />
      {incompleta ? (
        <Tessera
          titolo={t("sif.calc.silFinal")}
          valore={t("sif.calc.incomplete")}
          tono="ko"
          nota={testoNessunSil(t, vuoti, datiMancanti(v))}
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
        <Tessera titolo={t("field.sil_verification.governing_constraint")} valore={etichettaVincolo || "—"} testuale />
      ) : (
        <Tessera
          titolo="RRF"
          valore={p.rrf === null || incompleta ? "—" : fisso(p.rrf, 0, lingua)}
          nota={etichettaVincolo}
        />
      )}
    </div>
  );
}

/** The SIL bands of the metric, the target's marked and the one the metric lies in highlighted. */
function BandeSil(p: {
  bande: readonly Banda[];
  target: number;
  valore: number | null;
  /** The metric's name ("PFDavg", "PFH"). */
  metrica: string;
  /** The metric's name with its unit. */
  titolo: string;
}) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  return (
    <section className="rounded-lg border p-3" data-bande="">
      <h3 className="mb-2 text-sm font-semibold">
        {t("sif.calc.bands")} — {p.titolo}
      </h3>
      <ul className="flex flex-col gap-1 text-sm tabular-nums">
        {p.bande.map((b) => {
          const qui = p.valore !== null && nellaBanda(p.valore, b);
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
              {b.sil === p.target && <Distintivo>{t("sif.calc.targetShort")}</Distintivo>}
              {qui && <Badge tono="blu">{t("sif.calc.here", { metric: p.metrica })}</Badge>}
            </li>
          );
        })}
      </ul>
    </section>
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
            {alta ? (
              <th className={TH} title={t("calc.exposureColumnHelp")} data-colonna-t="">
                {t("calc.exposureColumn")}
              </th>
            ) : (
              <th className={TH}>T (h)</th>
            )}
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
            // A device without its failure rate leaves the subsystem without a figure.
            const figura = !senzaFigura(r);
            const valore = figura ? numero(alta ? r.pfhSottosistema : r.pfdSottosistema) : null;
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
                <td className={TD}>{figura ? esp(r.lambdaDuOra, 2, lingua) : "—"}</td>
                <td className={TD}>{fisso(alta ? r.mttrOreHdm : r.intervalloTestOre, 1, lingua)}</td>
                <td className={TD} data-valore="">
                  {figura ? esp(valore, 2, lingua) : "—"}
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
  // A device without its failure rate leaves the subsystem without a figure, a formula
  // written out with numbers, or a q ind.
  const figura = !senzaFigura(r);
  const scientifico = (x: unknown) => (figura ? esp(x, 3, lingua) : "—");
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
        {t(`sif.subsystem.${sottosistema}`)} — {testo(r.voting)} · {alta ? "PFH" : "PFDavg"} {scientifico(valore)}{" "}
        <AvvisoVoting voting={r.voting} canali={canaliCalcolati(r)} />
      </summary>
      <div className="mt-3 flex flex-col gap-3 text-sm">
        <dl className="flex flex-wrap gap-x-6 gap-y-1">
          <Voce etichetta="M" nome="m" className="tabular-nums">
            {String(numero(r.m) ?? "—")}
          </Voce>
          <Voce etichetta="N" nome="n" className="tabular-nums">
            {String(numero(r.n) ?? "—")}
          </Voce>
          <Voce etichetta="k" nome="k" className="tabular-nums">
            {String(
              alta
                ? (numero(r.kPfh) ?? "—")
                : numero(r.n) !== null && numero(r.m) !== null
                  ? numero(r.n)! - numero(r.m)! + 1
                  : "—",
            )}
          </Voce>
          <Voce etichetta="β" nome="beta" className="tabular-nums">
            {fisso(beta, 3, lingua) +
              (beta !== null && betaConf !== null && beta !== betaConf
                ? ` (${t("sif.calc.betaConfigured")} ${fisso(betaConf, 3, lingua)})`
                : "")}
          </Voce>
          <Voce etichetta="λDU (1/h)" nome="lambda-du" className="tabular-nums">
            {scientifico(r.lambdaDuOra)}
          </Voce>
          <Voce etichetta="T (h)" nome="t" className="tabular-nums">
            {fisso(r.intervalloTestOre, 1, lingua)}
          </Voce>
          {alta ? (
            <Voce etichetta={t("calc.exposureColumn")} nome="mttr" className="tabular-nums">
              {fisso(r.mttrOreHdm, 1, lingua)}
            </Voce>
          ) : (
            <Voce etichetta="q ind" nome="q-ind" className="tabular-nums">
              {scientifico(r.qInd)}
            </Voce>
          )}
        </dl>
        {esteso && (
          <div className="flex flex-col gap-1">
            <dl className="flex flex-wrap gap-x-6 gap-y-1">
              <Voce etichetta={t("calc.missionTime")} nome="tempo-missione" className="tabular-nums">
                {`${fisso(esteso.tempoMissioneOre, 0, lingua)} h` +
                  (esteso.tempoMissioneDichiarato === true ? "" : ` (${t("calc.missionTimeAsT")})`)}
              </Voce>
              <Voce etichetta="MTTR" nome="mttr-esteso" className="tabular-nums">
                {`${fisso(esteso.mttrOre, 1, lingua)} h`}
              </Voce>
              <Voce etichetta="β_D" nome="beta-d" className="tabular-nums">
                {fisso(esteso.betaD, 3, lingua)}
              </Voce>
              <Voce etichetta={t("calc.ptc")} nome="ptc" className="tabular-nums">
                {`${fisso(esteso.coperturaProofTestMedia, 1, lingua)} %`}
              </Voce>
              <Voce etichetta="λDD (1/h)" nome="lambda-dd" className="tabular-nums">
                {esp(esteso.lambdaDdOra, 3, lingua)}
              </Voce>
              <Voce etichetta={t("calc.channels")} nome="canali" className="tabular-nums">
                {String(numero(esteso.canali) ?? "—")}
              </Voce>
            </dl>
            <div className="font-mono text-xs">
              {t(alta ? "calc.formulaPfh" : "calc.formulaPfd")} = {scientifico(ind)} + {scientifico(com)}
            </div>
          </div>
        )}
        {spurio && (
          <dl className="flex flex-wrap gap-x-6 gap-y-1">
            <Voce etichetta="λS (1/h)" nome="lambda-s" className="tabular-nums">
              {esp(spurio.lambdaSOra, 3, lingua)}
            </Voce>
            <Voce etichetta={`${t("calc.strSubsystem")} (1/h)`} nome="str" className="tabular-nums">
              {esp(spurio.strOra, 3, lingua)}
            </Voce>
          </dl>
        )}
        {r.inSerie === true && <p className="text-xs text-muted-foreground">{t("sif.calc.series")}</p>}
        {figura && espPfd && (
          <Espansione
            e={espPfd}
            prefisso="PFDavg ="
            indipendente={ind}
            comune={com}
            riga={testo(espPfd.qIndNumerica)}
          />
        )}
        {figura && espPfh && (
          <Espansione e={espPfh} prefisso="PFH =" indipendente={ind} comune={com} riga={testo(espPfh.mttrNumerica)} />
        )}
        <TabellaDispositiviCalcolo
          sottosistema={sottosistema}
          dispositivi={dispositivi}
          alta={alta}
          sc={p.conformita ? sc : null}
        />
      </div>
    </details>
  );
}

/** The devices of a subsystem's result with their figures, and their systematic capability when findings exist. */
function TabellaDispositiviCalcolo(p: {
  sottosistema: Sottosistema;
  dispositivi: readonly Riga[];
  alta: boolean;
  /** The SC of the device at an index; null hides the column. */
  sc: ((indice: number) => string) | null;
}) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const { alta, sc } = p;
  const colonne: ColonnaTabella<Riga>[] = [
    { chiave: "nome", titolo: t("sif.calc.device"), cella: (d) => testo(d.nome) },
    { chiave: "tag", titolo: t("field.sif_device.tag_numbers"), cella: (d) => <Codice testo={testo(d.tag)} /> },
    { chiave: "quantita", titolo: t("field.sif_device.quantity"), cella: (d) => numero(d.quantita) ?? "—" },
    {
      chiave: "lambda",
      titolo: "λDU (FIT)",
      // An empty rate is no rate of 0: it shows as missing.
      cella: (d) => (typeof d.datoMancante === "string" ? "—" : fisso(d.lambdaDuFit, 3, lingua)),
    },
    {
      chiave: "intervallo",
      titolo: alta ? "t HDM (h)" : "T (h)",
      cella: (d) => fisso(alta ? d.intervalloDiagnosticoOreHdm : d.intervalloTestOre, 1, lingua),
    },
    {
      chiave: "valore",
      titolo: alta ? "λDU·n (1/h)" : "λDU·T/2·n",
      cella: (d) =>
        typeof d.datoMancante === "string" ? "—" : esp(alta ? d.pfhDispositivo : d.pfdDispositivo, 2, lingua),
    },
  ];
  if (sc) {
    colonne.push({
      chiave: "sc",
      titolo: <span title={t("compliance.scTitle")}>{t("compliance.sc")}</span>,
      cella: (_d, i) => <span data-sc="">{sc(i)}</span>,
    });
  }
  return (
    <div className="overflow-x-auto rounded border" data-dispositivi-calcolo={p.sottosistema}>
      <TabellaSemplice
        colonne={colonne}
        righe={p.dispositivi}
        chiaveRiga={(_d, i) => String(i)}
        className="tabular-nums"
      />
    </div>
  );
}
