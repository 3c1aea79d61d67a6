import { FileDown, Printer, RefreshCw } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { api } from "../api";
import { formattaData, formattaEsponenziale } from "../catalogo/formati";
import { useLingua, type Lingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Button, CasellaSpunta, classi, Dialogo, IntestazionePagina, Riquadro, TestoErrore } from "../componenti/ui";
import { scegliDestinazione, testoErrore } from "../ponte";
import { Badge } from "../componenti/Badge";
import { testo } from "../componenti/testo";
import { avvisaOk } from "../stato/avvisi";
import { useCaricamento } from "../stato/caricamento";
import { AnteprimaPdf } from "./AnteprimaPdf";
import { FILTRO_PDF } from "./SchermataReport";
import { stampeDa, type Selezione } from "./selezione";

// The run of the calculation engine's reference cases: the outcome by area, the cases
// with their expected and obtained values, and the printed dossier, which the report
// composer makes from a run of its own.

/** The areas in the order the screen and the dossier list them. */
export const AREE = [
  "pfd",
  "pfh",
  "sif",
  "unita",
  "bande",
  "architettura",
  "lopa",
  "rischio",
  "conformita",
  "esteso",
  "spurio",
] as const;

/** A value of a case: a number or a text. */
export interface ValoreCaso {
  tipo: "numero" | "testo";
  valore: number | string;
}

export interface EsitoCaso {
  id: string;
  area: string;
  descrizione: string;
  descrizioneIt: string;
  riferimento: string;
  ingressi: string;
  derivazione: string;
  atteso: ValoreCaso | null;
  ottenuto: ValoreCaso | null;
  scarto: number | null;
  superato: boolean;
  errore: string | null;
}

export interface EsitoValidazione {
  versione: string;
  data: string;
  casi: EsitoCaso[];
}

