import { Download, FilePlus, FolderOpen, Plus, Trash2, Upload, X } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";
import type { Riga } from "../api";
import { etichettaEnum } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Button, Distintivo, IntestazionePagina, Input, Select } from "../componenti/ui";
import { ErroreComando, conferma, scegliDestinazione, scegliFile, testoErrore } from "../ponte";
import { TabellaEntita, type ColonnaExtra } from "../registri/TabellaEntita";
import { FALLITO, avvisaOk, tentaComando } from "../stato/avvisi";
import { apiLibreria, type InfoLibreria } from "./apiLibreria";
import { ComponentiComposito } from "./ComponentiComposito";
import { FILTRO_CSV, FILTRO_LIBRERIA, FILTRO_ZIP, TIPI_DISPOSITIVO, TONI, vero } from "./costanti";
import { DocumentiDispositivoLibreria } from "./DocumentiDispositivoLibreria";
import { FinestraImportZip } from "./FinestraImportZip";
import { ModuloDispositivoLibreria } from "./ModuloDispositivoLibreria";
import { PannelloArchitettura } from "./PannelloArchitettura";
import { PannelloValoriCalcolati } from "./PannelloValoriCalcolati";

/** How long the list waits after the last change of search, type or refresh before it asks. */
export const ATTESA_ELENCO_MS = 200;
/** How many row errors of a CSV import get a notice of their own. */
const ERRORI_CSV_MOSTRATI = 5;

const COLONNE = [
  "device_type",
  "manufacturer",
  "model",
  "sil_capable",
  "sff_sil",
  "systematic_capability",
  "pfd_value",
];

function testo(v: unknown): string {
  return v === null || v === undefined ? "" : String(v);
}

function oggetto(v: unknown): Riga {
  return typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Riga) : {};
}

/**
 * The device library: the library file in use, its devices with search and type filter,
 * the detail of one device, and the exchange as ZIP archives and CSV files. It works on
 * the library file alone: nothing here writes the project or counts as a project write;
 * the screen keeps a refresh counter of its own.
 */
