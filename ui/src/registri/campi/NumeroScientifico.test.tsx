import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useLingua } from "../../catalogo/lingua";
import { leggiNumeroScientifico, NumeroScientifico } from "./NumeroScientifico";

afterEach(() => {
  cleanup();
  useLingua.leggi().imposta("en");
});

// The input as a form holds it: the committed value comes back as `valore`.
function Controllato(p: { iniziale: number | null; onChange: (v: number | null) => void }) {
  const [valore, imposta] = useState(p.iniziale);
  return (
    <NumeroScientifico
      id="n"
      valore={valore}
      onChange={(v) => {
        p.onChange(v);
        imposta(v);
      }}
    />
  );
}

const casella = () => document.getElementById("n") as HTMLInputElement;

describe("reading a typed number", () => {
  it("reads as the plain fields do: a point or a comma before the decimals, grouping only when it means one number; empty is null, anything else nothing", () => {
    const casi: [string, number | null | undefined][] = [
      ["0.001", 0.001],
      ["1e-3", 0.001],
      ["1,5E-04", 1.5e-4],
      ["1,5e-4", 1.5e-4],
      ["  2.5  ", 2.5],
      ["-3", -3],
      ["+.5", 0.5],
      ["7.", 7],
      ["", null],
      ["   ", null],
      ["abc", undefined],
      ["1e", undefined],
      ["1,5,3", undefined],
      ["1.5.3", undefined],
      ["0x10", undefined],
      ["Infinity", undefined],
      ["1e999", undefined],
      // Blanks between digits group thousands, as in the plain fields.
      ["1 000", 1000],
      // A comma before three digits reads as thousands or as decimals: refused.
      ["1,500", undefined],
      ["0,001", 0.001],
    ];
    for (const [testo, atteso] of casi) expect(leggiNumeroScientifico(testo), JSON.stringify(testo)).toBe(atteso);
  });
});

describe("the scientific input", () => {
  it("commits on leaving the box and then shows the value in exponent form", () => {
    const casi: [number | null, string, (number | null)[], string][] = [
      // initial value, typed text, values committed, text shown afterwards
      [null, "1,5e-4", [1.5e-4], "1.500E-04"],
      [0.002, "1e-3", [0.001], "1.000E-03"],
      [0.002, "", [null], ""],
      // A text that is no number stays as typed, marked, and commits nothing.
      [0.002, "letters", [], "letters"],
      [null, "letters", [], "letters"],
      [0.002, "1e", [], "1e"],
    ];
    for (const [iniziale, testo, commessi, mostrato] of casi) {
      const onChange = vi.fn();
      render(<Controllato iniziale={iniziale} onChange={onChange} />);
      fireEvent.change(casella(), { target: { value: testo } });
      // Typing alone commits nothing.
      expect(onChange).not.toHaveBeenCalled();
      fireEvent.blur(casella());
      expect(
        onChange.mock.calls.map((c) => c[0]),
        testo,
      ).toEqual(commessi);
      expect(casella().value, testo).toBe(mostrato);
      expect(casella().getAttribute("aria-invalid"), testo).toBe(commessi.length === 0 ? "true" : null);
      cleanup();
    }
  });

  it("commits on Enter, and a form then submits the committed number", () => {
    const inviato = vi.fn();
    function Modulo() {
      const [valore, imposta] = useState<number | null>(null);
      return (
        <form
          onSubmit={(e) => {
            e.preventDefault();
            inviato(valore);
          }}
        >
          <NumeroScientifico id="n" valore={valore} onChange={imposta} />
        </form>
      );
    }
    render(<Modulo />);
    fireEvent.change(casella(), { target: { value: "2.5e-3" } });
    fireEvent.keyDown(casella(), { key: "Enter" });
    // jsdom does not submit on Enter by itself: the submission that follows the key.
    fireEvent.submit(casella().form!);
    expect(inviato).toHaveBeenCalledWith(0.0025);
    expect(casella().value).toBe("2.500E-03");
  });

  it("shows the value with the language's decimal mark and follows a new value from outside", () => {
    useLingua.leggi().imposta("it");
    const { rerender } = render(<NumeroScientifico id="n" valore={0.000123} onChange={() => {}} />);
    expect(casella().value).toBe("1,230E-04");
    rerender(<NumeroScientifico id="n" valore={42} onChange={() => {}} />);
    expect(casella().value).toBe("4,200E+01");
    act(() => useLingua.leggi().imposta("en"));
    expect(casella().value).toBe("4.200E+01");
    rerender(<NumeroScientifico id="n" valore={null} onChange={() => {}} />);
    expect(casella().value).toBe("");
  });

  it("leaves an untouched value as it is, without rounding it to the shown digits", () => {
    const onChange = vi.fn();
    render(<NumeroScientifico id="n" valore={1.23456e-5} onChange={onChange} />);
    expect(casella().value).toBe("1.235E-05");
    act(() => casella().focus());
    fireEvent.blur(casella());
    expect(onChange).not.toHaveBeenCalled();
  });

  it("asks for decimal entry in tabular digits, with the example 1.0E-03 unless given another", () => {
    const { rerender } = render(<NumeroScientifico id="n" valore={null} onChange={() => {}} />);
    expect(casella().inputMode).toBe("decimal");
    expect(casella().className).toContain("tabular-nums");
    expect(casella().placeholder).toBe("1.0E-03");
    rerender(<NumeroScientifico id="n" valore={null} onChange={() => {}} placeholder="0.1" disabled />);
    expect(casella().placeholder).toBe("0.1");
    expect(casella().disabled).toBe(true);
  });
});
