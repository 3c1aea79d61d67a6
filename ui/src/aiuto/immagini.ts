// Pictures of the help documents: the Markdown names them relative to the document's
// folder ("img/home.en.webp"); the build gives each one an address of its own, and
// this table maps the document path ("/docs/manuale/img/home.en.webp") to it.

const FILE_IMMAGINI = import.meta.glob<string>("../../docs/*/img/*.{webp,png,svg,jpg,jpeg,gif}", {
  eager: true,
  query: "?url",
  import: "default",
});

/** Document path of every picture → the address the page loads it from. */
export const TABELLA_IMMAGINI: ReadonlyMap<string, string> = new Map(
  Object.entries(FILE_IMMAGINI).map(([file, url]) => [file.replace(/^(?:\.\.\/)+/, "/"), url]),
);

/**
 * The document path of a picture address written in a document: the address taken
 * relative to "/docs/<doc>/", a leading "./" and "." segments dropped, each ".."
 * removing the segment before it.
 */
export function percorsoImmagine(doc: string, indirizzo: string): string {
  const segmenti = ["docs", doc];
  for (const parte of indirizzo.replace(/^\.\//, "").split("/")) {
    if (parte === "." || parte === "") continue;
    if (parte === "..") segmenti.pop();
    else segmenti.push(parte);
  }
  return `/${segmenti.join("/")}`;
}

/**
 * The address a picture is loaded from: http and https addresses as they are, others
 * through the table; the written address when the table has no such picture.
 */
export function risolviImmagine(
  doc: string,
  indirizzo: string,
  tabella: ReadonlyMap<string, string> = TABELLA_IMMAGINI,
): string {
  if (/^https?:/i.test(indirizzo)) return indirizzo;
  return tabella.get(percorsoImmagine(doc, indirizzo)) ?? indirizzo;
}
