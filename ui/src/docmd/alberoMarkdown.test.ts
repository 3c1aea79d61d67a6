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
    `## Section ${i}\n\n${righe(8, (j) => `${semplice(j)} of section ${i}`)}\n\n- item ${i}`;
  const testo = (n: number, cambia = -1) =>
    Array.from({ length: n }, (_, i) => (i === cambia ? `${sezione(i)} changed` : sezione(i))).join("\n\n");
  const mostra = (alberi: Root[]) => alberi.map(html).join("");
  // Pieces of 600 characters: the same cuts as of 8 KiB in a text a fourteenth as long.
  const DIMENSIONE = 600;

  it("answers the trees of the changed pieces only, and what is received shows what a fresh analysis shows", () => {
    const analizza = analisiTesti(DIMENSIONE);
    const ricevi = alberiRicevuti();
    const testi = [testo(80), testo(80, 50), testo(60, 50), testo(60, 50), testo(64, 3)];
    const risposte = testi.map((t) => analizza(t));
    expect(risposte[0].nuovi.length).toBe(risposte[0].numeri.length);
    expect(risposte[0].numeri.length).toBeGreaterThan(10);
    // One section changed, the same text again; the text cut short, then grown and changed at the start.
    expect([risposte[1].nuovi.length, risposte[3].nuovi.length]).toEqual([1, 0]);
    for (const r of [risposte[2], risposte[4]]) expect(r.nuovi.length).toBeLessThan(r.numeri.length / 4);
    // Every answer is taken in, in order; any of them shows its own text.
    risposte.forEach((r, i) => {
      expect(mostra(ricevi(r))).toBe(mostra(alberiRicevuti()(analisiTesti(DIMENSIONE)(testi[i]))));
    });
  });
});

describe("a long document shown piece by piece", () => {
  // A plain paragraph of more than a piece's 8 KiB, with no blank line in it: the first
  // blank line after it is where a piece may end, inside the block that follows.
  const riempi = (n = 8300) => righe(Math.ceil(n / 24), (i) => `${semplice(i)} filler line`);
  // Markdown reaching over a blank line, each just after a piece's worth of text.
  const CASI: [string, (f: string) => string][] = [
    [
      "a reference link defined pieces later",
      (f) => `See [the plan][piano] and [piano].\n${f}\n\n[piano]: https://example.org/plan "Plan"\n\nafter`,
    ],
    [
      "a footnote with two paragraphs",
      (f) => `A note[^n1] and [^n2].\n${f}\n\n[^n1]: Its text.\n\n    Its second paragraph.\n\n[^n2]: Another.`,
    ],
    [
      "a list item's continued paragraph",
      (f) => `${f}\n- item one\n\n  its continued paragraph\n\n- item two\n\nafter`,
    ],
    ["an ordered list's second item", (f) => `${f}\n1. first\n\n   continued\n\n2. second\n\nafter`],
    ["indented code over blank lines", (f) => `${f}\n# Code\n    code one\n\n    code two\n\nafter`],
    ["an HTML comment over blank lines", (f) => `${f}\n<!--\n\nhidden\n\n-->\n\nafter`],
    ["a pre block over blank lines", (f) => `${f}\n<pre>\n\nkept\n\n</pre>\n\nafter`],
    ["tables", (f) => `${f}\n\n| a | b |\n| - | - |\n| 1 | 2 |\n\n| c |\n| - |\n| 3 |\n\nafter`],
    ["a long fence holding a short one", (f) => `${f}\n\`\`\`\`\n\`\`\`\n\ninside\n\`\`\`\`\n\nafter`],
    ["two quotations", (f) => `${f}\n> one\n\n> two\n\nafter`],
  ];
  // The pieces as the page draws them, one after the other, and the whole text's analysis.
  const pezzi = (testo: string) => alberiRicevuti()(analisiTesti()(testo));
  const intero = (testo: string) => html(alberoMarkdown(testo));

  it.each(CASI)("%s: the pieces show what the whole shows", (_, caso) => {
    const testo = caso(riempi());
    expect(testo.length).toBeGreaterThan(8192);
    expect(pezzi(testo).map(html).join("\n")).toBe(intero(testo));
  });

  it.each([
    ["about 60 KiB", 60_000, false],
    ["about 200 KiB", 200_000, false],
    ["about 200 KiB with references and footnotes", 200_000, true],
  ])("a document of %s mixing every case shows what the whole shows", (_, lunghezza, definizioni) => {
    const casi = CASI.filter(([nome]) => definizioni || !/reference|footnote/.test(nome));
    const parti: string[] = [];
    let n = 0;
    for (let i = 0; n < lunghezza; i++) {
      // Fillers of several lengths, so that the cuts fall in every kind of place.
      const parte = casi[i % casi.length][1](riempi(2000 + ((i * 2903) % 7000)));
      parti.push(parte.replaceAll("piano", `piano${i}`).replaceAll("[^n", `[^n${i}-`));
      n += parte.length + 2;
    }
    const testo = parti.join("\n\n");
    const alberi = pezzi(testo);
    // Cut into pieces (at least one for each 16 KiB) unless a definition or a footnote
    // reaches over the whole text.
    if (definizioni) expect(alberi).toHaveLength(1);
    else expect(alberi.length).toBeGreaterThanOrEqual(lunghezza / 16384);
    expect(alberi.map(html).join("\n")).toBe(intero(testo));
  });
});
