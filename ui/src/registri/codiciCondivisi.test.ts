import { describe, expect, it } from "vitest";
import { righeCodiceCondiviso } from "./codiciCondivisi";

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
