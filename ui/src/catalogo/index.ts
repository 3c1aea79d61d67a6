// The text catalogue and language of the interface.
export {
  catalogo,
  etichettaBase,
  etichettaEnum,
  haTesto,
  interpola,
  traduci,
  type Catalogo,
  type Parametri,
} from "./catalogo";
export {
  formattaData,
  formattaEsponenziale,
  formattaNumero,
  leggiData,
  leggiNumero,
  nomeFile,
  numeroPerCampo,
} from "./formati";
export { localeCorrente, useLingua, type Lingua } from "./lingua";
export { useTraduzione } from "./useTraduzione";
