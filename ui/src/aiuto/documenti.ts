import type { Lingua } from "../catalogo/lingua";
import type { DocumentoAiuto } from "./apriAiuto";

// The texts of the help documents, one Markdown text per document and language. Each
// is a module of its own, loaded only when a help window shows it.

/** Loaders of the texts by path relative to this folder ("../../docs/manuale/manuale.it.md"). */
export type TestiDocumenti = Record<string, () => Promise<string>>;

const TESTI: TestiDocumenti = import.meta.glob<string>("../../docs/*/*.md", { query: "?raw", import: "default" });

/** The path of a document's text: "/docs/manuale/manuale.it.md". */
export function percorsoDocumento(doc: string, lingua: string): string {
  return `/docs/${doc}/${doc}.${lingua}.md`;
}

function caricatore(testi: TestiDocumenti, doc: DocumentoAiuto, lingua: Lingua): (() => Promise<string>) | undefined {
  return testi[`../..${percorsoDocumento(doc, lingua)}`];
}

/**
 * The Markdown text of a document in a language, or the English one when that language
 * has none; null when there is no text or it cannot be loaded.
 */
export async function caricaDocumento(
  doc: DocumentoAiuto,
  lingua: Lingua,
  testi: TestiDocumenti = TESTI,
): Promise<string | null> {
  const carica = caricatore(testi, doc, lingua) ?? caricatore(testi, doc, "en");
  if (!carica) return null;
  try {
    return await carica();
  } catch {
    return null;
  }
}
