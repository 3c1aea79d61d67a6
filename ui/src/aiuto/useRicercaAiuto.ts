import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type RefObject } from "react";
import { localeDi, type Lingua } from "../catalogo/lingua";
import {
  CLASSE_CORRENTE,
  cercaNelDocumento,
  querySiCerca,
  rimuoviEvidenziazioni,
  type RisultatoRicerca,
} from "./ricerca";

// The search of the help page: the query typed in the header, every occurrence in the
// article highlighted, the current one brought into view, Enter and Shift+Enter to move,
// Escape to clear, Ctrl+F (Cmd+F) anywhere to reach the field.

// The query is searched after this pause in typing.
const PAUSA_RICERCA = 200;

export interface RicercaAiuto {
  /** The search field. */
  campo: RefObject<HTMLInputElement | null>;
  /** The text in the field. */
  digitata: string;
  setDigitata: (testo: string) => void;
  /** Whether a query is being searched (the results replace the contents). */
  cercando: boolean;
  risultati: RisultatoRicerca[];
  /** How many occurrences the texts count: "200+" when there are more than those listed. */
  conteggio: number | string;
  /** The index of the current occurrence. */
  corrente: number;
  setCorrente: (indice: number) => void;
  /** Moves to the next (1) or previous (-1) occurrence, wrapping around. */
  sposta: (passo: number) => void;
  cancella: () => void;
  /** The keys of the search field. */
  tasto: (e: KeyboardEvent<HTMLInputElement>) => void;
}

/** The search in the article of load `contatore`, compared in the language shown. */
export function useRicercaAiuto(
  articolo: RefObject<HTMLElement | null>,
  contatore: number,
  linguaAttuale: RefObject<Lingua>,
): RicercaAiuto {
  const [digitata, setDigitata] = useState("");
  const [query, setQuery] = useState("");
  const [risultati, setRisultati] = useState<RisultatoRicerca[]>([]);
  const [oltre, setOltre] = useState(false);
  const [corrente, setCorrente] = useState(0);
  const campo = useRef<HTMLInputElement>(null);

  // The query settles after a pause; every settled query and every load searches afresh.
  useEffect(() => {
    const attesa = window.setTimeout(() => setQuery(digitata.trim()), PAUSA_RICERCA);
    return () => window.clearTimeout(attesa);
  }, [digitata]);

  // The search, its results and the current occurrence (below) are done before the page is
  // painted: the highlights, the list and the scroll to the first one cost one layout of
  // the article, not one each.
  useLayoutEffect(() => {
    const art = articolo.current;
    if (!art || !querySiCerca(query)) {
      if (art) rimuoviEvidenziazioni(art);
      setRisultati([]);
      setOltre(false);
      setCorrente(0);
      return;
    }
    // The search takes away the highlights of the one before.
    const trovati = cercaNelDocumento(art, query, localeDi(linguaAttuale.current));
    setRisultati(trovati.risultati);
    setOltre(trovati.totale > trovati.risultati.length);
    setCorrente(0);
  }, [articolo, linguaAttuale, query, contatore]);

  // The current occurrence marked and brought into view; the one before loses its mark.
  useLayoutEffect(() => {
    const mark = risultati[corrente]?.mark;
    if (!mark) return;
    mark.classList.add(CLASSE_CORRENTE);
    mark.scrollIntoView?.({ block: "center", behavior: "smooth" });
    return () => mark.classList.remove(CLASSE_CORRENTE);
  }, [risultati, corrente]);

  const sposta = useCallback(
    (passo: number) => {
      if (risultati.length === 0) return;
      setCorrente((c) => (c + passo + risultati.length) % risultati.length);
    },
    [risultati.length],
  );

  const cancella = () => {
    setDigitata("");
    setQuery("");
  };

  // Ctrl+F (Cmd+F) anywhere in the window goes to the search field.
  useEffect(() => {
    const suTasto = (e: globalThis.KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "f") {
        e.preventDefault();
        campo.current?.focus();
        campo.current?.select();
      }
    };
    window.addEventListener("keydown", suTasto);
    return () => window.removeEventListener("keydown", suTasto);
  }, []);

  const tasto = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      sposta(e.shiftKey ? -1 : 1);
    } else if (e.key === "Escape") {
      e.preventDefault();
      cancella();
    }
  };

  return {
    campo,
    digitata,
    setDigitata,
    cercando: querySiCerca(query),
    risultati,
    conteggio: oltre ? `${risultati.length}+` : risultati.length,
    corrente,
    setCorrente,
    sposta,
    cancella,
    tasto,
  };
}
