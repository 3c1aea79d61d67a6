// The layers of the catalogue, in the order they are merged (a later layer wins).
// Each layer is one data file per language under en/ and it/; the feature layers and
// the common layer hold the same keys in both halves ("app.name" only in English).

import etichetteEn from "./en/etichette.json";
import etichetteIt from "./it/etichette.json";
import aiutoCampiEn from "./en/aiuto_campi.json";
import aiutoCampiIt from "./it/aiuto_campi.json";
import finestreAiutoEn from "./en/finestre_aiuto.json";
import finestreAiutoIt from "./it/finestre_aiuto.json";
import modelloCalcoloEn from "./en/modello_calcolo.json";
import modelloCalcoloIt from "./it/modello_calcolo.json";
import conformitaEn from "./en/conformita.json";
import conformitaIt from "./it/conformita.json";
import documentiSicurezzaEn from "./en/documenti_sicurezza.json";
import documentiSicurezzaIt from "./it/documenti_sicurezza.json";
import documentiSrsEn from "./en/documenti_srs.json";
import documentiSrsIt from "./it/documenti_srs.json";
import esempioEn from "./en/esempio.json";
import esempioIt from "./it/esempio.json";
import quorvanEn from "./en/quorvan.json";
import quorvanIt from "./it/quorvan.json";
import libreriaDispositiviEn from "./en/libreria_dispositivi.json";
import libreriaDispositiviIt from "./it/libreria_dispositivi.json";
import registriCicloVitaEn from "./en/registri_ciclo_vita.json";
import registriCicloVitaIt from "./it/registri_ciclo_vita.json";
import registriUlterioriEn from "./en/registri_ulteriori.json";
import registriUlterioriIt from "./it/registri_ulteriori.json";
import reportExcelEn from "./en/report_excel.json";
import reportExcelIt from "./it/report_excel.json";
import sifEn from "./en/sif.json";
import sifIt from "./it/sif.json";
import sincronizzazioneEn from "./en/sincronizzazione.json";
import sincronizzazioneIt from "./it/sincronizzazione.json";
import validazioneEn from "./en/validazione.json";
import validazioneIt from "./it/validazione.json";
import comuneEn from "./en/comune.json";
import comuneIt from "./it/comune.json";

export interface Strato {
  nome: string;
  en: Readonly<Record<string, string>>;
  it: Readonly<Record<string, string>>;
}

export const STRATI: readonly Strato[] = [
  // curated labels of fields and enumerated values
  { nome: "etichette", en: etichetteEn, it: etichetteIt },
  // section and field help of the forms, example values of the SRS fields
  { nome: "aiuto_campi", en: aiutoCampiEn, it: aiutoCampiIt },
  // help windows
  { nome: "finestre_aiuto", en: finestreAiutoEn, it: finestreAiutoIt },
  // calculation model
  { nome: "modello_calcolo", en: modelloCalcoloEn, it: modelloCalcoloIt },
  // conformity findings
  { nome: "conformita", en: conformitaEn, it: conformitaIt },
  // safety documents (FSMP, overall SRS)
  { nome: "documenti_sicurezza", en: documentiSicurezzaEn, it: documentiSicurezzaIt },
  // controlled documents and SRS
  { nome: "documenti_srs", en: documentiSrsEn, it: documentiSrsIt },
  // example project
  { nome: "esempio", en: esempioEn, it: esempioIt },
  // import of the sibling product's exports
  { nome: "quorvan", en: quorvanEn, it: quorvanIt },
  // device library and project devices
  { nome: "libreria_dispositivi", en: libreriaDispositiviEn, it: libreriaDispositiviIt },
  // lifecycle registers: FSA, competence, modifications, operation
  { nome: "registri_ciclo_vita", en: registriCicloVitaEn, it: registriCicloVitaIt },
  // further registers: cybersecurity, application programs, audits
  { nome: "registri_ulteriori", en: registriUlterioriEn, it: registriUlterioriIt },
  // reports and Excel
  { nome: "report_excel", en: reportExcelEn, it: reportExcelIt },
  // SIF, verification, LOPA, HAZOP, C&E
  { nome: "sif", en: sifEn, it: sifIt },
  // synchronisation and cloning
  { nome: "sincronizzazione", en: sincronizzazioneEn, it: sincronizzazioneIt },
  // tool validation
  { nome: "validazione", en: validazioneEn, it: validazioneIt },
  // common texts: product, shell, navigation, sign-in, users, versions, core errors
  { nome: "comune", en: comuneEn, it: comuneIt },
];
