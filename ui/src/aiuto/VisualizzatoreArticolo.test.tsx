import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { VisualizzatoreArticolo } from "./VisualizzatoreArticolo";

afterEach(cleanup);

function rendi(testo: string, doc = "manuale"): HTMLElement {
  const { container } = render(
    <article className="doc-corpo">
      <VisualizzatoreArticolo doc={doc} testo={testo} />
    </article>,
  );
  return container.querySelector("article")!;
}

describe("help document rendering", () => {
  it("gives every heading its anchor from the text as written, repeats numbered, before the maths", () => {
    const a = rendi(
      [
        "# Velmaro — User manual",
        "## 3. The example project",
        "### 18.1 English / Italian glossary",
        "#### Good practice",
        "## 2.9 The $\\beta$ factor",
        "#### Good practice",
        "##### Good practice",
        "###### 1.1 Che cos'è Velmaro",
      ].join("\n\n"),
    );
    expect(Array.from(a.querySelectorAll("h1, h2, h3, h4, h5, h6")).map((h) => `${h.tagName} ${h.id}`)).toEqual([
      "H1 velmaro--user-manual",
      "H2 3-the-example-project",
      "H3 181-english--italian-glossary",
      "H4 good-practice",
      "H2 29-the-beta-factor",
      "H4 good-practice-1",
      "H5 good-practice-2",
      "H6 11-che-cosè-velmaro",
    ]);
    expect(a.querySelector('[id="29-the-beta-factor"] .katex')).not.toBeNull();
  });

  it("typesets inline and display maths, and shows a formula that cannot be typeset as marked source", () => {
    const a = rendi(
      "Inline $PFD_{avg} \\approx \\lambda_{DU} T_1/2$ here.\n\n$$\nRRF = \\frac{1}{PFD}\n$$\n\nBroken $\\frac{1}{$ end.",
    );
    expect(a.querySelectorAll(".katex")).toHaveLength(2);
    expect(a.querySelector(".katex-display")).not.toBeNull();
    expect(a.querySelector("p")!.querySelector(".katex")).not.toBeNull();
    expect(a.textContent).toContain("end.");
    const errore = a.querySelector(".katex-error");
    expect(errore?.textContent).toContain("\\frac{1}{");
  });

  it("shows raw HTML as text and empties unsafe addresses", () => {
    const a = rendi(
      "<script>alert(1)</script>\n\nText <b>bold</b>.\n\n[bad](javascript:alert(1)) [web](https://example.com) [mail](mailto:a@b.c) [rel](img/x.webp) [frag](#top)\n\n![x](javascript:alert(1))",
    );
    expect(a.querySelector("script, b")).toBeNull();
    expect(a.textContent).toContain("<script>alert(1)</script>");
    expect(a.textContent).toContain("Text <b>bold</b>.");
    expect(Array.from(a.querySelectorAll("a")).map((l) => l.getAttribute("href"))).toEqual([
      "",
      "https://example.com",
      "mailto:a@b.c",
      "img/x.webp",
      "#top",
    ]);
    expect(a.querySelector("img")!.getAttribute("src") ?? "").toBe("");
  });

  it("turns a picture alone in a paragraph into a figure, the logo without caption", () => {
    const a = rendi(
      '![Velmaro](img/logo-velmaro.png "logo")\n\n![The start screen](img/assente.en.webp)\n\nText with ![icon](https://example.com/i.png) inside.\n\n![](img/senza.webp)',
    );
    const figure = a.querySelectorAll("figure");
    expect(Array.from(figure).map((f) => f.className)).toEqual(["doc-figura-logo", "doc-figura", "doc-figura"]);
    expect(figure[0].querySelector("img")!.className).toBe("doc-logo");
    expect(figure[0].querySelector("figcaption")).toBeNull();
    const img = figure[1].querySelector("img")!;
    // Not in the application's picture table: the address stays as written.
    expect(img.getAttribute("src")).toBe("img/assente.en.webp");
    expect(img.getAttribute("alt")).toBe("The start screen");
    expect(img.getAttribute("loading")).toBe("lazy");
    expect(figure[1].querySelector("figcaption")!.textContent).toBe("The start screen");
    expect(figure[2].querySelector("figcaption")).toBeNull();
    expect(a.querySelector("p img")!.getAttribute("src")).toBe("https://example.com/i.png");
  });

  it("classifies callouts by their leading bold words and boxes tables", () => {
    const a = rendi(
      [
        "> **Note** — a note.",
        "> **Attenzione** — un avviso.",
        "> **Example** — with a table\n>\n> | a | b |\n> |---|---|\n> | 1 | 2 |",
        "> **In Velmaro** — the screen.",
        "> **Tip** — a tip.",
        "> **Why** — something else.",
        "> A plain quote with **bold** later.",
        "> ## Heading first\n>\n> **Note** — no.",
        "| x | y |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |",
      ].join("\n\n"),
    );
    expect(Array.from(a.querySelectorAll("blockquote")).map((q) => q.className)).toEqual([
      "doc-riquadro doc-riquadro-nota",
      "doc-riquadro doc-riquadro-attenzione",
      "doc-riquadro doc-riquadro-esempio",
      "doc-riquadro doc-riquadro-app",
      "doc-riquadro doc-riquadro-suggerimento",
      "doc-riquadro doc-riquadro-generico",
      "",
      "",
    ]);
    const tabelle = a.querySelectorAll("table");
    expect(tabelle).toHaveLength(2);
    for (const t of Array.from(tabelle)) expect(t.parentElement!.className).toBe("doc-tabella");
  });

  it("renders task lists, strikethrough, footnotes and autolinks", () => {
    const a = rendi("- [ ] open item\n- [x] done\n\n~~old~~ www.example.com and a note[^1].\n\n[^1]: The footnote.");
    expect(a.querySelectorAll('input[type="checkbox"]')).toHaveLength(2);
    expect(a.querySelector("del")!.textContent).toBe("old");
    expect(a.querySelector('a[href="http://www.example.com"]')).not.toBeNull();
    expect(a.querySelector("section.footnotes")).not.toBeNull();
  });
});
