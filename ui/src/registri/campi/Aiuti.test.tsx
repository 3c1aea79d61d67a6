import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { traduci } from "../../catalogo/catalogo";
import { useLingua } from "../../catalogo/lingua";
import type { SezioneVista } from "../tipi";
import { AiutoCampo, AiutoSezione, CHIAVE_SEZIONI_CHIUSE, leggiSezioniChiuse } from "./Aiuti";

const AIUTO = "help.section.srsDemand";
const SEZIONE: SezioneVista = { titolo: "section.team", aiuto: AIUTO, campi: [] };

beforeEach(() => {
  localStorage.clear();
  useLingua.leggi().imposta("en");
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const riquadro = () => document.querySelector("[data-aiuto-sezione]") as HTMLElement | null;
const mostraAiuto = () => document.querySelector("[data-azione=mostra-aiuto-sezione]") as HTMLElement | null;
const nascondiAiuto = () => document.querySelector("[data-azione=nascondi-aiuto-sezione]") as HTMLElement | null;

describe("the section help", () => {
  it("shows the title and the help, collapses and expands it, and remembers the choice for every form", () => {
    const { unmount } = render(<AiutoSezione sezione={SEZIONE} />);
    expect(screen.getByRole("heading").textContent).toBe(traduci("section.team"));
    expect(riquadro()!.hidden).toBe(false);
    expect(riquadro()!.textContent).toBe(traduci(AIUTO));
    expect(mostraAiuto()).toBeNull();
    expect(nascondiAiuto()!.getAttribute("aria-label")).toBe("Hide the help for this section");
    expect(nascondiAiuto()!.title).toBe("Hide the help for this section");
    expect(nascondiAiuto()!.getAttribute("aria-expanded")).toBe("true");
    expect(nascondiAiuto()!.getAttribute("aria-controls")).toBe(riquadro()!.id);

    fireEvent.click(nascondiAiuto()!);
    expect(riquadro()!.hidden).toBe(true);
    expect(mostraAiuto()!.textContent).toBe("Show the help for this section");
    expect(mostraAiuto()!.getAttribute("aria-expanded")).toBe("false");
    expect(mostraAiuto()!.getAttribute("aria-controls")).toBe(riquadro()!.id);
    expect(JSON.parse(localStorage.getItem(CHIAVE_SEZIONI_CHIUSE)!)).toEqual([AIUTO]);
    unmount();

    // Another form with the same section starts collapsed.
    render(<AiutoSezione sezione={{ aiuto: AIUTO, campi: ["x"] }} />);
    expect(riquadro()!.hidden).toBe(true);
    fireEvent.click(mostraAiuto()!);
    expect(riquadro()!.hidden).toBe(false);
    expect(JSON.parse(localStorage.getItem(CHIAVE_SEZIONI_CHIUSE)!)).toEqual([]);
  });

  it("keeps the other collapsed keys and appends its own at the end", () => {
    localStorage.setItem(CHIAVE_SEZIONI_CHIUSE, JSON.stringify(["a", AIUTO, "b"]));
    render(<AiutoSezione sezione={SEZIONE} />);
    fireEvent.click(mostraAiuto()!);
    expect(leggiSezioniChiuse()).toEqual(["a", "b"]);
    fireEvent.click(nascondiAiuto()!);
    expect(leggiSezioniChiuse()).toEqual(["a", "b", AIUTO]);
  });

  it("reads anything but a JSON array of texts as nothing collapsed, dropping members that are not texts", () => {
    const casi: [string | null, string[]][] = [
      [null, []],
      ["", []],
      ["{", []],
      ['"help.section.srsDemand"', []],
      ['{"0":"help.section.srsDemand"}', []],
      ["null", []],
      [`[1, null, "${AIUTO}", ["x"]]`, [AIUTO]],
    ];
    for (const [testo, atteso] of casi) {
      localStorage.clear();
      if (testo !== null) localStorage.setItem(CHIAVE_SEZIONI_CHIUSE, testo);
      expect(leggiSezioniChiuse(), String(testo)).toEqual(atteso);
      render(<AiutoSezione sezione={SEZIONE} />);
      expect(riquadro()!.hidden, String(testo)).toBe(atteso.length > 0);
      cleanup();
    }
  });

  it("works without storage", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("no storage");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("no storage");
    });
    render(<AiutoSezione sezione={SEZIONE} />);
    expect(riquadro()!.hidden).toBe(false);
    fireEvent.click(nascondiAiuto()!);
    expect(riquadro()!.hidden).toBe(true);
  });

  it("shows no help when the catalogue lacks the key, and nothing at all without title and help", () => {
    render(<AiutoSezione sezione={{ titolo: "section.team", aiuto: "help.section.nope", campi: [] }} />);
    expect(screen.getByRole("heading").textContent).toBe(traduci("section.team"));
    expect(riquadro()).toBeNull();
    expect(mostraAiuto()).toBeNull();
    cleanup();
    // A missing key never starts collapsed nor is stored.
    localStorage.setItem(CHIAVE_SEZIONI_CHIUSE, JSON.stringify(["help.section.nope"]));
    const vuota = render(<AiutoSezione sezione={{ aiuto: "help.section.nope", campi: [] }} />);
    expect(vuota.container.innerHTML).toBe("");
    expect(leggiSezioniChiuse()).toEqual(["help.section.nope"]);
    cleanup();
    const senzaNulla = render(<AiutoSezione sezione={{ campi: ["a"] }} />);
    expect(senzaNulla.container.innerHTML).toBe("");
  });

  it("keeps the help text's line breaks and follows the language", () => {
    render(<AiutoSezione sezione={SEZIONE} />);
    expect(riquadro()!.querySelector("p")!.className).toContain("whitespace-pre-line");
    act(() => useLingua.leggi().imposta("it"));
    expect(riquadro()!.textContent).toBe(traduci(AIUTO, undefined, "it"));
  });
});

describe("the field help", () => {
  it("is named for assistive technology and shows its text 150 ms after the focus rests on it", () => {
    // The simulated page measures nothing: the tooltip's size watcher gets a stand-in.
    vi.stubGlobal(
      "ResizeObserver",
      class {
        observe() {}
        unobserve() {}
        disconnect() {}
      },
    );
    vi.useFakeTimers();
    render(<AiutoCampo chiave="help.srs.demand_rate" etichetta="Demand rate (1/yr)" />);
    const pulsante = screen.getByRole("button", { name: "Help: Demand rate (1/yr)" });
    act(() => pulsante.focus());
    act(() => vi.advanceTimersByTime(149));
    expect(screen.queryByRole("tooltip")).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByRole("tooltip").textContent).toBe(traduci("help.srs.demand_rate"));
    act(() => pulsante.blur());
    expect(screen.queryByRole("tooltip")).toBeNull();
  });

  it("does nothing on a click", () => {
    const intorno = vi.fn();
    render(
      <div onClick={intorno}>
        <AiutoCampo chiave="help.srs.demand_rate" etichetta="x" />
      </div>,
    );
    const clic = new MouseEvent("click", { bubbles: true, cancelable: true });
    screen.getByRole("button").dispatchEvent(clic);
    expect(clic.defaultPrevented).toBe(true);
    expect(intorno).not.toHaveBeenCalled();
  });
});
