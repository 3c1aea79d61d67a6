import type { Lingua, OpzioniReport, SelezioneReport, SezioneScelta } from "../api";

export type { OpzioniReport, SezioneScelta };

// The report selection as the reports screen edits it, with the section catalogue and
// the standard prints as the back end answers them, and the pure steps the screen takes
// over them. Everything here works on copies: a step never changes what it is given.

/** One parameter of a catalogue section: the row of `tabella` whose id goes under `nome`. */
export interface ParametroSezione {
  nome: string;
  /** Translated label. */
  etichetta: string;
  tabella: string;
  obbligatorio: boolean;
}

/** One section of the report catalogue, in the interface language. */
export interface VoceCatalogo {
  id: string;
  titolo: string;
  gruppo: string;
  parametri: ParametroSezione[];
  orizzontale: boolean;
  /** The signed-in user may print it. */
  consentita: boolean;
}

/** What a report prints: its sections in order and its options. */
export type Selezione = SelezioneReport;

/** A ready-made selection. */
export interface StampaStandard {
  id: string;
  titolo: string;
  parametro: ParametroSezione | null;
  selezione: Selezione;
}

/** The selection the screen starts with: no section, the default options in this language. */
export function selezioneIniziale(lingua: Lingua): Selezione {
  return {
    sezioni: [],
    opzioni: {
      titolo: "",
      sottotitolo: "",
      copertina: true,
      indice: true,
      filigrana: null,
      orizzontale: false,
      lingua,
    },
  };
}

function eOggetto(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

function parametroDa(v: unknown): ParametroSezione | null {
  if (!eOggetto(v) || typeof v.nome !== "string" || typeof v.tabella !== "string") return null;
  return {
    nome: v.nome,
    etichetta: typeof v.etichetta === "string" ? v.etichetta : v.nome,
    tabella: v.tabella,
    obbligatorio: v.obbligatorio === true,
  };
}

/** The catalogue as answered; entries without an id are left out. */
export function catalogoDa(risposta: unknown): VoceCatalogo[] {
  if (!Array.isArray(risposta)) return [];
  const voci: VoceCatalogo[] = [];
  for (const v of risposta) {
    if (!eOggetto(v) || typeof v.id !== "string") continue;
    voci.push({
      id: v.id,
      titolo: typeof v.titolo === "string" ? v.titolo : v.id,
      gruppo: typeof v.gruppo === "string" ? v.gruppo : "",
      parametri: Array.isArray(v.parametri)
        ? v.parametri.map(parametroDa).filter((p): p is ParametroSezione => p !== null)
        : [],
      orizzontale: v.orizzontale === true,
      consentita: v.consentita === true,
    });
  }
  return voci;
}

/** The standard prints as answered; a print without an id or a selection object is left out. */
export function stampeDa(risposta: unknown): StampaStandard[] {
  if (!Array.isArray(risposta)) return [];
  const stampe: StampaStandard[] = [];
  for (const v of risposta) {
    if (!eOggetto(v) || typeof v.id !== "string" || !eOggetto(v.selezione)) continue;
    stampe.push({
      id: v.id,
      titolo: typeof v.titolo === "string" ? v.titolo : v.id,
      parametro: parametroDa(v.parametro),
      selezione: v.selezione as unknown as Selezione,
    });
  }
  return stampe;
}

/** The sections the user may print, grouped by group in order of first appearance. */
export function gruppiSezioni(catalogo: readonly VoceCatalogo[]): { gruppo: string; voci: VoceCatalogo[] }[] {
  const gruppi: { gruppo: string; voci: VoceCatalogo[] }[] = [];
  for (const v of catalogo) {
    if (!v.consentita) continue;
    let g = gruppi.find((x) => x.gruppo === v.gruppo);
    if (!g) gruppi.push((g = { gruppo: v.gruppo, voci: [] }));
    g.voci.push(v);
  }
  return gruppi;
}

/** A deep copy of a JSON value. */
function copia<T>(v: T): T {
  return JSON.parse(JSON.stringify(v)) as T;
}

/** The selection with one more section, without parameters, at the end. */
export function aggiungiSezione(s: Selezione, id: string): Selezione {
  return { ...s, sezioni: [...s.sezioni, { id, params: {} }] };
}

/** The selection without the section at position `i`. */
export function rimuoviSezione(s: Selezione, i: number): Selezione {
  return { ...s, sezioni: s.sezioni.filter((_, j) => j !== i) };
}

/** The selection with the section at `i` moved by `verso` (-1 up, +1 down); unchanged at an end. */
export function spostaSezione(s: Selezione, i: number, verso: -1 | 1): Selezione {
  const j = i + verso;
  if (i < 0 || i >= s.sezioni.length || j < 0 || j >= s.sezioni.length) return s;
  const sezioni = [...s.sezioni];
  [sezioni[i], sezioni[j]] = [sezioni[j], sezioni[i]];
  return { ...s, sezioni };
}

/**
 * The selection with the parameter `nome` of the section at `i` set to a row id; null
 * leaves the parameter out, which asks for all rows.
 */
export function impostaParametro(s: Selezione, i: number, nome: string, valore: number | null): Selezione {
  return {
    ...s,
    sezioni: s.sezioni.map((sez, j) => {
      if (j !== i) return sez;
      const params = { ...sez.params };
      if (valore === null) delete params[nome];
      else params[nome] = valore;
      return { ...sez, params };
    }),
  };
}

/**
 * The selection of a standard print: a copy of its own, options included. With a row
 * chosen in the print's picker, every section whose catalogue entry has a parameter of
 * the same name gets that row; the others keep the print's parameters.
 */
export function selezioneDaStampa(
  stampa: StampaStandard,
  scelta: number | null | undefined,
  catalogo: readonly VoceCatalogo[],
): Selezione {
  const s = copia(stampa.selezione);
  const nome = stampa.parametro?.nome;
  if (nome === undefined || scelta === null || scelta === undefined) return s;
  return {
    ...s,
    sezioni: s.sezioni.map((sez) =>
      catalogo.find((v) => v.id === sez.id)?.parametri.some((p) => p.nome === nome)
        ? { ...sez, params: { ...sez.params, [nome]: scelta } }
        : sez,
    ),
  };
}

/**
 * A preset's stored selection: the parsed JSON object, taken as it is (a stale preset
 * fails at composition with the composer's own error); null for text that does not parse
 * to an object.
 */
export function selezioneDaPreset(testo: unknown): Selezione | null {
  if (typeof testo !== "string") return null;
  try {
    const v: unknown = JSON.parse(testo);
    return eOggetto(v) ? (v as unknown as Selezione) : null;
  } catch {
    return null;
  }
}

// Characters a file name cannot hold on the systems the program runs on.
const VIETATI = /[\\/:*?"<>|]+/g;

/** The file name proposed for a report: its title (or "report") made safe, with ".pdf". */
export function nomeFilePdf(titolo: string): string {
  return `${(titolo === "" ? "report" : titolo).replace(VIETATI, "_")}.pdf`;
}

/** The page width of the preview for a scroll area this wide: steps of 40 px, 240 at least. */
export function larghezzaPagina(area: number, massima = 900): number {
  return Math.max(240, Math.min(massima, Math.floor((area - 32) / 40) * 40));
}
