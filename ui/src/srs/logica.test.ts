import { describe, expect, it } from "vitest";
import {
  azioniSrs,
  etichettaSrs,
  filtraSrs,
  ordinaPerCampo,
  riepilogoSrs,
  targetSuggerito,
  testiBandaSrs,
  testoTarget,
  testoTrip,
} from "./logica";

const righe = [
  { id: 1, document_number: "SRS-001", title: "Pressione alta", sif_id: 10, status: "draft" },
  { id: 2, document_number: "SRS-002", title: "Low level", sif_id: 11, status: "review" },
  { id: 3, document_number: "", title: "Overspeed", sif_id: 12, status: "approved" },
];
const sif = [
  { id: 10, sif_id: "SIF001" },
  { id: 11, sif_id: "SIF002" },
  { id: 12, sif_id: "SIF099" },
];
const bersagli = {
  bersagli: [
    { sil: 1, target: 0.01 },
    { sil: 2, target: 0.001 },
    { sil: 3, target: 0.0001 },
  ],
};

describe("SRS screen logic", () => {
  it.each([
    ["draft", ["submit_review"]],
    ["review", ["review", "approve"]],
    ["approved", ["implement"]],
    ["implemented", []],
    ["obsolete", []],
    ["toString", []],
    [null, []],
  ])("offers the workflow actions of %s", (stato, attese) => {
    expect(azioniSrs(stato)).toEqual(attese);
  });

  it.each([
    ["", "", [1, 2, 3]],
    ["  sif099 ", "", [3]],
    ["pressione", "", [1]],
    ["srs-00", "review", [2]],
    ["", "approved", [3]],
    ["nothing", "", []],
  ])("searches %j with the status %j", (ricerca, stato, ids) => {
    expect(filtraSrs(righe, sif, ricerca, stato).map((r) => r.id)).toEqual(ids);
  });

  it("counts every row by status and labels a row without its empty parts", () => {
    expect(riepilogoSrs(righe)).toEqual({ total: 3, draft: 1, review: 1, approved: 1, implemented: 0 });
    expect(etichettaSrs(righe[0])).toBe("SRS-001 — Pressione alta");
    expect(etichettaSrs(righe[2])).toBe("Overspeed");
  });

  it.each([
    [{ sil_requirement: 3, pfd_target: 0.001 }, 0.0001],
    [{ sil_requirement: "2", pfd_target: null }, 0.001],
    [{ sil_requirement: 2, pfd_target: 0.001 }, null],
    [{ sil_requirement: 2, pfd_target: "0.001" }, null],
    [{ sil_requirement: 4, pfd_target: 0.001 }, null],
    [{ sil_requirement: null, pfd_target: 0.001 }, null],
  ])("suggests the target of the form's SIL: %j", (valori, atteso) => {
    expect(targetSuggerito(bersagli, valori)).toBe(atteso);
    expect(targetSuggerito(null, valori)).toBeNull();
  });

  it("writes the target and the trip in the language's form", () => {
    expect(testoTarget(0.001, "en")).toBe("1.00E-03");
    expect(testoTarget(0.001, "it")).toBe("1,00E-03");
    expect(testoTrip({ condizioneTrip: ">=", valoreTrip: 13.123456 }, "it")).toBe(">= 13,1235");
    expect(testoTrip({ condizioneTrip: " ", valoreTrip: null }, "en")).toBe("");
    expect(testoTrip({ condizioneTrip: "", valoreTrip: 2 }, "en")).toBe("2");
  });

  it("orders completion entries by their field's place in the form", () => {
    const campi = ["title", "pfd_target", "mttr_hours"];
    const voci = [{ campo: "mttr_hours" }, { campo: "unknown" }, { campo: "title" }];
    expect(ordinaPerCampo(voci, campi).map((v) => v.campo)).toEqual(["title", "mttr_hours", "unknown"]);
  });
});

describe("the SIF's target and band on the SRS screen", () => {
  const low = {
    sil: 2,
    demandMode: "low",
    metrica: "PFDavg",
    target: 0.01,
    targetTesto: "< 1.0e-02",
    intervalloTesto: "1.0e-03 <= PFDavg < 1.0e-02",
  };
  const high = {
    sil: 3,
    demandMode: "high",
    metrica: "PFH",
    target: 1e-7,
    targetTesto: "< 1.0e-07",
    intervalloTesto: "1.0e-08 <= PFH < 1.0e-07",
  };
  it.each([
    [low, "en", "< 1E-02", "1E-03 ≤ PFDavg < 1E-02"],
    [low, "it", "< 1E-02", "1E-03 ≤ PFDavg < 1E-02"],
    [high, "en", "< 1E-07", "1E-08 ≤ PFH < 1E-07"],
    [{ ...low, sil: 0, target: null, targetTesto: "N/A", intervalloTesto: "N/A" }, "en", "N/A", "N/A"],
  ] as const)("%o in %s reads %s and %s, never the engine's raw form", (dati, lingua, target, banda) => {
    expect(testiBandaSrs(dati, lingua)).toEqual({ target, banda });
  });
});
