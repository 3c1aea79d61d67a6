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
export { localeCorrente, usaLingua, type Lingua } from "./lingua";
export { usaTraduzione } from "./usaTraduzione";
