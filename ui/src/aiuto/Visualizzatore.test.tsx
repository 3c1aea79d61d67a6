import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useLingua } from "../catalogo/lingua";
import { installaPonte, messaggiInviati, rispondi, type Messaggio } from "../prova/ponteSimulato";
import { caricaDocumento } from "./documenti";
import { Visualizzatore } from "./Visualizzatore";

// The events the shell delivers to this window: the listeners the viewer registered.
const ascoltatori = vi.hoisted(() => new Map<string, Set<(dati: unknown) => void>>());

vi.mock("../ponte", async (originale) => {
  const vero = await originale<typeof import("../ponte")>();
  return {
    ...vero,
    ascoltaEvento: (evento: string, f: (dati: unknown) => void) => {
      if (!ascoltatori.has(evento)) ascoltatori.set(evento, new Set());
      ascoltatori.get(evento)!.add(f);
      return () => ascoltatori.get(evento)!.delete(f);
    },
  };
});

// The real document texts, unless a test gives its own; in place of the IEC guide, whose
// full text has tests of its own (guidaIec.test.tsx), a short sample of it with the
// headings, repeated anchors, callouts and formulas these tests read.
vi.mock("./documenti", async (originale) => {
  const vero = await originale<typeof import("./documenti")>();
  const campioni = Object.fromEntries(
    Object.entries(import.meta.glob<string>("./campioni/guida-iec.*.md", { query: "?raw", import: "default" })).map(
      ([file, carica]) => [file.replace("./campioni/", "../../docs/guida-iec/"), carica],
    ),
  );
  type Argomenti = Parameters<typeof vero.caricaDocumento>;
  return {
    ...vero,
    caricaDocumento: vi.fn((doc: Argomenti[0], lingua: Argomenti[1]) =>
      vero.caricaDocumento(doc, lingua, doc === "guida-iec" ? campioni : undefined),
    ),
  };
});
const carica = vi.mocked(caricaDocumento);
const caricaVero = carica.getMockImplementation()!;

function emetti(evento: string, dati: unknown): void {
  act(() => {
    for (const f of ascoltatori.get(evento) ?? []) f(dati);
  });
}

// Where the page scrolled: the element brought into view, or "top" for the document area's top.
let scorrimenti: (Element | "top")[] = [];
// Entries of the side panel brought into view within it.
let scorrimentiPannello: Element[] = [];
// Top edge of each heading by id (0 for the others), for the reading position.
const posizioni = new Map<string, number>();

// Every message the page sent to the shell since the last `azzeraMessaggi`.
const registro: Messaggio[] = [];
function messaggi(): Messaggio[] {
  registro.push(...messaggiInviati());
  return registro;
}
function azzeraMessaggi(): void {
  messaggiInviati();
  registro.length = 0;
}

let finestreAperte: string[] = [];
let tema = "dark";
const ok = (v: unknown) => JSON.stringify({ ok: v });

beforeAll(() => {
  installaPonte();
  Element.prototype.scrollIntoView = function (this: Element) {
    if (this.closest("[data-pannello-aiuto]")) scorrimentiPannello.push(this);
    else scorrimenti.push(this);
  };
  Element.prototype.scrollTo = function (this: Element, opzioni?: ScrollToOptions | number) {
    if (typeof opzioni === "object" && opzioni.top === 0) scorrimenti.push("top");
  } as Element["scrollTo"];
  Element.prototype.getBoundingClientRect = function (this: Element) {
    const top = posizioni.get(this.id) ?? 0;
    return { x: 0, y: top, top, left: 0, right: 0, bottom: top, width: 0, height: 0 } as DOMRect;
  };
  rispondi((m: Messaggio) => {
    switch (m.cmd) {
      case "preferenze":
        return ok({ lingua: "en", tema, libreria: null, recenti: [] });
      case "finestra:elenco":
        return ok(finestreAperte);
      default:
        return ok(null);
    }
  });
});

