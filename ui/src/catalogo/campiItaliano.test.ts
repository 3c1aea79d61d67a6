import { describe, expect, it } from "vitest";
import { catalogo, traduci } from "./catalogo";

// Italian messages that name a field must read right whatever the label's gender: the
// label is a masculine one ("Codice") in one message and a feminine one ("Capacità SIL")
// in the next, so no adjective or participle may agree with the label itself.

const MASCHILE = "Codice";
const FEMMINILE = "Capacità SIL";

// Words that take the gender of their subject ("obbligatorio"/"obbligatoria" …).
const CONCORDANTE =
  /\b(obbligatori|valid|vuot|ignorat|sostituit|salvat|modificat|richiest|ammess|corrett|inserit|compilat|nul|stat|successiv|lung|cort|negativ|positiv)[oaie]\b/iu;

const conCampo = [...catalogo.it].filter(([, testo]) => testo.includes("{field}")).map(([chiave]) => chiave);

// The part of a message the label is the subject of: from the label to the end of its
// clause. A label named as "campo «…»" takes the gender of "campo" and is left out.
function dopoEtichetta(testo: string, etichetta: string): string[] {
  const parti: string[] = [];
  let da = testo.indexOf(etichetta);
  while (da >= 0) {
    const prima = testo.slice(0, da);
    if (!/campo «$/u.test(prima)) parti.push(testo.slice(da + etichetta.length).split(/[.:;,()]/u)[0]);
    da = testo.indexOf(etichetta, da + etichetta.length);
  }
  return parti;
}

describe("Italian messages that name a field", () => {
  it("are there to check", () => {
    expect(conCampo).toEqual(expect.arrayContaining(["error.validation.required", "error.db.not_a_number"]));
  });

  it.each(conCampo.flatMap((chiave) => [MASCHILE, FEMMINILE].map((etichetta) => [chiave, etichetta] as const)))(
    "%s agrees with the label %s",
    (chiave, etichetta) => {
      const testo = traduci(chiave, { field: etichetta, value: "x", text: "x", after: "01/01/2026" }, "it");
      expect(testo).toContain(etichetta);
      for (const parte of dopoEtichetta(testo, etichetta)) expect(parte).not.toMatch(CONCORDANTE);
    },
  );

  it.each([
    ["error.validation.required", MASCHILE, "Il campo «Codice» è obbligatorio."],
    ["error.validation.required", FEMMINILE, "Il campo «Capacità SIL» è obbligatorio."],
    ["error.db.not_a_number", FEMMINILE, "Il campo «Capacità SIL» deve contenere un numero."],
    ["error.validation.date", MASCHILE, "Il campo «Codice» non contiene una data valida (AAAA-MM-GG)."],
  ])("%s with %s reads %s", (chiave, etichetta, atteso) => {
    expect(traduci(chiave, { field: etichetta }, "it")).toBe(atteso);
  });

  it("the check itself catches a message that agrees with a masculine label only", () => {
    const vecchio = "{field} è obbligatorio.".replace("{field}", FEMMINILE);
    expect(dopoEtichetta(vecchio, FEMMINILE).some((p) => CONCORDANTE.test(p))).toBe(true);
  });
});

describe("the example project's description", () => {
  it("calls the SIF states design, verification, validation and operation as its own text has them", () => {
    expect(traduci("example.item.sif", undefined, "it")).toContain("(progetto, verifica, validazione, esercizio)");
  });
});
