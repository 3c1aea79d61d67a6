// The client of the back end's commands: one function per command, each calling
// `invocaComando` with the command's name and its argument object, in the order the
// arguments are listed. An optional argument the caller leaves out is sent as null.
// The functions add no logic of their own; results and errors are the commands'.
import { invocaComando, invocaElenco } from "./ponte";
import type { AnteprimaPull, VersioneAccantonata } from "./sincronizzazione/pull";

/** A row or record as the back end writes it: column or member name to value. */
/** What a document's save sends: the document's row, its SIF and hazard links, its subtype's row. */
export interface DatiDocumento {
  documento?: unknown;
  sif?: unknown;
  hazard?: unknown;
  sottotipo?: unknown;
}

/** The one row an Excel export is narrowed to, by id; none: every row. */
export interface ParametriExcel {
  hazard?: unknown;
  matrix?: unknown;
  sif?: unknown;
  srs?: unknown;
}

/** One conflict's resolution sent with a pull. */
export interface RisoluzionePull {
  entity?: unknown;
  entityGlobalUid?: unknown;
  campo?: unknown;
  lato?: unknown;
}

/** One incoming row left out of a pull. */
export interface EsclusionePull {
  entity?: unknown;
  entityGlobalUid?: unknown;
}

export type Riga = Record<string, unknown>;

/** The language of the interface and of generated content. */
export type Lingua = "it" | "en";

/** The user's preferences as stored by the back end; the values are stored unchecked. */
export interface Preferenze {
  lingua: string;
  libreria: string | null;
  recenti: string[];
  tema: string;
}

/** The members of the preferences a change may set; only those given change. */
export interface ModificaPreferenze {
  lingua?: string;
  tema?: string;
  libreria?: string;
}

/** The signed-in user. */
export interface Attore {
  id: number;
  uid: string;
  nome: string;
  globalUid: string;
  ruoli: string[];
}

/** The open project and the signed-in user, with the count of changes not yet in a version. */
export interface StatoSessione {
  percorso: string | null;
  attore: Attore | null;
  modificheNonSalvate: number;
  /** The signed-in user still uses the initial password. */
  passwordIniziale: boolean;
  /** The installation sets no initial password: the built-in one holds. */
  passwordInizialePredefinita: boolean;
}

/** The data of a new project; a missing member counts as an empty text. */
export interface NuovoProgetto {
  name?: string;
  client?: string;
  projectCode?: string;
  location?: string;
  lingua?: string;
  description?: string;
}

/**
 * The data of a user as the user commands read them. A listed user sent back as it stands
 * also carries `id`, `globalUid` and `haPassword`, which the commands take and ignore.
 */
export interface DatiUtente {
  uid?: string;
  nome?: string;
  email?: string;
  jobTitle?: string;
  department?: string;
  phone?: string;
  attivo?: boolean;
  ruoli?: string[];
  id?: number;
  globalUid?: string;
  haPassword?: boolean;
}

/** The new title, number and Markdown text of a safety document; a missing member is left as it is. */
export interface DatiDocumentoSicurezza {
  titolo?: string | null;
  numero?: string | null;
  contenuto?: string | null;
}

/** The detail of a controlled document: its row, its subtype record and its linked SIFs and hazards. */
export interface DettaglioDocumento {
  documento: Riga;
  /** The table of the subtype record the document's type has, if any. */
  tabellaSottotipo: string | null;
  sottotipo: Riga | null;
  sif: number[];
  hazard: number[];
}

/** One access to a document: who, which kind (view, download, …) and when. */
export interface AccessoDocumento {
  utente: string;
  tipo: string;
  data: string;
}

/** A SIF without an SRS yet, as the SRS creation offers it. */
export interface SifSenzaSrs {
  id: number;
  sif_id: string;
  title: string;
  sil_target: number;
  demand_mode: string;
}

/** An empty SRS field with the value the prefill proposes for it. */
export interface CampoDaCompletare {
  campo: string;
  valore: unknown;
}

