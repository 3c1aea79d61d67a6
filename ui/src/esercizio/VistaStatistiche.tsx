import { AlertTriangle } from "lucide-react";
import { useState, type ReactNode } from "react";
import { api, type Riga } from "../api";
import { traduci } from "../catalogo/catalogo";
import { formattaData, formattaNumero } from "../catalogo/formati";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Badge } from "../componenti/Badge";
import { classi, Etichetta, Riquadro } from "../componenti/ui";
import { CampoData } from "../registri/campi/CampiTesto";
import { statoElenco, type StatoElenco } from "../registri/elencoEntita";
import { useCaricamento } from "../stato/caricamento";
import { cellaBypass, cellaLimite, erroreStatistiche, filtroStatistiche, guastiPerDispositivo } from "./logica";

// The operating statistics of the SIFs over a period: rates against the SRS targets,
// bypasses still open, and the failures by device against the design λDU. The period's
// ends are optional; each change asks the back end again, and only the answer to the
// latest inputs is shown.

const TRATTINO = "—";
const NESSUNA: Riga[] = [];
const numeroO = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

function Vuoto() {
  return <span className="text-muted-foreground">{TRATTINO}</span>;
}

/**
 * A value against its limit, with at most three decimals: plain without a limit, else a
 * badge red when exceeded, green when not.
 */
function ValoreLimite({ valore, limite, superato }: { valore: unknown; limite: unknown; superato: boolean }) {
  const lingua = useLingua((s) => s.lingua);
  const c = cellaLimite(valore, limite, superato);
  if (c.tipo === "vuota") return <Vuoto />;
  const testo = formattaNumero(c.valore, 3, lingua);
  if (c.tipo === "valore") return <span data-valore-limite="">{testo}</span>;
  return (
    <span data-valore-limite={c.tono === "rosso" ? "superato" : "entro"}>
      <Badge tono={c.tono}>{testo}</Badge>
    </span>
  );
}

// Headers wrap, so that the ten columns fit beside the menu; cells keep to one line.
const TH = "border-b px-2 py-1.5 text-left align-bottom text-xs font-medium text-muted-foreground";
const TD = "whitespace-nowrap border-b px-2 py-1.5";

function Th({ children, destra = false }: { children: ReactNode; destra?: boolean }) {
  return <th className={classi(TH, destra && "text-right")}>{children}</th>;
}

/** A number in the language's format with so many decimals, or a dash. */
function useNumero() {
  const lingua = useLingua((s) => s.lingua);
  return (v: unknown, cifre: number) => (numeroO(v) ? formattaNumero(v, cifre, lingua) : TRATTINO);
}