beforeEach(() => {
  useLingua.leggi().imposta("en");
  document.documentElement.removeAttribute("data-theme");
  carica.mockClear();
  carica.mockImplementation(caricaVero);
  finestreAperte = [];
  tema = "dark";
  posizioni.clear();
  azzeraMessaggi();
  scorrimenti = [];
  scorrimentiPannello = [];
});

afterEach(cleanup);

const articolo = () => document.querySelector<HTMLElement>("article.doc-corpo");
const titolo1 = () => articolo()?.querySelector("h1")?.textContent;
const campo = () => document.querySelector<HTMLInputElement>('input[name="ricerca"]')!;
const lingua = () => document.querySelector<HTMLSelectElement>('select[name="lingua-aiuto"]')!;
const area = () => document.querySelector<HTMLElement>("main.doc-scorrimento")!;
const perId = (id: string) => Array.from(document.querySelectorAll("[id]")).find((e) => e.id === id);
const vociIndice = () =>
  Array.from(document.querySelectorAll<HTMLElement>("[data-ancora]")).map((e) => e.dataset.ancora);
const posizione = () => document.querySelector("[data-posizione-ricerca]")?.textContent;
const marks = () => Array.from(articolo()?.querySelectorAll("mark.doc-trovato") ?? []);

async function apri(indirizzo: string, doc: string, linguaPagina?: string | null, h1?: string) {
  window.history.replaceState(null, "", indirizzo);
  render(<Visualizzatore doc={doc} lingua={linguaPagina} />);
  if (h1 !== undefined) await waitFor(() => expect(titolo1()).toBe(h1));
}

function cerca(testo: string) {
  fireEvent.change(campo(), { target: { value: testo } });
}

function tasto(key: string, shiftKey = false) {
  fireEvent.keyDown(campo(), { key, shiftKey });
}

describe("viewer start", () => {
  it.each([
    [null, "en", "Velmaro — User manual", "User manual — Velmaro"],
    ["fr", "en", "Velmaro — User manual", "User manual — Velmaro"],
    ["en", "en", "Velmaro — User manual", "User manual — Velmaro"],
    ["it", "it", "Velmaro — Manuale utente", "Manuale utente — Velmaro"],
  ])("lang %j shows the manual in %s", async (lang, attesa, h1, titolo) => {
    const query = lang === null ? "?doc=manuale" : `?doc=manuale&lang=${lang}`;
    await apri(`/index.html${query}`, "manuale", lang, h1);
    expect(lingua().value).toBe(attesa);
    expect(document.documentElement.lang).toBe(attesa);
    expect(useLingua.leggi().lingua).toBe(attesa);
    expect(document.title).toBe(titolo);
    expect(window.location.search).toBe(`?doc=manuale&lang=${attesa}`);
    expect(document.querySelector("[data-titolo-documento]")!.textContent).toBe(titolo.replace(" — Velmaro", ""));
    expect(messaggi()).toContainEqual({ cmd: "finestra:titolo", args: { titolo } });
    expect(document.querySelector('[data-schermata="aiuto"]')).not.toBeNull();
  });

  it("a doc that names no document shows the notice with the missing path, and leaves the title alone", async () => {
    document.title = "Velmaro Demo";
    await apri("/index.html?doc=guida&lang=it", "guida", "it");
    await waitFor(() => expect(document.querySelector("[data-avviso='non-disponibile']")).not.toBeNull());
    const avviso = document.querySelector("[data-avviso='non-disponibile']")!.textContent;
    expect(avviso).toContain("Questo documento non è disponibile in questa versione di Velmaro.");
    expect(avviso).toContain("Il file docs/guida/guida.it.md non è presente nel pacchetto dell'applicazione.");
    expect(document.querySelector("[data-titolo-documento]")!.textContent).toBe("guida");
    expect(document.querySelector("[data-pannello-aiuto]")).toBeNull();
    expect(articolo()).toBeNull();
    expect(document.title).toBe("Velmaro Demo");
    expect(carica).not.toHaveBeenCalled();
    expect(messaggi().filter((m) => m.cmd === "finestra:titolo")).toEqual([]);
  });

  it("a text that cannot be loaded shows the notice for its path", async () => {
    carica.mockResolvedValue(null);
    await apri("/index.html?doc=manuale", "manuale", null);
    await waitFor(() =>
      expect(document.querySelector("[data-avviso='non-disponibile']")?.textContent).toContain(
        "The file docs/manuale/manuale.en.md is missing from the application bundle.",
      ),
    );
    expect(document.querySelector("[data-pannello-aiuto]")).toBeNull();
    expect(document.querySelector<HTMLButtonElement>("[data-azione='stampa']")!.disabled).toBe(true);
    expect(document.title).toBe("User manual — Velmaro");
  });

  it("takes the theme from the preferences, again on focus, and prints light", async () => {
    await apri("/index.html?doc=guida-iec&lang=en", "guida-iec", "en", undefined);
    await waitFor(() => expect(document.documentElement.getAttribute("data-theme")).toBe("dark"));
    await waitFor(() => expect(titolo1()).toMatch(/^IEC Guide/));
    const temi: (string | null)[] = [];
    window.print = vi.fn(() => temi.push(document.documentElement.getAttribute("data-theme")));
    fireEvent.click(document.querySelector("[data-azione='stampa']")!);
    expect(temi).toEqual(["light"]);
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    tema = "light";
    fireEvent.focus(window);
    await waitFor(() => expect(document.documentElement.getAttribute("data-theme")).toBe("light"));
  });

  it("drops a load that a newer language overtook", async () => {
    const attese: Record<string, (testo: string) => void> = {};
    carica.mockImplementation((_doc, l) => new Promise((risolvi) => (attese[l] = risolvi)));
    await apri("/index.html?doc=manuale&lang=en", "manuale", "en");
    await waitFor(() => expect(attese.en).toBeDefined());
    fireEvent.change(lingua(), { target: { value: "it" } });
    await waitFor(() => expect(attese.it).toBeDefined());
    await act(async () => attese.it("# Italiano"));
    await act(async () => attese.en("# English"));
    expect(titolo1()).toBe("Italiano");
    expect(window.location.search).toBe("?doc=manuale&lang=it");
  });
});