/** One tag of a SIF's input or output devices, as the SRS shows it. */
export interface RigaIoSrs {
  tag: string;
  descrizione: string;
  statoSicuro: string;
  condizioneTrip: string;
  valoreTrip: number | null;
}

/** What an SRS shows of its SIF: code, mode, SIL and target, the targets by SIL, the devices. */
export interface DatiSifSrs {
  sifId: number;
  codiceSif: string;
  titoloSif: string;
  demandMode: string;
  metrica: string;
  unita: string;
  sil: number;
  target: number | null;
  targetTesto: string;
  intervalloTesto: string;
  /** The upper limit of the target of each SIL, 1 to 4. */
  bersagli: { sil: number; target: number }[];
  input: RigaIoSrs[];
  output: RigaIoSrs[];
  matriceCe: string | null;
  hazard: string | null;
}

/** The checklist of a verification revision as the review commands read it. */
export interface DatiChecklist {
  probabilisticConstraintConfirmed?: boolean;
  probabilisticConstraintNotes?: string;
  architectureConstraintConfirmed?: boolean;
  architectureConstraintNotes?: string;
  deviceDataConfirmed?: boolean;
  deviceDataNotes?: string;
  verificationMethod?: string;
  assumptions?: string;
  limitations?: string;
  recommendations?: string;
}

/** A SIL band of a demand mode: the metric lies in it when `minimo` ≤ value < `massimo`. */
export interface BandaSil {
  sil: number;
  minimo: number;
  massimo: number;
}

/**
 * The live calculation of a SIF from its current data. The evaluation and the findings
 * are read member by member, as those a verification revision stores with itself.
 */
export interface AnteprimaCalcolo {
  /** Null, as the evaluation, findings and RRF, when data the engine needs are missing (high demand). */
  silTarget: number | null;
  valutazione: Riga | null;
  conformita: Riga | null;
  bande: BandaSil[];
  rrf: number | null;
  /** The SIF's standing against its current verification revision, as every print states it. */
  stato?: Riga;
}

/** A new verification revision: its id and number, its evaluation and findings. */
export interface VerificaCreata {
  verificaId: number;
  revisione: number;
  valutazione: Riga;
  conformita: Riga;
  /** The approval of the revision it replaces was withdrawn. */
  approvazioneInvalidata: boolean;
}

/** The filter of the library list: a search text, a device type, simple devices only. */
export interface FiltroLibreria {
  ricerca?: string;
  tipo?: string | null;
  soloSemplici?: boolean;
}

/** The library in use: its file and how many devices it holds. */
export interface InfoLibreria {
  percorso: string;
  dispositivi: number;
}

/** What a library ZIP export wrote. */
export interface EsitoEsportaZipLibreria {
  devices: number;
  documents: number;
}

/** The manifest of a library archive. */
export interface ManifestZipLibreria {
  format: string;
  formatVersion: number;
  createdAt: string;
  appVersion: string;
  devices: number;
  components: number;
  documents: number;
  files: number;
}

/** What the import would make of one device of a library archive. */
export interface VoceAnteprimaZip {
  globalUid: string;
  manufacturer: string;
  model: string;
  deviceType: string;
  isComposite: boolean;
  /** "new", "existing" or "conflict". */
  stato: string;
  /** Why a conflict is one; null otherwise. */
  motivo: string | null;
  idLocale: number | null;
  /** The fields an existing device differs in ("components" for its components). */
  campiDiversi: string[];
  documenti: number;
  documentiNuovi: number;
}

/** The preview of a library archive: its manifest and one entry per device. */
export interface AnteprimaZipLibreria {
  manifest: ManifestZipLibreria;
  voci: VoceAnteprimaZip[];
}

/** The modes of a ZIP import for devices already in the library. */
export type ModoImportZip = "skip" | "update";

/** The counts of a library ZIP import. */
export interface EsitoImportaZipLibreria {
  creati: number;
  aggiornati: number;
  saltati: number;
  conflitti: number;
  documentiImportati: number;
}

