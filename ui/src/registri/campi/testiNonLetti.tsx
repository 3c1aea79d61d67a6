import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useId,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from "react";
import { traduci } from "../../catalogo/catalogo";
import { letturaAmbigua } from "../../catalogo/formati";

// A field whose text is read into a value (numbers, dates) never drops what was typed:
// a text it cannot read stays in the box, marked, and the form around it learns of it.
// The form then refuses to save, naming the field by its label, and counts the text as
// an unsaved edit, until the field holds something it can read again.

/** What a field holds that it could not read. */
export interface TestoNonLetto {
  etichetta: string;
  testo: string;
  tipo: "numero" | "data";
}

interface Registro {
  segna(id: string, voce: TestoNonLetto | null): void;
}

const ContestoTestiNonLetti = createContext<Registro | null>(null);

/**
 * For a field: gives the function that records whether its box holds an unreadable text
 * (null once it reads again). The record goes when the field goes.
 */
export function useSegnaNonLetto(): (voce: TestoNonLetto | null) => void {
  const registro = useContext(ContestoTestiNonLetti);
  const id = useId();
  useEffect(() => () => registro?.segna(id, null), [registro, id]);
  return useCallback((voce) => registro?.segna(id, voce), [registro, id]);
}

/** The message naming every unreadable field, one line each; null when there is none. */
export function messaggioNonLetti(voci: readonly TestoNonLetto[]): string | null {
  if (voci.length === 0) return null;
  return voci.map(messaggioNonLetto).join("\n");
}

/**
 * The message naming one unreadable field. A number that a plain field refuses because a
 * grouping mark makes it mean two values asks for one of the two written plainly.
 */
export function messaggioNonLetto(v: TestoNonLetto): string {
  const parametri = { field: v.etichetta, text: v.testo.trim() };
  if (v.tipo === "data") return traduci("common.notADate", parametri);
  const ambigua = letturaAmbigua(v.testo);
  if (ambigua) {
    return traduci("common.ambiguousNumber", { ...parametri, thousands: ambigua.migliaia, decimal: ambigua.decimale });
  }
  return traduci("common.notANumber", parametri);
}

/**
 * For a form: `Ambito` wraps its fields; `nonLetti()` gives the message naming the fields
 * that hold an unreadable text now (null when none), read at the moment of saving, also
 * right after a field was left; `presenti` says whether any field holds one (for the
 * unsaved-edits guard).
 */
export function useTestiNonLetti(): {
  Ambito: (p: { children: ReactNode }) => ReactNode;
  nonLetti: () => string | null;
  presenti: boolean;
} {
  const voci = useRef(new Map<string, TestoNonLetto>());
  const [quanti, setQuanti] = useState(0);
  const registro = useMemo<Registro>(
    () => ({
      segna(id, voce) {
        if (voce === null) voci.current.delete(id);
        else voci.current.set(id, voce);
        setQuanti(voci.current.size);
      },
    }),
    [],
  );
  const Ambito = useCallback(
    (p: { children: ReactNode }) => (
      <ContestoTestiNonLetti.Provider value={registro}>{p.children}</ContestoTestiNonLetti.Provider>
    ),
    [registro],
  );
  const nonLetti = useCallback(() => messaggioNonLetti([...voci.current.values()]), []);
  return { Ambito, nonLetti, presenti: quanti > 0 };
}
