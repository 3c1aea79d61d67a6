import type { Riga } from "../api";
import { formattaNumero } from "../catalogo/formati";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Badge } from "../componenti/Badge";
import { testo } from "../componenti/testo";
import { Distintivo, Riquadro, classi } from "../componenti/ui";
import { silTesto } from "../registri/campi";
import { useCaricamento } from "../stato/caricamento";
import { numero, vero } from "./costanti";

export interface ProprietaPannelloArchitettura {
  /** The composite device (library or project). */
  riga: Riga;
  /** Gives the composite detail of a device id. */
  carica: (id: number) => Promise<Riga | null>;
  /** A change of this value loads the detail again. */
  aggiornamento?: unknown;
}

function oggetto(v: unknown): Riga | null {
  return typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Riga) : null;
}

function elenco(v: unknown): Riga[] {
  return Array.isArray(v) ? v.filter((x): x is Riga => oggetto(x) !== null) : [];
}

/** The architectural constraint of a composite's components, row by row, and of the composite. */
export function PannelloArchitettura({ riga, carica, aggiornamento }: ProprietaPannelloArchitettura) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const id = Number(riga.id);
  // Loaded again when the row's stamp or the caller's count changes; the detail of
  // another device never shows for this one.
  const { dato } = useCaricamento(String(id), () => carica(id), {
    dopoScritture: false,
    aggiornamento: `${String(riga.updated_at)}\n${String(aggiornamento)}`,
  });
  const dettaglio = oggetto(dato);

  const architettura = oggetto(dettaglio?.architettura);
  if (!dettaglio || !architettura) return null;
  const righe = elenco(dettaglio.righe);
  const totali = oggetto(dettaglio.totali);
  const percento = (v: unknown) => (numero(v) ? `${formattaNumero(v * 100, 1, lingua)}%` : "—");
  const silArch = architettura.sffSil;
  const cella = "px-1 py-1";

  return (
    <Riquadro titolo={t("library.arch.title")}>
      <div data-architettura="" className="flex flex-col gap-2">
        <p className="text-xs text-muted-foreground">{t("library.arch.hint")}</p>
        {/* Eight columns in a side panel: the table takes the frame's padding too, its
            header is as small as its cells, and a limiting component is marked under its
            name rather than in the last column, so that the table fits the panel at 1280
            pixels. */}
        <div className="-mx-3 overflow-x-auto">
          <table className="w-full text-[11px] leading-tight">
            <thead className="text-left text-muted-foreground">
              <tr>
                {[
                  "library.arch.component",
                  "field.device.arch_type",
                  "field.device.route",
                  "library.arch.voting",
                  "library.arch.hftDevice",
                  "library.arch.hftEffective",
                  "field.device.sff_hft0",
                  "library.arch.silFromSff",
                ].map((k) => (
                  <th key={k} className={classi(cella, "align-bottom font-medium")}>
                    {t(k)}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {elenco(architettura.componenti).map((c, i) => {
                const r = righe[i];
                const limitante = c.limitante === true;
                return (
                  <tr
                    key={i}
                    data-componente-arch={i}
                    data-limitante={limitante ? "" : undefined}
                    className={classi("border-t", limitante && "bg-semaforo-giallo/15")}
                  >
                    <td className={cella}>
                      {testo(c.nome)}
                      {limitante && (
                        <span className="mt-0.5 block">
                          <Badge tono="giallo">{t("library.arch.limiting")}</Badge>
                        </span>
                      )}
                    </td>
                    <td className={cella}>{testo(c.tipoArchitettura)}</td>
                    <td className={cella}>{testo(c.route)}</td>
                    <td className={classi(cella, "font-mono")}>{r ? `${testo(r.m)}oo${testo(r.n)}` : ""}</td>
                    <td className={classi(cella, "tabular-nums")}>{testo(c.hft)}</td>
                    <td className={classi(cella, "tabular-nums")}>{testo(c.hftEffettiva)}</td>
                    <td className={classi(cella, "tabular-nums")}>{percento(c.sffHft0)}</td>
                    <td className={cella}>
                      <span className="inline-flex flex-wrap items-center gap-1">
                        <span className="whitespace-nowrap">{silTesto(c.sffSil, true)}</span>
                        {vero(c.sffSilManuale) && (
                          <span className="text-xs text-muted-foreground">{t("library.manual")}</span>
                        )}
                        {c.limiteAltaDomanda === true && <Distintivo>{t("library.arch.highDemandLimit")}</Distintivo>}
                      </span>
                    </td>
                  </tr>
                );
              })}
              <tr data-composito-arch="" className="border-t font-medium">
                <td className={cella}>{t("library.arch.composite")}</td>
                <td className={cella}>{testo(architettura.tipoArchitettura)}</td>
                <td className={cella}>{testo(architettura.route)}</td>
                <td className={cella} />
                <td className={cella} />
                <td className={classi(cella, "tabular-nums")}>{testo(architettura.hft)}</td>
                <td className={classi(cella, "tabular-nums")} title={t("library.arch.totalSff")}>
                  {`${percento(totali?.sffHft0)}*`}
                </td>
                <td className={classi(cella, "whitespace-nowrap")}>{silTesto(silArch, true)}</td>
              </tr>
            </tbody>
          </table>
        </div>
        <p className="text-xs text-muted-foreground">{`* ${t("library.arch.totalSff")}`}</p>
        {architettura.silMaxAltaDomanda !== null && architettura.silMaxAltaDomanda !== undefined && (
          <p className="text-xs text-muted-foreground">{t("library.arch.highDemandNote")}</p>
        )}
        {vero(riga.sff_sil_manual) && riga.sff_sil !== silArch && (
          <p data-sil-manuale="" className="text-xs text-muted-foreground">
            {t("library.arch.compositeManual", { sil: silTesto(silArch, true) })}
          </p>
        )}
      </div>
    </Riquadro>
  );
}
