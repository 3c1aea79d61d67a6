// The field editor and value display of any column. (Placeholders until the widgets are
// in place: a text input and the value as text.)
export { CampoEntita, ValoreEntita, AiutoSezione } from "./segnaposto";
