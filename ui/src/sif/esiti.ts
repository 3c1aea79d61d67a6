import { api, type Riga } from "../api";
import { useCaricamento } from "../stato/caricamento";
import { testo } from "../componenti/testo";
import { eOggetto, numero, SOTTOSISTEMI, vuotiRevisione, type DatoMancante, type Sottosistema } from "./logica";

// What the SIF list, the SIF header, the calculation tab and the verification overview say
// of each SIF beside its stored results: whether its current data leave a subsystem without
// devices or a device without its failure rate (no SIL can be claimed), whether its current
// figures differ from those of its current verification revision, and whether that
// revision itself was calculated incomplete. The standing is the back end's, the one every
// print states (the `stato` of the live calculation's answer).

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

/** The columns of a current revision read to state the SIF's standing without its live calculation. */
export const COLONNE_REVISIONE = ["sif_id", "revision_number", "sil_achieved"] as const;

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

function sottosistemi(v: unknown): Sottosistema[] {
  return Array.isArray(v) ? SOTTOSISTEMI.filter((s) => v.includes(s)) : [];
}

function mancanti(v: unknown): DatoMancante[] {
  if (!Array.isArray(v)) return [];
  return v.filter(eOggetto).flatMap((m) => {
    const [s] = sottosistemi([m.sottosistema]);
    return s ? [{ sottosistema: s, dispositivo: testo(m.dispositivo), campo: testo(m.campo) }] : [];
  });
}

/** The standing of a SIF as the live calculation's answer states it (its member `stato`). */
export function esitoDaStato(stato: Riga): EsitoSif {
  return {
    vuoti: sottosistemi(stato.vuoti),
    mancanti: mancanti(stato.mancanti),
    revisione: numero(stato.revisione),
    modificata: stato.modificata === true,
    vuotiVerificati: sottosistemi(stato.vuotiVerificati),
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
  const righe = await api.elenco("sil_verification", filtri, [...COLONNE_REVISIONE]);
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
  const out = new Map<number, EsitoSif>();
  const senzaCalcolo: number[] = [];
  for (const id of elenco) {
    try {
      const r = await api.sifAnteprimaCalcolo(id);
      if (eOggetto(r) && eOggetto(r.stato)) out.set(id, esitoDaStato(r.stato));
      else senzaCalcolo.push(id);
    } catch {
      // A calculation that fails is shown on the calculation tab; its revision still speaks.
      senzaCalcolo.push(id);
    }
  }
  if (senzaCalcolo.length === 0) return out;
  const filtri: Riga = senzaCalcolo.length === 1 ? { is_current: 1, sif_id: senzaCalcolo[0] } : { is_current: 1 };
  try {
    const correnti = await caricaCorrenti(filtri);
    for (const id of senzaCalcolo) {
      const esito = esitoSenzaCalcolo(correnti.get(id));
      if (esito) out.set(id, esito);
    }
  } catch {
    // Without the revisions those SIFs have no state.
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
