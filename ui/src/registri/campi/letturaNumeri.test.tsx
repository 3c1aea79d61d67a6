import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { leggiNumero } from "../../catalogo/formati";
import { useLingua, type Lingua } from "../../catalogo/lingua";
import { leggiBeta } from "../../sif/logica";
import { CampoNumero } from "./CampiTesto";
import { leggiNumeroScientifico, NumeroScientifico } from "./NumeroScientifico";

// One reading of a typed number in every numeric box of the window, in both languages:
// the plain fields, the exponent fields and the β of the devices tab read a text alike,
// and a text that a grouping mark makes mean two numbers a thousand apart is refused in
// all of them, naming both plain writings.

afterEach(() => {
  cleanup();
  useLingua.leggi().imposta("en");
});

// Texts read the same in both languages.
const LETTI: [string, number][] = [
  ["1.5", 1.5],
  ["1,5", 1.5],
  ["1500", 1500],
  ["120", 120],
  ["1.5E-06", 1.5e-6],
  ["1,5E-06", 1.5e-6],
  ["1.5e-6", 1.5e-6],
  // A first group of 0 never groups thousands.
  ["0.001", 0.001],
  ["0,001", 0.001],
  ["0.500", 0.5],
  ["0,500", 0.5],
];

// Texts refused as ambiguous, by language, with the two plain writings offered.
const AMBIGUI: Record<Lingua, [string, string, string][]> = {
  en: [
    ["1,500", "1500", "1.5"],
    ["1,000", "1000", "1"],
    ["12,345", "12345", "12.345"],
  ],
  it: [
    ["1.500", "1500", "1,5"],
    ["1.000", "1000", "1"],
    ["12.345", "12345", "12,345"],
  ],
};

// What the other language's decimal mark reads in each language: one number only.
const DECIMALI: Record<Lingua, [string, number][]> = {
  en: [["1.500", 1.5]],
  it: [["1,500", 1.5]],
};

const LINGUE: Lingua[] = ["en", "it"];

describe("the one reader of typed numbers", () => {
  const lettori: [string, (testo: string, lingua: Lingua) => number | null | undefined][] = [
    ["plain", (t, l) => leggiNumero(t, l)],
    ["exponent", (t, l) => leggiNumeroScientifico(t, l)],
    [
      "β",
      (t, l) => {
        useLingua.leggi().imposta(l);
        return leggiBeta(t) ?? undefined;
      },
    ],
  ];
  for (const lingua of LINGUE) {
    for (const [campo, leggi] of lettori) {
      it.each([...LETTI, ...DECIMALI[lingua]])(`${lingua}, ${campo} field: %j reads %j`, (testo, atteso) => {
        expect(leggi(testo, lingua)).toBe(atteso);
      });
      it.each(AMBIGUI[lingua])(`${lingua}, ${campo} field: %j is refused`, (testo) => {
        expect(leggi(testo, lingua)).toBeUndefined();
      });
    }
  }
});

describe("the boxes", () => {
  const casella = () => document.getElementById("n") as HTMLInputElement;
  const campi: [string, (onChange: (v: number | null) => void) => React.ReactElement][] = [
    ["plain", (onChange) => <CampoNumero id="n" valore={7} onChange={onChange} etichetta="Quantity" />],
    ["exponent", (onChange) => <NumeroScientifico id="n" valore={7e-6} onChange={onChange} etichetta="λDU (FIT)" />],
  ];
  for (const lingua of LINGUE) {
    for (const [campo, crea] of campi) {
      it(`${lingua}, ${campo} box: the ambiguous texts stay marked with both writings, the others commit`, () => {
        useLingua.leggi().imposta(lingua);
        for (const [testo, migliaia, decimale] of AMBIGUI[lingua]) {
          const onChange = vi.fn();
          render(crea(onChange));
          fireEvent.change(casella(), { target: { value: testo } });
          fireEvent.blur(casella());
          expect(onChange, testo).not.toHaveBeenCalled();
          expect(casella().value).toBe(testo);
          expect(casella().getAttribute("aria-invalid")).toBe("true");
          const atteso =
            lingua === "en"
              ? `“${testo}” is ambiguous. Write “${migliaia}” for the thousands or “${decimale}” for the decimal number.`
              : `«${testo}» è ambiguo. Scrivi «${migliaia}» per le migliaia o «${decimale}» per il numero decimale.`;
          expect(casella().title).toContain(atteso);
          cleanup();
        }
        for (const [testo, valore] of [...LETTI, ...DECIMALI[lingua]]) {
          const onChange = vi.fn();
          render(crea(onChange));
          fireEvent.change(casella(), { target: { value: testo } });
          fireEvent.blur(casella());
          expect(onChange, testo).toHaveBeenCalledWith(valore);
          expect(casella().getAttribute("aria-invalid"), testo).toBeNull();
          cleanup();
        }
      });
    }
  }
});
