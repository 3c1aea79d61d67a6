import type { Riga } from "../api";
import { normalizzaRicerca, normalizzaTesto, vuoto } from "../registri/righe";
import { predefinitiSchema } from "../registri/schema";
import { CAMPI_SOTTOTIPO } from "../registri/viste/documenti";
import { tabellaSottotipo, vistaDi } from "../registri/viste";
import { testo } from "../componenti/testo";

// What the documents screen computes over rows and details without drawing anything:
// the workflow actions by status, the filters and the summary, the form's values to send
// and the subtype values that follow a change of the document type.

/** The document types in the order the type selector lists them. */
export const TIPI_DOCUMENTO = [
  "procedure",
  "fsmp",
  "io_list",
  "certificate",
  "manual",
  "drawing",
  "p_id",
  "photo",
  "specification",
  "datasheet",
  "calculation",
  "report",
  "standard",
  "other",
] as const;

export const STATI_DOCUMENTO = ["draft", "review", "approved", "active", "archived", "obsolete"] as const;

/** The workflow actions offered in each status, in order (the statuses each action is allowed from). */
export const AZIONI_DOCUMENTO_PER_STATO: Readonly<Record<string, readonly string[]>> = {
  draft: ["submit_review", "obsolete"],
  review: ["review", "reject", "approve", "obsolete"],
  approved: ["activate", "archive", "new_revision", "obsolete"],
  active: ["archive", "new_revision", "obsolete"],
  archived: ["new_revision", "obsolete"],
  obsolete: [],
};

/** The actions that carry the workflow comments. */
export const AZIONI_CON_COMMENTI: ReadonlySet<string> = new Set(["review", "reject", "approve"]);

/** The actions that ask for confirmation first. */
export const AZIONI_DA_CONFERMARE: ReadonlySet<string> = new Set(["obsolete", "new_revision"]);

/** The file kinds a document may carry: the list the back end accepts on upload. */
export { ESTENSIONI_DOCUMENTO } from "../libreria/costanti";

/** The actions of a status; none for an unknown one. */
export function azioniDocumento(stato: unknown): readonly string[] {
  const s = testo(stato);
  return Object.prototype.hasOwnProperty.call(AZIONI_DOCUMENTO_PER_STATO, s) ? AZIONI_DOCUMENTO_PER_STATO[s] : [];
}

/** The button style of an action: primary for the forward steps, destructive for the ones that undo. */
export function varianteAzione(azione: string): "default" | "destructive" | "outline" {
  if (azione === "approve" || azione === "submit_review" || azione === "activate") return "default";
  if (azione === "obsolete" || azione === "reject") return "destructive";
  return "outline";
}

export interface FiltriDocumenti {
  ricerca: string;
  tipo: string;
  stato: string;
  categoria: string;
}

export const FILTRI_VUOTI: FiltriDocumenti = { ricerca: "", tipo: "", stato: "", categoria: "" };

export function filtriAttivi(f: FiltriDocumenti): boolean {
  return f.ricerca !== "" || f.tipo !== "" || f.stato !== "" || f.categoria !== "";
}

/**
 * The rows matching every filter: the type, status and category (compared as text) equal
 * to the chosen ones, and the search text (trimmed, any case) inside the number, title,
 * description or keywords. An empty filter keeps every row.
 */
export function filtraDocumenti(righe: readonly Riga[], f: FiltriDocumenti): Riga[] {
  const q = normalizzaRicerca(f.ricerca.trim());
  return righe.filter((r) => {
    if (f.tipo !== "" && testo(r.document_type) !== f.tipo) return false;
    if (f.stato !== "" && testo(r.status) !== f.stato) return false;
    if (f.categoria !== "" && testo(r.category_id) !== f.categoria) return false;
    if (q === "") return true;
    return [r.document_number, r.title, r.description, r.keywords].some((v) => normalizzaTesto(testo(v)).includes(q));
  });
}

/** The counts of the summary line, over every row whatever the filters. */
export function riepilogoDocumenti(righe: readonly Riga[]): Record<string, number> {
  const conta: Record<string, number> = { total: righe.length, draft: 0, review: 0, approved: 0, active: 0 };
  for (const r of righe) {
    const s = testo(r.status);
    if (s !== "total" && Object.prototype.hasOwnProperty.call(conta, s)) conta[s] += 1;
  }
  return conta;
}