/** Each SIF's rates over the period against its SRS targets, and its bypasses. */
function TabellaStatistiche({ statistiche, stato }: { statistiche: readonly Riga[]; stato: StatoElenco }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const numero = useNumero();
  const srs = (v: unknown) =>
    numeroO(v) ? (
      formattaNumero(v, 4, lingua)
    ) : (
      <span className="text-muted-foreground">{t("operations.notSpecified")}</span>
    );
  return (
    <div className="overflow-x-auto rounded-lg border">
      <table className="w-full text-sm" data-tabella-statistiche="">
        <thead>
          <tr>
            <Th>{t("field.sif.sif_id")}</Th>
            <Th>{t("operations.period")}</Th>
            <Th destra>{t("operations.years")}</Th>
            <Th destra>{t("operations.realDemands")}</Th>
            <Th destra>{t("operations.spurious")}</Th>
            <Th>{t("operations.demandRate")}</Th>
            <Th>{t("operations.demandRateSrs")}</Th>
            <Th>{t("operations.spuriousRate")}</Th>
            <Th>{t("operations.spuriousRateSrs")}</Th>
            <Th>{t("operations.bypasses")}</Th>
          </tr>
        </thead>
        <tbody>
          {statistiche.length === 0 && stato !== "ignoto" && (
            <tr>
              <td colSpan={10} className="px-2 py-3 text-center text-muted-foreground">
                {stato === "inArrivo" ? t("common.loading") : t("common.empty")}
              </td>
            </tr>
          )}
          {statistiche.map((s) => {
            const b = cellaBypass(s);
            const fallite = numeroO(s.domandeFallite) ? s.domandeFallite : 0;
            return (
              <tr key={String(s.sifId)} data-statistica={String(s.sifId)}>
                <td className={TD}>
                  <span className="inline-flex items-center gap-1">
                    <span title={String(s.titolo ?? "")} className="font-medium">
                      {String(s.codice ?? "")}
                    </span>
                    {s.oltreBassaDomanda === true && (
                      <span title={t("operations.lowDemandExceeded")} data-bassa-domanda="">
                        <AlertTriangle className="h-4 w-4 text-semaforo-rosso" />
                      </span>
                    )}
                  </span>
                </td>
                <td className={classi(TD, "tabular-nums")}>
                  {typeof s.dal === "string" && s.dal !== ""
                    ? `${formattaData(s.dal, lingua)} → ${formattaData(s.al, lingua)}`
                    : TRATTINO}
                </td>
                <td className={classi(TD, "text-right tabular-nums")}>{numero(s.anni, 2)}</td>
                <td className={classi(TD, "text-right tabular-nums")}>
                  {numero(s.domandeReali, 0)}
                  {fallite > 0 && (
                    <span className="ml-1 text-semaforo-rosso" title={t("operations.failedDemands")}>
                      ({formattaNumero(fallite, 0, lingua)}✗)
                    </span>
                  )}
                </td>
                <td className={classi(TD, "text-right tabular-nums")}>{numero(s.interventiSpuri, 0)}</td>
                <td className={TD} data-cella="domanda">
                  <ValoreLimite
                    valore={s.frequenzaDomanda}
                    limite={s.domandaSrs}
                    superato={s.domandaSuperata === true || s.oltreBassaDomanda === true}
                  />
                </td>
                <td className={classi(TD, "tabular-nums")}>{srs(s.domandaSrs)}</td>
                <td className={TD} data-cella="spuria">
                  <ValoreLimite valore={s.frequenzaSpuria} limite={s.spurioSrs} superato={s.spurioSuperato === true} />
                </td>
                <td className={classi(TD, "tabular-nums")}>{srs(s.spurioSrs)}</td>
                <td className={TD} data-cella="bypass">
                  {b.tipo === "badge" ? (
                    <Badge tono={b.tono}>{t("operations.bypassCount", { active: b.attivi, overdue: b.scaduti })}</Badge>
                  ) : (
                    <span className="text-muted-foreground">{formattaNumero(b.valore, 0, lingua)}</span>
                  )}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}

/** The failures of the period by device, with the observed λDU against the design one. */
function GuastiPerDispositivo({ statistiche }: { statistiche: readonly Riga[] }) {
  const t = useTraduzione();
  const numero = useNumero();
  const gruppi = guastiPerDispositivo(statistiche);
  return (
    <Riquadro titolo={t("operations.deviceFailures")}>
      {gruppi.length === 0 ? (
        <p className="text-sm text-muted-foreground">{t("operations.noFailures")}</p>
      ) : (
        <div className="overflow-x-auto">
          <table className="w-full text-sm" data-tabella-guasti="">
            <thead>
              <tr>
                <Th>{t("field.sif.sif_id")}</Th>
                <Th>{t("field.sif_failure.device_id")}</Th>
                <Th>{t("field.sif_failure.tag_number")}</Th>
                <Th destra>{t("operations.quantity")}</Th>
                <Th destra>DD</Th>
                <Th destra>DU</Th>
                <Th destra>SD / SU</Th>
                <Th destra>{t("operations.open")}</Th>
                <Th>{t("operations.lambdaDuDesign")}</Th>
                <Th>{t("operations.lambdaDuObserved")}</Th>
              </tr>
            </thead>
            <tbody>
              {gruppi.map(({ sif, gruppo }, i) => {
                const du = numeroO(gruppo.dangerousUndetected) ? gruppo.dangerousUndetected : 0;
                const dispositivo = typeof gruppo.dispositivo === "string" ? gruppo.dispositivo : "";
                return (
                  <tr key={i} data-gruppo-guasti="">
                    <td className={TD}>{String(sif.codice ?? "")}</td>
                    <td className={TD}>{dispositivo === "" ? TRATTINO : dispositivo}</td>
                    <td className={TD}>{String(gruppo.tag ?? "")}</td>
                    <td className={classi(TD, "text-right tabular-nums")}>{numero(gruppo.quantita, 0)}</td>
                    <td className={classi(TD, "text-right tabular-nums")}>{numero(gruppo.dangerousDetected, 0)}</td>
                    <td
                      className={classi(TD, "text-right tabular-nums", du > 0 && "font-bold text-semaforo-rosso")}
                      data-du=""
                    >
                      {numero(du, 0)}
                    </td>
                    <td className={classi(TD, "text-right tabular-nums")}>
                      {numero(gruppo.safeDetected, 0)} / {numero(gruppo.safeUndetected, 0)}
                    </td>
                    <td className={classi(TD, "text-right tabular-nums")}>{numero(gruppo.aperti, 0)}</td>
                    <td className={classi(TD, "tabular-nums")}>{numero(gruppo.lambdaDuProgetto, 1)}</td>
                    <td className={TD}>
                      <ValoreLimite
                        valore={gruppo.lambdaDuOsservato}
                        limite={gruppo.lambdaDuProgetto}
                        superato={gruppo.lambdaDuSuperato === true}
                      />
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
      <p className="mt-3 text-xs text-muted-foreground">{t("operations.lambdaHint")}</p>
    </Riquadro>
  );
}

export function VistaStatistiche({ sifId }: { sifId: number | null }) {
  const t = useTraduzione();
  const [dal, setDal] = useState("");
  const [al, setAl] = useState("");
  // Asked again at each change of the period, for the same SIF (or all): only the answer
  // to the latest inputs is shown, and a failure, told with the period's field names,
  // keeps the list there was.
  const { dato, caricando, ricarica } = useCaricamento(String(sifId), () =>
    api
      .esercizioStatistiche(filtroStatistiche(sifId, dal, al))
      .catch((e: unknown) =>
        Promise.reject(erroreStatistiche(e, { dal: traduci("operations.from"), al: traduci("operations.to") })),
      ),
  );
  const cambia = (imposta: (v: string) => void, prima: string) => (v: string | null) => {
    if ((v ?? "") === prima) return;
    imposta(v ?? "");
    ricarica();
  };
  const statistiche = Array.isArray(dato) ? dato : NESSUNA;

  const bassaDomanda = statistiche.some((s) => s.oltreBassaDomanda === true);

  return (
    <div data-statistiche="" className="flex flex-col gap-4">
      <div className="flex flex-wrap items-end gap-3">
        <div className="w-36">
          <Etichetta htmlFor="statistiche-dal">{t("operations.from")}</Etichetta>
          <CampoData id="statistiche-dal" valore={dal} onChange={cambia(setDal, dal)} />
        </div>
        <div className="w-36">
          <Etichetta htmlFor="statistiche-al">{t("operations.to")}</Etichetta>
          <CampoData id="statistiche-al" valore={al} onChange={cambia(setAl, al)} />
        </div>
        <p className="min-w-[16rem] flex-1 text-xs text-muted-foreground">{t("operations.statsHint")}</p>
      </div>

      <TabellaStatistiche statistiche={statistiche} stato={statoElenco(dato, caricando)} />
      {bassaDomanda && (
        <p className="flex items-center gap-2 text-sm text-semaforo-rosso" data-avviso-bassa-domanda="">
          <AlertTriangle className="h-4 w-4 shrink-0" />
          {t("operations.lowDemandExceeded")}
        </p>
      )}

      <GuastiPerDispositivo statistiche={statistiche} />
    </div>
  );
}
