import type { ComponentType } from "react";
import { SchermataCyber } from "../analisi/SchermataCyber";
import { schermateAnalisi } from "../analisi/SchermateAnalisi";
import { schermateProgetto } from "../analisi/SchermateProgetto";
import { SchermataCruscotto } from "../cruscotto/SchermataCruscotto";
import { SchermataDocumentoSicurezza } from "../docmd/SchermataDocumentoSicurezza";
import { SchermataDocumenti } from "../documenti/SchermataDocumenti";
import { SchermataEsercizio } from "../esercizio/SchermataEsercizio";
import { SchermataAudit, SchermataCompetenze, SchermataValutazioni } from "../gestione/SchermateGestione";
import { SchermataLibreria } from "../libreria/SchermataLibreria";
import { SchermataModifiche } from "../modifiche/SchermataModifiche";
import { SchermataProgrammi } from "../modifiche/SchermataProgrammi";
import { SchermataProve, SchermataValidazioni, SchermataVerifiche } from "../prove/SchermateProve";
import { SchermataDatiProgetto } from "../schermate/SchermataDatiProgetto";
import { SchermataImpostazioni } from "../schermate/SchermataImpostazioni";
import { SchermataUtenti } from "../schermate/SchermataUtenti";
import { SchermataVersioni } from "../schermate/SchermataVersioni";
import { SchermataSync } from "../sincronizzazione/SchermataSync";
import { SchermataSif } from "../sif/SchermataSif";
import { SchermataSrs } from "../srs/SchermataSrs";
import { SchermataExcel } from "../stampe/SchermataExcel";
import { SchermataReport } from "../stampe/SchermataReport";
import { SchermataValidazione } from "../stampe/SchermataValidazione";
import { useNavigazione } from "../stato/navigazione";

// The screen map: from screen id to the screen shown for it, one entry per menu entry.
// "fsmp" and "srsDocument" both show the safety-document editor, with the document kind
// "fsmp" and "srs_overall".

export const schermate: Readonly<Record<string, ComponentType>> = {
  dashboard: SchermataCruscotto,
  hazards: schermateAnalisi.hazards,
  hazop: schermateAnalisi.hazop,
  lopa: schermateAnalisi.lopa,
  riskMatrix: schermateAnalisi.riskMatrix,
  cybersecurity: SchermataCyber,
  ceMatrices: schermateProgetto.ceMatrices,
  sifs: SchermataSif,
  devices: schermateProgetto.devices,
  srs: SchermataSrs,
  applicationPrograms: SchermataProgrammi,
  verifications: SchermataVerifiche,
  validations: SchermataValidazioni,
  proofTests: SchermataProve,
  operations: SchermataEsercizio,
  documents: SchermataDocumenti,
  fsmp: () => <SchermataDocumentoSicurezza tipo="fsmp" />,
  srsDocument: () => <SchermataDocumentoSicurezza tipo="srs_overall" />,
  fsAssessments: SchermataValutazioni,
  audits: SchermataAudit,
  competence: SchermataCompetenze,
  modifications: SchermataModifiche,
  reports: SchermataReport,
  excel: SchermataExcel,
  toolValidation: SchermataValidazione,
  projectInfo: SchermataDatiProgetto,
  versions: SchermataVersioni,
  sync: SchermataSync,
  library: SchermataLibreria,
  users: SchermataUtenti,
  settings: SchermataImpostazioni,
};

/** The screen of an id; an id the map does not hold (nor an inherited name) gives the dashboard. */
export function schermataDi(id: string): ComponentType {
  return Object.prototype.hasOwnProperty.call(schermate, id) ? schermate[id] : schermate.dashboard;
}

/** The screen that the navigation names, from the screen map. */
export function SchermataCorrente() {
  const id = useNavigazione((s) => s.schermata);
  const Schermata = schermataDi(id);
  // A new screen starts with a state of its own, even when two ids share a component.
  return <Schermata key={id} />;
}
