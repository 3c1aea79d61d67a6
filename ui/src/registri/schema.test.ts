import { describe, expect, it } from "vitest";
import { catalogo } from "../catalogo/catalogo";
import {
  campoObbligatorio,
  colonnaBooleana,
  colonnaConIntervallo,
  colonnaElencata,
  colonnaNumerica,
  colonnaObbligatoria,
  colonnaRiferimento,
  colonnaSchema,
  schemaTabelle,
} from "./schema";
import type { ColonnaSchema } from "./tipi";

// Every column of the copy with its table and name.
const tutte: [string, string, ColonnaSchema][] = Object.entries(schemaTabelle).flatMap(([t, colonne]) =>
  Object.entries(colonne).map(([c, s]): [string, string, ColonnaSchema] => [t, c, s]),
);
const conta = (f: (t: string, c: string, s: ColonnaSchema) => boolean) =>
  tutte.filter(([t, c, s]) => f(t, c, s)).length;
const nomi = (f: (s: ColonnaSchema) => boolean) =>
  tutte
    .filter(([, , s]) => f(s))
    .map(([t, c]) => `${t}.${c}`)
    .sort();

describe("the schema copy", () => {
  it("holds the tables and columns of a project file, by type, requirement, list, range and reference", () => {
    expect(Object.keys(schemaTabelle)).toHaveLength(60);
    expect(tutte).toHaveLength(929);
    const perTipo: Record<string, number> = {};
    for (const [, , s] of tutte) perTipo[s.tipo] = (perTipo[s.tipo] ?? 0) + 1;
    expect(perTipo).toEqual({ INTEGER: 293, TEXT: 586, REAL: 49, BLOB: 1 });
    expect(conta((_t, _c, s) => colonnaObbligatoria(s))).toBe(271);
    expect(conta((_t, _c, s) => colonnaElencata(s))).toBe(100);
    expect(conta((_t, _c, s) => colonnaConIntervallo(s))).toBe(30);
    expect(conta((_t, _c, s) => colonnaRiferimento(s))).toBe(150);
    expect(conta((_t, _c, s) => s.ref === "user_profile")).toBe(101);
    expect(conta((_t, _c, s) => colonnaBooleana(s))).toBe(38);
    expect(conta((_t, _c, s) => colonnaNumerica(s))).toBe(293 + 49);
  });

  it("carries only the members a column has, of the right kind", () => {
    for (const [t, c, s] of tutte) {
      const dove = `${t}.${c}`;
      expect(
        Object.keys(s).every((k) => ["tipo", "obbligatorio", "valori", "intervallo", "ref", "predefinito"].includes(k)),
        dove,
      ).toBe(true);
      if (s.obbligatorio !== undefined) expect(s.obbligatorio, dove).toBe(true);
      // A default is a number of a numeric column or a non-empty text of a text column,
      // one of the column's values when it has a list, and never on a required column.
      if (s.predefinito !== undefined) {
        expect(typeof s.predefinito, dove).toBe(s.tipo === "TEXT" ? "string" : "number");
        expect(s.predefinito, dove).not.toBe("");
        if (s.valori) expect(s.valori, dove).toContain(s.predefinito);
        expect(s.obbligatorio, dove).toBeUndefined();
      }
      if (s.valori) {
        expect(s.valori.length, dove).toBeGreaterThan(0);
        expect(s.valori.includes(""), dove).toBe(false);
        const attesa = s.tipo === "INTEGER" ? "number" : "string";
        expect(
          s.valori.every((v) => typeof v === attesa),
          dove,
        ).toBe(true);
      }
      if (s.intervallo) {
        expect(s.tipo, dove).toBe("INTEGER");
        expect(s.intervallo[0] < s.intervallo[1], dove).toBe(true);
      }
      if (s.ref) expect(Object.hasOwn(schemaTabelle, s.ref), dove).toBe(true);
    }
  });

  it("has a label for every column and for every word of a list, in both languages", () => {
    for (const [t, c] of tutte) {
      expect(catalogo.en.has(`field.${t}.${c}`), `${t}.${c}`).toBe(true);
      expect(catalogo.it.has(`field.${t}.${c}`), `${t}.${c}`).toBe(true);
    }
    const chiavi = tutte.flatMap(([t, c, s]) =>
      s.tipo === "TEXT" ? (s.valori ?? []).map((v) => `enum.${t}.${c}.${v}`) : [],
    );
    expect(chiavi).toHaveLength(262);
    expect(chiavi.filter((k) => !catalogo.en.has(k) || !catalogo.it.has(k))).toEqual([]);
  });

  it("uses five integer ranges", () => {
    const perIntervallo: Record<string, number> = {};
    for (const [, , s] of tutte)
      if (s.intervallo) perIntervallo[s.intervallo.join("–")] = (perIntervallo[s.intervallo.join("–")] ?? 0) + 1;
    expect(perIntervallo).toEqual({ "1–5": 13, "0–4": 8, "1–4": 7, "0–2": 1, "0–100": 1 });
  });

  it("keeps the special cases of the schema", () => {
    const casi: [string, string, ColonnaSchema | undefined][] = [
      // Lists that also allow the empty text carry the words alone.
      ["hazop_entry", "risk_level", { tipo: "TEXT", valori: ["low", "medium", "high", "very_high"] }],
      ["sil_verification", "governing_constraint", { tipo: "TEXT", valori: ["probability", "architecture", "tie"] }],
      ["fs_assessment", "outcome", { tipo: "TEXT", valori: ["passed", "passed_with_actions", "failed"] }],
      ["fs_audit", "outcome", { tipo: "TEXT", valori: ["compliant", "minor_findings", "major_findings"] }],
      [
        "cyber_risk",
        "threat_source",
        { tipo: "TEXT", valori: ["insider_accidental", "insider_malicious", "external", "supplier", "malware"] },
      ],
      ["application_program", "test_result", { tipo: "TEXT", valori: ["passed", "passed_with_remarks", "failed"] }],
      // The roles have labels of their own.
      ["user_role", "role", { tipo: "TEXT", obbligatorio: true }],
      // The members of a key of two columns need values; a column that is the key alone does not.
      ["user_role", "user_profile_id", { tipo: "INTEGER", obbligatorio: true, ref: "user_profile" }],
      ["dirty_entity", "entity_id", { tipo: "INTEGER", obbligatorio: true }],
      ["blob", "sha256", { tipo: "TEXT" }],
      ["hazard", "id", { tipo: "INTEGER" }],
      ["hazard", "global_uid", { tipo: "TEXT", obbligatorio: true }],
      // The risk levels of the cybersecurity register have no list.
      ["cyber_risk", "risk_level", { tipo: "TEXT" }],
      ["cyber_risk", "residual_risk_level", { tipo: "TEXT" }],
      ["cyber_risk", "residual_severity", { tipo: "INTEGER", intervallo: [1, 5] }],
      // Ranges: also where NULL is allowed first; never on REAL columns.
      ["device", "systematic_capability", { tipo: "INTEGER", intervallo: [1, 4] }],
      ["device", "sff_sil", { tipo: "INTEGER", intervallo: [0, 4], predefinito: 1 }],
      ["device", "sff_hft0", { tipo: "REAL" }],
      ["sif", "input_beta_factor", { tipo: "REAL", predefinito: 0.05 }],
      ["device", "proof_test_coverage", { tipo: "REAL" }],
      ["project", "progress_percentage", { tipo: "INTEGER", intervallo: [0, 100], predefinito: 0 }],
      ["srs", "hardware_fault_tolerance", { tipo: "INTEGER", intervallo: [0, 2] }],
      ["device", "hft", { tipo: "INTEGER", valori: [0, 1, 2], predefinito: 0 }],
      ["device_component", "device_id", { tipo: "INTEGER", obbligatorio: true, ref: "device" }],
      ["audit_log", "version_uid", { tipo: "TEXT", ref: "version" }],
      ["blob", "content", { tipo: "BLOB", obbligatorio: true }],
      // Nothing for what the copy lacks.
      ["no_such_table", "id", undefined],
      ["hazard", "no_such_column", undefined],
      ["hazard", "constructor", undefined],
    ];
    for (const [t, c, atteso] of casi) expect(colonnaSchema(t, c), `${t}.${c}`).toEqual(atteso);
  });

  it("has one INTEGER list that is not a boolean", () => {
    expect(nomi((s) => s.tipo === "INTEGER" && colonnaElencata(s) && !colonnaBooleana(s))).toEqual(["device.hft"]);
    // The display's test (two members, one of them 0) picks the same columns.
    expect(nomi((s) => s.tipo === "INTEGER" && s.valori?.length === 2 && s.valori.includes(0))).toEqual(
      nomi(colonnaBooleana),
    );
  });

  it("answers every predicate with false for a column it does not know", () => {
    for (const p of [
      colonnaBooleana,
      colonnaRiferimento,
      colonnaElencata,
      colonnaConIntervallo,
      colonnaNumerica,
      colonnaObbligatoria,
    ])
      expect(p(undefined)).toBe(false);
  });
});

describe("required marks", () => {
  it.each([
    ["proof_test", "next_test_date", false],
    ["document", "document_number", false],
    ["document", "revision_date", false],
    ["modification_request", "request_number", false],
    ["document", "title", true],
    ["modification_request", "title", true],
  ])("%s.%s is marked required: %s", (tabella, colonna, atteso) => {
    expect(campoObbligatorio(tabella, colonna, colonnaSchema(tabella, colonna))).toBe(atteso);
  });
});
