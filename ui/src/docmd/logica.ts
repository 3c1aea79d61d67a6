import type { Riga } from "../api";
import { nomeFilePdf, type Selezione, type StampaStandard } from "../stampe/selezione";
import { ruoliPerValore } from "../stato/ruoli";

// What the safety-document editor computes without drawing anything: the record as the
// back end answers it, the roles and workflow buttons of a kind, the next revision label
// announced before a save, the print selection and its file name, the text tools of the
// toolbar and the cut of a long preview into pieces drawn one by one.

/** A safety document as `docmd_leggi` and the other document commands answer it. */
export interface DocumentoSicurezza {
  id: number;
  kind: string;
  documentNumber: string;
  title: string;
  revision: string;
  status: string;
  language: string;
  content: string;
  reviewedBy: string | null;
  reviewDate: string | null;
  reviewComments: string;
  approvedBy: string | null;
  approvalDate: string | null;
  approvalComments: string;
  updatedAt: string;
  updatedBy: string | null;
}

const testo = (v: unknown): string => (typeof v === "string" ? v : "");
const testoONull = (v: unknown): string | null => (typeof v === "string" ? v : null);

/** The record of an answer; members of the wrong type take their empty value. */
export function documentoDa(v: Riga): DocumentoSicurezza {
  return {
    id: typeof v.id === "number" ? v.id : 0,
    kind: testo(v.kind),
    documentNumber: testo(v.documentNumber),
    title: testo(v.title),
    revision: testo(v.revision),
    status: testo(v.status),
    language: testo(v.language),
    content: testo(v.content),
    reviewedBy: testoONull(v.reviewedBy),
    reviewDate: testoONull(v.reviewDate),
    reviewComments: testo(v.reviewComments),
    approvedBy: testoONull(v.approvedBy),
    approvalDate: testoONull(v.approvalDate),
    approvalComments: testo(v.approvalComments),
    updatedAt: testo(v.updatedAt),
    updatedBy: testoONull(v.updatedBy),
  };
}

/** The roles that may save a document of the kind and move it through its workflow; none for a kind not known. */
export function ruoliDocumento(tipo: string): readonly string[] {
  return ruoliPerValore("docmd_salva", "tipo", tipo);
}

/** The workflow buttons offered in each status, in order. */
export const AZIONI_DOCUMENTO_SICUREZZA_PER_STATO: Readonly<Record<string, readonly string[]>> = {
  draft: ["submit_review"],
  review: ["review", "reject", "approve"],
};

/** The actions of a status; none for any other status. */
export function azioniDocumento(stato: string): readonly string[] {
  return Object.prototype.hasOwnProperty.call(AZIONI_DOCUMENTO_SICUREZZA_PER_STATO, stato)
    ? AZIONI_DOCUMENTO_SICUREZZA_PER_STATO[stato]
    : [];
}

/** The standard print of each kind. */
export const STAMPA_STANDARD_PER_TIPO: Readonly<Record<string, string>> = {
  fsmp: "fsmp",
  srs_overall: "srs_document",
};

/**
 * The revision a save of an approved document will start, as announced beforehand: the
 * leading integer of the label (after blanks and a sign) plus one, two digits at least;
 * "02" when the label starts with no digit.
 */
export function revisioneSuccessiva(revisione: string): string {
  const m = /^\s*([+-]?)(\d+)/.exec(revisione);
  if (!m) return "02";
  const n = BigInt(`${m[1]}${m[2]}`) + 1n;
  return n < 0n ? n.toString() : n.toString().padStart(2, "0");
}

/** The proposed name of a printed document: number (or kind), "-rev", revision, ".pdf", made safe. */
export function nomePdfDocumento(d: Pick<DocumentoSicurezza, "documentNumber" | "kind" | "revision">): string {
  return nomeFilePdf(`${d.documentNumber === "" ? d.kind : d.documentNumber}-rev${d.revision}`);
}

/**
 * The selection that prints the document: the standard print's sections and options with
 * the document's title and language, and the draft watermark unless it is approved.
 */
