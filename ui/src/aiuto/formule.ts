import katex from "katex";

// Typesetting of the help documents' formulas. The formula is built as elements of the
// page (never as markup text, which the page's content-security policy would strip of
// its inline styles) and never stops the page: a formula that fails is retried in a
// lenient mode, and failing that shown as its source marked as an error.

/** Class of the element that holds one formula until it is typeset. */
export const CLASSE_FORMULA = "doc-formula";

export function componiFormula(elemento: HTMLElement, sorgente: string, blocco: boolean): void {
  try {
    katex.render(sorgente, elemento, { displayMode: blocco, throwOnError: true, strict: false });
    return;
  } catch {
    // Retried below, leniently.
  }
  try {
    katex.render(sorgente, elemento, { displayMode: blocco, throwOnError: false, strict: "ignore" });
  } catch (errore) {
    const segnato = document.createElement("span");
    segnato.className = "katex-error";
    segnato.title = String(errore);
    segnato.textContent = sorgente;
    elemento.replaceChildren(segnato);
  }
}