describe("anchors and contents", () => {
  it("gives the headings their ids and lists level 2 and the level 3 of the section being read", async () => {
    await apri("/index.html?doc=guida-iec&lang=en", "guida-iec", "en", undefined);
    await waitFor(() => expect(vociIndice().length).toBeGreaterThan(0));
    expect(perId("58-lopa")?.tagName).toBe("H3");
    expect(perId("581-elements-of-a-scenario")?.tagName).toBe("H4");
    expect(perId("good-practice")?.tagName).toBe("H4");
    expect(perId("good-practice-1")?.tagName).toBe("H4");

    // Nothing read yet: only the chapters.
    posizioni.set("__", 0);
    for (const h of Array.from(articolo()!.querySelectorAll("h2, h3"))) posizioni.set(h.id, 500);
    fireEvent.scroll(area());
    await waitFor(() =>
      expect(vociIndice()).toEqual([
        "2-concepts-and-terminology",
        "5-hazard-and-risk-analysis",
        "9-reliability-calculations",
      ]),
    );

    // Reading 5.8: its chapter's sections show, and its entry is the current one.
    for (const id of ["2-concepts-and-terminology", "23-sil-and-performance-measures", "5-hazard-and-risk-analysis"]) {
      posizioni.set(id, -100);
    }
    posizioni.set("58-lopa", 90);
    fireEvent.scroll(area());
    await waitFor(() =>
      expect(vociIndice()).toEqual([
        "2-concepts-and-terminology",
        "5-hazard-and-risk-analysis",
        "58-lopa",
        "9-reliability-calculations",
      ]),
    );
    const voce = document.querySelector<HTMLElement>('[data-ancora="58-lopa"]')!;
    expect(voce.getAttribute("aria-current")).toBe("location");
    expect(voce.dataset.livello).toBe("3");
    expect(voce.title).toBe("5.8 LOPA");
    await waitFor(() => expect(scorrimentiPannello).toContain(voce));

    // A click on an entry scrolls to its heading and puts its anchor in the address.
    scorrimenti = [];
    fireEvent.click(document.querySelector('[data-ancora="9-reliability-calculations"]')!);
    expect(scorrimenti).toEqual([perId("9-reliability-calculations")]);
    expect(window.location.hash).toBe("#9-reliability-calculations");
    expect(window.location.search).toBe("?doc=guida-iec&lang=en");

    // Back to top after 600 pixels.
    expect(document.querySelector("[data-azione='torna-su']")).toBeNull();
    Object.defineProperty(area(), "scrollTop", { value: 601, configurable: true });
    fireEvent.scroll(area());
    await waitFor(() => expect(document.querySelector("[data-azione='torna-su']")).not.toBeNull());
    scorrimenti = [];
    fireEvent.click(document.querySelector("[data-azione='torna-su']")!);
    expect(scorrimenti).toEqual(["top"]);
  });

  it.each([
    ["#58-lopa", "58-lopa", "#58-lopa"],
    ["#5.8%20LOPA", "58-lopa", "#58-lopa"],
    ["#good-practice-1", "good-practice-1", "#good-practice-1"],
  ])("the page fragment %s shows its heading after the load", async (frammento, id, hash) => {
    await apri(`/index.html?doc=guida-iec&lang=en${frammento}`, "guida-iec", "en");
    await waitFor(() => expect(scorrimenti).toEqual([perId(id)]));
    expect(window.location.hash).toBe(hash);
  });

  it("without a fragment shows the top; with one that matches nothing does not scroll nor change it", async () => {
    await apri("/index.html?doc=guida-iec&lang=en", "guida-iec", "en");
    await waitFor(() => expect(scorrimenti).toEqual(["top"]));
    cleanup();
    scorrimenti = [];
    await apri("/index.html?doc=guida-iec&lang=en#nowhere", "guida-iec", "en", undefined);
    await waitFor(() => expect(titolo1()).toMatch(/^IEC Guide/));
    await new Promise((r) => requestAnimationFrame(r));
    expect(scorrimenti).toEqual([]);
    expect(window.location.hash).toBe("#nowhere");
  });
});

