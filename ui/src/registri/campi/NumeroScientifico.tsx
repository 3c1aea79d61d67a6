import { useEffect, useState } from "react";
import { formattaEsponenziale } from "../../catalogo/formati";
import { usaLingua, type Lingua } from "../../catalogo/lingua";
import { Input } from "../../componenti/ui";

// A number typed and shown in exponent form (probabilities, failure rates, frequencies).
// The box holds the typed text; the number is read when the box is left or Enter is
// pressed, so a half-typed exponent is never taken for a value.

/** The box's text for a value: 1.000E-03 (1,000E-03 in Italian), empty for no number. */
function testoDi(valore: number | null, lingua: Lingua): string {
  return typeof valore === "number" && Number.isFinite(valore) ? formattaEsponenziale(valore, 3, lingua) : "";
}

// A decimal number, plain or with an exponent: 0.001, .5, 1e-3, 1.5E-04.
const NUMERO = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

/** Reads a typed text: null for an empty one, undefined for one that is not a number. */
export function leggiNumeroScientifico(testo: string): number | null | undefined {
  const t = testo.trim().replace(",", ".");
  if (t === "") return null;
  if (!NUMERO.test(t)) return undefined;
  const n = Number(t);
  return Number.isFinite(n) ? n : undefined;
}

export function NumeroScientifico(p: {
  id?: string;
  valore: number | null;
  onChange: (valore: number | null) => void;
  disabled?: boolean;
  placeholder?: string;
}) {
  const lingua = usaLingua((s) => s.lingua);
  const [testo, impostaTesto] = useState(() => testoDi(p.valore, lingua));
  useEffect(() => impostaTesto(testoDi(p.valore, lingua)), [p.valore, lingua]);

  const conferma = () => {
    // The text as shown is the value itself: reading back its rounded digits would change it.
    if (testo === testoDi(p.valore, lingua)) return;
    const letto = leggiNumeroScientifico(testo);
    if (letto === undefined) {
      // Not a number: the previous value comes back, in its plain form.
      impostaTesto(typeof p.valore === "number" && Number.isFinite(p.valore) ? String(p.valore) : "");
      return;
    }
    impostaTesto(testoDi(letto, lingua));
    p.onChange(letto);
  };

  return (
    <Input
      id={p.id}
      type="text"
      inputMode="decimal"
      className="font-mono tabular-nums"
      value={testo}
      disabled={p.disabled}
      placeholder={p.placeholder ?? (lingua === "it" ? "1,0E-03" : "1.0E-03")}
      onChange={(e) => impostaTesto(e.target.value)}
      onBlur={conferma}
      onKeyDown={(e) => {
        if (e.key === "Enter") conferma();
      }}
    />
  );
}