/** The counts of a library CSV import, with the error of each row refused. */
export interface EsitoImportaCsvLibreria {
  creati: number;
  aggiornati: number;
  saltati: number;
  errori: { riga: number; errore: unknown }[];
}

/** The operating statistics' filter: the SIF (null: all) and the period's ends (null: open). */
export interface FiltroEsercizio {
  sifId: number | null;
  dal: string | null;
  al: string | null;
}

/** The data of a program version's verification or test step. */
export interface DatiAzioneProgramma {
  note?: string;
  esito?: string | null;
  data?: string;
}

/** The link to the hub and its state, as the synchronisation commands answer it. */
export interface StatoSync {
  collegato?: boolean;
  /** The hub folder. */
  cartella?: string;
  /** The hub's revision; null when the hub cannot be reached. */
  revisioneHub?: number | null;
  /** The hub revision this file last knew. */
  revisioneNota?: number;
  versioniInAttesa?: number;
  modificheNonSalvate?: number;
  allegatiMancanti?: number;
  ultimoPush?: string | null;
  ultimoPull?: string | null;
}

/** What a push answers: whether anything was sent, how many versions, the hub's new revision and what it set aside. */
export interface EsitoPush {
  inviato?: boolean;
  versioni?: number;
  nuovaRevisione?: number;
  accantonate?: VersioneAccantonata[];
}

/** What the application of a pull answers; conflicts mean the hub moved on and nothing was applied. */
export interface EsitoApplicaPull {
  conflitti?: unknown[];
  pacchettiApplicati?: number;
  nuovaRevisione?: number;
  versioniRisoluzione?: number;
  verificheNormalizzate?: number;
  /** Records the pull found unlike the hub, neither this project's work nor kept by an exclusion, and took from the hub. */
  riparati?: RecordRiparato[];
}

/** A record a pull took from the hub: its label and how it differed ("mancaQui", "mancaHub", "valori"). */
export interface RecordRiparato {
  entity: string;
  entityGlobalUid: string;
  etichetta: string;
  scarto: string;
  campi: string[];
}

/** What the creation of the example project answers. */
export interface EsitoCreaEsempio {
  nomeProgetto?: string;
  codiceProgetto?: string;
  /** Rows made, by table. */
  conteggi?: Record<string, number>;
  utentiSenzaPassword?: string[];
}

/** What the preview of an import answers: the export's project, its contents and what the import would report. */
export interface AnteprimaImport {
  nomeProgetto?: string;
  codiceProgetto?: string;
  cliente?: string;
  sito?: string;
  /** The export's format version; null when the export does not declare one. */
  versioneFormato?: unknown;
  conteggi?: Record<string, number>;
  utenti?: string[];
  /** Warnings: `{chiave, parametri}` each. */
  problemi?: unknown[];
}

/** What an import answers: the new file's project code, its contents and the import's warnings. */
export interface EsitoImport {
  codiceProgetto?: string;
  conteggi?: Record<string, number>;
  /** Warnings: `{chiave, parametri}` each. */
  avvisi?: unknown[];
  utentiSenzaPassword?: string[];
}

/** The options of an import from Quorvan. */
export interface OpzioniImport {
  documentiDispositivi?: boolean;
}

/** One chosen report section: its catalogue id and its parameters (name → row id). */
export interface SezioneScelta {
  id: string;
  params: Record<string, unknown>;
}

/** The print options of a report. */
export interface OpzioniReport {
  titolo: string;
  sottotitolo: string;
  copertina: boolean;
  indice: boolean;
  filigrana: string | null;
  orizzontale: boolean;
  lingua: string;
}

/** What a report prints: its sections in order and its options. */
export interface SelezioneReport {
  sezioni: SezioneScelta[];
  opzioni: OpzioniReport;
}

/** One user of the user list. */
export interface Utente {
  id: number;
  globalUid: string;
  uid: string;
  nome: string;
  email: string;
  jobTitle: string;
  department: string;
  phone: string;
  attivo: boolean;
  haPassword: boolean;
  ruoli: string[];
}