export function selezioneStampa(
  stampa: StampaStandard,
  d: Pick<DocumentoSicurezza, "title" | "language" | "status">,
  filigranaBozza: string,
): Selezione {
  return {
    sezioni: stampa.selezione.sezioni,
    opzioni: {
      ...stampa.selezione.opzioni,
      titolo: d.title,
      lingua: d.language,
      filigrana: d.status === "approved" ? null : filigranaBozza,
    },
  };
}

// The text area gives its text with line feeds only, whatever the stored text holds; the
// editor works on that form and gives a save back the stored text's CR LF line ends.

/** The text as the text area holds it: CR LF and lone CR become line feeds. */
export function testoEditor(contenuto: string): string {
  return contenuto.includes("\r") ? contenuto.replace(/\r\n?/g, "\n") : contenuto;
}

/** The edited text to save: with CR LF line ends when the stored text has them. */
export function testoDaSalvare(modificato: string, memorizzato: string): string {
  return memorizzato.includes("\r\n") ? modificato.replace(/\n/g, "\r\n") : modificato;
}

/** A change of the text by a tool: the new text and the selection to set afterwards. */
export interface Modifica {
  testo: string;
  inizio: number;
  fine: number;
}

/** Wraps the selection (or `predefinito` when empty) in the marker; the inner text is selected. */
export function avvolgi(t: string, inizio: number, fine: number, marcatore: string, predefinito: string): Modifica {
  const dentro = inizio === fine ? predefinito : t.slice(inizio, fine);
  const nuovo = t.slice(0, inizio) + marcatore + dentro + marcatore + t.slice(fine);
  const da = inizio + marcatore.length;
  return { testo: nuovo, inizio: da, fine: da + dentro.length };
}

/**
 * Puts the prefix before every line from the one holding the selection's start to the
 * one holding its end. The heading prefix replaces a leading run of "#" with its blanks;
 * any other prefix is added where the line does not begin with it. The block is selected.
 */
