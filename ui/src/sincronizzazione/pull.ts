// The pull preview as the back end answers it, and the arguments of its application:
// one answer per conflict of a record left selected, one exclusion per unchecked record.

export type Lato = "mio" | "loro";

export interface FiglioConflitto {
  entity: string;
  entityGlobalUid: string;
  etichetta: string;
}

export type TipoConflitto =
  | { tipo: "campoDiverso"; campo: string; valoreMio: unknown; valoreLoro: unknown }
  | {
      tipo: "eliminaVsModifica";
      latoElimina: Lato;
      figli?: FiglioConflitto[];
      righeRimosse?: number;
      /** Records moved beneath the deleted one by the side that kept it: they return where they were if the delete stands. */
      spostati?: FiglioConflitto[];
    }
  | { tipo: "rigaIntera"; campiSovrapposti: string[] }
  | { tipo: "chiaveDoppia"; campiChiave: string[]; etichettaMia: string; etichettaAltro?: string }
  /** Both sides changed a user's roles: the role words each side holds, one side's to stay whole. */
  | { tipo: "ruoliUtente"; ruoliMiei: string[]; ruoliLoro: string[] };

export interface Conflitto {
  entity: string;
  entityGlobalUid: string;
  tipo: TipoConflitto;
}

export interface CampoPull {
  campo: string;
  valorePrima: unknown;
  valoreDopo: unknown;
}

export interface RigaPull {
  entity: string;
  entityGlobalUid: string;
  etichetta: string;
  eNuova: boolean;
  eliminata: boolean;
  campi: CampoPull[];
  inConflitto: boolean;
}

export interface VersionePull {
  revisione: number;
  versionUid: string;
  autore: string;
  messaggio: string;
  data: string;
}

/**
 * A code the pull leaves on two records or more, each numbered alike on another
 * workstation; the pull applies them all the same.
 */
export interface CodiceCondiviso {
  entity: string;
  campo: string;
  codice: string;
  record: FiglioConflitto[];
}

/** A saved version set aside: its user or role change the hub would refuse from its author. */
export interface VersioneAccantonata {
  versione: string;
  creataIl: string;
  autore: string;
  messaggio: string;
  /** "non_amministratore", "disattivato" or "autore_sconosciuto". */
  motivo: string;
  modifiche: number;
  accantonataIl: string;
}

export interface AnteprimaPull {
  pacchetti: number;
  revisioneHub: number | null;
  versioni: VersionePull[];
  righe: RigaPull[];
  conflitti: Conflitto[];
  modificheNonSalvate: number;
  /** Present only when the pull leaves some code on two records. */
  codiciCondivisi?: CodiceCondiviso[];
  /** The versions set aside here, shown until an administrator redoes or drops them. */
  accantonate?: VersioneAccantonata[];
}

/** The key of a record: table and global id. */
export function chiaveRiga(r: { entity: string; entityGlobalUid: string }): string {
  return `${r.entity}\u0000${r.entityGlobalUid}`;
}

/** The key of a conflict: its record and, for a field conflict, the field. */
export function chiaveConflitto(c: Conflitto): string {
  return `${chiaveRiga(c)}\u0000${c.tipo.tipo === "campoDiverso" ? c.tipo.campo : ""}`;
}

/** The conflicts of one record. */
export function conflittiDi(a: AnteprimaPull, r: RigaPull): Conflitto[] {
  const k = chiaveRiga(r);
  return a.conflitti.filter((c) => chiaveRiga(c) === k);
}

/** The conflicts of records left selected that still have no answer. */
export function senzaRisposta(a: AnteprimaPull, risposte: ReadonlyMap<string, Lato>, esclusi: ReadonlySet<string>) {
  return a.conflitti.filter((c) => !esclusi.has(chiaveRiga(c)) && !risposte.has(chiaveConflitto(c)));
}

/** Why the pull cannot be applied yet, as a catalogue key, or null when it can. */
export function bloccoApplica(
  a: AnteprimaPull,
  risposte: ReadonlyMap<string, Lato>,
  esclusi: ReadonlySet<string>,
): "sync.unsavedBlock" | "sync.chooseAll" | null {
  if (a.modificheNonSalvate > 0) return "sync.unsavedBlock";
  if (senzaRisposta(a, risposte, esclusi).length > 0) return "sync.chooseAll";
  return null;
}

/** The arguments of the application: the answers of the selected records and the exclusions. */
export function argomentiApplica(a: AnteprimaPull, risposte: ReadonlyMap<string, Lato>, esclusi: ReadonlySet<string>) {
  const risoluzioni = a.conflitti
    .filter((c) => !esclusi.has(chiaveRiga(c)) && risposte.has(chiaveConflitto(c)))
    .map((c) => ({
      entity: c.entity,
      entityGlobalUid: c.entityGlobalUid,
      ...(c.tipo.tipo === "campoDiverso" ? { campo: c.tipo.campo } : {}),
      lato: risposte.get(chiaveConflitto(c)) as Lato,
    }));
  const escludi = a.righe
    .filter((r) => esclusi.has(chiaveRiga(r)))
    .map((r) => ({ entity: r.entity, entityGlobalUid: r.entityGlobalUid }));
  return { risoluzioni, escludi };
}

/** Packages on the hub not yet received: hub revision less known revision, or null when unknown. */
export function pacchettiDaRicevere(revisioneHub: number | null | undefined, revisioneNota: number): number | null {
  if (revisioneHub === null || revisioneHub === undefined) return null;
  return Math.max(0, revisioneHub - revisioneNota);
}

/** A value of the preview for display: empty for null, the text itself, JSON for anything else. */
export function testoValore(v: unknown, vuoto: string): string {
  if (v === null || v === undefined || v === "") return vuoto;
  if (typeof v === "string") return v;
  if (typeof v === "number" || typeof v === "boolean") return String(v);
  return JSON.stringify(v);
}
