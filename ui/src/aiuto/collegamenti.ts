import type { Lingua } from "../catalogo/lingua";
import type { DocumentoAiuto } from "./apriAiuto";

// What a click on a link of a help document does depends on its written address.

export type Collegamento =
  /** "#anchor": a place in the same document. */
  | { tipo: "ancora"; ancora: string }
  /** "guida-iec.en.md#58-lopa": a help document, with its language and anchor when given. */
  | { tipo: "documento"; doc: DocumentoAiuto; lingua?: Lingua; ancora?: string }
  /** http, https or mailto: opened outside the help window. */
  | { tipo: "esterno"; indirizzo: string }
  /** Anything else (another file, an emptied unsafe address): does nothing. */
  | { tipo: "altro" };

// A document file name at the end of the address, after an optional path ending in "/".
const DOCUMENTO = /^(?:.*\/)?(manuale|guida-iec)(?:\.(it|en))?\.md(?:#(.*))?$/s;
const ESTERNO = /^(?:https?|mailto):/i;

/** A percent-encoded text decoded; as written when it is not valid percent-encoding. */
export function decodificaAncora(testo: string): string {
  try {
    return decodeURIComponent(testo);
  } catch {
    return testo;
  }
}

/** The kind of a link by its address as written in the document. */
export function classificaCollegamento(indirizzo: string): Collegamento {
  if (indirizzo.startsWith("#")) return { tipo: "ancora", ancora: decodificaAncora(indirizzo.slice(1)) };
  const documento = DOCUMENTO.exec(indirizzo);
  if (documento) {
    const c: Collegamento = { tipo: "documento", doc: documento[1] as DocumentoAiuto };
    if (documento[2]) c.lingua = documento[2] as Lingua;
    if (documento[3]) c.ancora = decodificaAncora(documento[3]);
    return c;
  }
  if (ESTERNO.test(indirizzo)) return { tipo: "esterno", indirizzo };
  return { tipo: "altro" };
}