describe("links", () => {
  const MANUALE_PROVA = [
    "# Test manual",
    "[web](https://www.iec.ch/) [mail](mailto:safety@example.com) [it](manuale.it.md#3-il-progetto-di-esempio) [same](manuale.md) [same en](manuale.en.md#3-the-example-project) [file](other.html)",
    "## 3. The example project",
  ].join("\n\n");

  it("a guide link opens the guide's window at the anchor, or steers the open one", async () => {
    await apri("/index.html?doc=manuale&lang=it", "manuale", "it", "Velmaro — Manuale utente");
    azzeraMessaggi();
    fireEvent.click(articolo()!.querySelector('a[href="guida-iec.it.md#58-lopa"]')!);
    await waitFor(() => expect(messaggi().map((m) => m.cmd)).toEqual(["finestra:elenco", "finestra:crea"]));

    azzeraMessaggi();
    finestreAperte = ["guida-iec"];
    fireEvent.click(articolo()!.querySelector('a[href="guida-iec.it.md#58-lopa"]')!);
    await waitFor(() =>
      expect(messaggi()).toEqual([
        { cmd: "finestra:elenco", args: {} },
        {
          cmd: "finestra:emetti",
          args: { etichetta: "guida-iec", evento: "aiuto:vai", dati: { lingua: "it", ancora: "58-lopa" } },
        },
        { cmd: "finestra:ripristina", args: { etichetta: "guida-iec" } },
        { cmd: "finestra:fuoco", args: { etichetta: "guida-iec" } },
      ]),
    );
  });

  it("a link to the English guide opens it in English whatever the window's language", async () => {
    carica.mockImplementation(async () => "# Manuale\n\n[guide](guida-iec.en.md#58-lopa) [guida](guida-iec.md)");
    await apri("/index.html?doc=manuale&lang=it", "manuale", "it", "Manuale");
    azzeraMessaggi();
    fireEvent.click(articolo()!.querySelector('a[href="guida-iec.en.md#58-lopa"]')!);
    await waitFor(() =>
      expect(messaggi()).toContainEqual({
        cmd: "finestra:crea",
        args: {
          etichetta: "guida-iec",
          indirizzo: "index.html?doc=guida-iec&lang=en#58-lopa",
          titolo: "IEC 61508 / 61511 guide — Velmaro",
          larghezza: 1100,
          altezza: 800,
          larghezzaMinima: 640,
          altezzaMinima: 480,
          ridimensionabile: true,
        },
      }),
    );
    fireEvent.click(articolo()!.querySelector('a[href="guida-iec.md"]')!);
    await waitFor(() =>
      expect(messaggi()).toContainEqual(
        expect.objectContaining({ args: expect.objectContaining({ indirizzo: "index.html?doc=guida-iec&lang=it" }) }),
      ),
    );
  });

  it("anchors scroll in place; outside addresses go to the system; the same document switches language", async () => {
    carica.mockImplementation((doc, l) => (l === "en" ? Promise.resolve(MANUALE_PROVA) : caricaVero(doc, l)));
    await apri("/index.html?doc=manuale&lang=en", "manuale", "en", "Test manual");
    await waitFor(() => expect(scorrimenti).toEqual(["top"]));
    const link = (href: string) => articolo()!.querySelector(`a[href="${href}"]`)!;
    azzeraMessaggi();
    scorrimenti = [];

    expect(fireEvent.click(link("https://www.iec.ch/"))).toBe(false);
    fireEvent.click(link("mailto:safety@example.com"));
    await waitFor(() =>
      expect(messaggi()).toEqual([
        { cmd: "opener:apri_url", args: { url: "https://www.iec.ch/" } },
        { cmd: "opener:apri_url", args: { url: "mailto:safety@example.com" } },
      ]),
    );

    fireEvent.click(link("manuale.en.md#3-the-example-project"));
    fireEvent.click(link("manuale.md"));
    expect(scorrimenti).toEqual([perId("3-the-example-project"), "top"]);
    // Any other address does nothing: the help page stays, nothing is sent.
    expect(fireEvent.click(link("other.html"))).toBe(false);
    expect(scorrimenti).toEqual([perId("3-the-example-project"), "top"]);
    expect(messaggi()).toHaveLength(2);

    scorrimenti = [];
    fireEvent.click(link("manuale.it.md#3-il-progetto-di-esempio"));
    await waitFor(() => expect(titolo1()).toBe("Velmaro — Manuale utente"));
    expect(lingua().value).toBe("it");
    await waitFor(() => expect(scorrimenti).toEqual([perId("3-il-progetto-di-esempio")]));
    expect(window.location.search).toBe("?doc=manuale&lang=it");
    expect(window.location.hash).toBe("#3-il-progetto-di-esempio");
  });
});

