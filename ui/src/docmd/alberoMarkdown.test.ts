import type { Root } from "hast";
import { toJsxRuntime } from "hast-util-to-jsx-runtime";
import { Fragment, jsx, jsxs } from "react/jsx-runtime";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { alberiRicevuti, alberoMarkdown, alberoPezzo, analisiTesti } from "./alberoMarkdown";
import { partiParagrafi } from "./logica";

const html = (a: Root) => renderToStaticMarkup(toJsxRuntime(a, { Fragment, jsx, jsxs, passKeys: true }));
const righe = (n: number, riga: (i: number) => string) => Array.from({ length: n }, (_, i) => riga(i)).join("\n");
const semplice = (i: number) => (i % 7 === 0 ? `[r${i}](https://example.org/${i}) see www.example.org` : `${i} step .`);

describe("a long paragraph analysed in parts", () => {
  it.each([
    [
      "plain lines with links, between a heading, raw HTML and a table",
      `# T\n\n<div>x</div>\n\n| a |\n| - |\n| 1 |\n\n${righe(300, semplice)}\n\nafter`,
      true,
    ],
    [
      "emphasis and code over lines",
      righe(300, (i) => (i === 5 ? "*open" : i === 250 ? "close* `a" : i === 260 ? "b`" : semplice(i))),
      false,
    ],
    ["a setext underline at the end", `${righe(300, semplice)}\n===`, false],
    ["a table under the last line", `${righe(300, semplice)}\n| - |\n| 1 |`, false],
    ["a comment over blank lines", `<!--\n\n${righe(300, semplice)}\n\n-->`, false],
    ["hard breaks", righe(300, (i) => `${semplice(i)}  `), false],
    ["a list and a quotation", `${righe(150, (i) => `- ${i}`)}\n\n${righe(150, (i) => `> ${i}`)}`, false],
    ["a fence holding plain lines", `\`\`\`\n${righe(300, semplice)}\n\`\`\``, false],
    ["plain blocks around a fence", `${righe(150, semplice)}\n~~~\ncode\n\nmore\n~~~\n${righe(150, semplice)}`, true],
  ])("%s: shows what the whole text shows", (_, testo, taglia) => {
    const parti = partiParagrafi(testo, 200);
    expect(parti.join("\n")).toBe(testo);
    expect(parti.length > 1).toBe(taglia);
    expect(html(alberoPezzo(testo, new Map(), new Map(), 200))).toBe(html(alberoMarkdown(testo)));
  });

  it("analyses again only the part a change touched", () => {
    const testo = righe(300, semplice);
    const primo = new Map<string, Root>();
    alberoPezzo(testo, new Map(), primo, 200);
    const secondo = new Map<string, Root>();
    const cambiato = `${testo} more`;
    expect(html(alberoPezzo(cambiato, primo, secondo, 200))).toBe(html(alberoMarkdown(cambiato)));
    expect(secondo.size).toBeGreaterThan(2);
    const nuovi = [...secondo].filter(([p, a]) => primo.get(p) !== a);
    expect(nuovi.map(([p]) => p.endsWith(" more"))).toEqual([true]);
  });
});

describe("the successive texts of a preview", () => {
  const sezione = (i: number) =>
    `## Section ${i}\n\n${righe(40, (j) => `${semplice(j)} of section ${i}`)}\n\n- item ${i}`;
  const testo = (n: number, cambia = -1) =>
    Array.from({ length: n }, (_, i) => (i === cambia ? `${sezione(i)} changed` : sezione(i))).join("\n\n");
  const mostra = (alberi: Root[]) => alberi.map(html).join("");

  it("answers the trees of the changed pieces only, and what is received shows what a fresh analysis shows", () => {
    const analizza = analisiTesti();
    const ricevi = alberiRicevuti();
    const testi = [testo(200), testo(200, 120), testo(150, 120), testo(150, 120), testo(160, 3)];
    const risposte = testi.map((t) => analizza(t));
    expect(risposte[0].nuovi.length).toBe(risposte[0].numeri.length);
    expect(risposte[0].numeri.length).toBeGreaterThan(10);
    // One section changed, the same text again; the text cut short, then grown and changed at the start.
    expect([risposte[1].nuovi.length, risposte[3].nuovi.length]).toEqual([1, 0]);
    for (const r of [risposte[2], risposte[4]]) expect(r.nuovi.length).toBeLessThan(r.numeri.length / 4);
    // Every answer is taken in, in order; any of them shows its own text.
    risposte.forEach((r, i) => {
      expect(mostra(ricevi(r))).toBe(mostra(alberiRicevuti()(analisiTesti()(testi[i]))));
    });
  });
});
