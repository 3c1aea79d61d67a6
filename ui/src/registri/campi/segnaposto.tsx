import type { SezioneVista, TipoWidget } from "../tipi";

export function CampoEntita(p: {
  tabella: string;
  colonna: string;
  valore: unknown;
  onChange: (valore: unknown) => void;
  widget?: TipoWidget;
  disabled?: boolean;
}) {
  return (
    <label>
      {p.colonna}
      <input
        name={p.colonna}
        disabled={p.disabled}
        value={p.valore === null || p.valore === undefined ? "" : String(p.valore)}
        onChange={(e) => p.onChange(e.target.value)}
      />
    </label>
  );
}

export function ValoreEntita(p: { tabella: string; colonna: string; valore: unknown; widget?: TipoWidget }) {
  return p.valore === null || p.valore === undefined ? null : <>{String(p.valore)}</>;
}

export function AiutoSezione({ sezione }: { sezione: SezioneVista }) {
  return sezione.titolo ? <h3>{sezione.titolo}</h3> : null;
}