export function SchermataLibreria() {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const [info, setInfo] = useState<InfoLibreria | null>(null);
  const [ricerca, setRicerca] = useState("");
  const [tipo, setTipo] = useState("");
  const [righe, setRighe] = useState<Riga[]>([]);
  const [selezionati, setSelezionati] = useState<ReadonlySet<number>>(() => new Set());
  const [dispositivo, setDispositivo] = useState<Riga | null>(null);
  const [nuovo, setNuovo] = useState(false);
  const [contatore, setContatore] = useState(0);
  const [importZip, setImportZip] = useState<{ percorso: string; anteprima: Riga } | null>(null);
  const aggiorna = useCallback(() => setContatore((n) => n + 1), []);

  useEffect(() => {
    let valido = true;
    void tentaComando(() => apiLibreria.info()).then((r) => {
      if (valido && r !== FALLITO) setInfo(r);
    });
    return () => {
      valido = false;
    };
  }, [contatore]);

  // One list request 200 ms after the last change; an answer overtaken by a newer change
  // is dropped.
  useEffect(() => {
    let valido = true;
    const timer = setTimeout(() => {
      void tentaComando(() => apiLibreria.elenco({ ricerca, tipo: tipo === "" ? null : tipo })).then((r) => {
        if (valido && r !== FALLITO) setRighe(Array.isArray(r) ? r : []);
      });
    }, ATTESA_ELENCO_MS);
    return () => {
      valido = false;
      clearTimeout(timer);
    };
  }, [ricerca, tipo, contatore]);

  const cambiaSpunta = useCallback((id: number, spuntato: boolean) => {
    setSelezionati((s) => {
      const n = new Set(s);
      if (spuntato) n.add(id);
      else n.delete(id);
      return n;
    });
  }, []);

  const extra = useMemo<ColonnaExtra[]>(
    () => [
      {
        id: "etichette",
        titolo: "",
        cella: (r) => (
          <span className="inline-flex gap-1">
            {vero(r.is_composite) && (
              <Distintivo className={TONI.grigio}>
                {t("library.compositeCount", { count: r.component_count ?? 0 })}
              </Distintivo>
            )}
            {typeof r.document_count === "number" && r.document_count > 0 && (
              <Distintivo>{t("library.documentCount", { count: r.document_count })}</Distintivo>
            )}
          </span>
        ),
      },
      {
        id: "esporta",
        titolo: t("library.export"),
        cella: (r) => {
          const id = Number(r.id);
          return (
            <input
              type="checkbox"
              data-spunta={String(r.id)}
              aria-label={`${t("library.export")}: ${testo(r.manufacturer)} ${testo(r.model)}`}
              className="h-4 w-4 cursor-pointer accent-[hsl(var(--primary))]"
              checked={selezionati.has(id)}
              // The box toggles the tick only: the row is not opened.
              onClick={(e) => e.stopPropagation()}
              onKeyDown={(e) => e.stopPropagation()}
              onChange={(e) => cambiaSpunta(id, e.target.checked)}
            />
          );
        },
      },
    ],
    [t, selezionati, cambiaSpunta],
  );

  const apri = useCallback(async (r: Riga) => {
    const letto = await tentaComando(() => apiLibreria.leggi(Number(r.id)));
    if (letto === FALLITO) return;
    setNuovo(false);
    setDispositivo(letto);
  }, []);

  const rileggi = useCallback(async (id: number) => {
    const letto = await tentaComando(() => apiLibreria.leggi(id));
    if (letto !== FALLITO) setDispositivo(letto);
  }, []);

  async function scegliLibreria(percorso: string | null | typeof FALLITO) {
    if (percorso === FALLITO || percorso === null) return;
    const r = await tentaComando(() => apiLibreria.scegli(percorso));
    if (r === FALLITO) return;
    setDispositivo(null);
    setNuovo(false);
    setSelezionati(new Set());
    aggiorna();
  }

  const apriFile = async () =>
    scegliLibreria(
      await tentaComando(() =>
        scegliFile({ title: t("library.chooseFile"), multiple: false, directory: false, filters: [FILTRO_LIBRERIA] }),
      ),
    );
  const nuovoFile = async () =>
    scegliLibreria(
      await tentaComando(() =>
        scegliDestinazione({ title: t("library.newFile"), defaultPath: "library.vlmlib", filters: [FILTRO_LIBRERIA] }),
      ),
    );

  async function esportaZip() {
    const percorso = await tentaComando(() =>
      scegliDestinazione({
        title: t("library.exportZip"),
        defaultPath: "device-library.vlmlib.zip",
        filters: [FILTRO_ZIP],
      }),
    );
    if (percorso === FALLITO || percorso === null) return;
    const ids = selezionati.size > 0 ? [...selezionati] : null;
    const r = await tentaComando(() => apiLibreria.esportaZip(percorso, ids));
    if (r === FALLITO) return;
    const m = oggetto(r);
    avvisaOk(t("library.exported", { devices: m.devices, documents: m.documents }));
  }

  async function anteprimaZip() {
    const percorso = await tentaComando(() =>
      scegliFile({ title: t("library.importZip"), multiple: false, directory: false, filters: [FILTRO_ZIP] }),
    );
    if (percorso === FALLITO || percorso === null) return;
    const anteprima = await tentaComando(() => apiLibreria.anteprimaZip(percorso));
    if (anteprima === FALLITO) return;
    setImportZip({ percorso, anteprima: oggetto(anteprima) });
  }

  async function esportaCsv() {
    const percorso = await tentaComando(() =>
      scegliDestinazione({ title: t("library.exportCsv"), defaultPath: "device_library.csv", filters: [FILTRO_CSV] }),
    );
    if (percorso === FALLITO || percorso === null) return;
    const n = await tentaComando(() => apiLibreria.esportaCsv(percorso));
    if (n === FALLITO) return;
    avvisaOk(t("library.csvExported", { count: n }));
  }

  async function importaCsv() {
    const percorso = await tentaComando(() =>
      scegliFile({ title: t("library.importCsv"), multiple: false, directory: false, filters: [FILTRO_CSV] }),
    );
    if (percorso === FALLITO || percorso === null) return;
    const r = await tentaComando(() => apiLibreria.importaCsv(percorso));
    if (r === FALLITO) return;
    const esito = oggetto(r);
    avvisaOk(t("library.csvImported", { creati: esito.creati, aggiornati: esito.aggiornati, saltati: esito.saltati }));
    const errori = Array.isArray(esito.errori) ? esito.errori.map(oggetto) : [];
    for (const e of errori.slice(0, ERRORI_CSV_MOSTRATI)) {
      avvisaOk(t("library.csvRowError", { row: e.riga, error: testoErroreRecord(e.errore) }));
    }
    aggiorna();
  }

  async function elimina() {
    if (!dispositivo || !(await conferma(t("library.confirmDelete")))) return;
    const id = Number(dispositivo.id);
    if ((await tentaComando(() => apiLibreria.elimina(id))) === FALLITO) return;
    setDispositivo(null);
    cambiaSpunta(id, false);
    aggiorna();
  }

  const dettaglioAperto = dispositivo !== null || nuovo;
  const composito = dispositivo !== null && vero(dispositivo.is_composite);

  return (
    <div data-schermata-interna="libreria" className="flex min-h-0 flex-col">
      <IntestazionePagina
        titolo={t("nav.library")}
        sottotitolo={
          info ? (
            <span data-sottotitolo="" title={info.percorso} className="break-all">
              {t("library.subtitle", { path: info.percorso, count: info.dispositivi })}
            </span>
          ) : undefined
        }
        azioni={
          <div className="flex flex-wrap justify-end gap-2">
            <Button size="sm" variant="outline" data-azione="apri-libreria" onClick={() => void apriFile()}>
              <FolderOpen />
              {t("library.openFile")}
            </Button>
            <Button size="sm" variant="outline" data-azione="nuova-libreria" onClick={() => void nuovoFile()}>
              <FilePlus />
              {t("library.newFile")}
            </Button>
            <Button size="sm" data-azione="importa-zip" onClick={() => void anteprimaZip()}>
              <Upload />
              {t("library.importZip")}
            </Button>
            <Button size="sm" data-azione="esporta-zip" onClick={() => void esportaZip()}>
              <Download />
              {selezionati.size > 0 ? t("library.exportSelected", { count: selezionati.size }) : t("library.exportAll")}
            </Button>
            <Button size="sm" variant="ghost" data-azione="importa-csv" onClick={() => void importaCsv()}>
              <Upload />
              {t("library.importCsv")}
            </Button>
            <Button size="sm" variant="ghost" data-azione="esporta-csv" onClick={() => void esportaCsv()}>
              <Download />
              {t("library.exportCsv")}
            </Button>
          </div>
        }
      />
      <div className="flex min-h-0 gap-4">
        {/* Narrower cells and headers that may wrap: the nine columns fit beside the menu
            at 1280 pixels, the export ticks at the right end included. */}
        <div
          data-registro="library_device"
          className="flex min-w-0 flex-1 flex-col gap-2 [&_td]:px-2 [&_th]:px-2 [&_th]:align-bottom [&_th]:whitespace-normal"
        >
          <div className="flex flex-wrap items-center gap-2">
            <Button
              size="sm"
              data-azione="nuovo"
              onClick={() => {
                setDispositivo(null);
                setNuovo(true);
              }}
            >
              <Plus />
              {t("common.new")}
            </Button>
            <span className="w-[22rem] max-w-full">
              <Input
                name="ricerca"
                value={ricerca}
                onChange={(e) => setRicerca(e.target.value)}
                placeholder={t("library.searchPlaceholder")}
                aria-label={t("library.searchPlaceholder")}
              />
            </span>
            <span className="w-44">
              <Select
                name="tipo"
                aria-label={t("field.device.device_type")}
                value={tipo}
                onChange={(e) => setTipo(e.target.value)}
              >
                <option value="">{t("library.allTypes")}</option>
                {TIPI_DISPOSITIVO.map((v) => (
                  <option key={v} value={v}>
                    {etichettaEnum("device.device_type", v, lingua)}
                  </option>
                ))}
              </Select>
            </span>
            {selezionati.size > 0 && (
              <Button
                size="sm"
                variant="ghost"
                data-azione="svuota-selezione"
                onClick={() => setSelezionati(new Set())}
              >
                <X />
                {t("library.clearSelection", { count: selezionati.size })}
              </Button>
            )}
          </div>
          <TabellaEntita
            tabella="device"
            righe={righe}
            colonne={COLONNE}
            extra={extra}
            selezionata={dispositivo ? Number(dispositivo.id) : null}
            onSeleziona={(r) => void apri(r)}
            ricerca={false}
          />
        </div>
        {dettaglioAperto && (
          <aside
            data-dettaglio-libreria=""
            className="flex w-[48%] min-w-[26rem] shrink-0 flex-col gap-3 self-start overflow-auto rounded-lg border bg-card p-3 text-card-foreground lg:max-h-[calc(100vh-13.5rem)]"
          >
            <div className="flex items-center justify-between gap-2">
              <h2 data-titolo-dettaglio="" className="min-w-0 truncate text-base font-semibold">
                {dispositivo
                  ? `${testo(dispositivo.manufacturer)} ${testo(dispositivo.model)}`
                  : t("library.newDevice")}
              </h2>
              {dispositivo && (
                <Button size="sm" variant="destructive" data-azione="elimina" onClick={() => void elimina()}>
                  <Trash2 />
                  {t("common.delete")}
                </Button>
              )}
            </div>
            {dispositivo && <PannelloValoriCalcolati riga={dispositivo} />}
            <ModuloDispositivoLibreria
              riga={dispositivo}
              onSalvato={(r) => {
                setNuovo(false);
                setDispositivo(r);
                aggiorna();
              }}
              onAnnulla={() => {
                setNuovo(false);
                setDispositivo(null);
              }}
            />
            {composito && (
              <>
                <ComponentiComposito
                  padre={dispositivo}
                  onCambiato={() => {
                    void rileggi(Number(dispositivo.id));
                    aggiorna();
                  }}
                />
                {/* A component change that leaves the composite's values alone does not stamp
                    it: the refresh counter reloads the table after every change all the same. */}
                <PannelloArchitettura
                  riga={dispositivo}
                  carica={apiLibreria.dettaglioComposito}
                  aggiornamento={contatore}
                />
              </>
            )}
            {dispositivo && <DocumentiDispositivoLibreria dispositivo={dispositivo} onCambiato={aggiorna} />}
          </aside>
        )}
      </div>
      {importZip && (
        <FinestraImportZip
          percorso={importZip.percorso}
          anteprima={importZip.anteprima}
          onChiudi={() => setImportZip(null)}
          onFatto={() => {
            setImportZip(null);
            aggiorna();
          }}
        />
      )}
    </div>
  );
}

/** The text of an error record {key, params} as the interface words a command's failure. */
function testoErroreRecord(v: unknown): string {
  const e = oggetto(v);
  if (typeof e.key !== "string") return testoErrore(v);
  return testoErrore(new ErroreComando(e.key, oggetto(e.params)));
}