/** The outcome of saving a version; `versionUid` is null when there was nothing to save. */
export interface EsitoVersione {
  versionUid: string | null;
  entitaVersionate: number;
  entitaSenzaModificheNette: number;
}

/**
 * What became of a saved version, as the back end derives it from its commits: received
 * from the hub, every commit pushed, some commit not pushed yet, some commit set aside for
 * an administrator, or set aside and then redone (a new version carries it) or dropped.
 */
export type StatoVersione = "pull" | "inviata" | "locale" | "accantonata" | "rifatta" | "scartata";

/** One saved version of the version list. */
export interface VersioneInfo {
  versionUid: string;
  creataIl: string;
  autore: string;
  messaggio: string;
  origine: string;
  modifiche: number;
  inviata: boolean;
  stato: StatoVersione;
}

/** One changed field of a history entry. */
export interface CampoModificato {
  campo: string;
  prima: unknown;
  dopo: unknown;
}

/** One commit of a row's history or of a version's detail. */
export interface VoceStoria {
  id: number;
  ts: string;
  utente: string;
  versionUid: string | null;
  entity: string;
  entityId: number;
  entityGlobalUid: string | null;
  azione: "create" | "update" | "delete";
  etichetta: string;
  campi: CampoModificato[];
}

export const api = {
  // Preferences, session and project files.
  versione: () => invocaComando<string>("versione"),
  preferenze: () => invocaComando<Preferenze>("preferenze"),
  impostaPreferenze: (modifica: ModificaPreferenze) => invocaComando<Preferenze>("imposta_preferenze", { ...modifica }),
  sessione: () => invocaComando<StatoSessione>("sessione"),
  progettoCrea: (percorso: string, dati: NuovoProgetto) => invocaComando<null>("progetto_crea", { percorso, dati }),
  progettoApri: (percorso: string) => invocaComando<null>("progetto_apri", { percorso }),
  progettoDaAggiornare: (percorso: string) => invocaComando<boolean>("progetto_da_aggiornare", { percorso }),
  progettoChiudi: () => invocaComando<null>("progetto_chiudi"),
  progettoEsportaCopia: (percorso: string) => invocaComando<null>("progetto_esporta_copia", { percorso }),
  progettoCreaEsempio: (percorso: string, lingua: Lingua) =>
    invocaComando<EsitoCreaEsempio>("progetto_crea_esempio", { percorso, lingua }),

  // Sign-in and users.
  accedi: (uid: string, password: string) => invocaComando<Attore>("accedi", { uid, password }),
  esci: () => invocaComando<null>("esci"),
  cambiaPassword: (attuale: string, nuova: string) => invocaComando<null>("cambia_password", { attuale, nuova }),
  utenti: () => invocaComando<Utente[]>("utenti_elenco"),
  utenteCrea: (dati: DatiUtente, password: string) => invocaComando<number>("utente_crea", { dati, password }),
  utenteAggiorna: (id: number, dati: DatiUtente) => invocaComando<null>("utente_aggiorna", { id, dati }),
  utenteReimpostaPassword: (id: number, nuova: string) =>
    invocaComando<null>("utente_reimposta_password", { id, nuova }),

  // Rows of the project's tables.
  /**
   * With `colonne` the rows hold only the columns named (for readers of a large table).
   * With `anticipa` a long list gives it its first rows ahead of the rest (`invocaElenco`).
   */
  elenco: (
    tabella: string,
    filtri: Riga | null = null,
    colonne?: readonly string[],
    anticipa?: (primi: Riga[], stimaTotale: number) => Promise<void> | void,
  ) =>
    // An absent `colonne` is left out of the request (JSON drops undefined members).
    anticipa
      ? invocaElenco<Riga>("entita_elenco", { tabella, filtri, colonne }, anticipa)
      : invocaComando<Riga[]>("entita_elenco", { tabella, filtri, colonne }),
  leggi: (tabella: string, id: number) => invocaComando<Riga>("entita_leggi", { tabella, id }),
  crea: (tabella: string, dati: Riga) => invocaComando<Riga>("entita_crea", { tabella, dati }),
  aggiorna: (tabella: string, id: number, dati: Riga) => invocaComando<Riga>("entita_aggiorna", { tabella, id, dati }),
  elimina: (tabella: string, id: number) => invocaComando<null>("entita_elimina", { tabella, id }),

  // Versions and history.
  salvaVersione: (messaggio: string) => invocaComando<EsitoVersione>("versione_salva", { messaggio }),
  versioni: (limite: number | null = null) => invocaComando<VersioneInfo[]>("versioni_elenco", { limite }),
  versioneDettaglio: (versionUid: string) => invocaComando<VoceStoria[]>("versione_dettaglio", { versionUid }),
  storiaEntita: (tabella: string, id: number) => invocaComando<VoceStoria[]>("storia_entita", { tabella, id }),

  // SIF design and SIL verification.
  sifAnteprimaCalcolo: (sifId: number) => invocaComando<AnteprimaCalcolo>("sif_anteprima_calcolo", { sifId }),
  sifCalcolaVerifica: (sifId: number) => invocaComando<VerificaCreata>("sif_calcola_verifica", { sifId }),
  sifVerificaAggiorna: (id: number, dati: DatiChecklist) => invocaComando<null>("sif_verifica_aggiorna", { id, dati }),
  sifVerificaApprova: (id: number, dati: DatiChecklist | null = null) =>
    invocaComando<null>("sif_verifica_approva", { id, dati }),
  sifVerificaRevoca: (id: number) => invocaComando<null>("sif_verifica_revoca", { id }),
  sifValidazioneStato: (id: number, nuovo: string) => invocaComando<null>("sif_validazione_stato", { id, nuovo }),
  sifProssimoCodice: () => invocaComando<string>("sif_prossimo_codice"),
  sifDaMatrice: (ceMatrixId: number, dati: Riga | null) =>
    invocaComando<number>("sif_da_matrice", { ceMatrixId, dati }),
  sifCopia: (sifId: number) => invocaComando<number>("sif_copia", { sifId }),
  ceMatriceCopia: (ceMatrixId: number) => invocaComando<number>("ce_matrice_copia", { ceMatrixId }),
  hazopPromuovi: (entryId: number) => invocaComando<number>("hazop_promuovi", { entryId }),
  lopaValuta: (scenarioId: number) => invocaComando<EsitoLopa>("lopa_valuta", { scenarioId }),

  // Project devices and the device library.
  dispositivoDaLibreria: (libraryUid: string) => invocaComando<number>("dispositivo_da_libreria", { libraryUid }),
  dispositivoDettaglioComposito: (id: number) => invocaComando<Riga>("dispositivo_dettaglio_composito", { id }),
  dispositivoConfrontaLibreria: (id: number) =>
    invocaComando<ConfrontoLibreria>("dispositivo_confronta_libreria", { id }),
  dispositivoAggiornaDaLibreria: (id: number) => invocaComando<null>("dispositivo_aggiorna_da_libreria", { id }),
  dispositivoImportaDocumenti: (id: number) => invocaComando<Riga>("dispositivo_importa_documenti", { id }),
  libreriaInfo: () => invocaComando<InfoLibreria>("libreria_info"),
  libreriaScegli: (percorso: string) => invocaComando<InfoLibreria>("libreria_scegli", { percorso }),
  libreriaElenco: (filtro: FiltroLibreria | null = null) => invocaComando<Riga[]>("libreria_elenco", { filtro }),
  libreriaLeggi: (id: number) => invocaComando<Riga>("libreria_leggi", { id }),
  libreriaCrea: (dati: Riga) => invocaComando<Riga>("libreria_crea", { dati }),
  libreriaAggiorna: (id: number, dati: Riga) => invocaComando<Riga>("libreria_aggiorna", { id, dati }),
  libreriaElimina: (id: number) => invocaComando<null>("libreria_elimina", { id }),
  libreriaComponenti: (padre: number) => invocaComando<Riga[]>("libreria_componenti", { padre }),
  libreriaDettaglioComposito: (id: number) => invocaComando<Riga>("libreria_dettaglio_composito", { id }),
  libreriaComponenteCrea: (dati: Riga) => invocaComando<Riga>("libreria_componente_crea", { dati }),
  libreriaComponenteAggiorna: (id: number, dati: Riga) =>
    invocaComando<Riga>("libreria_componente_aggiorna", { id, dati }),
  libreriaComponenteElimina: (id: number) => invocaComando<null>("libreria_componente_elimina", { id }),
  libreriaDocumenti: (deviceId: number) => invocaComando<Riga[]>("libreria_documenti", { deviceId }),
  libreriaDocumentoCarica: (deviceId: number, percorso: string, dati: Riga) =>
    invocaComando<Riga>("libreria_documento_carica", { deviceId, percorso, dati }),
  libreriaDocumentoAggiorna: (id: number, dati: Riga) =>
    invocaComando<Riga>("libreria_documento_aggiorna", { id, dati }),
  libreriaDocumentoElimina: (id: number) => invocaComando<null>("libreria_documento_elimina", { id }),
  libreriaDocumentoEsporta: (id: number, percorso: string) =>
    invocaComando<null>("libreria_documento_esporta", { id, percorso }),
  libreriaDocumentoApri: (id: number) => invocaComando<null>("libreria_documento_apri", { id }),
  libreriaEsportaZip: (percorso: string, ids: number[] | null = null) =>
    invocaComando<EsitoEsportaZipLibreria>("libreria_esporta_zip", { percorso, ids }),
  libreriaAnteprimaZip: (percorso: string) =>
    invocaComando<AnteprimaZipLibreria>("libreria_anteprima_zip", { percorso }),
  libreriaImportaZip: (percorso: string, modo: ModoImportZip) =>
    invocaComando<EsitoImportaZipLibreria>("libreria_importa_zip", { percorso, modo }),
  libreriaEsportaCsv: (percorso: string) => invocaComando<number>("libreria_esporta_csv", { percorso }),
  libreriaImportaCsv: (percorso: string) =>
    invocaComando<EsitoImportaCsvLibreria>("libreria_importa_csv", { percorso }),

  // Documents, SRS and safety documents.
  documentoDettaglio: (id: number, registraVista = false) =>
    invocaComando<DettaglioDocumento>("documento_dettaglio", { id, registraVista }),
  documentoCrea: (dati: DatiDocumento, percorsoFile: string | null = null) =>
    invocaComando<Riga>("documento_crea", { dati, percorsoFile }),
  documentoAggiorna: (id: number, dati: DatiDocumento) => invocaComando<Riga>("documento_aggiorna", { id, dati }),
  documentoImpostaSif: (id: number, ids: number[]) => invocaComando<null>("documento_imposta_sif", { id, ids }),
  documentoImpostaHazard: (id: number, ids: number[]) => invocaComando<null>("documento_imposta_hazard", { id, ids }),
  documentoCaricaFile: (id: number, percorso: string) => invocaComando<Riga>("documento_carica_file", { id, percorso }),
  documentoEsportaFile: (id: number, destinazione: string) =>
    invocaComando<null>("documento_esporta_file", { id, destinazione }),
  documentoApriFile: (id: number) => invocaComando<null>("documento_apri_file", { id }),
  documentoTransizione: (id: number, azione: string, commenti: string | null = null) =>
    invocaComando<Riga>("documento_transizione", { id, azione, commenti }),
  documentoAccessi: (id: number, limite: number | null = null) =>
    invocaComando<AccessoDocumento[]>("documento_accessi", { id, limite }),
  srsSifDisponibili: () => invocaComando<SifSenzaSrs[]>("srs_sif_disponibili"),
  srsCreaDaSif: (sifId: number, lingua: Lingua, dati: Riga | null = null) =>
    invocaComando<Riga>("srs_crea_da_sif", { sifId, lingua, dati }),
  srsCampiDaCompletare: (id: number, lingua: Lingua) =>
    invocaComando<CampoDaCompletare[]>("srs_campi_da_completare", { id, lingua }),
  srsCompleta: (id: number, lingua: Lingua, campi: string[]) =>
    invocaComando<Riga>("srs_completa", { id, lingua, campi }),
  srsAggiorna: (id: number, dati: Riga) => invocaComando<Riga>("srs_aggiorna", { id, dati }),
  srsTransizione: (id: number, azione: string, commenti: string | null = null) =>
    invocaComando<Riga>("srs_transizione", { id, azione, commenti }),
  srsDatiSif: (id: number) => invocaComando<DatiSifSrs>("srs_dati_sif", { id }),
  srsRisolviCommento: (id: number, statoCommento: string, risoluzione: string | null = null) =>
    invocaComando<Riga>("srs_risolvi_commento", { id, statoCommento, risoluzione }),
  srsAllegatoCrea: (srsId: number, dati: Riga | null, percorso: string) =>
    invocaComando<Riga>("srs_allegato_crea", { srsId, dati, percorso }),
  srsAllegatoSostituisci: (id: number, percorso: string) =>
    invocaComando<Riga>("srs_allegato_sostituisci", { id, percorso }),
  srsAllegatoEsporta: (id: number, destinazione: string) =>
    invocaComando<null>("srs_allegato_esporta", { id, destinazione }),
  srsAllegatoApri: (id: number) => invocaComando<null>("srs_allegato_apri", { id }),
  docmdLeggi: (tipo: string) => invocaComando<Riga>("docmd_leggi", { tipo }),
  docmdSalva: (tipo: string, dati: DatiDocumentoSicurezza) => invocaComando<Riga>("docmd_salva", { tipo, dati }),
  docmdEspandi: (tipo: string, contenuto: string | null = null) =>
    invocaComando<string>("docmd_espandi", { tipo, contenuto }),
  docmdTransizione: (tipo: string, azione: string, commenti: string | null = null) =>
    invocaComando<Riga>("docmd_transizione", { tipo, azione, commenti }),
  docmdRipristinaModello: (tipo: string, lingua: Lingua) =>
    invocaComando<Riga>("docmd_ripristina_modello", { tipo, lingua }),
  docmdSegnaposti: () => invocaComando<Riga[]>("docmd_segnaposti"),

  // Risk analysis and lifecycle registers.
  mocTransizione: (id: number, azione: string, data: string | null = null, note: string | null = null) =>
    invocaComando<Riga>("moc_transizione", { id, azione, data, note }),
  mocProssimoNumero: () => invocaComando<string>("moc_prossimo_numero"),
  bypassChiudi: (id: number, data: string) => invocaComando<EsitoChiusuraBypass>("bypass_chiudi", { id, data }),
  guastoChiudi: (id: number, data: string) => invocaComando<Riga>("guasto_chiudi", { id, data }),
  esercizioStatistiche: (filtro: FiltroEsercizio) => invocaComando<Riga[]>("esercizio_statistiche", { filtro }),
  registri2Riepilogo: () => invocaComando<RiepilogoRegistri>("registri2_riepilogo"),
  fsaIndipendenza: (id: number) => invocaComando<Riga | null>("fsa_indipendenza", { id }),
  programmaTransizione: (id: number, azione: string, dati: DatiAzioneProgramma | null = null) =>
    invocaComando<Riga>("programma_transizione", { id, azione, dati }),
  programmaNuovaVersione: (id: number) => invocaComando<Riga>("programma_nuova_versione", { id }),

  // Reports, workbooks and the tool validation.
  reportSezioni: (lingua: Lingua) => invocaComando<Riga[]>("report_sezioni", { lingua }),
  reportStampeStandard: (lingua: Lingua) => invocaComando<Riga[]>("report_stampe_standard", { lingua }),
  reportComponi: (selezione: SelezioneReport) => invocaComando<Uint8Array>("report_componi", { selezione }),
  reportSalva: (selezione: SelezioneReport, percorso: string) =>
    invocaComando<null>("report_salva", { selezione, percorso }),
  reportImpostaLogo: (percorso: string | null) => invocaComando<null>("report_imposta_logo", { percorso }),
  excelEsporta: (tipo: string, lingua: Lingua, percorso: string, params: ParametriExcel | null = null) =>
    invocaComando<unknown>("excel_esporta", { tipo, lingua, percorso, params }),
  validazioneStrumento: () => invocaComando<Riga>("validazione_strumento"),

  // Hub synchronisation.
  syncStato: () => invocaComando<StatoSync>("sync_stato"),
  syncPubblica: (cartella: string) => invocaComando<StatoSync>("sync_pubblica", { cartella }),
  syncCollega: (cartella: string) => invocaComando<StatoSync>("sync_collega", { cartella }),
  syncPush: () => invocaComando<EsitoPush>("sync_push"),
  syncAnteprimaPull: () => invocaComando<AnteprimaPull>("sync_anteprima_pull"),
  syncAccantonate: () => invocaComando<VersioneAccantonata[]>("sync_accantonate"),
  syncAccantonataRifai: (versione: string) => invocaComando<null>("sync_accantonata_rifai", { versione }),
  syncAccantonataScarta: (versione: string) => invocaComando<null>("sync_accantonata_scarta", { versione }),
  syncApplicaPull: (risoluzioni: RisoluzionePull[], escludi: EsclusionePull[]) =>
    invocaComando<EsitoApplicaPull>("sync_applica_pull", { risoluzioni, escludi }),
  syncClona: (cartella: string, destinazione: string) =>
    invocaComando<unknown>("sync_clona", { cartella, destinazione }),

  // Import of the sibling web product's exports.
  quorvanAnteprima: (percorso: string) => invocaComando<AnteprimaImport>("quorvan_anteprima", { percorso }),
  quorvanImporta: (percorso: string, destinazione: string, opzioni: OpzioniImport) =>
    invocaComando<EsitoImport>("quorvan_importa", { percorso, destinazione, opzioni }),
};

