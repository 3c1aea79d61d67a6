import { alberiPezzi } from "./alberoMarkdown";

// The worker of the preview: the HTML trees of the pieces it is sent, in order, under the
// request's number.

self.onmessage = (e: MessageEvent<{ n: number; pezzi: string[] }>) => {
  const { n, pezzi } = e.data;
  try {
    self.postMessage({ n, alberi: alberiPezzi(pezzi) });
  } catch (errore) {
    self.postMessage({ n, errore: String(errore) });
  }
};
