import { Download, FilePlus, FolderOpen, Plus, Trash2, Upload, X } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { api, type AnteprimaZipLibreria, type FiltroLibreria, type Riga } from "../api";
import { etichettaEnum } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Badge } from "../componenti/Badge";
import { testo } from "../componenti/testo";
import { Button, Distintivo, IntestazionePagina, Input, Select } from "../componenti/ui";
import { ErroreComando, conferma, scegliDestinazione, scegliFile, testoErrore } from "../ponte";
import { statoElenco, type StatoElenco } from "../registri/elencoEntita";
import { TabellaEntita, type ColonnaExtra } from "../registri/TabellaEntita";
import { FALLITO, avvisaOk, tentaComando } from "../stato/avvisi";
import { useCaricamento } from "../stato/caricamento";
import { dopoConfermaScarto } from "../stato/modifiche";
import { ComponentiComposito } from "./ComponentiComposito";
import { FILTRO_CSV, FILTRO_LIBRERIA, FILTRO_ZIP, TIPI_DISPOSITIVO, vero } from "./costanti";
import { DocumentiDispositivoLibreria } from "./DocumentiDispositivoLibreria";
import { FinestraImportZip } from "./FinestraImportZip";
import { ModuloDispositivoLibreria } from "./ModuloDispositivoLibreria";
import { PannelloArchitettura } from "./PannelloArchitettura";
import { PannelloValoriCalcolati } from "./PannelloValoriCalcolati";

// The device library screen: the library file in use with its count of devices, the
// devices with search and type filter and export ticks, the detail of one device (its
// calculated values, form, components, architecture and documents), and the exchange of
// devices as ZIP archives and CSV files.

/** How long the list waits after the last change of search or type before it asks. */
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

const NESSUNA_RIGA: Riga[] = [];

function oggetto(v: unknown): Riga {
  return typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Riga) : {};
}

/** A pick of a file dialog that gives a path: null when cancelled or failed (the failure is notified). */
async function percorsoScelto(scelta: () => Promise<string | null>): Promise<string | null> {
  const percorso = await tentaComando(scelta);
  return percorso === FALLITO ? null : percorso;
}

/** The devices ticked for an export. */
function useSpunte() {
  const [selezionati, setSelezionati] = useState<ReadonlySet<number>>(() => new Set());
  const cambia = useCallback((id: number, spuntato: boolean) => {
    setSelezionati((s) => {
      const n = new Set(s);
      if (spuntato) n.add(id);
      else n.delete(id);
      return n;
    });
  }, []);
  const svuota = useCallback(() => setSelezionati(new Set()), []);
  return { selezionati, cambia, svuota };
}

/** `valore` as it was `ms` milliseconds after its last change: the first value at once. */
function useValoreRitardato<T>(valore: T, ms: number): T {
  const [ritardato, setRitardato] = useState(valore);
  useEffect(() => {
    const timer = setTimeout(() => setRitardato(valore), ms);
    return () => clearTimeout(timer);
  }, [valore, ms]);
  return ritardato;
}

/**
 * The library's devices for a search and a type: asked once the two have stayed still for
 * a moment, and again when `aggiornamento` changes.
 */
function useElencoLibreria(
  ricerca: string,
  tipo: string,
  aggiornamento: number,
): { righe: Riga[]; stato: StatoElenco } {
  const filtro: FiltroLibreria = { ricerca, tipo: tipo === "" ? null : tipo };
  const chiave = useValoreRitardato(JSON.stringify(filtro), ATTESA_ELENCO_MS);
  const { dato, caricando } = useCaricamento(chiave, () => api.libreriaElenco(JSON.parse(chiave) as FiltroLibreria), {
    dopoScritture: false,
    aggiornamento,
  });
  return { righe: Array.isArray(dato) ? dato : NESSUNA_RIGA, stato: statoElenco(dato, caricando) };
}

/**
 * The device library. It works on the library file alone: nothing here writes the project
 * or counts as a project write; the screen keeps a count of its own writes, and every load
 * of the screen runs again when it changes.
 */
