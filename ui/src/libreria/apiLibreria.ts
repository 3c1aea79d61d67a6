// The device library's calls, one member per command, each with one argument object.
// The library screen and the project device screen share it; the members only pass
// their arguments on, the results and errors are the commands' own.
import { api, type FiltroLibreria, type Riga } from "../api";

export type { FiltroLibreria } from "../api";

/** The library in use: its file and how many devices it holds. */
export interface InfoLibreria {
  percorso: string;
  dispositivi: number;
}

/** The modes of a ZIP import for devices already in the library. */
export type ModoImport = "skip" | "update";

export const apiLibreria = {
  info: () => api.libreriaInfo() as Promise<unknown> as Promise<InfoLibreria>,
  scegli: (percorso: string) => api.libreriaScegli(percorso) as Promise<unknown> as Promise<InfoLibreria>,
  elenco: (filtro?: FiltroLibreria) => api.libreriaElenco(filtro ? { ...filtro } : null),
  leggi: (id: number) => api.libreriaLeggi(id),
  crea: (dati: Riga) => api.libreriaCrea(dati),
  aggiorna: (id: number, dati: Riga) => api.libreriaAggiorna(id, dati),
  elimina: (id: number) => api.libreriaElimina(id),
  componenti: (padre: number) => api.libreriaComponenti(padre),
  dettaglioComposito: (id: number) => api.libreriaDettaglioComposito(id),
  componenteCrea: (dati: Riga) => api.libreriaComponenteCrea(dati),
  componenteAggiorna: (id: number, dati: Riga) => api.libreriaComponenteAggiorna(id, dati),
  componenteElimina: (id: number) => api.libreriaComponenteElimina(id),
  documenti: (deviceId: number) => api.libreriaDocumenti(deviceId),
  documentoCarica: (deviceId: number, percorso: string, dati: Riga) =>
    api.libreriaDocumentoCarica(deviceId, percorso, dati),
  documentoAggiorna: (id: number, dati: Riga) => api.libreriaDocumentoAggiorna(id, dati),
  documentoElimina: (id: number) => api.libreriaDocumentoElimina(id),
  documentoEsporta: (id: number, percorso: string) => api.libreriaDocumentoEsporta(id, percorso),
  documentoApri: (id: number) => api.libreriaDocumentoApri(id),
  esportaZip: (percorso: string, ids?: number[] | null) => api.libreriaEsportaZip(percorso, ids ?? null),
  anteprimaZip: (percorso: string) => api.libreriaAnteprimaZip(percorso),
  importaZip: (percorso: string, modo: ModoImport) => api.libreriaImportaZip(percorso, modo),
  esportaCsv: (percorso: string) => api.libreriaEsportaCsv(percorso),
  importaCsv: (percorso: string) => api.libreriaImportaCsv(percorso),

  // The project device screen's members: project devices taken from the library.
  daLibreria: (libraryUid: string) => api.dispositivoDaLibreria(libraryUid),
  dettaglioCompositoProgetto: (id: number) => api.dispositivoDettaglioComposito(id),
  confronta: (id: number) => api.dispositivoConfrontaLibreria(id),
  aggiornaDaLibreria: (id: number) => api.dispositivoAggiornaDaLibreria(id),
  importaDocumenti: (id: number) => api.dispositivoImportaDocumenti(id),
};

export type ApiLibreria = typeof apiLibreria;
