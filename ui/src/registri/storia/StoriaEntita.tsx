/** The saved history of one row. (Placeholder until the history display is in place.) */
export function StoriaEntita(_p: { tabella: string; id: number }) {
  return null;
}
