import { useEffect, useState } from "react";
import { formattaData, leggiData, leggiNumero, numeroPerCampo } from "../../catalogo/formati";
import { useLingua } from "../../catalogo/lingua";
import { useModificheNonSalvate } from "../../stato/modifiche";
import { useTraduzione } from "../../catalogo/useTraduzione";
import { classi, Input } from "../../componenti/ui";
import { messaggioNonLetto, useSegnaNonLetto } from "./testiNonLetti";

// Dates and plain numbers typed as text in the interface language's own form, never in
// the system's: a date as 14/01/2026 in both languages, a number with the language's
// decimal mark (0,5 in Italian). Like the scientific input, the box holds the typed text
// and the value is read when the box is left or Enter is pressed; a text that is no date
// or number stays in the box, marked. The typed text is an unsaved edit from the first key.

/** A text box whose text is read into a value when left or on Enter. */
export function CampoConferma<T>(p: {
  id?: string;
  name?: string;
  valore: T | null;
  mostra: (valore: T | null) => string;
  leggi: (testo: string) => T | null | undefined;
  onChange: (valore: T | null) => void;
  disabled?: boolean;
  placeholder?: string;
  inputMode?: "decimal" | "numeric" | "text";
  className?: string;
  dopo?: string;
  /** The field's label, naming it when its text cannot be read. */
  etichetta?: string;
  tipo: "numero" | "data";
}) {
  const { mostra } = p;
  const [testo, impostaTesto] = useState(() => mostra(p.valore));
  const [nonLetto, setNonLetto] = useState(false);
  const segna = useSegnaNonLetto();
  // A new value (another row, a saved copy, the language) shows in the box.
  const mostrato = mostra(p.valore);
  useEffect(() => {
    impostaTesto(mostrato);
    setNonLetto(false);
    segna(null);
  }, [mostrato, segna]);
  // A text typed and not yet read is an edit from its first key: a way out taken before
  // the box is left (Escape, the window's close button) asks first. Once the user agrees
  // to drop it, the box shows its value again.
  useModificheNonSalvate(!p.disabled && testo !== mostrato, () => {
    impostaTesto(mostrato);
    setNonLetto(false);
    segna(null);
  });

  const conferma = () => {
    if (testo === mostrato) {
      if (nonLetto) {
        setNonLetto(false);
        segna(null);
      }
      return;
    }
    const letto = p.leggi(testo);
    if (letto === undefined) {
      // Kept as typed and marked: the form names the field and saves nothing meanwhile.
      setNonLetto(true);
      segna({ etichetta: p.etichetta ?? "", testo, tipo: p.tipo });
      return;
    }
    setNonLetto(false);
    segna(null);
    impostaTesto(mostra(letto));
    p.onChange(letto);
  };

  const casella = (
    <Input
      id={p.id}
      name={p.name}
      type="text"
      inputMode={p.inputMode}
      autoComplete="off"
      className={classi(p.className, nonLetto && "border-destructive ring-1 ring-destructive")}
      aria-invalid={nonLetto || undefined}
      // The reason shows on the box itself too, before any save names it.
      title={nonLetto ? messaggioNonLetto({ etichetta: p.etichetta ?? "", testo, tipo: p.tipo }) : undefined}
      data-non-letto={nonLetto ? "" : undefined}
      value={testo}
      disabled={p.disabled}
      placeholder={p.placeholder}
      onChange={(e) => impostaTesto(e.target.value)}
      onBlur={conferma}
      onKeyDown={(e) => {
        if (e.key === "Enter") conferma();
      }}
    />
  );
  if (p.dopo === undefined) return casella;
  return (
    <div className="flex items-center gap-1.5">
      {casella}
      <span className="text-sm text-muted-foreground">{p.dopo}</span>
    </div>
  );
}

/** A calendar date, typed and shown as day/month/year; stored as YYYY-MM-DD, empty as null. */
export function CampoData(p: {
  id?: string;
  valore: unknown;
  onChange: (valore: string | null) => void;
  disabled?: boolean;
  placeholder?: string;
  etichetta?: string;
}) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const valore = typeof p.valore === "string" && p.valore !== "" ? p.valore.slice(0, 10) : null;
  return (
    <CampoConferma<string>
      id={p.id}
      valore={valore}
      mostra={(v) => (v === null ? "" : formattaData(v, lingua))}
      leggi={leggiData}
      onChange={p.onChange}
      disabled={p.disabled}
      placeholder={p.disabled ? undefined : (p.placeholder ?? t("common.datePlaceholder"))}
      inputMode="numeric"
      className="tabular-nums"
      etichetta={p.etichetta}
      tipo="data"
    />
  );
}

/**
 * A plain number in the interface language's form. `scala` multiplies what is shown (100
 * for a fraction edited as a percentage); `intero` refuses a number with decimals.
 */
export function CampoNumero(p: {
  id?: string;
  name?: string;
  valore: unknown;
  onChange: (valore: number | null) => void;
  disabled?: boolean;
  placeholder?: string;
  intero?: boolean;
  scala?: number;
  dopo?: string;
  etichetta?: string;
}) {
  const lingua = useLingua((s) => s.lingua);
  const scala = p.scala ?? 1;
  const valore = typeof p.valore === "number" && Number.isFinite(p.valore) ? p.valore : null;
  // Shown scaled and rounded to four decimals (0.9 → 90, not 90.00000000000001; 0.861111… →
  // 86.1111); a value left untouched is not written back, so the rounding changes nothing.
  const mostra = (v: number | null) =>
    v === null ? "" : numeroPerCampo(scala === 1 ? v : Number((v * scala).toFixed(4)), lingua);
  const leggi = (testo: string) => {
    const n = leggiNumero(testo, lingua);
    if (n === null || n === undefined) return n;
    if (p.intero && !Number.isInteger(n)) return undefined;
    return scala === 1 ? n : Number((n / scala).toPrecision(12));
  };
  return (
    <CampoConferma<number>
      id={p.id}
      name={p.name}
      valore={valore}
      mostra={mostra}
      leggi={leggi}
      onChange={p.onChange}
      disabled={p.disabled}
      placeholder={p.placeholder}
      inputMode={p.intero ? "numeric" : "decimal"}
      className="tabular-nums"
      dopo={p.dopo}
      etichetta={p.etichetta}
      tipo="numero"
    />
  );
}
