import { analisiTesti } from "./alberoMarkdown";

// The worker of the preview: the analysis of each text it is sent (the numbers of its
// pieces and the trees of the new ones), in order, under the request's number.

const analizza = analisiTesti();

self.onmessage = (e: MessageEvent<{ n: number; testo: string }>) => {
  const { n, testo } = e.data;
  try {
    self.postMessage({ n, ...analizza(testo) });
  } catch (errore) {
    self.postMessage({ n, errore: String(errore) });
  }
};