export function SchermataLibreria() {
  const t = useTraduzione();
  const [ricerca, setRicerca] = useState("");
  const [tipo, setTipo] = useState("");
  const spunte = useSpunte();
  const [dispositivo, setDispositivo] = useState<Riga | null>(null);
  const [nuovo, setNuovo] = useState(false);
  const [contatore, setContatore] = useState(0);
  const [importZip, setImportZip] = useState<{ percorso: string; anteprima: AnteprimaZipLibreria } | null>(null);
  const aggiorna = useCallback(() => setContatore((n) => n + 1), []);
  const info = useCaricamento("libreria", () => api.libreriaInfo(), {
    dopoScritture: false,
    aggiornamento: contatore,
  }).dato;
  const { righe, stato } = useElencoLibreria(ricerca, tipo, contatore);
  const extra = useColonneExtra(spunte.selezionati, spunte.cambia);

  // Another device, New and another library file throw away what the form holds: the
  // window's guard asks first. The device already open is not opened again.
  const aperto = useRef<{ id: unknown; nuovo: boolean }>({ id: null, nuovo: false });
  aperto.current = { id: dispositivo?.id ?? null, nuovo };
  const apri = useCallback(async (r: Riga) => {
    if (!aperto.current.nuovo && aperto.current.id === r.id) return;
    if (!(await dopoConfermaScarto(() => {}))) return;
    const letto = await tentaComando(() => api.libreriaLeggi(Number(r.id)));
    if (letto === FALLITO) return;
    setNuovo(false);
    setDispositivo(letto);
  }, []);

  const chiudi = () => {
    setNuovo(false);
    setDispositivo(null);
  };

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
          <AzioniLibreria
            selezionati={spunte.selezionati}
            onLibreriaScelta={() => {
              chiudi();
              spunte.svuota();
              aggiorna();
            }}
            onAnteprimaZip={(percorso, anteprima) => setImportZip({ percorso, anteprima })}
            onCambiato={aggiorna}
          />
        }
      />
      <div className="flex min-h-0 gap-4">
        {/* Narrower cells and headers that may wrap: the nine columns fit beside the menu
            at 1280 pixels, the export ticks at the right end included. */}
        <div
          data-registro="library_device"
          className="flex min-w-0 flex-1 flex-col gap-2 [&_td]:px-2 [&_th]:px-2 [&_th]:align-bottom [&_th]:whitespace-normal"
        >
          <BarraElenco
            ricerca={ricerca}
            onRicerca={setRicerca}
            tipo={tipo}
            onTipo={setTipo}
            spuntati={spunte.selezionati.size}
            onSvuota={spunte.svuota}
            onNuovo={() => {
              if (nuovo) return;
              void dopoConfermaScarto(() => {
                setDispositivo(null);
                setNuovo(true);
              });
            }}
          />
          <TabellaEntita
            tabella="device"
            righe={righe}
            stato={stato}
            colonne={COLONNE}
            extra={extra}
            selezionata={dispositivo ? Number(dispositivo.id) : null}
            onSeleziona={(r) => void apri(r)}
            ricerca={false}
          />
        </div>
        {(dispositivo !== null || nuovo) && (
          <DettaglioLibreria
            dispositivo={dispositivo}
            aggiornamento={contatore}
            onDispositivo={(r) => {
              setNuovo(false);
              setDispositivo(r);
            }}
            onChiudi={chiudi}
            onEliminato={(id) => {
              setDispositivo(null);
              spunte.cambia(id, false);
              aggiorna();
            }}
            onCambiato={aggiorna}
          />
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

/** The list's two columns of its own: the composite and document badges, and the export tick. */
function useColonneExtra(
  selezionati: ReadonlySet<number>,
  cambiaSpunta: (id: number, spuntato: boolean) => void,
): ColonnaExtra[] {
  const t = useTraduzione();
  return useMemo<ColonnaExtra[]>(
    () => [
      {
        id: "etichette",
        titolo: "",
        cella: (r) => (
          <span className="inline-flex gap-1">
            {vero(r.is_composite) && (
              <Badge tono="grigio">{t("library.compositeCount", { count: r.component_count ?? 0 })}</Badge>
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
}

/** The buttons of the header: the library file, and the exchange as ZIP archives and CSV files. */
function AzioniLibreria(p: {
  selezionati: ReadonlySet<number>;
  /** Runs after another library file was taken into use. */
  onLibreriaScelta: () => void;
  onAnteprimaZip: (percorso: string, anteprima: AnteprimaZipLibreria) => void;
  /** Runs after an import changed the library. */
  onCambiato: () => void;
}) {
  const t = useTraduzione();
  const { selezionati } = p;

  async function scegliLibreria(percorso: string | null) {
    if (percorso === null) return;
    // The open device belongs to the library left: its form's edits go with it.
    await dopoConfermaScarto(async () => {
      if ((await tentaComando(() => api.libreriaScegli(percorso))) === FALLITO) return;
      p.onLibreriaScelta();
    });
  }

  const apriFile = async () =>
    scegliLibreria(
      await percorsoScelto(() =>
        scegliFile({ title: t("library.chooseFile"), multiple: false, directory: false, filters: [FILTRO_LIBRERIA] }),
      ),
    );
  const nuovoFile = async () =>
    scegliLibreria(
      await percorsoScelto(() =>
        scegliDestinazione({ title: t("library.newFile"), defaultPath: "library.vlmlib", filters: [FILTRO_LIBRERIA] }),
      ),
    );

  async function esportaZip() {
    const percorso = await percorsoScelto(() =>
      scegliDestinazione({
        title: t("library.exportZip"),
        defaultPath: "device-library.vlmlib.zip",
        filters: [FILTRO_ZIP],
      }),
    );
    if (percorso === null) return;
    const ids = selezionati.size > 0 ? [...selezionati] : null;
    const r = await tentaComando(() => api.libreriaEsportaZip(percorso, ids));
    if (r === FALLITO) return;
    avvisaOk(t("library.exported", { devices: r.devices, documents: r.documents }));
  }

  async function anteprimaZip() {
    const percorso = await percorsoScelto(() =>
      scegliFile({ title: t("library.importZip"), multiple: false, directory: false, filters: [FILTRO_ZIP] }),
    );
    if (percorso === null) return;
    const anteprima = await tentaComando(() => api.libreriaAnteprimaZip(percorso));
    if (anteprima === FALLITO) return;
    p.onAnteprimaZip(percorso, anteprima);
  }

  async function esportaCsv() {
    const percorso = await percorsoScelto(() =>
      scegliDestinazione({ title: t("library.exportCsv"), defaultPath: "device_library.csv", filters: [FILTRO_CSV] }),
    );
    if (percorso === null) return;
    const n = await tentaComando(() => api.libreriaEsportaCsv(percorso));
    if (n === FALLITO) return;
    avvisaOk(t("library.csvExported", { count: n }));
  }

  async function importaCsv() {
    const percorso = await percorsoScelto(() =>
      scegliFile({ title: t("library.importCsv"), multiple: false, directory: false, filters: [FILTRO_CSV] }),
    );
    if (percorso === null) return;
    const esito = await tentaComando(() => api.libreriaImportaCsv(percorso));
    if (esito === FALLITO) return;
    avvisaOk(t("library.csvImported", { creati: esito.creati, aggiornati: esito.aggiornati, saltati: esito.saltati }));
    for (const e of esito.errori.slice(0, ERRORI_CSV_MOSTRATI)) {
      avvisaOk(t("library.csvRowError", { row: e.riga, error: testoErroreRecord(e.errore) }));
    }
    p.onCambiato();
  }

  return (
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
  );
}

/** Above the list: a new device, the search, the type filter and the clearing of the ticks. */
function BarraElenco(p: {
  ricerca: string;
  onRicerca: (v: string) => void;
  tipo: string;
  onTipo: (v: string) => void;
  spuntati: number;
  onSvuota: () => void;
  onNuovo: () => void;
}) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  return (
    <div className="flex flex-wrap items-center gap-2">
      <Button size="sm" data-azione="nuovo" onClick={p.onNuovo}>
        <Plus />
        {t("common.new")}
      </Button>
      <span className="w-[22rem] max-w-full">
        <Input
          name="ricerca"
          value={p.ricerca}
          onChange={(e) => p.onRicerca(e.target.value)}
          placeholder={t("library.searchPlaceholder")}
          aria-label={t("library.searchPlaceholder")}
        />
      </span>
      <span className="w-44">
        <Select
          name="tipo"
          aria-label={t("field.device.device_type")}
          value={p.tipo}
          onChange={(e) => p.onTipo(e.target.value)}
        >
          <option value="">{t("library.allTypes")}</option>
          {TIPI_DISPOSITIVO.map((v) => (
            <option key={v} value={v}>
              {etichettaEnum("device.device_type", v, lingua)}
            </option>
          ))}
        </Select>
      </span>
      {p.spuntati > 0 && (
        <Button size="sm" variant="ghost" data-azione="svuota-selezione" onClick={p.onSvuota}>
          <X />
          {t("library.clearSelection", { count: p.spuntati })}
        </Button>
      )}
    </div>
  );
}

/**
 * The side panel of one device, or of a new one: title and deletion, the calculated
 * values, the form, a composite's components and architecture, and the documents.
 */
function DettaglioLibreria(p: {
  dispositivo: Riga | null;
  /** The screen's count of library writes: the architecture loads again when it changes. */
  aggiornamento: number;
  /** Receives the device as stored after a save or a change of its components. */
  onDispositivo: (r: Riga) => void;
  onChiudi: () => void;
  onEliminato: (id: number) => void;
  /** Runs after every change of the library made here. */
  onCambiato: () => void;
}) {
  const t = useTraduzione();
  const { dispositivo } = p;
  const composito = dispositivo !== null && vero(dispositivo.is_composite);

  async function elimina() {
    if (!dispositivo || !(await conferma(t("library.confirmDelete")))) return;
    const id = Number(dispositivo.id);
    if ((await tentaComando(() => api.libreriaElimina(id))) === FALLITO) return;
    p.onEliminato(id);
  }

  async function rileggi(id: number) {
    const letto = await tentaComando(() => api.libreriaLeggi(id));
    if (letto !== FALLITO) p.onDispositivo(letto);
  }

  return (
    <aside
      data-dettaglio-libreria=""
      className="flex w-[48%] min-w-[26rem] shrink-0 flex-col gap-3 self-start overflow-auto rounded-lg border bg-card p-3 text-card-foreground lg:max-h-[calc(100vh-13.5rem)]"
    >
      <div className="flex items-center justify-between gap-2">
        <h2 data-titolo-dettaglio="" className="min-w-0 truncate text-base font-semibold">
          {dispositivo ? `${testo(dispositivo.manufacturer)} ${testo(dispositivo.model)}` : t("library.newDevice")}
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
          p.onDispositivo(r);
          p.onCambiato();
        }}
        onAnnulla={p.onChiudi}
      />
      {composito && (
        <>
          <ComponentiComposito
            padre={dispositivo}
            onCambiato={() => {
              void rileggi(Number(dispositivo.id));
              p.onCambiato();
            }}
          />
          {/* A component change that leaves the composite's values alone does not stamp
              it: the count of library writes loads the table again all the same. */}
          <PannelloArchitettura
            riga={dispositivo}
            carica={api.libreriaDettaglioComposito}
            aggiornamento={p.aggiornamento}
          />
        </>
      )}
      {dispositivo && <DocumentiDispositivoLibreria dispositivo={dispositivo} onCambiato={p.onCambiato} />}
    </aside>
  );
}

/** The text of an error record {key, params} as the interface words a command's failure. */
function testoErroreRecord(v: unknown): string {
  const e = oggetto(v);
  if (typeof e.key !== "string") return testoErrore(v);
  return testoErrore(new ErroreComando(e.key, oggetto(e.params)));
}
