import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { Riga } from "../api";
import { traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { impostaTraduttore } from "../ponte";
import { confrontaValori, ordinaPosizioni, ordineColonne, type ColonnaExtra } from "./righe";
import { TabellaEntita } from "./TabellaEntita";

vi.mock("./viste", () => import("../prova/visteRegistri"));

beforeAll(() => impostaTraduttore(traduci));
beforeEach(() => useLingua.leggi().imposta("en"));
afterEach(cleanup);

const idMostrati = () => [...document.querySelectorAll<HTMLElement>("[data-riga]")].map((r) => r.dataset.riga);
const intestazione = (c: string) => document.querySelector<HTMLElement>(`[data-colonna="${c}"]`)!;
const cerca = (q: string) =>
  fireEvent.change(document.querySelector<HTMLInputElement>('input[name="ricerca"]')!, { target: { value: q } });
const cella = (id: number | string, n: number) =>
  document.querySelectorAll(`[data-riga="${id}"] td`)[n]?.textContent ?? null;

const extra = (id: string, dopo?: string, ordina?: (r: Riga) => unknown): ColonnaExtra => ({
  id,
  titolo: id.toUpperCase(),
  cella: (r) => `${id}:${String(r.id)}`,
  dopo,
  ordina,
});

describe("column order", () => {
  it.each([
    [["a", "b"], [], "a b"],
    [["a", "b"], [extra("x", "a")], "a x b"],
    [["a", "b"], [extra("x", "b"), extra("y", "a"), extra("z", "a")], "a y z b x"],
    [["a", "b"], [extra("x"), extra("y", "nessuna"), extra("z", "a")], "a z b x y"],
  ])("columns %j with extra columns give %s", (colonne, ex, atteso) => {
    expect(
      ordineColonne(colonne, ex)
        .map((c) => c.id)
        .join(" "),
    ).toBe(atteso);
  });
});

describe("sort", () => {
  it.each([
    [1, 2, -1],
    [10, 9, 1],
    ["B", "a", 1],
    ["Città", "citta", 0],
    ["V-9", "V-10", -1],
    ["a", "a", 0],
    [2, "1", -1],
    [false, true, -1],
  ])("%j against %j compares %i", (a, b, atteso) => {
    expect(Math.sign(confrontaValori(a, b))).toBe(atteso);
  });

  // Rows 1..6 by their value; equal values keep their order, empty ones come last.
  const righe: Riga[] = [
    { id: 1, v: "beta" },
    { id: 2, v: null },
    { id: 3, v: "Alpha" },
    { id: 4 },
    { id: 5, v: "beta" },
    { id: 6, v: "" },
    { id: 7, v: "alpha" },
  ];
  it.each([
    [false, [3, 7, 1, 5, 2, 4, 6]],
    // Texts compare without regard to case: Alpha and alpha are equal and keep their order.
    [true, [1, 5, 3, 7, 2, 4, 6]],
  ])("descending %s gives %j", (discendente, atteso) => {
    const posizioni = ordinaPosizioni(righe, [0, 1, 2, 3, 4, 5, 6], (r) => r.v, discendente);
    expect(posizioni.map((i) => righe[i].id)).toEqual(atteso);
  });
});

describe("table", () => {
  const righe: Riga[] = [
    { id: 1, hazard_id: "HZ-2", title: "Fire", risk_level: "high" },
    { id: 2, hazard_id: "HZ-10", title: null, risk_level: "low", description: "Pump seal leak" },
    { id: 3, hazard_id: "HZ-1", title: "explosion", risk_level: null },
    { id: 4, hazard_id: "HZ-3", title: "Toxic release", risk_level: "medium" },
  ];

  it("shows the columns' labels, extra columns after theirs and their tooltip, which names the column", () => {
    const ex: ColonnaExtra[] = [{ ...extra("conto", "hazard_id"), suggerimento: "How many" }];
    render(<TabellaEntita tabella="hazard" righe={righe} colonne={["hazard_id", "title"]} extra={ex} />);
    const testate = [...document.querySelectorAll("th")].map((h) => [h.dataset.colonna, h.textContent]);
    expect(testate).toEqual([
      ["hazard_id", traduci("field.hazard.hazard_id")],
      ["conto", "CONTO"],
      ["title", traduci("field.hazard.title")],
    ]);
    expect(intestazione("conto").title).toBe("CONTO\nHow many");
    expect(cella(2, 1)).toBe("conto:2");
  });

  // Each click on a header, and the ids in the order shown after it.
  it.each([
    // Texts without regard to case; the risk level by the order of its scale.
    ["title", ["title"], [3, 1, 4, 2], "asc"],
    ["title twice", ["title", "title"], [4, 1, 3, 2], "desc"],
    ["risk", ["risk_level"], [2, 4, 1, 3], "asc"],
    ["risk twice", ["risk_level", "risk_level"], [1, 4, 2, 3], "desc"],
    ["risk then title", ["risk_level", "title"], [3, 1, 4, 2], "asc"],
    ["code, digits by their number", ["hazard_id"], [3, 1, 4, 2], "asc"],
    ["extra with a sort value", ["lung"], [1, 3, 4, 2], "asc"],
    ["extra without one", ["fisso"], [1, 2, 3, 4], undefined],
  ])("%s", (_, clic, atteso, verso) => {
    const ex = [extra("lung", undefined, (r) => (typeof r.title === "string" ? r.title.length : null)), extra("fisso")];
    render(<TabellaEntita tabella="hazard" righe={righe} colonne={["hazard_id", "title", "risk_level"]} extra={ex} />);
    for (const c of clic) fireEvent.click(intestazione(c));
    expect(idMostrati()).toEqual(atteso.map(String));
    const ultima = clic[clic.length - 1];
    expect(intestazione(ultima).dataset.ordine).toBe(verso);
    expect(intestazione(ultima).querySelector("svg") !== null).toBe(verso !== undefined);
  });

  it.each([
    ["a word of a column not listed", "SEAL", [2]],
    ["the query trimmed", "  fire ", [1]],
    ["a text shared by all", "hz-", [1, 2, 3, 4]],
    ["an id, which is a number", "3", [4]],
    ["nothing", "nessuno", []],
    ["the label of a list word", "Medium", [4]],
  ])("search for %s", (_, q, atteso) => {
    render(<TabellaEntita tabella="hazard" righe={righe} colonne={["title"]} />);
    cerca(q);
    expect(idMostrati()).toEqual(atteso.map(String));
    // A search that finds nothing says so, not that the list is empty.
    expect(document.body.textContent?.includes(traduci("common.noMatches"))).toBe(atteso.length === 0);
    expect(document.body.textContent?.includes(traduci("common.empty"))).toBe(false);
  });

  // What an empty table says, by what is known of its rows: a list known to be empty is
  // the only one said to have no items.
  it.each([
    ["the whole list, empty", "completo", "", "common.empty", false],
    ["rows on their way", "inArrivo", "", "common.loading", true],
    ["rows on their way, searched", "inArrivo", "fire", "common.loading", true],
    ["a failed load", "ignoto", "", null, false],
  ] as const)("says what an empty table holds: %s", (_caso, stato, q, chiave, occupata) => {
    render(<TabellaEntita tabella="hazard" righe={[]} stato={stato} colonne={["title"]} />);
    if (q !== "") cerca(q);
    const vuota = document.querySelector<HTMLElement>("[data-vuota]")!;
    expect(vuota.textContent).toBe(chiave === null ? "" : traduci(chiave));
    expect(vuota.closest(".overflow-auto")!.getAttribute("aria-busy")).toBe(occupata ? "true" : null);
  });

  it("keeps the rows it has while the list loads again", () => {
    render(<TabellaEntita tabella="hazard" righe={righe} stato="inArrivo" colonne={["title"]} />);
    expect(idMostrati()).toEqual(["1", "2", "3", "4"]);
    cerca("nessuno");
    expect(document.querySelector("[data-vuota]")?.textContent).toBe(traduci("common.loading"));
  });

  it("has no search box when asked, and clickable rows only with a handler", () => {
    const scelte: unknown[] = [];
    const { rerender } = render(<TabellaEntita tabella="hazard" righe={righe} colonne={["title"]} ricerca={false} />);
    expect(document.querySelector('input[name="ricerca"]')).toBeNull();
    expect(document.querySelector("[data-riga]")!.getAttribute("tabindex")).toBeNull();
    const scegli = (r: Riga) => scelte.push(r.id);
    rerender(<TabellaEntita tabella="hazard" righe={righe} colonne={["title"]} selezionata={3} onSeleziona={scegli} />);
    fireEvent.click(document.querySelector('[data-riga="2"]')!);
    fireEvent.keyDown(document.querySelector('[data-riga="4"]')!, { key: "Enter" });
    expect(scelte).toEqual([2, 4]);
    // The arrow keys move the focus from row to row, without opening them.
    (document.querySelector('[data-riga="1"]') as HTMLElement).focus();
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
    expect(document.activeElement?.getAttribute("data-riga")).toBe("2");
    fireEvent.keyDown(document.activeElement!, { key: "End" });
    expect(document.activeElement?.getAttribute("data-riga")).toBe("4");
    fireEvent.keyDown(document.activeElement!, { key: "ArrowUp" });
    expect(document.activeElement?.getAttribute("data-riga")).toBe("3");
    expect(scelte).toEqual([2, 4]);
    // A header sorts from the keyboard.
    fireEvent.keyDown(intestazione("title"), { key: "Enter" });
    expect(intestazione("title").dataset.ordine).toBe("asc");
    expect([...document.querySelectorAll("[data-selezionata]")].map((r) => r.getAttribute("data-riga"))).toEqual(["3"]);
  });
});

describe("a list of 10,000 rows", () => {
  const N = 10_000;
  const molte: Riga[] = Array.from({ length: N }, (_, i) => ({
    id: i + 1,
    hazard_id: `HZ-${String(i + 1).padStart(5, "0")}`,
    title: `Scenario ${i + 1}`,
    description: i === 9875 ? "Unique needle in the haystack" : "Ordinary",
  }));
  const scatola = () => document.querySelector<HTMLElement>("[data-riga]")!.closest<HTMLElement>(".overflow-auto")!;
  const scorri = (alto: number) => {
    const s = scatola();
    s.scrollTop = alto;
    fireEvent.scroll(s);
  };
  const altezzaSpazi = () =>
    [...document.querySelectorAll<HTMLElement>("[data-spazio]")].map((s) => Number.parseFloat(s.style.height));

  it("draws only a window of the rows and moves it with the scroll", () => {
    render(<TabellaEntita tabella="hazard" righe={molte} colonne={["hazard_id", "title"]} />);
    const primi = idMostrati();
    expect(primi[0]).toBe("1");
    expect(primi.length).toBeGreaterThan(10);
    expect(primi.length).toBeLessThan(100);
    // One spacer below stands for the rows not drawn.
    expect(altezzaSpazi()).toHaveLength(1);

    act(() => scorri(32 * 5000));
    const mezzo = idMostrati().map(Number);
    expect(mezzo.length).toBeLessThan(100);
    expect(mezzo[0]).toBeLessThanOrEqual(5001);
    expect(mezzo[mezzo.length - 1]).toBeGreaterThan(5001);
    expect(altezzaSpazi()).toHaveLength(2);
  });

  it("sorts and searches all of them, and brings the highlighted row into view", () => {
    const { rerender } = render(<TabellaEntita tabella="hazard" righe={molte} colonne={["hazard_id", "title"]} />);
    fireEvent.click(intestazione("hazard_id"));
    fireEvent.click(intestazione("hazard_id"));
    expect(idMostrati().slice(0, 2)).toEqual(["10000", "9999"]);

    cerca("needle");
    expect(idMostrati()).toEqual(["9876"]);
    cerca("");

    const colonne = ["hazard_id", "title"];
    rerender(
      <TabellaEntita tabella="hazard" righe={molte} colonne={colonne} selezionata={42} onSeleziona={() => {}} />,
    );
    // Descending, row 42 stands at position 9,958 of the list.
    expect(document.querySelector('[data-riga="42"][data-selezionata]')).not.toBeNull();
    expect(idMostrati().length).toBeLessThan(100);
  });

  it("draws the first rows of a long list coming into an empty table a few per frame, the list's length kept below", () => {
    const fotogrammi: FrameRequestCallback[] = [];
    const raf = vi.spyOn(window, "requestAnimationFrame").mockImplementation((f) => fotogrammi.push(f));
    const colonne = ["hazard_id", "title"];
    const parziali = { totale: N };
    const primi = molte.slice(0, 200);
    try {
      const { rerender } = render(
        <TabellaEntita tabella="hazard" righe={[]} parziali={false} stato="inArrivo" colonne={colonne} />,
      );
      rerender(<TabellaEntita tabella="hazard" righe={primi} parziali={parziali} colonne={colonne} />);
      const disegnate = [idMostrati().length];
      expect(idMostrati().length + altezzaSpazi()[0] / 32).toBe(N);
      // Each frame adds rows until all those in sight and beyond the edge are drawn;
      // the whole list arriving meanwhile changes nothing of it.
      for (let giro = 0; fotogrammi.length > 0 && giro < 20; giro++) {
        if (giro === 1) rerender(<TabellaEntita tabella="hazard" righe={molte} colonne={colonne} />);
        act(() => fotogrammi.shift()!(performance.now()));
        disegnate.push(idMostrati().length);
        expect(idMostrati().length + altezzaSpazi()[0] / 32).toBe(N);
      }
      expect(idMostrati().slice(0, 3)).toEqual(["1", "2", "3"]);
      expect(disegnate[0]).toBeLessThan(disegnate[disegnate.length - 1]);
      expect(disegnate).toEqual([...disegnate].sort((a, b) => a - b));
      // As many rows as a list that came whole draws.
      cleanup();
      render(<TabellaEntita tabella="hazard" righe={molte} colonne={colonne} />);
      expect(disegnate[disegnate.length - 1]).toBe(idMostrati().length);
    } finally {
      raf.mockRestore();
    }
  });

  it("shows a list's first rows as they come, with room for the rest, sorted or searched only once all have come", () => {
    const primi = molte.slice(0, 200);
    const colonne = ["hazard_id", "title"];
    const parziali = { totale: N };
    const { rerender } = render(<TabellaEntita tabella="hazard" righe={primi} parziali={parziali} colonne={colonne} />);
    expect(idMostrati()[0]).toBe("1");
    // The space below stands for the rows still to come: the scroll bar has the list's length.
    expect(idMostrati().length + altezzaSpazi()[0] / 32).toBe(N);
    // Sorted, the first rows would show the top of 200 rows as the top of the list.
    fireEvent.click(intestazione("hazard_id"));
    fireEvent.click(intestazione("hazard_id"));
    expect(idMostrati()).toEqual([]);
    // It says the rows are on their way, not that there are none.
    expect(document.querySelector("[data-vuota]")?.textContent).toBe(traduci("common.loading"));
    expect(document.querySelector("[data-vuota]")!.closest(".overflow-auto")!.getAttribute("aria-busy")).toBe("true");
    rerender(<TabellaEntita tabella="hazard" righe={molte} colonne={colonne} />);
    expect(idMostrati().slice(0, 2)).toEqual(["10000", "9999"]);

    rerender(<TabellaEntita tabella="hazard" righe={primi} parziali={parziali} colonne={colonne} />);
    fireEvent.click(intestazione("hazard_id"));
    cerca("needle");
    expect(idMostrati()).toEqual([]);
    expect(document.body.textContent?.includes(traduci("common.noMatches"))).toBe(false);
    rerender(<TabellaEntita tabella="hazard" righe={molte} colonne={colonne} />);
    expect(idMostrati()).toEqual(["9876"]);
  });
});
