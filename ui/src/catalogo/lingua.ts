import { creaStore } from "../creaStore";

// The interface language. It is separate from the language of generated content:
// screens pass it as `lingua` to the commands that generate reports and documents.

export type Lingua = "it" | "en";

export interface StatoLingua {
  lingua: Lingua;
  imposta: (lingua: Lingua) => void;
}

/** The language store: "en" until start-up applies the stored preference. */
export const useLingua = creaStore<StatoLingua>((scrivi) => ({
  lingua: "en",
  imposta: (lingua) => scrivi({ lingua }),
}));

export type Locale = "it-IT" | "en-GB";

export function localeDi(lingua: Lingua): Locale {
  return lingua === "it" ? "it-IT" : "en-GB";
}

/** The locale of the current language: "it-IT" or "en-GB". */
export function localeCorrente(): Locale {
  return localeDi(useLingua.leggi().lingua);
}
