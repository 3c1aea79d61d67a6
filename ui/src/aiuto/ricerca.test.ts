import { afterEach, describe, expect, it, vi } from "vitest";
import { cercaNelDocumento, querySiCerca, rimuoviEvidenziazioni, testoVisibile } from "./ricerca";

function articolo(html: string): HTMLElement {
  const a = document.createElement("article");
  a.innerHTML = html;
  document.body.appendChild(a);
  return a;
}

afterEach(() => {
  document.body.innerHTML = "";
});

// A formula as the typesetting writes it: a hidden MathML copy with the source, and the visible part.
const FORMULA =
  '<span class="katex"><span class="katex-mathml"><math><semantics><mrow><mi>λ</mi></mrow>' +
  '<annotation encoding="application/x-tex">\\lambda_{DU} T</annotation></semantics></math></span>' +
  '<span class="katex-html" aria-hidden="true"><span class="mord">λ</span><span class="mord">DU</span>\u200b</span></span>';

describe("search in the article", () => {
  it.each<[string, boolean]>([
    ["", false],
    ["a", false],
    ["Z", false],
    ["7", false],
    ["β", true],
    ["λ", true],
    ["≤", true],
    ["%", true],
    ["è", true],
    ["\u{1D706}", true],
    ["ab", true],
    ["1o", true],
  ])("searches %j: %s", (query, cerca) => {
    expect(querySiCerca(query)).toBe(cerca);
  });

  it("highlights every occurrence, lists the first 200, with section and excerpt", () => {
    const a = articolo(
      `<h1>Title</h1><p>Alfa before any section.</p><h2>1. One</h2><p>${"alfa ".repeat(150)}</p>` +
        `<h3>1.1 Two</h3><ul><li>${"ALFA ".repeat(99)}</li></ul>`,
    );
    const { risultati, totale } = cercaNelDocumento(a, "alfa", "en-GB");
    expect(totale).toBe(250);
    expect(a.querySelectorAll("mark.doc-trovato")).toHaveLength(250);
    expect(risultati).toHaveLength(200);
    expect(risultati[0].sezione).toBe("");
    expect(risultati[1].sezione).toBe("1. One");
    expect(risultati[151].sezione).toBe("1.1 Two");
    expect(risultati[0].estratto).toEqual({ prima: "", trovato: "Alfa", dopo: " before any section." });
    // Marks are in document order.
    expect(risultati.every((r, i) => i === 0 || risultati[i - 1].mark.compareDocumentPosition(r.mark) & 4)).toBe(true);
  });

  it("cuts the excerpt to 50 characters before and 70 after, marking the cut with …", () => {
    const prima = "a".repeat(60);
    const dopo = "b".repeat(80);
    const a = articolo(`<p>${prima} target ${dopo}</p><p>short target here</p>`);
    const { risultati } = cercaNelDocumento(a, "target", "en-GB");
    expect(risultati[0].estratto).toEqual({
      prima: `…${"a".repeat(49)} `,
      trovato: "target",
      dopo: ` ${"b".repeat(69)}…`,
    });
    expect(risultati[1].estratto).toEqual({ prima: "short ", trovato: "target", dopo: " here" });
  });

  it("matches without case, without overlap, never inside scripts or styles; a formula by the text it shows, highlighted whole", () => {
    const a = articolo(
      `<h2>Rate DU</h2><p>aaaa and the rate ${FORMULA} of DU failures</p><script>var du = 1;</script><style>.du{}</style>`,
    );
    const { risultati } = cercaNelDocumento(a, "du", "en-GB");
    expect(risultati).toHaveLength(3);
    expect([risultati[0].mark.textContent, risultati[2].mark.textContent]).toEqual(["DU", "DU"]);
    // The formula is found by "λDU" as it shows, and highlighted around, never split inside.
    expect(risultati[1].mark.firstElementChild?.className).toBe("katex");
    expect(risultati[1].estratto).toEqual({ prima: "aaaa and the rate ", trovato: "λDU", dopo: " of DU failures" });
    expect(a.querySelector(".katex mark")).toBeNull();
    rimuoviEvidenziazioni(a);
    expect(a.querySelector("p > .katex")).not.toBeNull();
    expect(a.querySelector("mark")).toBeNull();
    expect(cercaNelDocumento(a, "aa", "en-GB").totale).toBe(2);
    rimuoviEvidenziazioni(a);
    // The formula's source and its hidden MathML copy are not what it shows.
    expect(cercaNelDocumento(a, "lambda", "en-GB").totale).toBe(0);
    rimuoviEvidenziazioni(a);
    expect(cercaNelDocumento(a, "λd", "en-GB").totale).toBe(1);
  });

  it("lower-cases by the language's rules, also where that changes the length", () => {
    // "İ" lower-cases to two characters (i and a combining dot) outside Turkish.
    const a = articolo("<p>İİ Stanbul, İSTANBUL</p>");
    const { risultati } = cercaNelDocumento(a, "stanbul", "en-GB");
    expect(risultati.map((r) => r.mark.textContent)).toEqual(["Stanbul", "STANBUL"]);
    rimuoviEvidenziazioni(a);
    expect(cercaNelDocumento(a, "i̇stanbul", "en-GB").risultati.map((r) => r.mark.textContent)).toEqual(["İSTANBUL"]);
  });

  it("leaves the text as it was when the highlights are removed", () => {
    const a = articolo("<p>one <strong>two</strong> one two one</p><p>one</p>");
    const prima = a.innerHTML;
    const testoPrima = a.querySelector("p")!.firstChild;
    cercaNelDocumento(a, "one", "en-GB");
    expect(a.querySelectorAll("mark")).toHaveLength(4);
    rimuoviEvidenziazioni(a);
    expect(a.innerHTML).toBe(prima);
    expect(a.querySelector("p")!.firstChild).toBe(testoPrima);
    expect(a.querySelector("p")!.childNodes).toHaveLength(3);
  });

  it("reads the article once for its searches, and again once its text changed", () => {
    const a = articolo("<h2>One</h2><p>alfa beta <em>Alfa</em></p><h3>Two</h3><p>gamma alfa</p>");
    const letture = vi.spyOn(document, "createTreeWalker");
    const dellArticolo = () => letture.mock.calls.filter(([radice]) => radice === a).length;
    const riassunto = (query: string) => {
      const { risultati, totale } = cercaNelDocumento(a, query, "en-GB");
      expect(a.querySelectorAll("mark.doc-trovato")).toHaveLength(totale);
      return risultati.map((r) => [r.sezione, r.estratto.prima, r.estratto.trovato, r.estratto.dopo]);
    };
    const alfa = [
      ["One", "", "alfa", " beta Alfa"],
      ["One", "alfa beta ", "Alfa", ""],
      ["Two", "gamma ", "alfa", ""],
    ];
    expect(riassunto("alfa")).toEqual(alfa);
    // Each search takes away the highlights of the one before.
    expect(riassunto("beta")).toEqual([["One", "alfa ", "beta", " Alfa"]]);
    expect(riassunto("ALFA")).toEqual(alfa);
    rimuoviEvidenziazioni(a);
    expect(a.innerHTML).toBe("<h2>One</h2><p>alfa beta <em>Alfa</em></p><h3>Two</h3><p>gamma alfa</p>");
    expect(dellArticolo()).toBe(1);

    a.querySelector("em")!.textContent = "delta";
    expect(riassunto("alfa")).toEqual([["One", "", "alfa", " beta delta"], alfa[2]]);
    expect(dellArticolo()).toBe(2);
    letture.mockRestore();
  });

  it("reads the visible text of a heading with a formula", () => {
    const a = articolo(`<h3>2.9 The ${FORMULA}   factor</h3>`);
    expect(testoVisibile(a.querySelector("h3")!)).toBe("2.9 The λDU factor");
  });
});
