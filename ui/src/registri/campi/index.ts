// The pieces that edit and show one column of any table: widget inference, the field
// editor, the value display, the reference selects and labels with their shared option
// loads, the risk badge, the SIL texts and the help of sections and fields.
export { AiutoCampo, AiutoSezione, CHIAVE_SEZIONI_CHIUSE, leggiSezioniChiuse } from "./Aiuti";
export { CampoEntita } from "./CampoEntita";
export {
  COLONNE_DATA,
  COLONNE_UTENTE,
  chiaveAiutoCampo,
  chiavePlaceholder,
  nomeEnum,
  widgetDaColonna,
} from "./inferenza";
export { NumeroScientifico, leggiNumeroScientifico } from "./NumeroScientifico";
export { opzioniCaricate, opzioniRiferimento, useOpzioni, useStatoOpzioni, type OpzioneRiferimento } from "./opzioni";
export { EtichettaRiferimento, SelezioneRiferimento } from "./Riferimenti";
export { silMinimo, silTesto } from "./sil";
export { BadgeRischio, ValoreEntita } from "./ValoreEntita";
