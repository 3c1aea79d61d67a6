// The view that the tests of the field widgets give `sif`, the only table with a view
// there (the tests replace the view module with it, so that row labels do not depend on
// the real definitions).
import type { VistaEntita } from "../tipi";

export const VISTA_SIF: VistaEntita = {
  tabella: "sif",
  titolo: "nav.sifs",
  colonne: ["sif_id", "title"],
  etichetta: (r) => [r.sif_id, r.title].filter((v) => v !== null && v !== undefined && v !== "").join(" — "),
  ruoli: [],
  sezioni: [],
};
