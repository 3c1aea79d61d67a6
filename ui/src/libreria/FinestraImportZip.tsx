import { useState } from "react";
import type { Riga } from "../api";
import { etichettaEnum } from "../catalogo/catalogo";
import { formattaData } from "../catalogo/formati";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Button, Dialogo, Distintivo, classi } from "../componenti/ui";
import { FALLITO, avvisaOk, tentaComando } from "../stato/avvisi";
import { apiLibreria, type ModoImport } from "./apiLibreria";
import { TONI } from "./costanti";

export interface ProprietaFinestraImportZip {
  /** The archive previewed. */
  percorso: string;
  /** The preview's answer: the archive's manifest and one entry per device. */
  anteprima: Riga;
  onChiudi: () => void;
  /** Runs after a successful import. */
  onFatto: () => void;
}

const STATI = [
  { stato: "new", chiave: "library.import.new", tono: TONI.verde },
  { stato: "existing", chiave: "library.import.existing", tono: TONI.giallo },
  { stato: "conflict", chiave: "library.import.conflict", tono: TONI.rosso },
] as const;

function oggetto(v: unknown): Riga {
  return typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Riga) : {};
}

function testo(v: unknown): string {
  return v === null || v === undefined ? "" : String(v);
}

function conteggio(v: unknown): number {
  return typeof v === "number" && Number.isFinite(v) ? v : 0;
}

/** The import of a previewed library archive: what each device would become, the mode, the import. */
export function FinestraImportZip({ percorso, anteprima, onChiudi, onFatto }: ProprietaFinestraImportZip) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const [modo, setModo] = useState<ModoImport>("skip");
  const [inCorso, setInCorso] = useState(false);
  const manifest = oggetto(anteprima.manifest);
  const voci = (Array.isArray(anteprima.voci) ? anteprima.voci : []).map(oggetto);
  const quanti = (stato: string) => voci.filter((v) => v.stato === stato).length;
  const tuttiConflitti = voci.every((v) => v.stato === "conflict");

  const dettagli = (v: Riga): string => {
    if (v.stato === "conflict") return t(`library.import.reason.${testo(v.motivo) || "invalid_data"}`);
    if (v.stato === "new")
      return conteggio(v.documenti) > 0 ? t("library.import.documents", { count: v.documenti }) : "";
    const campi = Array.isArray(v.campiDiversi) ? v.campiDiversi.map(testo) : [];
    let d =
      campi.length > 0
        ? t("library.import.differs", {
            fields: campi
              .map((c) => (c === "components" ? t("library.components") : t(`field.device.${c}`)))
              .join(", "),
          })
        : t("library.import.identical");
    if (conteggio(v.documentiNuovi) > 0) d += ` · ${t("library.import.newDocuments", { count: v.documentiNuovi })}`;
    return d;
  };

  async function importa() {
    if (inCorso) return;
    setInCorso(true);
    const r = await tentaComando(() => apiLibreria.importaZip(percorso, modo));
    setInCorso(false);
    if (r === FALLITO) return;
    const esito = oggetto(r);
    avvisaOk(
      t("library.import.done", {
        creati: esito.creati,
        aggiornati: esito.aggiornati,
        saltati: esito.saltati,
        conflitti: esito.conflitti,
        documenti: esito.documentiImportati,
      }),
    );
    onFatto();
  }

  return (
    <Dialogo
      aperto
      onChiudi={onChiudi}
      titolo={t("library.import.title")}
      larghezza="56rem"
      piede={
        <>
          <Button variant="outline" data-azione="annulla-import" onClick={onChiudi}>
            {t("common.cancel")}
          </Button>
          <Button data-azione="conferma-import" disabled={inCorso || tuttiConflitti} onClick={() => void importa()}>
            {t("library.import.confirm")}
          </Button>
        </>
      }
    >
      <div data-import-zip="" className="flex flex-col gap-3 text-sm">
        <p data-pacchetto="">
          {t("library.import.package", {
            date: formattaData(testo(manifest.createdAt), lingua),
            version: testo(manifest.appVersion),
            devices: manifest.devices,
            components: manifest.components,
            documents: manifest.documents,
          })}
        </p>
        <div className="flex flex-wrap gap-2">
          {STATI.map((s) => (
            <Distintivo key={s.stato} className={s.tono}>
              <span data-conteggio-stato={s.stato}>{`${t(s.chiave)}: ${quanti(s.stato)}`}</span>
            </Distintivo>
          ))}
        </div>
        {quanti("existing") > 0 && (
          <fieldset data-modo-import="" className="rounded-md border px-3 py-2">
            <legend className="px-1 text-xs font-medium text-muted-foreground">{t("library.import.modeLabel")}</legend>
            {(["skip", "update"] as const).map((m) => (
              <label key={m} className="flex cursor-pointer items-center gap-2 py-0.5">
                <input
                  type="radio"
                  name="modo-import"
                  value={m}
                  checked={modo === m}
                  onChange={() => setModo(m)}
                  className="accent-[hsl(var(--primary))]"
                />
                {t(`library.import.${m}`)}
              </label>
            ))}
          </fieldset>
        )}
        <div className="max-h-[45vh] overflow-auto rounded-md border">
          <table className="w-full text-sm">
            <thead className="text-left text-xs">
              <tr>
                {[
                  "common.status",
                  "field.device.manufacturer",
                  "field.device.model",
                  "field.device.device_type",
                  "common.details",
                ].map((k) => (
                  <th key={k} className="sticky top-0 whitespace-nowrap bg-zona-schede px-2 py-1.5 font-medium">
                    {t(k)}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {voci.map((v, i) => {
                const s = STATI.find((x) => x.stato === v.stato);
                return (
                  <tr key={i} data-voce-import={testo(v.stato)} className="border-t">
                    <td className="px-2 py-1">
                      <Distintivo className={classi("whitespace-nowrap", s?.tono ?? TONI.grigio)}>
                        {s ? t(s.chiave) : testo(v.stato)}
                      </Distintivo>
                    </td>
                    <td className="px-2 py-1">{testo(v.manufacturer)}</td>
                    <td className="px-2 py-1">
                      {testo(v.model)}
                      {v.isComposite === true && ` (${t("library.composite")})`}
                    </td>
                    <td className="px-2 py-1">{etichettaEnum("device.device_type", v.deviceType, lingua)}</td>
                    <td className="px-2 py-1 text-muted-foreground">{dettagli(v)}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      </div>
    </Dialogo>
  );
}
