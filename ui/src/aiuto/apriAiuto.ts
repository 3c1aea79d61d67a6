import { traduci } from "../catalogo/catalogo";
import { useLingua, type Lingua } from "../catalogo/lingua";
import { invocaComando, nellaShell } from "../ponte";
import { useAvvisi } from "../stato/avvisi";

// The two help documents and the opener of their windows: one window per document,
// labelled with the document's id, created on first use and steered afterwards.

export type DocumentoAiuto = "manuale" | "guida-iec";

export interface VoceAiuto {
  id: DocumentoAiuto;
  /** Key of the document's title (window and viewer header). */
  titoloDocumento: string;
  /** Key of the title of its menu entry and button. */
  titolo: string;
}

export const vociAiuto: readonly VoceAiuto[] = [
  { id: "manuale", titoloDocumento: "help.manual", titolo: "nav.manual" },
  { id: "guida-iec", titoloDocumento: "help.iecGuide", titolo: "nav.iecGuide" },
];

/** The event by which a help window is told where to go. */
export const EVENTO_AIUTO_VAI = "aiuto:vai";

/** What "aiuto:vai" carries: the language always, the anchor only when there is one. */
export interface DatiAiutoVai {
  lingua: Lingua;
  ancora?: string;
}

export interface OpzioniAiuto {
  lingua?: Lingua;
  ancora?: string;
}

/** True when the value names one of the help documents. */
export function eDocumentoAiuto(doc: unknown): doc is DocumentoAiuto {
  return doc === "manuale" || doc === "guida-iec";
}

/** The page address of a help window, relative to the application's root. */
export function indirizzoAiuto(doc: DocumentoAiuto, lingua: Lingua, ancora?: string): string {
  const base = `index.html?doc=${doc}&lang=${lingua}`;
  return ancora === undefined ? base : `${base}#${encodeURIComponent(ancora)}`;
}

/** The title of a help window: the document's title in that language, then the product. */
export function titoloFinestraAiuto(doc: DocumentoAiuto, lingua: Lingua): string {
  const voce = vociAiuto.find((v) => v.id === doc)!;
  return `${traduci(voce.titoloDocumento, undefined, lingua)} — Velmaro`;
}

/**
 * Opens the help window of a document, or steers the one already open: it is sent
 * "aiuto:vai" with the language and anchor, restored and focused. Outside the desktop
 * shell the document opens in a named browser window, which a second call reuses.
 * Fails with the shell's text when the window cannot be created.
 */
export async function apriAiuto(doc: DocumentoAiuto, opzioni: OpzioniAiuto = {}): Promise<void> {
  const lingua = opzioni.lingua ?? useLingua.leggi().lingua;
  const { ancora } = opzioni;
  if (!nellaShell()) {
    window.open(`/${indirizzoAiuto(doc, lingua, ancora)}`, `velmaro-${doc}`);
    return;
  }
  const aperte = await invocaComando<unknown>("finestra:elenco");
  if (Array.isArray(aperte) && aperte.includes(doc)) {
    const dati: DatiAiutoVai = ancora === undefined ? { lingua } : { lingua, ancora };
    await invocaComando("finestra:emetti", { etichetta: doc, evento: EVENTO_AIUTO_VAI, dati });
    await invocaComando("finestra:ripristina", { etichetta: doc });
    await invocaComando("finestra:fuoco", { etichetta: doc });
    return;
  }
  await invocaComando("finestra:crea", {
    etichetta: doc,
    indirizzo: indirizzoAiuto(doc, lingua, ancora),
    titolo: titoloFinestraAiuto(doc, lingua),
    larghezza: 1100,
    altezza: 800,
    larghezzaMinima: 640,
    altezzaMinima: 480,
    ridimensionabile: true,
  });
}

function messaggioDi(errore: unknown): string {
  if (errore instanceof Error && errore.message) return errore.message;
  try {
    return String(errore);
  } catch {
    return Object.prototype.toString.call(errore);
  }
}

/** The open used by every help link: a failure becomes an error notice "help.openError". */
export async function apriAiutoProtetto(doc: DocumentoAiuto): Promise<void> {
  try {
    await apriAiuto(doc);
  } catch (errore) {
    useAvvisi.leggi().mostra("errore", traduci("help.openError", { error: messaggioDi(errore) }));
  }
}