describe("search", () => {
  it("highlights, lists, moves with wrap-around and clears", async () => {
    await apri("/index.html?doc=guida-iec&lang=en", "guida-iec", "en", undefined);
    await waitFor(() => expect(vociIndice().length).toBeGreaterThan(0));
    cerca("  lOpA ");
    await waitFor(() => expect(posizione()).toMatch(/^1 of \d+$/));
    const n = marks().length;
    expect(n).toBeGreaterThan(3);
    expect(marks().every((m) => m.textContent!.toLowerCase() === "lopa")).toBe(true);
    expect(posizione()).toBe(`1 of ${n}`);
    expect(document.querySelector("[data-pannello-aiuto] h2")!.textContent).toBe(`${n} matches`);
    expect(document.querySelectorAll("[data-risultato]")).toHaveLength(n);
    expect(vociIndice()).toEqual([]);
    await waitFor(() => expect(marks()[0].classList.contains("doc-trovato-corrente")).toBe(true));
    expect(scorrimenti).toContain(marks()[0]);

    tasto("Enter");
    await waitFor(() => expect(posizione()).toBe(`2 of ${n}`));
    expect(marks()[1].classList.contains("doc-trovato-corrente")).toBe(true);
    expect(marks()[0].classList.contains("doc-trovato-corrente")).toBe(false);
    tasto("Enter", true);
    tasto("Enter", true);
    await waitFor(() => expect(posizione()).toBe(`${n} of ${n}`));
    fireEvent.click(document.querySelector("[data-azione='successivo']")!);
    await waitFor(() => expect(posizione()).toBe(`1 of ${n}`));
    fireEvent.click(document.querySelector('[data-risultato="2"]')!);
    await waitFor(() => expect(posizione()).toBe(`3 of ${n}`));
    const risultato = document.querySelector('[data-risultato="2"]')!.textContent!;
    expect(risultato.toLowerCase()).toContain("lopa");

    // The language changes: the search runs again on the new text.
    fireEvent.change(lingua(), { target: { value: "it" } });
    await waitFor(() => expect(titolo1()).toMatch(/^Guida IEC/));
    await waitFor(() => expect(posizione()).toMatch(/^1 di \d+$/));
    expect(marks().length).toBeGreaterThan(3);

    tasto("Escape");
    await waitFor(() => expect(marks()).toHaveLength(0));
    expect(campo().value).toBe("");
    expect(posizione()).toBeUndefined();
    expect(vociIndice().length).toBeGreaterThan(0);
  });

  it("reads the article once per load, whatever the searches typed", async () => {
    const letture = vi.spyOn(document, "createTreeWalker");
    const dellArticolo = () => letture.mock.calls.filter(([radice]) => radice === articolo()).length;
    await apri("/index.html?doc=guida-iec&lang=en", "guida-iec", "en", undefined);
    await waitFor(() => expect(vociIndice().length).toBeGreaterThan(0));
    const risultati = () => Array.from(document.querySelectorAll("[data-risultato]"), (e) => e.textContent);
    cerca("lopa");
    await waitFor(() => expect(posizione()).toMatch(/^1 of \d+$/));
    const lopa = risultati();
    for (const query of ["du", "l", "lo", "lop", "LOPA"]) {
      cerca(query);
      await new Promise((r) => setTimeout(r, 250));
    }
    await waitFor(() => expect(risultati()).toEqual(lopa));
    expect(dellArticolo()).toBe(1);

    // Another language is another article, read once for the search running on.
    fireEvent.change(lingua(), { target: { value: "it" } });
    await waitFor(() => expect(titolo1()).toMatch(/^Guida IEC/));
    await waitFor(() => expect(posizione()).toMatch(/^1 di \d+$/));
    cerca("sil");
    await waitFor(() => expect(marks()[0]?.textContent).toBe("SIL"));
    expect(dellArticolo()).toBe(1);
    letture.mockRestore();
  });

  it("finds formulas by what they show, highlighting them whole; needs 2 characters, or one that is not an ASCII letter or digit", async () => {
    await apri("/index.html?doc=guida-iec&lang=en", "guida-iec", "en", undefined);
    await waitFor(() => expect(vociIndice().length).toBeGreaterThan(0));
    cerca("b");
    await new Promise((r) => setTimeout(r, 400));
    expect(marks()).toHaveLength(0);
    expect(vociIndice().length).toBeGreaterThan(0);
    cerca("β");
    await waitFor(() => expect(marks().length).toBeGreaterThan(2));
    expect(
      marks().every(
        (m) => m.closest(".katex") === null && (m.textContent === "β" || m.querySelector(".katex") !== null),
      ),
    ).toBe(true);
    // Words in formulas are found as well as those in the text.
    cerca("MTTR");
    await waitFor(() => expect(marks().some((m) => m.querySelector(".katex") !== null)).toBe(true));
    expect(marks().some((m) => m.querySelector(".katex") === null)).toBe(true);
    cerca("β factor");
    await waitFor(() => expect(marks()).toHaveLength(2));
    cerca("du");
    await waitFor(() => expect(marks().length).toBeGreaterThan(0));
    expect(marks().every((m) => m.closest(".katex") === null)).toBe(true);
    expect(articolo()!.querySelectorAll(".katex").length).toBeGreaterThan(10);
    cerca("Zzqx");
    await waitFor(() => expect(posizione()).toBe("No matches"));
    expect(document.querySelector("[data-pannello-aiuto] h2")!.textContent).toBe("No matches");
    // Enter with no results does nothing.
    tasto("Enter");
    expect(posizione()).toBe("No matches");
  });

  it("with 250 occurrences highlights all, lists 200, says 200+ and wraps around", async () => {
    carica.mockResolvedValue(`# Many\n\n## 1. Words\n\n${"alfa beta ".repeat(125)}\n\n${"Alfa gamma ".repeat(125)}`);
    await apri("/index.html?doc=manuale&lang=en", "manuale", "en", "Many");
    cerca("ALFA");
    await waitFor(() => expect(posizione()).toBe("1 of 200+"));
    expect(marks()).toHaveLength(250);
    expect(document.querySelectorAll("[data-risultato]")).toHaveLength(200);
    expect(document.querySelector("[data-pannello-aiuto] h2")!.textContent).toBe("200+ matches");
    expect(document.querySelector('[data-risultato="0"]')!.textContent).toBe(
      `1. Wordsalfa beta${" alfa beta".repeat(6)} alfa…`,
    );
    tasto("Enter", true);
    await waitFor(() => expect(posizione()).toBe("200 of 200+"));
    tasto("Enter");
    await waitFor(() => expect(posizione()).toBe("1 of 200+"));
    fireEvent.click(document.querySelector("[data-azione='cancella-ricerca']")!);
    await waitFor(() => expect(marks()).toHaveLength(0));
  });

  it("Ctrl+F anywhere goes to the search field", async () => {
    await apri("/index.html?doc=manuale&lang=en", "manuale", "en", "Velmaro — User manual");
    campo().value = "";
    cerca("abc");
    const selezione = vi.spyOn(campo(), "select");
    expect(fireEvent.keyDown(window, { key: "f", ctrlKey: true })).toBe(false);
    expect(document.activeElement).toBe(campo());
    expect(selezione).toHaveBeenCalled();
    expect(fireEvent.keyDown(window, { key: "g", ctrlKey: true })).toBe(true);
  });
});

