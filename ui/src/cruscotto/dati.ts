import { useMemo } from "react";
import { api, type Riga } from "../api";
import { FALLITO, tentaComando } from "../stato/avvisi";
import { useCaricamento } from "../stato/caricamento";
import type { DatiCruscotto } from "./logica";

// The dashboard's reading: the rows of twelve tables, each with only the columns its
// counters, deadlines and attention lines use, so that a project of many thousands of
// hazards and documents still opens on it at once.

type Fonte = keyof DatiCruscotto | "progetto";

/** The table of each source and the columns read of it. */
export const FONTI_CRUSCOTTO: Record<Fonte, { tabella: string; colonne: readonly string[]; filtri?: Riga }> = {
  progetto: { tabella: "project", colonne: ["id", "name", "project_code", "client"] },
  pericoli: { tabella: "hazard", colonne: ["id", "risk_level"] },
  sif: { tabella: "sif", colonne: ["id", "sif_id", "sil_achieved", "sil_target"] },
  // The current revisions, whose stored calculation says whether a SIF is incomplete.
  verifiche: {
    tabella: "sil_verification",
    colonne: ["id", "sif_id", "revision_number", "calculation_breakdown_snapshot"],
    filtri: { is_current: 1 },
  },
  documenti: {
    tabella: "document",
    colonne: ["id", "document_number", "status", "next_review_date", "expiry_date"],
  },
  proofTest: { tabella: "proof_test", colonne: ["id", "sif_id", "test_date", "next_test_date"] },
  bypass: { tabella: "sif_bypass", colonne: ["id", "sif_id", "status", "planned_end_date"] },
  valutazioni: { tabella: "fs_assessment", colonne: ["id", "stage", "title", "status", "planned_date"] },
  competenze: { tabella: "competence_record", colonne: ["id", "person_name", "next_review_date"] },
  modifiche: { tabella: "modification_request", colonne: ["id", "status"] },
  rischiCyber: { tabella: "cyber_risk", colonne: ["id", "risk_number", "status", "review_date"] },
  audit: {
    tabella: "fs_audit",
    colonne: ["id", "audit_number", "title", "status", "planned_date", "follow_up_date"],
  },
};

const FONTI = Object.keys(FONTI_CRUSCOTTO) as Fonte[];

export interface LetturaCruscotto {
  /** The project row, when there is one. */
  progetto: Riga | undefined;
  dati: DatiCruscotto;
  /** False until the first reading has come in. */
  caricato: boolean;
}

const VUOTE: Record<Fonte, Riga[]> = Object.fromEntries(FONTI.map((f) => [f, []])) as unknown as Record<Fonte, Riga[]>;

/**
 * The dashboard's sources, read again after every write (the revision). They are asked
 * together and shown together, once all have answered: one drawing of the screen rather
 * than one per source. A source that fails shows the error notice and keeps the rows it
 * had (none at first); an answer arriving after a newer reading, or after the screen
 * went, is dropped.
 */
export function useDatiCruscotto(): LetturaCruscotto {
  // Each source's failure is told by its own notice; a source that failed keeps the rows
  // shown until then, which this render's reading holds.
  const { dato } = useCaricamento<Record<Fonte, Riga[]>>(
    "cruscotto",
    async () => {
      const risposte = await Promise.all(
        FONTI.map((f) => {
          const { tabella, colonne, filtri } = FONTI_CRUSCOTTO[f];
          return tentaComando(() => api.elenco(tabella, filtri ?? null, colonne));
        }),
      );
      const righe: Record<Fonte, Riga[]> = { ...(dato ?? VUOTE) };
      FONTI.forEach((f, i) => {
        const r = risposte[i];
        if (r !== FALLITO) righe[f] = Array.isArray(r) ? r : [];
      });
      return righe;
    },
    { avvisa: false },
  );

  return useMemo(() => {
    const { progetto, ...dati } = dato ?? VUOTE;
    return { progetto: progetto[0], dati, caricato: dato !== null };
  }, [dato]);
}