/** The client object's type, for stand-ins in tests. */
export type Api = typeof api;

/** The cybersecurity part of the register summary: counts and the rows each check lists. */
export interface RiepilogoCyber {
  zone?: number;
  condotti?: number;
  rischi?: number;
  rischiAperti?: number;
  /** Risks not closed by inherent risk level. */
  perLivello?: Record<string, number>;
  zoneSl?: Riga[];
  residuoAlto?: Riga[];
  senzaContromisure?: Riga[];
  riesameScaduto?: Riga[];
  senzaRiesame?: Riga[];
}

/** The evaluation of a LOPA scenario as `lopa_valuta` answers it. */
export interface EsitoLopa {
  frequenzaIniziale?: number | null;
  frequenzaTarget?: number | null;
  numeroIpl?: number;
  pfdIplTotale?: number | null;
  frequenzaMitigata?: number | null;
  rrfOttenuta?: number | null;
  rischioAccettabile?: boolean | null;
  pfdAggiuntivaRichiesta?: number | null;
  silRichiesto?: number | null;
}

/** A project device against its library source: the fields that differ and when it was copied. */
export interface ConfrontoLibreria {
  /** False when the source is no longer in the library. */
  inLibreria?: boolean;
  differenze?: { campo: string; progetto: unknown; libreria: unknown }[];
  componentiDiversi?: boolean;
  librarySyncedAt?: string | null;
  libraryUpdatedAt?: string | null;
}

/** The register summary: the checks across the lifecycle registers. */
export interface RiepilogoRegistri {
  cyber?: RiepilogoCyber;
  sifSenzaProgramma?: { codice?: unknown }[];
  indipendenza?: unknown[];
  audit?: { motivo?: unknown }[];
}

/** The result of closing a bypass: the stored row and how late it ended. */
export interface EsitoChiusuraBypass {
  riga: Riga;
  oltreScadenza: boolean;
  giorniRitardo: number;
}
