import { formattaEsponenziale, leggiNumero } from "../../catalogo/formati";
import { useLingua, type Lingua } from "../../catalogo/lingua";
import { CampoConferma } from "./CampiTesto";

// A number typed and shown in exponent form (probabilities, failure rates, frequencies).
// The box holds the typed text; the number is read when the box is left or Enter is
// pressed, so a half-typed exponent is never taken for a value, and a text that is no
// number stays marked in the box (the shared behaviour of the typed fields).

/** The box's text for a value: 1.000E-03 (1,000E-03 in Italian), empty for no number. */
function testoDi(valore: number | null, lingua: Lingua): string {
  return typeof valore === "number" && Number.isFinite(valore) ? formattaEsponenziale(valore, 3, lingua) : "";
}

/**
 * Reads a typed text as every numeric box of the window does (`leggiNumero`): null for an
 * empty one, undefined for one that is no number or that a grouping mark makes ambiguous
 * (1,500 in English, 1.500 in Italian).
 */
export function leggiNumeroScientifico(testo: string, lingua?: Lingua): number | null | undefined {
  return leggiNumero(testo, lingua);
}

export function NumeroScientifico(p: {
  id?: string;
  valore: number | null;
  onChange: (valore: number | null) => void;
  disabled?: boolean;
  placeholder?: string;
  /** The field's label, naming it when its text cannot be read. */
  etichetta?: string;
}) {
  const lingua = useLingua((s) => s.lingua);
  return (
    <CampoConferma<number>
      id={p.id}
      valore={typeof p.valore === "number" && Number.isFinite(p.valore) ? p.valore : null}
      // The text as shown is the value itself: an untouched box is not read back, so its
      // rounded digits never replace the value.
      mostra={(v) => testoDi(v, lingua)}
      leggi={(testo) => leggiNumero(testo, lingua)}
      onChange={p.onChange}
      disabled={p.disabled}
      placeholder={p.placeholder ?? (lingua === "it" ? "1,0E-03" : "1.0E-03")}
      inputMode="decimal"
      className="font-mono tabular-nums"
      etichetta={p.etichetta}
      tipo="numero"
    />
  );
}
