import { api, type Riga } from "../api";
import { useCaricamento } from "../stato/caricamento";
import {
  datiMancanti,
  eOggetto,
  figureDiverse,
  numero,
  sottosistemiVuoti,
  vuotiRevisione,
  type DatoMancante,
  type Sottosistema,
} from "./logica";

// What the SIF list, the SIF header and the verification overview say of each SIF beside
// its stored results: whether its current data leave a subsystem without devices (no SIL
// can be claimed), whether its current figures differ from those of its current
// verification revision, and whether that revision itself was calculated with a subsystem
// without devices (its stored figures then claim nothing).

export interface EsitoSif {
  /** Incomplete subsystems of the current data (without devices, or a device without a needed failure rate). */
  vuoti: Sottosistema[];
  /** The devices of the current data without a needed failure rate. */
  mancanti: DatoMancante[];
  /** Number of the current verification revision; null when the SIF has none. */
  revisione: number | null;
  /** The current figures differ from those of that revision. */
  modificata: boolean;
  /** Subsystems without devices in the calculation stored with that revision. */
  vuotiVerificati: Sottosistema[];
}

/** The columns of a revision that its figures are compared on. */
export const COLONNE_FIGURE = [
  "sif_id",
  "revision_number",
  "demand_mode",
  "probability_metric_value",
  "pfd_calculated",
  "pfd_input",
  "pfd_logic",
  "pfd_output",
  "sil_by_probability",
  "sil_architecture",
] as const;

/** The current revision of each SIF among current rows: the highest revision number. */
export function revisioniCorrenti(righe: readonly Riga[]): Map<number, Riga> {
  const out = new Map<number, Riga>();
  for (const r of righe) {
    const sif = numero(r.sif_id);
    if (sif === null) continue;
    const prima = out.get(sif);
    if (!prima || (numero(r.revision_number) ?? 0) > (numero(prima.revision_number) ?? 0)) out.set(sif, r);
  }
  return out;
}

/**
 * The state of one SIF from its live evaluation and its current revision row (whose
 * stored calculation, when the row holds it, says whether the revision is incomplete).
 */
export function esitoSif(valutazione: Riga, revisione: Riga | undefined): EsitoSif {
  return {
    vuoti: sottosistemiVuoti(valutazione),
    mancanti: datiMancanti(valutazione),
    revisione: revisione ? numero(revisione.revision_number) : null,
    modificata: revisione !== undefined && figureDiverse(valutazione, revisione),
    vuotiVerificati: revisione ? vuotiRevisione(revisione) : [],
  };
}

/** The state of a SIF whose live calculation fails: only what its current revision says. */
function esitoSenzaCalcolo(revisione: Riga | undefined): EsitoSif | null {
  if (!revisione) return null;
  const vuotiVerificati = vuotiRevisione(revisione);
  if (vuotiVerificati.length === 0) return null;
  return { vuoti: [], mancanti: [], revisione: numero(revisione.revision_number), modificata: false, vuotiVerificati };
}

/**
 * The current revisions of the SIFs among `filtri`, each with its stored calculation when
 * that can be incomplete: only a revision that claims no SIL (SIL achieved 0) can have
 * been calculated with a subsystem without devices, so only those calculations are read.
 */
async function caricaCorrenti(filtri: Riga): Promise<Map<number, Riga>> {
  const righe = await api.elenco("sil_verification", filtri, [...COLONNE_FIGURE, "sil_achieved"]);
  const correnti = revisioniCorrenti(Array.isArray(righe) ? righe : []);
  if (![...correnti.values()].some((r) => r.sil_achieved === 0)) return correnti;
  const senzaSil = await api.elenco("sil_verification", { ...filtri, sil_achieved: 0 }, [
    "sif_id",
    "revision_number",
    "calculation_breakdown_snapshot",
  ]);
  for (const r of Array.isArray(senzaSil) ? senzaSil : []) {
    const sif = numero(r.sif_id);
    const corrente = sif === null ? undefined : correnti.get(sif);
    if (corrente && corrente.revision_number === r.revision_number) {
      corrente.calculation_breakdown_snapshot = r.calculation_breakdown_snapshot;
    }
  }
  return correnti;
}

/** The state of each SIF among `elenco`; a SIF whose calculation fails has only its revision's. */
async function caricaEsiti(elenco: readonly number[]): Promise<Map<number, EsitoSif>> {
  const filtri: Riga = elenco.length === 1 ? { is_current: 1, sif_id: elenco[0] } : { is_current: 1 };
  let correnti = new Map<number, Riga>();
  try {
    correnti = await caricaCorrenti(filtri);
  } catch {
    // Without the revisions the SIFs show only their current data's state.
  }
  const out = new Map<number, EsitoSif>();
  for (const id of elenco) {
    let esito: EsitoSif | null = null;
    try {
      const r = await api.sifAnteprimaCalcolo(id);
      if (eOggetto(r) && eOggetto(r.valutazione)) esito = esitoSif(r.valutazione, correnti.get(id));
    } catch {
      // A calculation that fails is shown on the calculation tab, not here.
    }
    esito ??= esitoSenzaCalcolo(correnti.get(id));
    if (esito) out.set(id, esito);
  }
  return out;
}

const NESSUNO: Map<number, EsitoSif> = new Map();

/**
 * The state of each SIF of the list, computed again after every write of the page. A SIF
 * whose calculation fails (missing high-demand data) has no state.
 */
export function useEsitiSif(ids: readonly number[]): Map<number, EsitoSif> {
  const chiave = ids.join(",");
  const { dato } = useCaricamento(`sif-esiti:${chiave}`, () =>
    caricaEsiti(chiave === "" ? [] : chiave.split(",").map(Number)),
  );
  return dato ?? NESSUNO;
}
