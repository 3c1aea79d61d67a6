import { afterEach, describe, expect, it } from "vitest";
import {
  formattaData,
  formattaEsponenziale,
  formattaGiorno,
  formattaNumero,
  formattaNumeroMotore,
  leggiData,
  leggiNumero,
  letturaAmbigua,
  nomeFile,
  numeroPerCampo,
} from "./formati";
import { useLingua } from "./lingua";

afterEach(() => useLingua.leggi().imposta("en"));

describe("numbers", () => {
  it("groups and rounds in the locale of the language", () => {
    expect(formattaNumero(1234.5678)).toBe("1,234.57");
    expect(formattaNumero(1234.5678, 2, "it")).toBe("1.234,57");
    expect(formattaNumero(2)).toBe("2");
    expect(formattaNumero(0.5, 2, "it")).toBe("0,5");
    expect(formattaNumero(1.23456, 4)).toBe("1.2346");
    useLingua.leggi().imposta("it");
    expect(formattaNumero(1234.5678)).toBe("1.234,57");
  });

  it("gives an empty text for what is not a finite number", () => {
    for (const v of [Number.NaN, Number.POSITIVE_INFINITY, "12", null, undefined]) expect(formattaNumero(v)).toBe("");
  });
});

describe("exponent form", () => {
  it("writes mantissa, E, sign and two exponent digits", () => {
    const casi: [number, number | undefined, string][] = [
      [0.000123, 2, "1.23E-04"],
      [0.000123, 3, "1.230E-04"],
      [12345, undefined, "1.23E+04"],
      [1, 2, "1.00E+00"],
      [-0.05, 2, "-5.00E-02"],
      [1e-100, 2, "1.00E-100"],
      [0, 2, "0"],
      [-0, 2, "0"],
    ];
    for (const [v, cifre, atteso] of casi) expect(formattaEsponenziale(v, cifre)).toBe(atteso);
  });

  it("uses the decimal comma in Italian, never a grouping separator", () => {
    expect(formattaEsponenziale(0.000123, 2, "it")).toBe("1,23E-04");
    expect(formattaEsponenziale(123456789, 4, "it")).toBe("1,2346E+08");
  });

  it("gives an empty text for what is not a finite number", () => {
    for (const v of ["0.1", Number.NaN, Number.NEGATIVE_INFINITY, null]) expect(formattaEsponenziale(v)).toBe("");
  });
});

describe("numbers the engine wrote as text", () => {
  it.each([
    ["1.00e-06", "1.00E-06", "1,00E-06"],
    ["2.5E+03", "2.5E+03", "2,5E+03"],
    ["0.0301", "0.0301", "0,0301"],
    ["12.5", "12.5", "12,5"],
    ["8640", "8,640", "8.640"],
    ["-0.05", "-0.05", "-0,05"],
    ["1oo2", "1oo2", "1oo2"],
    ["—", "—", "—"],
    ["PT-101", "PT-101", "PT-101"],
    ["1.2.3", "1.2.3", "1.2.3"],
  ])("%s reads %s in English and %s in Italian", (testo, en, it) => {
    expect(formattaNumeroMotore(testo, "en")).toBe(en);
    expect(formattaNumeroMotore(testo, "it")).toBe(it);
  });
});

describe("dates", () => {
  it("shows a calendar date alone, at local midnight", () => {
    expect(formattaData("2024-05-01")).toBe(new Date(2024, 4, 1).toLocaleDateString("en-GB"));
    expect(formattaData("2024-05-01", "it")).toBe(new Date(2024, 4, 1).toLocaleDateString("it-IT"));
  });

  it("shows a timestamp as short date and time in local time", () => {
    const breve = { day: "2-digit", month: "2-digit", year: "numeric", hour: "2-digit", minute: "2-digit" } as const;
    const istante = new Date(Date.UTC(2024, 4, 1, 8, 0, 0));
    expect(formattaData("2024-05-01T08:00:00.000000Z")).toBe(istante.toLocaleString("en-GB", breve));
    expect(formattaData("2024-05-01T10:00:00+02:00", "it")).toBe(istante.toLocaleString("it-IT", breve));
  });

  it("leaves a text that is no date unchanged, and anything but a text empty", () => {
    for (const t of ["not a date", "2024-13-01", "2024-02-30", "abcdefghij"]) expect(formattaData(t)).toBe(t);
    for (const v of ["", null, undefined, 20240501]) expect(formattaData(v)).toBe("");
  });

  it("shows the local calendar day of a timestamp without its time", () => {
    const giorno = { day: "2-digit", month: "2-digit", year: "numeric" } as const;
    // Late in the UTC day: east of Greenwich the local day is already the next one.
    const istante = new Date(Date.UTC(2024, 4, 1, 23, 30, 0));
    expect(formattaGiorno("2024-05-01T23:30:00.123456Z")).toBe(istante.toLocaleDateString("en-GB", giorno));
    expect(formattaGiorno("2024-05-02T01:30:00+02:00", "it")).toBe(istante.toLocaleDateString("it-IT", giorno));
    expect(formattaGiorno("2024-05-01", "it")).toBe("01/05/2024");
    expect(formattaGiorno("not a date")).toBe("not a date");
    expect(formattaGiorno(null)).toBe("");
  });
});

