import { Select } from "../../componenti/ui";
import { useTraduzione } from "../../catalogo/useTraduzione";
import { useMemo } from "react";
import { useOpzioni, type OpzioneRiferimento } from "./opzioni";

// The select of a reference and the label of a referenced row, both over the options of
// the referenced table.

/**
 * A select of the rows of a table. The empty first option reads "Select…" for a required
 * value and "—" otherwise; choosing it gives null, any row gives its id as a number.
 */
export function SelezioneRiferimento(p: {
  id?: string;
  tabella: string;
  valore: number | null;
  onChange: (valore: number | null) => void;
  disabled?: boolean;
  obbligatorio?: boolean;
  /**
   * Offers only the rows it accepts; the row of the current value stays offered, so a
   * stored value is never shown as empty.
   */
  ammessa?: (opzione: OpzioneRiferimento) => boolean;
}) {
  const t = useTraduzione();
  const tutte = useOpzioni(p.tabella);
  const { ammessa, valore } = p;
  const opzioni = useMemo(
    () => (ammessa ? tutte.filter((o) => o.id === valore || ammessa(o)) : tutte),
    [tutte, ammessa, valore],
  );
  return (
    <Select
      id={p.id}
      value={p.valore === null || p.valore === undefined ? "" : String(p.valore)}
      disabled={p.disabled}
      onChange={(e) => p.onChange(e.target.value === "" ? null : Number(e.target.value))}
    >
      <option value="">{p.obbligatorio ? t("common.select") : "—"}</option>
      {opzioni.map((o) => (
        <option key={o.id} value={String(o.id)}>
          {o.testo}
        </option>
      ))}
    </Select>
  );
}

/** The text of a referenced row; "#" and the id until the rows are loaded or when none has it. */
export function EtichettaRiferimento(p: { tabella: string; id: number | null }) {
  const opzioni = useOpzioni(p.id === null || p.id === undefined ? null : p.tabella);
  if (p.id === null || p.id === undefined) return null;
  const trovata = opzioni.find((o) => o.id === p.id);
  // Isolated like every stored text (see ValoreEntita).
  return <bdi>{trovata ? trovata.testo : `#${p.id}`}</bdi>;
}
