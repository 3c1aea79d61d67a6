import { describe, expect, it } from "vitest";
import { leggiNumero } from "../catalogo/formati";
import {
  BANDE_PREDEFINITE,
  canali,
  checklistDaRiga,
  figureDistinte,
  nellaBanda,
  leggiBeta,
  leggiSnapshot,
  leggiTag,
  metricaSif,
  ordinaTag,
  quantitaDaiTag,
  oreDaDigitare,
  revisioneScelta,
  scriviBeta,
  silDiFigura,
  statoApprovazione,
  votingRidotto,
} from "./logica";

describe("tag lists", () => {
  it.each([
    ["PT-1; PT-9", ["PT-1", "PT-9"]],
    [" XV-101 ,\nXV-102,, ;", ["XV-101", "XV-102"]],
    ["", []],
    [null, []],
  ])("%j reads as %j", (testo, tag) => expect(leggiTag(testo)).toEqual(tag));

  it("writes the matrix points in the matrix order, then the other tags in theirs", () => {
    const punti = ["XV-101", "XV-102"];
    expect(ordinaTag(["XV-102", "XV-101"], punti)).toEqual(["XV-101", "XV-102"]);
    expect(ordinaTag(["ZZ-1", "XV-102", "AA-2"], punti)).toEqual(["XV-102", "ZZ-1", "AA-2"]);
    expect(ordinaTag(["XV-102", "XV-102"], punti)).toEqual(["XV-102"]);
  });
});

describe("numbers of the devices tab and the list", () => {
  it.each([
    ["0,1", 0.1],
    [" 0.05 ", 0.05],
    ["1e-2", 0.01],
    [",5", 0.5],
    ["", null],
    ["0,1,2", null],
    ["abc", null],
    // Read as every numeric box reads: a comma before three digits is ambiguous in English.
    ["1,500", null],
    ["0,050", 0.05],
  ])("β %j reads as %j", (testo, valore) => expect(leggiBeta(testo)).toBe(valore));

  it("shows β with the language's decimal mark, 0.05 when missing", () => {
    expect(scriviBeta(0.1, "it")).toBe("0,1");
    expect(scriviBeta(0.1, "en")).toBe("0.1");
    expect(scriviBeta(null, "it")).toBe("0,05");
  });

  it("counts a row without a numeric quantity as one channel", () => {
    expect(canali([{ quantity: 2 }, { quantity: null }, {}])).toBe(4);
  });

  it("takes PFH for high demand and PFDavg otherwise; nothing when never calculated", () => {
    expect(metricaSif({ demand_mode: "high", pfh_total: 3e-8, pfd_total: 0.5 })).toEqual({ valore: 3e-8, alta: true });
    expect(metricaSif({ demand_mode: "low", pfh_total: 3e-8, pfd_total: 2e-3 })).toEqual({ valore: 2e-3, alta: false });
    expect(metricaSif({ demand_mode: "low", pfd_total: null })).toBeNull();
  });
});

describe("stored snapshot of a revision", () => {
  const valutazione = { dettaglio: {}, valoreMetrica: 1e-3 };
  it.each([
    ["", null],
    ["{}", null],
    ["not json", null],
    [JSON.stringify({ dettaglio: {}, valoreMetrica: null }), null],
    [JSON.stringify([1]), null],
  ])("%j holds no stored evaluation", (testo, atteso) => expect(leggiSnapshot(testo)).toBe(atteso));

  it("keeps the findings only when they have an array of checks and a text outcome", () => {
    const conformita = { esito: "ok", controlli: [] };
    expect(leggiSnapshot(JSON.stringify({ ...valutazione, conformita }))?.conformita).toEqual(conformita);
    expect(leggiSnapshot(JSON.stringify({ ...valutazione, conformita: { esito: "ok" } }))?.conformita).toBeNull();
    expect(leggiSnapshot(JSON.stringify(valutazione))?.valutazione).toEqual(valutazione);
  });
});