export function prefissoRighe(t: string, inizio: number, fine: number, prefisso: string): Modifica {
  const da = inizio === 0 ? 0 : t.lastIndexOf("\n", inizio - 1) + 1;
  const fineRiga = t.indexOf("\n", fine);
  const a = fineRiga < 0 ? t.length : fineRiga;
  const titolo = prefisso.startsWith("#");
  const righe = t
    .slice(da, a)
    .split("\n")
    .map((r) => (titolo ? prefisso + r.replace(/^#+[ \t]*/, "") : r.startsWith(prefisso) ? r : prefisso + r));
  const blocco = righe.join("\n");
  return { testo: t.slice(0, da) + blocco + t.slice(a), inizio: da, fine: da + blocco.length };
}

/**
 * Replaces the selection by a block on lines of its own: the separator that leaves one
 * blank line before it, the block and two line breaks; the caret goes after them.
 */
export function inserisciBlocco(t: string, inizio: number, fine: number, blocco: string): Modifica {
  const prima = t.slice(0, inizio);
  const separatore = prima === "" || prima.endsWith("\n\n") ? "" : prima.endsWith("\n") ? "\n" : "\n\n";
  const inserito = `${separatore}${blocco}\n\n`;
  const caret = inizio + inserito.length;
  return { testo: prima + inserito + t.slice(fine), inizio: caret, fine: caret };
}

/** Replaces the selection by a text inline; the caret goes after it. */
export function inserisciInLinea(t: string, inizio: number, fine: number, valore: string): Modifica {
  const caret = inizio + valore.length;
  return { testo: t.slice(0, inizio) + valore + t.slice(fine), inizio: caret, fine: caret };
}

/** The table of the toolbar: three numbered column headers, the separator row, one empty row. */
export function tabellaVuota(colonna: string): string {
  const riga = (celle: string[]) => `|${celle.map((c) => ` ${c} `).join("|")}|`;
  return [riga([1, 2, 3].map((n) => `${colonna} ${n}`)), riga(["---", "---", "---"]), riga(["", "", ""])].join("\n");
}

/** A placeholder as it is written in the text. */
export function scritturaSegnaposto(nome: string): string {
  return `{{${nome}}}`;
}

/** One entry of the placeholder catalogue. */
export interface Segnaposto {
  nome: string;
  blocco: boolean;
}

/** The catalogue as answered; entries without a name are left out. */
export function segnapostiDa(v: unknown): Segnaposto[] {
  if (!Array.isArray(v)) return [];
  return v
    .filter((s): s is Riga => typeof s === "object" && s !== null && typeof (s as Riga).nome === "string")
    .map((s) => ({ nome: s.nome as string, blocco: s.blocco === true }));
}

// Markdown whose meaning reaches over the whole text: a reference definition ("[x]: …",
// its label maybe over lines) serves links anywhere, and footnotes ("[^x]") are numbered
// and gathered at the end of the whole text. Pieces analysed apart would lose both; a
// text with anything that may be of the kind is analysed whole.
const DEFINIZIONE_O_NOTA = /\]:|\[\^/;

// The openings of HTML blocks that run over blank lines, with the text that ends each.
const HTML_SU_RIGHE_VUOTE: readonly [RegExp, RegExp][] = [
  [/^\s*<(script|pre|style|textarea)(\s|>|$)/i, /<\/(script|pre|style|textarea)>/i],
  [/^\s*<!--/, /-->/],
  [/^\s*<\?/, /\?>/],
  [/^\s*<!\[CDATA\[/, /\]\]>/],
  [/^\s*<![A-Za-z]/, />/],
];

// A line that after a blank line could still belong to the block before it: an indented
// line (a list item's next paragraph, indented code, a footnote's text) or a list item
// (the next item of the same list, which makes its items paragraphs).
const PROSEGUE = /^(\s|[-+*](\s|$)|\d{1,9}[.)](\s|$))/;

/**
 * Cuts a Markdown text into pieces of about `dimensione` characters at blank lines, so
 * that a long preview is drawn piece by piece and a change redraws only the pieces it
 * touches. A cut falls only where the blank line ends every block: outside fenced code
 * and multi-line HTML blocks, and before a line that starts at the margin and is no list
 * item; a text with reference definitions or footnotes is one piece. So the pieces,
 * analysed apart, show what the whole text shows. Joined with blank lines the pieces give
 * the text.
 */
export function pezziMarkdown(t: string, dimensione = 8192): string[] {
  if (t.length <= dimensione || DEFINIZIONE_O_NOTA.test(t)) return [t];
  const righe = t.split("\n");
  const pezzi: string[] = [];
  let corrente: string[] = [];
  let lunghezza = 0;
  // The open fence (its mark and length) or the end of the open HTML block, if any.
  let recinto: { segno: string; lunghezza: number } | null = null;
  let fineHtml: RegExp | null = null;
  for (let i = 0; i < righe.length; i++) {
    const riga = righe[i];
    if (recinto !== null) {
      const chiusura = /^ {0,3}(`+|~+)\s*$/.exec(riga);
      if (chiusura && chiusura[1][0] === recinto.segno && chiusura[1].length >= recinto.lunghezza) recinto = null;
    } else if (fineHtml !== null) {
      if (fineHtml.test(riga)) fineHtml = null;
    } else {
      const apertura = /^\s*(`{3,}|~{3,})/.exec(riga);
      if (apertura) {
        recinto = { segno: apertura[1][0], lunghezza: apertura[1].length };
      } else {
        const html = HTML_SU_RIGHE_VUOTE.find(([inizio]) => inizio.test(riga));
        if (html && !html[1].test(riga.replace(html[0], ""))) fineHtml = html[1];
      }
    }
    if (
      riga.trim() === "" &&
      recinto === null &&
      fineHtml === null &&
      lunghezza >= dimensione &&
      i < righe.length - 1 &&
      righe[i + 1].trim() !== "" &&
      !PROSEGUE.test(righe[i + 1])
    ) {
      pezzi.push(corrente.join("\n"));
      corrente = [];
      lunghezza = 0;
      continue;
    }
    corrente.push(riga);
    lunghezza += riga.length + 1;
  }
  pezzi.push(corrente.join("\n"));
  return pezzi;
}

/**
 * Cuts a text into consecutive parts of about `dimensione` characters, each ending with a
 * line feed but the last, so that the placeholders of a long text are expanded part by part
 * and a change sends only the part it touched. A placeholder is "{{", white space, a name,
 * white space and "}}", so no cut falls after a "{{" that no "}" follows: such a placeholder
 * could run over the cut. The expansions of the parts, joined, are the expansion of the
 * whole; joined, the parts give the text.
 */
export function partiEspansione(t: string, dimensione = 32768): string[] {
  if (t.length <= dimensione) return [t];
  const parti: string[] = [];
  let da = 0;
  let cerca = dimensione;
  while (t.length - da > dimensione) {
    const aCapo = t.indexOf("\n", da + cerca - 1);
    if (aCapo < 0) break;
    const fine = aCapo + 1;
    const aperta = t.lastIndexOf("{{", aCapo);
    const chiusa = aperta < da ? -1 : t.indexOf("}", aperta + 2);
    if (aperta >= da && (chiusa < 0 || chiusa >= fine)) {
      cerca = fine - da + 1;
      continue;
    }
    parti.push(t.slice(da, fine));
    da = fine;
    cerca = dimensione;
  }
  parti.push(t.slice(da));
  return parti;
}

// A line a long paragraph may be cut after or before without changing what it shows: it
// starts no block (heading, list, quotation, fence, HTML, table, setext underline, code),
// opens no inline span that could close on another line (emphasis, code, raw HTML, entity,
// escape), holds brackets only as whole one-line links, and ends in no hard line break.
const LINK_INTERO = /\[[^[\]()\n]*\]\([^\s()<>[\]]*\)/g;
function rigaSemplice(riga: string): boolean {
  if (riga === "" || /^\s/.test(riga) || /\s\s$/.test(riga)) return false;
  if (/^([#>=+\-*_`~<|]|\d{1,9}[.)])/.test(riga)) return false;
  if (/[*_~`<>!&\\|^$]/.test(riga)) return false;
  return !/[[\]]/.test(riga.replace(LINK_INTERO, ""));
}

/** A piece's opening of an HTML block that may run over blank lines (comment, script, style…). */
const HTML_LUNGO = /^ {0,3}<(!|\?|script|pre|style|textarea)/i;

/**
 * Cuts a piece of the preview further, inside its long paragraphs: between two lines of a
 * block (lines with no blank line between them) all of whose lines are plain in the sense
 * above, once `dimensione` characters have gathered. Such a block is one paragraph, and
 * its parts, analysed one by one and put back into one paragraph with a line feed between
 * them, show what the whole shows; so a change redraws the analysis of one part only.
 * Joined with line feeds the parts give the piece.
 */
export function partiParagrafi(pezzo: string, dimensione = 8192): string[] {
  if (pezzo.length <= dimensione) return [pezzo];
  const righe = pezzo.split("\n");
  if (righe.some((r) => HTML_LUNGO.test(r))) return [pezzo];
  // Whether each line belongs to a block of plain lines only, outside fenced code.
  const semplice: boolean[] = new Array<boolean>(righe.length).fill(false);
  let recinto: string | null = null;
  for (let i = 0; i < righe.length;) {
    const apertura = /^ {0,3}(`{3,}|~{3,})/.exec(righe[i]);
    if (apertura || recinto !== null) {
      if (apertura && recinto === null) recinto = apertura[1][0];
      else if (apertura && apertura[1][0] === recinto) recinto = null;
      i++;
      continue;
    }
    if (righe[i].trim() === "") {
      i++;
      continue;
    }
    let j = i;
    while (j < righe.length && righe[j].trim() !== "" && !/^ {0,3}(`{3,}|~{3,})/.test(righe[j])) j++;
    const blocco = righe.slice(i, j).every(rigaSemplice);
    for (let k = i; k < j; k++) semplice[k] = blocco;
    i = j;
  }
  const parti: string[] = [];
  let da = 0;
  let lunghezza = 0;
  for (let i = 0; i < righe.length; i++) {
    if (lunghezza >= dimensione && i > da && semplice[i] && semplice[i - 1]) {
      parti.push(righe.slice(da, i).join("\n"));
      da = i;
      lunghezza = 0;
    }
    lunghezza += righe[i].length + 1;
  }
  parti.push(righe.slice(da).join("\n"));
  return parti;
}