/**
 * The starting values of a new document: those it is created with (the schema's
 * defaults), and a first type, which the schema leaves to be chosen.
 */
export const NUOVO_DOCUMENTO: Readonly<Riga> = {
  ...predefinitiSchema("document"),
  document_type: "procedure",
};

/** The columns of the document's form sections, in order. */
export function campiDocumento(): string[] {
  return vistaDi("document").sezioni.flatMap((s) => [...s.campi]);
}

/** The columns of a subtype table's section; none for a table that is not one. */
export function campiSottotipo(tabella: string | undefined): readonly string[] {
  return tabella !== undefined && Object.prototype.hasOwnProperty.call(CAMPI_SOTTOTIPO, tabella)
    ? CAMPI_SOTTOTIPO[tabella]
    : [];
}

/** The values of an object restricted to the given columns (the absent ones left out). */
export function soloCampi(valori: Riga, campi: readonly string[]): Riga {
  const r: Riga = {};
  for (const c of campi) if (valori[c] !== undefined) r[c] = valori[c];
  return r;
}

/**
 * The subtype values after the type changes to `tipo`: the stored subtype row of the
 * document when the new type's table is the one the detail read it from, else none.
 */
export function sottotipoPerTipo(
  tipo: unknown,
  dettaglio: { tabellaSottotipo?: unknown; sottotipo?: unknown } | null,
): Riga {
  const tabella = tabellaSottotipo(tipo);
  if (
    dettaglio &&
    tabella !== undefined &&
    tabella === dettaglio.tabellaSottotipo &&
    typeof dettaglio.sottotipo === "object" &&
    dettaglio.sottotipo !== null
  ) {
    return { ...(dettaglio.sottotipo as Riga) };
  }
  return {};
}

/**
 * What the form sends: the document's values restricted to its sections' columns, and
 * the subtype values restricted to the subtype section's columns, or null when the type
 * has no subtype table.
 */
export function datiDaInviare(valori: Riga, sottotipo: Riga): { documento: Riga; sottotipo: Riga | null } {
  const tabella = tabellaSottotipo(valori.document_type);
  return {
    documento: soloCampi(valori, campiDocumento()),
    sottotipo: tabella === undefined ? null : soloCampi(sottotipo, campiSottotipo(tabella)),
  };
}

/** Two values show the same thing: empty ones are alike, a number and its text are alike. */
export function stessoValore(a: unknown, b: unknown): boolean {
  if (vuoto(a) || vuoto(b)) return vuoto(a) && vuoto(b);
  return String(a) === String(b);
}

/** Whether any of the columns differs between two sets of values. */
export function diversi(a: Riga, b: Riga, campi: readonly string[]): boolean {
  return campi.some((c) => !stessoValore(a[c], b[c]));
}

/** Two id lists hold the same ids, whatever the order and repetitions. */
export function stessoInsieme(a: readonly number[], b: readonly number[]): boolean {
  const sa = new Set(a);
  const sb = new Set(b);
  return sa.size === sb.size && [...sa].every((x) => sb.has(x));
}

/** The ids of a list member of a detail; an absent or malformed one gives none. */
export function idsDi(v: unknown): number[] {
  return Array.isArray(v) ? v.filter((x): x is number => typeof x === "number" && Number.isFinite(x)) : [];
}

/** The options kept by a picker's search: the label holds the trimmed text, in any case. */
export function filtraOpzioni<T extends { testo: string }>(opzioni: readonly T[], ricerca: string): T[] {
  const q = ricerca.trim().toLowerCase();
  return q === "" ? [...opzioni] : opzioni.filter((o) => o.testo.toLowerCase().includes(q));
}

/** The first 16 hexadecimal digits of a hash followed by an ellipsis. */
export function hashBreve(sha: unknown): string {
  const s = testo(sha);
  return s.length > 16 ? `${s.slice(0, 16)}…` : s;
}

/** A document has a file when its hash is a non-empty text. */
export function haFile(documento: Riga): boolean {
  return typeof documento.file_sha256 === "string" && documento.file_sha256.trim() !== "";
}