describe('"aiuto:vai"', () => {
  it("scrolls in the same language, reloads in another, and stops listening when the viewer goes", async () => {
    await apri("/index.html?doc=guida-iec&lang=en", "guida-iec", "en", undefined);
    await waitFor(() => expect(scorrimenti).toEqual(["top"]));
    expect(ascoltatori.get("aiuto:vai")?.size).toBe(1);
    scorrimenti = [];

    emetti("aiuto:vai", { lingua: "en", ancora: "58-lopa" });
    expect(scorrimenti).toEqual([perId("58-lopa")]);
    emetti("aiuto:vai", { lingua: "en" });
    emetti("aiuto:vai", { lingua: "fr", ancora: "58-lopa" });
    emetti("aiuto:vai", "garbage");
    expect(scorrimenti).toEqual([perId("58-lopa")]);

    scorrimenti = [];
    emetti("aiuto:vai", { lingua: "it", ancora: "93-formule-semplificate-solo-guasti-du" });
    await waitFor(() => expect(titolo1()).toMatch(/^Guida IEC/));
    await waitFor(() => expect(scorrimenti).toEqual([perId("93-formule-semplificate-solo-guasti-du")]));
    expect(document.title).toBe("Guida IEC 61508 / 61511 — Velmaro");
    expect(window.location.search).toBe("?doc=guida-iec&lang=it");
    expect(lingua().value).toBe("it");

    scorrimenti = [];
    emetti("aiuto:vai", { lingua: "en" });
    await waitFor(() => expect(titolo1()).toMatch(/^IEC Guide/));
    await waitFor(() => expect(scorrimenti).toEqual(["top"]));

    cleanup();
    expect(ascoltatori.get("aiuto:vai")?.size).toBe(0);
  });
});
