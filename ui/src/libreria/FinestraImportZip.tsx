import { useState } from "react";
import { api, type AnteprimaZipLibreria, type ModoImportZip, type VoceAnteprimaZip } from "../api";
import { etichettaEnum } from "../catalogo/catalogo";
import { formattaData } from "../catalogo/formati";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Badge, type Tono } from "../componenti/Badge";
import { TabellaSemplice, type ColonnaTabella } from "../componenti/TabellaSemplice";
import { testo } from "../componenti/testo";
import { AnnullaDialogo, Button, Dialogo } from "../componenti/ui";
import { useValoriModulo } from "../stato/modifiche";
import { FALLITO, avvisaOk, tentaComando } from "../stato/avvisi";
import { Codice } from "../componenti/Codice";

export interface ProprietaFinestraImportZip {
  /** The archive previewed. */
  percorso: string;
  /** The preview's answer: the archive's manifest and one entry per device. */
  anteprima: AnteprimaZipLibreria;
  onChiudi: () => void;
  /** Runs after a successful import. */
  onFatto: () => void;
}

const STATI: readonly { stato: string; chiave: string; tono: Tono }[] = [
  { stato: "new", chiave: "library.import.new", tono: "verde" },
  { stato: "existing", chiave: "library.import.existing", tono: "giallo" },
  { stato: "conflict", chiave: "library.import.conflict", tono: "rosso" },
];

const MODI: readonly ModoImportZip[] = ["skip", "update"];

function conteggio(v: unknown): number {
  return typeof v === "number" && Number.isFinite(v) ? v : 0;
}

/** The import of a previewed library archive: what each device would become, the mode, the import. */
export function FinestraImportZip({ percorso, anteprima, onChiudi, onFatto }: ProprietaFinestraImportZip) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  // A mode other than the first is the user's choice: closing asks before it goes.
  const { valori, imposta, id: modulo } = useValoriModulo({ modo: "skip" as ModoImportZip });
  const { modo } = valori;
  const setModo = (m: ModoImportZip) => imposta("modo", m);
  const [inCorso, setInCorso] = useState(false);
  const { manifest, voci } = anteprima;
  const quanti = (stato: string) => voci.filter((v) => v.stato === stato).length;
  const tuttiConflitti = voci.every((v) => v.stato === "conflict");

  async function importa() {
    if (inCorso) return;
    setInCorso(true);
    const esito = await tentaComando(() => api.libreriaImportaZip(percorso, modo));
    setInCorso(false);
    if (esito === FALLITO) return;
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
      modulo={modulo}
      onChiudi={onChiudi}
      titolo={t("library.import.title")}
      larghezza="56rem"
      piede={
        <>
          <AnnullaDialogo data-azione="annulla-import" />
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
            <Badge key={s.stato} tono={s.tono}>
              <span data-conteggio-stato={s.stato}>{`${t(s.chiave)}: ${quanti(s.stato)}`}</span>
            </Badge>
          ))}
        </div>
        {quanti("existing") > 0 && (
          <fieldset data-modo-import="" className="rounded-md border px-3 py-2">
            <legend className="px-1 text-xs font-medium text-muted-foreground">{t("library.import.modeLabel")}</legend>
            {MODI.map((m) => (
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
          <TabellaVociImport voci={voci} />
        </div>
      </div>
    </Dialogo>
  );
}

/** One row per device of the archive: its class, maker, model, type and what would change. */
function TabellaVociImport({ voci }: { voci: readonly VoceAnteprimaZip[] }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);

  const dettagli = (v: VoceAnteprimaZip): string => {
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

  const colonne: ColonnaTabella<VoceAnteprimaZip>[] = [
    {
      chiave: "stato",
      titolo: t("common.status"),
      cella: (v) => {
        const s = STATI.find((x) => x.stato === v.stato);
        return (
          <Badge tono={s?.tono ?? "grigio"}>
            <span className="whitespace-nowrap">{s ? t(s.chiave) : testo(v.stato)}</span>
          </Badge>
        );
      },
    },
    { chiave: "manufacturer", titolo: t("field.device.manufacturer"), cella: (v) => testo(v.manufacturer) },
    {
      chiave: "model",
      titolo: t("field.device.model"),
      cella: (v) => (
        <>
          <Codice testo={testo(v.model)} />
          {v.isComposite === true ? ` (${t("library.composite")})` : ""}
        </>
      ),
    },
    {
      chiave: "deviceType",
      titolo: t("field.device.device_type"),
      cella: (v) => etichettaEnum("device.device_type", v.deviceType, lingua),
    },
    { chiave: "dettagli", titolo: t("common.details"), classe: "text-muted-foreground", cella: dettagli },
  ];

  // The header stays on top while the rows scroll under it.
  return (
    <TabellaSemplice
      colonne={colonne}
      righe={voci}
      chiaveRiga={(_, i) => String(i)}
      attributiRiga={(v) => ({ "data-voce-import": testo(v.stato) })}
      className="[&_th]:sticky [&_th]:top-0 [&_th]:whitespace-nowrap [&_th]:bg-zona-schede [&_th]:py-1.5 [&_th]:text-foreground"
    />
  );
}