function eOggetto(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

function valoreDa(v: unknown): ValoreCaso | null {
  if (!eOggetto(v)) return null;
  if (v.tipo === "numero" && typeof v.valore === "number") return { tipo: "numero", valore: v.valore };
  if (typeof v.valore === "string") return { tipo: "testo", valore: v.valore };
  return null;
}

/** The command's answer as the screen reads it; members of the wrong type read as empty. */
export function esitoDa(r: unknown): EsitoValidazione {
  const o = eOggetto(r) ? r : {};
  const casi = Array.isArray(o.esiti) ? o.esiti.filter(eOggetto) : [];
  return {
    versione: testo(o.versione),
    data: testo(o.data),
    casi: casi.map((c) => ({
      id: testo(c.id),
      area: testo(c.area),
      descrizione: testo(c.descrizione),
      descrizioneIt: testo(c.descrizioneIt),
      riferimento: testo(c.riferimento),
      ingressi: testo(c.ingressi),
      derivazione: testo(c.derivazione),
      atteso: valoreDa(c.atteso),
      ottenuto: valoreDa(c.ottenuto),
      scarto: typeof c.scarto === "number" ? c.scarto : null,
      superato: c.superato === true,
      errore: typeof c.errore === "string" ? c.errore : null,
    })),
  };
}

/** The areas that have cases, in the fixed order, each with its cases in the order received. */
export function casiPerArea(casi: readonly EsitoCaso[]): { area: string; casi: EsitoCaso[] }[] {
  return AREE.map((area) => ({ area: area as string, casi: casi.filter((c) => c.area === area) })).filter(
    (g) => g.casi.length > 0,
  );
}

type Traduci = ReturnType<typeof useTraduzione>;

/** A value on screen: "—" for none, numbers in the scientific form with 6 decimals. */
export function testoValore(v: ValoreCaso | null, t: Traduci): string {
  if (v === null) return "—";
  if (v.tipo === "numero") return formattaEsponenziale(v.valore, 6);
  return v.valore === "not allowed" ? t("validation.notAllowed") : String(v.valore);
}

function TabellaCasi({ casi, italiano, t }: { casi: readonly EsitoCaso[]; italiano: boolean; t: Traduci }) {
  const colonne = ["id", "description", "reference", "expected", "obtained", "deviation", "result", "derivation"];
  return (
    <div className="overflow-x-auto">
      <table className="w-full min-w-[56rem] border-collapse text-xs">
        <thead>
          <tr className="border-b text-left text-muted-foreground">
            {colonne.map((c) => (
              <th key={c} className="px-2 py-1.5 font-medium">
                {t(`validation.ui.col.${c}`)}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {casi.map((c) => (
            <tr key={c.id} data-caso={c.id} className="border-b align-top last:border-b-0">
              <td className="whitespace-nowrap px-2 py-1.5 font-mono">{c.id}</td>
              <td className="px-2 py-1.5">{italiano ? c.descrizioneIt : c.descrizione}</td>
              <td className="px-2 py-1.5 text-muted-foreground">{c.riferimento}</td>
              <td className="whitespace-nowrap px-2 py-1.5">{testoValore(c.atteso, t)}</td>
              <td className="px-2 py-1.5">
                <span className="whitespace-nowrap">{testoValore(c.ottenuto, t)}</span>
                {c.errore !== null && <span className="block text-destructive">{c.errore}</span>}
              </td>
              <td className="whitespace-nowrap px-2 py-1.5">
                {c.scarto === null ? "—" : formattaEsponenziale(c.scarto, 1)}
              </td>
              <td className="px-2 py-1.5">
                <Badge tono={c.superato ? "verde" : "rosso"}>
                  {t(c.superato ? "validation.ui.passed" : "validation.ui.failed")}
                </Badge>
              </td>
              <td className="max-w-[22rem] px-2 py-1.5">
                <span className="block text-muted-foreground">{c.ingressi}</span>
                <span className="block">{c.derivazione}</span>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

/** The dossier composed from the standard print "tool_validation", or why it could not be. */
async function componiDossier(
  lingua: Lingua,
): Promise<{ selezione: Selezione | null; byte: Uint8Array | null; errore: string | null }> {
  try {
    const stampa = stampeDa(await api.reportStampeStandard(lingua)).find((s) => s.id === "tool_validation");
    if (!stampa) throw new Error("tool_validation");
    const pdf = await api.reportComponi(stampa.selezione);
    return { selezione: stampa.selezione, byte: pdf instanceof Uint8Array ? pdf : null, errore: null };
  } catch (e) {
    return { selezione: null, byte: null, errore: testoErrore(e) };
  }
}

/** The dossier: the standard print "tool_validation" composed, shown and saved on request. */
function DialogoStampa({ aperto, onChiudi }: { aperto: boolean; onChiudi: () => void }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const [salvataggio, setSalvataggio] = useState(false);
  const [erroreSalva, setErroreSalva] = useState<string | null>(null);
  // Composed anew at each opening; a failure shows in the dialog.
  const [apertura, setApertura] = useState(0);
  useEffect(() => {
    if (!aperto) {
      setApertura((n) => n + 1);
      setErroreSalva(null);
    }
  }, [aperto]);
  const composta = useCaricamento(aperto ? `${apertura}-${lingua}` : null, () => componiDossier(lingua), {
    dopoScritture: false,
  });
  const selezione = composta.dato?.selezione ?? null;
  const byte = composta.dato?.byte ?? null;
  const errore = erroreSalva ?? composta.dato?.errore ?? null;
  const occupato = composta.caricando || salvataggio;

  const salva = async () => {
    if (!selezione) return;
    setErroreSalva(null);
    try {
      const percorso = await scegliDestinazione({
        title: t("report.savePdf"),
        defaultPath: "tool-validation.pdf",
        filters: FILTRO_PDF,
      });
      if (percorso === null) return;
      setSalvataggio(true);
      await api.reportSalva(selezione, percorso);
      avvisaOk(t("report.saved"));
    } catch (e) {
      setErroreSalva(testoErrore(e));
    } finally {
      setSalvataggio(false);
    }
  };

  return (
    <Dialogo
      aperto={aperto}
      onChiudi={onChiudi}
      titolo={t("validation.ui.printTitle")}
      larghezza="72rem"
      piede={
        <Button data-azione="salva-pdf" disabled={selezione === null || occupato} onClick={() => void salva()}>
          <FileDown />
          {t("report.savePdf")}
        </Button>
      }
    >
      <div data-stampa-validazione="" className="flex h-[70vh] flex-col gap-2">
        <TestoErrore testo={errore} />
        <AnteprimaPdf byte={byte} occupato={occupato} />
      </div>
    </Dialogo>
  );
}

/** The outcome at a glance: passed over total, each area's count, and the filter on the failed cases. */
function RiepilogoValidazione(p: {
  casi: readonly EsitoCaso[];
  soloFalliti: boolean;
  onSoloFalliti: (v: boolean) => void;
}) {
  const t = useTraduzione();
  const n = p.casi.length;
  const superati = p.casi.filter((c) => c.superato).length;
  const aree = casiPerArea(p.casi);
  return (
    <div data-riepilogo-validazione="" className="space-y-3 text-sm">
      <div className="flex flex-wrap items-baseline gap-2">
        <span data-superati={superati} className="text-3xl font-semibold">
          {superati}
        </span>
        <span data-totale={n} className="text-muted-foreground">{`/ ${n}`}</span>
        <span className="ml-auto">
          <Badge tono={superati === n ? "verde" : "rosso"}>
            {superati === n ? t("validation.ui.allPassed") : t("validation.ui.someFailed", { count: n - superati })}
          </Badge>
        </span>
      </div>
      <div className="space-y-0.5">
        {aree.map((g) => {
          const ok = g.casi.filter((c) => c.superato).length;
          const tutti = ok === g.casi.length;
          return (
            <div
              key={g.area}
              data-area-riepilogo={g.area}
              className={classi(
                "flex justify-between gap-2",
                tutti ? "text-muted-foreground" : "font-semibold text-destructive",
              )}
            >
              <span>{t(`validation.area.${g.area}`)}</span>
              <span className="whitespace-nowrap">{`${ok} / ${g.casi.length}`}</span>
            </div>
          );
        })}
      </div>
      <span data-solo-falliti="">
        <CasellaSpunta checked={p.soloFalliti} onChange={p.onSoloFalliti} label={t("validation.ui.onlyFailed")} />
      </span>
      <p className="text-xs text-muted-foreground">{t("validation.ui.reviewNote")}</p>
    </div>
  );
}

export function SchermataValidazione() {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const [soloFalliti, setSoloFalliti] = useState(false);
  const [stampa, setStampa] = useState(false);
  // Run on opening and on request. A failed run is said on the page and keeps the outcome
  // of the last run that answered; the text goes when the next run starts.
  const ultimo = useRef<EsitoValidazione | null>(null);
  const corsa = useCaricamento(
    "validazione",
    async () => {
      try {
        ultimo.current = esitoDa(await api.validazioneStrumento());
        return { esito: ultimo.current, errore: null };
      } catch (e) {
        return { esito: ultimo.current, errore: testoErrore(e) };
      }
    },
    { dopoScritture: false },
  );
  const esito = corsa.dato?.esito ?? null;
  const errore = corsa.caricando ? null : (corsa.dato?.errore ?? null);
  const occupato = corsa.caricando;

  const casi = esito?.casi ?? [];
  const visibili = casiPerArea(casi)
    .map((g) => ({ ...g, mostrati: soloFalliti ? g.casi.filter((c) => !c.superato) : g.casi }))
    .filter((g) => g.mostrati.length > 0);

  return (
    <div data-schermata-interna="validazione">
      <IntestazionePagina
        titolo={t("nav.toolValidation")}
        sottotitolo={
          esito ? t("validation.ui.subtitle", { version: esito.versione, date: formattaData(esito.data) }) : undefined
        }
        azioni={
          <>
            <Button variant="outline" data-azione="riesegui" disabled={occupato} onClick={corsa.ricarica}>
              <RefreshCw className={classi(occupato && "animate-spin")} />
              {t("validation.ui.rerun")}
            </Button>
            <Button data-azione="stampa-validazione" disabled={esito === null} onClick={() => setStampa(true)}>
              <Printer />
              {t("validation.ui.print")}
            </Button>
          </>
        }
      />
      {errore !== null && (
        <p data-errore-validazione="" className="mb-3 text-sm text-destructive">
          {errore}
        </p>
      )}
      <div className="mb-4 grid grid-cols-1 gap-4 lg:grid-cols-3">
        <Riquadro titolo={t("validation.ui.purposeTitle")} className="lg:col-span-2">
          <div className="space-y-2 text-sm">
            <p>{t("validation.ui.purpose")}</p>
            <p>{t("validation.ui.method")}</p>
            <p className="rounded-md border border-semaforo-giallo/60 bg-semaforo-giallo/15 px-3 py-2">
              {t("validation.ui.limits")}
            </p>
          </div>
        </Riquadro>
        <Riquadro titolo={t("validation.ui.summaryTitle")}>
          {esito === null ? (
            errore === null && <p className="text-sm text-muted-foreground">{t("common.loading")}</p>
          ) : (
            <RiepilogoValidazione casi={casi} soloFalliti={soloFalliti} onSoloFalliti={setSoloFalliti} />
          )}
        </Riquadro>
      </div>
      {esito !== null &&
        (visibili.length === 0 ? (
          <p data-nessun-fallito="" className="text-sm text-muted-foreground">
            {t("validation.ui.noFailed")}
          </p>
        ) : (
          <div className="space-y-4">
            {visibili.map((g) => (
              <Riquadro
                key={g.area}
                titolo={t(`validation.area.${g.area}`)}
                azioni={
                  <span className="text-xs text-muted-foreground">
                    {`${g.casi.filter((c) => c.superato).length} / ${g.casi.length}`}
                  </span>
                }
                className="[&>div:last-child]:p-0"
              >
                <div data-area={g.area}>
                  <TabellaCasi casi={g.mostrati} italiano={lingua === "it"} t={t} />
                </div>
              </Riquadro>
            ))}
          </div>
        ))}
      <DialogoStampa aperto={stampa} onChiudi={() => setStampa(false)} />
    </div>
  );
}
