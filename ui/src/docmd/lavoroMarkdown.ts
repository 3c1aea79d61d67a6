import { alberoMarkdown } from "./alberoMarkdown";

// The worker of the preview: the HTML trees of the pieces it is sent, in order, under the
// request's number.

self.onmessage = (e: MessageEvent<{ n: number; pezzi: string[] }>) => {
  const { n, pezzi } = e.data;
  try {
    self.postMessage({ n, alberi: pezzi.map(alberoMarkdown) });
  } catch (errore) {
    self.postMessage({ n, errore: String(errore) });
  }
};