describe("revision review", () => {
  const completa = {
    probabilistic_constraint_confirmed: 1,
    architecture_constraint_confirmed: 1,
    device_data_confirmed: 1,
    assumptions: 7,
  };
  it("reads the flags as on only for 1 and the texts as empty when not text", () => {
    const c = checklistDaRiga({ ...completa, device_data_confirmed: true });
    expect(c.deviceDataConfirmed).toBe(false);
    expect(c.probabilisticConstraintConfirmed).toBe(true);
    expect(c.assumptions).toBe("");
  });

  const engineer = { id: 5, ruoli: ["safety_engineer"] };
  const admin = { id: 5, ruoli: ["amministratore"] };
  it.each([
    ["the verifier, not administrator", { verified_by: 5 }, engineer, true],
    ["nobody verified, not administrator", { verified_by: null }, engineer, true],
    ["another user verified", { verified_by: 9 }, engineer, false],
    ["the verifier as administrator", { verified_by: 5 }, admin, false],
    ["nobody verified, administrator", {}, admin, false],
  ])("approval is blocked for %s: %j", (_, riga, utente, bloccata) => {
    const r = { ...completa, ...riga };
    expect(statoApprovazione(r, utente, checklistDaRiga(r)).bloccata).toBe(bloccata);
  });

  it("picks the chosen revision, else the current one, else the first", () => {
    const righe = [{ id: 1 }, { id: 2, is_current: 1 }, { id: 3 }];
    expect(revisioneScelta(righe, 3)?.id).toBe(3);
    expect(revisioneScelta(righe, 99)?.id).toBe(2);
    expect(revisioneScelta(righe, null)?.id).toBe(2);
    expect(revisioneScelta([{ id: 4 }], null)?.id).toBe(4);
    expect(revisioneScelta([], null)).toBeNull();
  });
});

describe("channels against the voting", () => {
  it.each([
    // tags before, tags after, quantity → quantity taken
    [null, "FT-1, FT-2, FT-3", 1, 3],
    ["FT-1", "FT-1, FT-2", 1, 2],
    ["FT-1, FT-2", "FT-1", 2, 1],
    [null, "FT-1", null, 1],
    // A quantity the user set otherwise stays; removing every tag changes nothing.
    ["FT-1", "FT-1, FT-2", 4, undefined],
    ["FT-1, FT-2", "", 2, undefined],
    [null, "FT-1", 1, undefined],
  ])("tags %j → %j with quantity %j give %j", (prima, dopo, quantita, atteso) => {
    expect(quantitaDaiTag(prima, dopo, quantita)).toBe(atteso);
  });

  it.each([
    ["2oo3", 1, { voting: "2oo3", richiesti: 3, assegnati: 1, calcolato: "1oo1" }],
    [" 2 OO 3 ", 2, { voting: "2 OO 3", richiesti: 3, assegnati: 2, calcolato: "2oo2" }],
    ["1oo2", 1, { voting: "1oo2", richiesti: 2, assegnati: 1, calcolato: "1oo1" }],
    ["2oo3", 3, null],
    ["1oo1", 4, null],
    ["2oo3", 0, null],
    ["xoo3", 1, null],
    ["1oo0", 1, null],
  ])("%j with %j channels warns %j", (voting, canali, atteso) => {
    expect(votingRidotto(voting, canali)).toEqual(atteso);
  });
});

describe("figures against a verification", () => {
  it("puts a metric missing a band limit only by rounding in that band", () => {
    const [sil1, sil2] = BANDE_PREDEFINITE.low;
    expect(nellaBanda(1e-5 / (0.1 * 0.1 * 0.1), sil1)).toBe(true);
    expect(nellaBanda(1e-5 / (0.1 * 0.1 * 0.1), sil2)).toBe(false);
    expect(nellaBanda(0.01 * (1 - 1e-6), sil2)).toBe(true);
    expect(nellaBanda(0.1 * (1 - 1e-12), sil1)).toBe(false);
  });
});

describe("figures beside the standard's", () => {
  it.each(["en", "it"] as const)("writes a t to enter that the number field reads back as printed, in %s", (lingua) => {
    for (const ore of [4328, 191822, 3535.5, 12, 1234567]) {
      const testo = oreDaDigitare(ore, lingua);
      expect(testo).not.toMatch(lingua === "it" ? /\./ : /,/);
      expect(leggiNumero(testo, lingua)).toBe(ore);
    }
  });

  it("writes two figures apart with as many decimals as they need, and gives each its SIL", () => {
    expect(figureDistinte(9.9996e-8, 1.0004e-7, "en")).toEqual(["9.9996E-08", "1.0004E-07"]);
    expect(figureDistinte(9.92e-8, 1.0004e-7, "en")).toEqual(["9.92E-08", "1.00E-07"]);
    expect(figureDistinte(5e-8, 5e-8, "it")).toEqual(["5,00E-08", "5,00E-08"]);
    expect([silDiFigura(9.9996e-8, "high"), silDiFigura(1.0004e-7, "high")]).toEqual([3, 2]);
    expect([silDiFigura(1e-5, "high"), silDiFigura(1e-10, "high"), silDiFigura(2.304e-3, "low")]).toEqual([0, 4, 2]);
  });
});
