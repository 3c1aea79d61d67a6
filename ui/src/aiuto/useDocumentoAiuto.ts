import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { api } from "../api";
import { useLingua, type Lingua } from "../catalogo/lingua";
import { invocaComando, nellaShell } from "../ponte";
import { useCaricamento } from "../stato/caricamento";
import { applicaTema } from "../tema/tema";
import { titoloFinestraAiuto, type DocumentoAiuto } from "./apriAiuto";
import { decodificaAncora } from "./collegamenti";
import { caricaDocumento } from "./documenti";

// The help page's document in its language: the language shown and its switch, the text
// loaded for it, and the theme taken from the preferences.

/** The text is not loaded yet (undefined), unavailable (null), or the Markdown. */
export type Testo = string | null | undefined;

export function linguaValida(v: unknown): v is Lingua {
  return v === "it" || v === "en";
}

// The anchor the page's address points at: its fragment, percent-decoded.
function ancoraDellaPagina(): string | null {
  const frammento = decodificaAncora(window.location.hash.replace(/^#/, ""));
  return frammento === "" ? null : frammento;
}

// The address keeps the language shown, so that a reload shows the same one.
function sostituisciLinguaNellIndirizzo(lingua: Lingua): void {
  const url = new URL(window.location.href);
  url.searchParams.set("lang", lingua);
  window.history.replaceState(window.history.state, "", `${url.pathname}${url.search}${url.hash}`);
}

export interface LinguaAiuto {
  lingua: Lingua;
  /** The language shown, for the handlers that outlive a render. */
  linguaAttuale: RefObject<Lingua>;
  /** The anchor to show after the next load (at first the page address's). */
  ancoraInAttesa: RefObject<string | null>;
  /** Shows the document in another language, landing on an anchor (or at the top). */
  cambiaLingua: (nuova: Lingua, ancora: string | null) => void;
}

/**
 * The language of the help page: the one asked for by the address, else the interface's.
 * Every text of the page follows it; the application's language and preferences do not.
 */
export function useLinguaAiuto(richiesta: string | null | undefined): LinguaAiuto {
  const [lingua, setLingua] = useState<Lingua>(() => (linguaValida(richiesta) ? richiesta : useLingua.leggi().lingua));
  const linguaAttuale = useRef(lingua);
  const ancoraInAttesa = useRef<string | null>(ancoraDellaPagina());

  useLayoutEffect(() => {
    linguaAttuale.current = lingua;
    useLingua.leggi().imposta(lingua);
    document.documentElement.lang = lingua;
  }, [lingua]);

  const cambiaLingua = useCallback((nuova: Lingua, ancora: string | null) => {
    ancoraInAttesa.current = ancora;
    setLingua(nuova);
  }, []);
  return { lingua, linguaAttuale, ancoraInAttesa, cambiaLingua };
}

/** The theme of the preferences, "system" when they cannot be read. */
async function temaDellePreferenze(): Promise<{ tema: string | undefined }> {
  try {
    return { tema: (await api.preferenze())?.tema };
  } catch {
    return { tema: "system" };
  }
}

/** The theme from the preferences: now, whenever the window gains the focus, and when the system's scheme changes. */
export function useTemaAiuto(): void {
  const { dato, ricarica } = useCaricamento("tema", temaDellePreferenze, { dopoScritture: false, avvisa: false });
  useEffect(() => {
    if (dato) applicaTema(dato.tema);
  }, [dato]);
  useEffect(() => {
    window.addEventListener("focus", ricarica);
    const schema = typeof window.matchMedia === "function" ? window.matchMedia("(prefers-color-scheme: dark)") : null;
    schema?.addEventListener("change", ricarica);
    return () => {
      window.removeEventListener("focus", ricarica);
      schema?.removeEventListener("change", ricarica);
    };
  }, [ricarica]);
}

export interface DocumentoCaricato {
  testo: Testo;
  /** Raised by every load that lands: the article is built afresh for each. */
  contatore: number;
}

/**
 * The text of the document in the language shown, loaded again when the language changes;
 * the window's title and the page's address follow the language at once. The text shown
 * stays until the new one lands, and the load of a language another switch overtook is
 * dropped.
 */
export function useDocumentoAiuto(documento: DocumentoAiuto | null, lingua: Lingua): DocumentoCaricato {
  useEffect(() => {
    if (!documento) return;
    const titolo = titoloFinestraAiuto(documento, lingua);
    document.title = titolo;
    if (nellaShell()) invocaComando("finestra:titolo", { titolo }).catch(() => {});
    sostituisciLinguaNellIndirizzo(lingua);
  }, [documento, lingua]);

  // Each answer is an object of its own: the same text loaded again (a language without a
  // text of its own shows the English one) still counts as a new load.
  const { dato } = useCaricamento(
    documento,
    async () => ({ testo: documento ? await caricaDocumento(documento, lingua) : null }),
    { dopoScritture: false, avvisa: false, aggiornamento: lingua },
  );
  const [caricato, setCaricato] = useState<{ dato: typeof dato; contatore: number }>({ dato: null, contatore: 0 });
  if (dato !== null && dato !== caricato.dato) setCaricato({ dato, contatore: caricato.contatore + 1 });
  return { testo: caricato.dato?.testo, contatore: caricato.contatore };
}
