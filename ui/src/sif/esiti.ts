import { api, type Riga } from "../api";
import { useCaricamento } from "../stato/caricamento";
import { eOggetto, figureDiverse, numero, sottosistemiVuoti, type Sottosistema } from "./logica";

// What the SIF list and the SIF header say of each SIF beside its stored results: whether
// its current data leave a subsystem without devices (no SIL can be claimed) and whether
// its current figures differ from those of its current verification revision.

export interface EsitoSif {
  /** Subsystems of the current data without devices. */
  vuoti: Sottosistema[];
  /** Number of the current verification revision; null when the SIF has none. */
  revisione: number | null;
  /** The current figures differ from those of that revision. */
  modificata: boolean;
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

/** The state of one SIF from its live evaluation and its current revision row. */
export function esitoSif(valutazione: Riga, revisione: Riga | undefined): EsitoSif {
  return {
    vuoti: sottosistemiVuoti(valutazione),
    revisione: revisione ? numero(revisione.revision_number) : null,
    modificata: revisione !== undefined && figureDiverse(valutazione, revisione),
  };
}

/** The state of each SIF among `elenco`; a SIF whose calculation fails has none. */
async function caricaEsiti(elenco: readonly number[]): Promise<Map<number, EsitoSif>> {
  const filtri: Riga = elenco.length === 1 ? { is_current: 1, sif_id: elenco[0] } : { is_current: 1 };
  let correnti = new Map<number, Riga>();
  try {
    const righe = await api.elenco("sil_verification", filtri, COLONNE_FIGURE);
    correnti = revisioniCorrenti(Array.isArray(righe) ? righe : []);
  } catch {
    // Without the revisions the SIFs show only their current data's state.
  }
  const out = new Map<number, EsitoSif>();
  for (const id of elenco) {
    try {
      const r = await api.sifAnteprimaCalcolo(id);
      if (eOggetto(r) && eOggetto(r.valutazione)) out.set(id, esitoSif(r.valutazione, correnti.get(id)));
    } catch {
      // A calculation that fails is shown on the calculation tab, not here.
    }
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