describe("file names", () => {
  it("takes the last component of either kind of path", () => {
    expect(nomeFile("C:\\Progetti\\impianto.velmaro")).toBe("impianto.velmaro");
    expect(nomeFile("/home/anna/impianto.velmaro")).toBe("impianto.velmaro");
    expect(nomeFile("impianto.velmaro")).toBe("impianto.velmaro");
  });
});

describe("dates and numbers typed in the interface language", () => {
  it.each([
    ["14/01/2026", "2026-01-14"],
    ["4/1/2026", "2026-01-04"],
    ["14.01.2026", "2026-01-14"],
    [" 2026-01-14 ", "2026-01-14"],
    ["", null],
    ["31/02/2026", undefined],
    ["01/14/2026", undefined],
    ["tomorrow", undefined],
  ])("the date %j reads %j", (testo, atteso) => {
    expect(leggiData(testo)).toBe(atteso);
  });

  it.each([
    ["en", "1,234.5", 1234.5],
    ["en", "0.5", 0.5],
    ["en", "0,5", 0.5],
    ["en", "1e-3", 0.001],
    ["it", "1.234,5", 1234.5],
    ["it", "0,5", 0.5],
    ["it", "0.5", 0.5],
    ["it", "", null],
    ["it", "1,2,3", undefined],
    ["en", "12abc", undefined],
    // A value with its unit, or any other text, is no number in either language.
    ["en", "40 t/h", undefined],
    ["it", "40 t/h", undefined],
    ["en", "40", 40],
    ["it", "40", 40],
    ["en", "45.5", 45.5],
    ["it", "-2,5", -2.5],
    ["it", "1.234.567,8", 1234567.8],
    ["en", "1,234,567.8", 1234567.8],
    ["it", "1,5E-04", 1.5e-4],
    ["en", "1.2.3", undefined],
    ["en", "Infinity", undefined],
    ["it", "1e999", undefined],
    ["en", "0x10", undefined],
    ["it", "2 %", undefined],
  ] as const)("in %s the number %j reads %j", (lingua, testo, atteso) => {
    expect(leggiNumero(testo, lingua)).toBe(atteso);
  });

  // One grouping mark before exactly three digits means a thousand times what the exponent
  // fields read: refused, with both plain writings offered; any other text reads as before.
  it.each([
    ["it", "1.500", "1500", "1,5"],
    ["it", "-12.345", "-12345", "-12,345"],
    ["en", "1,500", "1500", "1.5"],
    ["en", "999,999", "999999", "999.999"],
  ] as const)("in %s %j is refused as %s or %s", (lingua, testo, migliaia, decimale) => {
    expect(leggiNumero(testo, lingua)).toBeUndefined();
    expect(letturaAmbigua(testo, lingua)).toEqual({ migliaia, decimale });
  });

  it.each([
    ["it", "1.500,25", 1500.25],
    ["it", "1500", 1500],
    ["it", "1,5", 1.5],
    ["it", "1.234.567", 1234567],
    ["it", "1.50", 1.5],
    ["it", "1.5000", 1.5],
    ["it", "1,500", 1.5],
    ["en", "1,500.25", 1500.25],
    ["en", "1.500", 1.5],
    ["en", "1,234,567", 1234567],
    // A first group beginning with 0 never groups thousands.
    ["it", " 0.500 ", 0.5],
    ["it", "0.001", 0.001],
    ["en", "0,001", 0.001],
    ["en", "-0,250", -0.25],
  ] as const)("in %s %j means one number only: %j", (lingua, testo, atteso) => {
    expect(letturaAmbigua(testo, lingua)).toBeNull();
    expect(leggiNumero(testo, lingua)).toBe(atteso);
  });

  it("shows a number for editing with the language's decimal mark, without grouping", () => {
    expect(numeroPerCampo(1234.5, "it")).toBe("1234,5");
    expect(numeroPerCampo(1234.5, "en")).toBe("1234.5");
    expect(numeroPerCampo(null, "en")).toBe("");
  });

  it("shows a calendar date with two-digit day and month in both languages", () => {
    expect(formattaData("2026-01-04", "en")).toBe("04/01/2026");
    expect(formattaData("2026-01-04", "it")).toBe("04/01/2026");
  });
});
