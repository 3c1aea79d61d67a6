import { afterEach, describe, expect, it } from "vitest";
import {
  catalogo,
  costruisciCatalogo,
  etichettaBase,
  etichettaEnum,
  etichetteSchema,
  haTesto,
  interpola,
  traduci,
} from "./catalogo";
import { useLingua } from "./lingua";
import { STRATI } from "./strati";
import { segnaposti, verificaAree, verificaLingue, verificaStrati } from "./verifica";

afterEach(() => useLingua.leggi().imposta("en"));

describe("the catalogue", () => {
  it("has the same keys in both languages but app.name, no empty text, the same placeholders", () => {
    expect(verificaLingue(catalogo)).toEqual([]);
  });

  it("has the number of keys of each area", () => {
    expect(verificaAree(catalogo)).toEqual([]);
  });

  it("holds the same keys in both halves of every layer", () => {
    expect(verificaStrati(STRATI)).toEqual([]);
  });

  it("tells the invariants that do not hold", () => {
    const difettoso = {
      en: new Map([
        ["app.name", "Velmaro"],
        ["shell.unsaved", "{count} unsaved changes"],
        ["common.save", "Save"],
        ["common.close", "Close"],
      ]),
      it: new Map([
        ["app.name", "Velmaro"],
        ["shell.unsaved", "{numero} modifiche"],
        ["common.save", " "],
        ["login.password", "La password iniziale è tuvel"],
      ]),
    };
    expect(verificaLingue(difettoso)).toEqual([
      "it: app.name must be English only",
      "it: missing common.close",
      "en: missing login.password",
      "it: empty text for common.save",
      "it: login.password shows the initial password",
      "shell.unsaved: placeholders {count} in English, {numero} in Italian",
    ]);
    expect(verificaAree(difettoso)).toContain('area "common": 2 keys instead of 47');
  });

  it("lists the placeholders of a text once each, in order", () => {
    expect(segnaposti("{b} and {a}, {b} but not { c} nor {d-e}")).toEqual(["a", "b"]);
  });
});

describe("assembly", () => {
  it("makes base labels from column names and values", () => {
    expect(etichettaBase("mission_time_years")).toBe("Mission time years");
    expect(etichettaBase("passed_with_remarks")).toBe("Passed with remarks");
    expect(etichettaBase("1H")).toBe("1H");
  });

  it("labels every column and word of the schema, but the roles and the integers", () => {
    const base = etichetteSchema({
      tabelle: {
        sif: {
          id: { tipo: "INTEGER" },
          mission_time_years: { tipo: "REAL" },
          status: { tipo: "TEXT", valori: ["design"] },
          detected_failures_trip: { tipo: "INTEGER", valori: [0, 1] },
        },
        user_role: { role: { tipo: "TEXT", valori: ["amministratore"] } },
      },
    });
    expect([...base]).toEqual([
      ["field.sif.id", "Id"],
      ["field.sif.mission_time_years", "Mission time years"],
      ["field.sif.status", "Status"],
      ["enum.sif.status.design", "Design"],
      ["field.sif.detected_failures_trip", "Detected failures trip"],
      ["field.user_role.role", "Role"],
    ]);
  });

  it("lets a later layer win over an earlier one and over the base", () => {
    const base = new Map([["field.sif.mission_time_years", "Mission time years"]]);
    const c = costruisciCatalogo(base, [
      { nome: "a", en: { "field.sif.mission_time_years": "Mission time (years)", "x.y": "first" }, it: {} },
      { nome: "b", en: { "x.y": "second" }, it: { "x.y": "secondo" } },
    ]);
    expect(c.en.get("field.sif.mission_time_years")).toBe("Mission time (years)");
    expect(c.it.get("field.sif.mission_time_years")).toBe("Mission time years");
    expect(c.en.get("x.y")).toBe("second");
    expect(c.it.get("x.y")).toBe("secondo");
  });

  it("replaces base labels with curated ones and keeps the base rule elsewhere", () => {
    expect(traduci("field.sif.mission_time_years")).toBe("Mission time (years)");
    expect(traduci("enum.application_program.test_result.passed_with_remarks")).toBe("Passed with remarks");
    expect(traduci("field.sif.mission_time_years", undefined, "it")).toBe("Tempo di missione (anni)");
  });
});

describe("interpolation", () => {
  it("fills placeholders with the text form of the values", () => {
    const casi: [string, Record<string, unknown> | undefined, string][] = [
      ["{count} unsaved changes", undefined, "{count} unsaved changes"],
      ["{count} unsaved changes", { count: 3 }, "3 unsaved changes"],
      ["{n}/{m}", { n: 1234, m: 0.5 }, "1234/0.5"],
      ["{a} {b} {c}", { a: true, b: false, c: null }, "true false null"],
      ["{a} and {b}", { a: "x" }, "x and {b}"],
      ["{a} and {b}", { a: "x", b: undefined }, "x and {b}"],
      ["{a}", { a: "{b}", b: "no" }, "{b}"],
      ["{constructor} {toString}", {}, "{constructor} {toString}"],
    ];
    for (const [testo, parametri, atteso] of casi) expect(interpola(testo, parametri)).toBe(atteso);
  });
});

describe("lookup", () => {
  it("falls back to English, then to the key", () => {
    expect(traduci("app.name", undefined, "it")).toBe("Velmaro");
    expect(traduci("no.such.key")).toBe("no.such.key");
    expect(traduci("no.such.key", { a: 1 }, "it")).toBe("no.such.key");
  });

  it("follows the language of the store unless one is given", () => {
    expect(traduci("shell.unsaved", { count: 3 })).toBe("3 unsaved changes");
    // A count of one takes the singular form where the catalogue has one.
    expect(traduci("saveVersion.done", { count: 1 })).toBe("Version saved: 1 item");
    expect(traduci("saveVersion.done", { count: 0 })).toBe("Version saved: 0 items");
    expect(traduci("saveVersion.done", { count: 1 }, "it")).toBe("Versione salvata: 1 elemento");
    expect(traduci("common.save", { count: 1 })).toBe("Save");
    useLingua.leggi().imposta("it");
    expect(traduci("shell.unsaved", { count: 3 })).toBe("3 modifiche non salvate");
    expect(traduci("shell.unsaved")).toBe("{count} modifiche non salvate");
    expect(traduci("shell.unsaved", undefined, "en")).toBe("{count} unsaved changes");
  });

  it("tells whether an optional text exists", () => {
    expect(haTesto("help.srs.demand_rate")).toBe(true);
    expect(haTesto("placeholder.srs.sif_id")).toBe(false);
  });

  it("labels enumerated values", () => {
    expect(etichettaEnum("sif.demand_mode", null)).toBe("");
    expect(etichettaEnum("sif.demand_mode", undefined)).toBe("");
    expect(etichettaEnum("sif.demand_mode", "")).toBe("");
    expect(etichettaEnum("sif.demand_mode", "low", "it")).toBe("Modalità Low Demand");
    expect(etichettaEnum("sif.status", "archived")).toBe("archived");
    expect(etichettaEnum("likelihood", 1)).toBe("Very Rare (< 1/year)");
  });

  it("has the texts of the shell's common words in both languages", () => {
    expect(traduci("common.confirmDelete", undefined, "it")).toBe(
      "Eliminare questo elemento? La modifica entrerà nella prossima versione salvata.",
    );
    expect(traduci("error.generic", { detail: "x" }, "it")).toBe("Errore imprevisto: x");
    expect(traduci("error.project.damaged", { detail: "page 7" })).toMatch(/Restore a copy/);
  });
});
