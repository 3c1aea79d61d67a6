import { cleanup, render, waitFor } from "@testing-library/react";
import { toJsxRuntime } from "hast-util-to-jsx-runtime";
import { Fragment, jsx, jsxs } from "react/jsx-runtime";
import { renderToStaticMarkup } from "react-dom/server";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { alberoMarkdown } from "./alberoMarkdown";

// The preview's real path: the page posts each text to the worker module, which answers
// the numbers of its pieces and the trees of the new ones, and the page draws them. The
// worker runs here in the page's own thread: its module is loaded as the worker loads it
// and its messages go through the same handlers, in order, one task later each.

const inviati: string[] = [];
class LavoratoreInPagina {
  onmessage: ((e: { data: unknown }) => void) | null = null;
  onerror: (() => void) | null = null;
  constructor() {
    // What the worker module posts reaches this worker's page side.
    (self as unknown as { postMessage: (d: unknown) => void }).postMessage = (d) =>
      setTimeout(() => this.onmessage?.({ data: d }));
  }
  postMessage(d: { testo: string }) {
    inviati.push(d.testo);
    setTimeout(() => (self.onmessage as ((e: { data: unknown }) => void) | null)?.({ data: d }));
  }
  terminate() {}
}

const postMessageOriginale = self.postMessage;
beforeAll(async () => {
  (globalThis as { Worker?: unknown }).Worker = LavoratoreInPagina;
  await import("./lavoroMarkdown");
});
afterAll(() => {
  cleanup();
  delete (globalThis as { Worker?: unknown }).Worker;
  self.postMessage = postMessageOriginale;
});

const html = (testo: string) =>
  renderToStaticMarkup(toJsxRuntime(alberoMarkdown(testo), { Fragment, jsx, jsxs, passKeys: true }));
// The line feeds between blocks are not shown, and the drawn pieces stand side by side
// without them: compared without the line feeds next to a tag.
const senzaACapo = (h: string) => h.replace(/\n(?=<)|(?<=>)\n/g, "");
const riga = (i: number) => `${i} plain line of the document`;
const paragrafo = (n: number, da: number) => Array.from({ length: n }, (_, i) => riga(da + i)).join("\n");

describe("the preview through its worker", () => {
  it("draws exactly what one analysis of the whole text shows, across pieces and after a change", async () => {
    const { AnteprimaMarkdown } = await import("./AnteprimaMarkdown");
    // A list item's paragraph after a blank line, and a comment over blank lines, each
    // just where a piece of 8 KiB would end.
    const testo = (fine: string) =>
      [
        `# Plan\n\n${paragrafo(300, 0)}\n- item\n\n  its continued paragraph`,
        `${paragrafo(300, 300)}\n<!--\n\nhidden\n\n-->`,
        `${paragrafo(300, 600)}\n\n| a |\n| - |\n| 1 |\n\n${fine}`,
      ].join("\n\n");
    const primo = testo("the end");
    const { container, rerender } = render(<AnteprimaMarkdown testo={primo} />);
    const mostrato = () => senzaACapo(container.querySelector("[data-markdown-documento]")!.innerHTML);
    await waitFor(() => expect(mostrato()).toBe(senzaACapo(html(primo))));
    expect(inviati).toEqual([primo]);
    // A change at the end: the worker answers the new piece only, the page draws the whole.
    const secondo = testo("the end, changed");
    rerender(<AnteprimaMarkdown testo={secondo} />);
    await waitFor(() => expect(mostrato()).toBe(senzaACapo(html(secondo))));
    expect(inviati).toEqual([primo, secondo]);
    expect([...container.querySelectorAll("li p")].map((p) => p.textContent)).toEqual([
      "item",
      "its continued paragraph",
    ]);
    expect(container.querySelector("pre")).toBeNull();
  });
});
