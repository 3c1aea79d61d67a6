import { describe, expect, it } from "vitest";
import { contaLuci, filtraVoci, luceDi, metricaDi, vociVerifica } from "./logica";

describe("the light of a SIF", () => {
  it.each([
    ["no verification", { sil_target: 2 }, null, "grigio"],
    ["achieved below target, even approved", { sil_target: 3 }, { sil_achieved: 2, approved: 1 }, "rosso"],
    ["no achieved SIL", { sil_target: 1 }, { sil_achieved: null, approved: 1 }, "rosso"],
    ["target met, approved", { sil_target: 3 }, { sil_achieved: 3, approved: 1 }, "verde"],
    ["target met, not approved", { sil_target: 3 }, { sil_achieved: 3, approved: 0 }, "giallo"],
    ["above target, not approved", { sil_target: 1 }, { sil_achieved: 2, approved: 0 }, "giallo"],
    ["no target", { sil_target: null }, { sil_achieved: 0, approved: 0 }, "giallo"],
    [
      "a subsystem without devices in the stored calculation, even without a target",
      { sil_target: null },
      {
        sil_achieved: 0,
        approved: 0,
        calculation_breakdown_snapshot: JSON.stringify({
          valoreMetrica: 1e-3,
          dettaglio: { logica: { disponibile: false } },
        }),
      },
      "rosso",
    ],
  ])("%s", (_caso, sif, verifica, attesa) => {
    expect(luceDi(sif, verifica)).toBe(attesa);
  });
});

describe("the overview's rows", () => {
  const sif = [
    { id: 1, sif_id: "SIF001", title: "High pressure trip", sil_target: 2 },
    { id: 2, sif_id: "SIF002", title: "Low level Città", sil_target: 2 },
    { id: 3, sif_id: "X-SIF003", title: "Burner sif00 shutdown", sil_target: 1 },
  ];
  // Listed by revision number, highest first, as the register orders them.
  const correnti = [
    { id: 11, sif_id: 1, revision_number: 2, sil_achieved: 1, approved: 1 },
    { id: 12, sif_id: 2, revision_number: 1, sil_achieved: 2, approved: 0 },
    { id: 10, sif_id: 1, revision_number: 1, sil_achieved: 3, approved: 1 },
  ];
  const voci = vociVerifica(sif, correnti);

  it("take each SIF's highest current revision, in the SIFs' order", () => {
    expect(voci.map((v) => [v.sif.id, v.verifica?.id ?? null, v.luce])).toEqual([
      [1, 11, "rosso"],
      [2, 12, "giallo"],
      [3, null, "grigio"],
    ]);
    // A higher revision listed later still wins.
    expect(vociVerifica(sif.slice(0, 1), [...correnti].reverse())[0].verifica?.id).toBe(11);
  });

  it("filter by code or title and by light, while the counts stay those of all SIFs", () => {
    const codici = (ricerca: string, luce: "" | "rosso" | "grigio" = "") =>
      filtraVoci(voci, ricerca, luce).map((v) => v.sif.sif_id);
    expect(codici("  sif00 ")).toEqual(["SIF001", "SIF002", "X-SIF003"]);
    expect(codici("SHUTDOWN")).toEqual(["X-SIF003"]);
    expect(codici("citta")).toEqual(["SIF002"]);
    expect(codici("", "rosso")).toEqual(["SIF001"]);
    expect(codici("sif002", "rosso")).toEqual([]);
    expect(codici("nothing")).toEqual([]);
    expect(contaLuci(voci)).toEqual({ verde: 0, giallo: 1, rosso: 1, grigio: 1 });
  });
});

describe("the probability measure", () => {
  it.each([
    [{ demand_mode: "high", probability_metric_value: 2.5e-8, pfd_calculated: 0.1 }, "PFH", 2.5e-8, true],
    [{ demand_mode: "low", probability_metric_value: null, pfd_calculated: 4e-3 }, "PFDavg", 4e-3, false],
    [{ demand_mode: null, probability_metric_value: 1e-3, pfd_calculated: 2e-3 }, "PFDavg", 1e-3, false],
    [{ demand_mode: "low", probability_metric_value: null, pfd_calculated: null }, "PFDavg", null, false],
  ])("%j", (verifica, sigla, valore, perOra) => {
    expect(metricaDi(verifica)).toEqual({ sigla, valore, perOra });
  });
});
