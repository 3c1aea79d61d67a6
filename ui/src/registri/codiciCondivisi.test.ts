import { describe, expect, it } from "vitest";
import { CODICI_REGISTRI, righeCodiceCondiviso } from "./codiciCondivisi";
import { colonnaSchema } from "./schema";

describe("rows sharing a code", () => {
  it.each([
    {
      caso: "two hazards numbered alike",
      tabella: "hazard",
      righe: [
        { id: 1, hazard_id: "HZ004" },
        { id: 2, hazard_id: "HZ005" },
        { id: 3, hazard_id: "HZ004" },
      ],
      attese: [1, 3],
    },
    {
      caso: "nodes: the same number in another study is another code",
      tabella: "hazop_node",
      righe: [
        { id: 1, study_id: 1, node_number: "N1" },
        { id: 2, study_id: 2, node_number: "N1" },
        { id: 3, study_id: 1, node_number: "N1" },
      ],
      attese: [1, 3],
    },
    {
      caso: "empty codes share nothing",
      tabella: "cyber_risk",
      righe: [
        { id: 1, risk_number: "" },
        { id: 2, risk_number: "" },
      ],
      attese: [],
    },
    {
      caso: "a table without a code",
      tabella: "hazard_category",
      righe: [
        { id: 1, name: "A" },
        { id: 2, name: "A" },
      ],
      attese: [],
    },
  ])("$caso", ({ tabella, righe, attese }) => {
    expect([...righeCodiceCondiviso(tabella, righe)].sort()).toEqual(attese);
  });
});

describe("the registers' codes", () => {
  it("are the back end's twelve, each a column of its table, a scope a reference to another record", () => {
    // The list is generated from the back end (codici.gen.json; its test fails while it is
    // out of date); this holds it to the schema the lists read.
    expect(Object.keys(CODICI_REGISTRI)).toHaveLength(12);
    expect(CODICI_REGISTRI.fs_audit).toEqual({ colonna: "audit_number" });
    for (const [tabella, { colonna, ambito }] of Object.entries(CODICI_REGISTRI)) {
      expect(colonnaSchema(tabella, colonna), `${tabella}.${colonna}`).toBeDefined();
      if (ambito) expect(colonnaSchema(tabella, ambito)?.ref, `${tabella}.${ambito}`).toBeDefined();
    }
  });
});
