// Light or dark: the page's root element carries the theme as data-theme, and the
// colour tokens of both themes are keyed to that attribute.

/** The theme the page shows. */
export type Tema = "light" | "dark";

/**
 * The theme for a theme preference: dark for "dark", and for "system" while the
 * system prefers a dark colour scheme; light for anything else.
 */
export function temaDaPreferenza(preferenza: unknown, sistemaScuro: boolean): Tema {
  return preferenza === "dark" || (preferenza === "system" && sistemaScuro) ? "dark" : "light";
}

/** Whether the system prefers a dark colour scheme at this moment. */
export function sistemaPreferisceScuro(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia("(prefers-color-scheme: dark)").matches;
}

/**
 * Applies a theme preference ("system", "light" or "dark") to the page. The system's
 * scheme is read only now: a later change of it does not follow by itself.
 */
export function applicaTema(preferenza: unknown): Tema {
  const tema = temaDaPreferenza(preferenza, preferenza === "system" && sistemaPreferisceScuro());
  document.documentElement.setAttribute("data-theme", tema);
  return tema;
}
