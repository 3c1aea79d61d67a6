import { describe, expect, it } from "vitest";
import { celleMatrice, conteggiCyber, riesameScaduto, righeRisultatiLopa, zonaSottoTarget } from "./logica";

describe("LOPA results card lines", () => {
  it.each([
    [
      "acceptable, exponent form, no additional layer",
      {
        frequenzaIniziale: 0.1,
        numeroIpl: 2,
        pfdIplTotale: 0.001,
        frequenzaMitigata: 1e-4,
        frequenzaTarget: 1e-3,
        rrfOttenuta: 1000,
        rischioAccettabile: true,
        pfdAggiuntivaRichiesta: null,
        silRichiesto: 0,
      },
      "en",
      [
        ["lopa.initiatingFrequency", "1.00E-01 /yr"],
        ["lopa.ipl", "1.00E-03"],
        ["lopa.mitigatedFrequency", "1.00E-04 /yr"],
        ["lopa.targetFrequency", "1.00E-03 /yr"],
        ["lopa.rrf", "1,000"],
        ["lopa.outcome", true],
      ],
    ],
    [
      "no target: outcome null and no required SIL",
      {
        frequenzaIniziale: 0.1,
        numeroIpl: 0,
        pfdIplTotale: 1,
        frequenzaMitigata: 0.1,
        frequenzaTarget: null,
        rrfOttenuta: null,
        rischioAccettabile: null,
        pfdAggiuntivaRichiesta: null,
        silRichiesto: 0,
      },
      "it",
      [
        ["lopa.initiatingFrequency", "1,00E-01 /yr"],
        ["lopa.ipl", "1,00E+00"],
        ["lopa.mitigatedFrequency", "1,00E-01 /yr"],
        ["lopa.targetFrequency", "—"],
        ["lopa.rrf", "—"],
        ["lopa.outcome", null],
      ],
    ],
    [
      "missing layer of SIL 2, and one needing no SIF",
      {
        frequenzaIniziale: 1,
        numeroIpl: 1,
        pfdIplTotale: 0.1,
        frequenzaMitigata: 0.1,
        frequenzaTarget: 1e-4,
        rrfOttenuta: 10,
        rischioAccettabile: false,
        pfdAggiuntivaRichiesta: 0.001,
        silRichiesto: 2,
      },
      "en",
      [
        ["lopa.initiatingFrequency", "1.00E+00 /yr"],
        ["lopa.ipl", "1.00E-01"],
        ["lopa.mitigatedFrequency", "1.00E-01 /yr"],
        ["lopa.targetFrequency", "1.00E-04 /yr"],
        ["lopa.rrf", "10"],
        ["lopa.outcome", false],
        ["lopa.additionalPfd", "1.00E-03"],
        ["lopa.requiredSil", "SIL 2"],
      ],
    ],
  ] as const)("%s", (_n, esito, lingua, attese) => {
    const righe = righeRisultatiLopa(esito, lingua);
    expect(righe.map((r) => [r.chiave, r.chiave === "lopa.outcome" ? r.esito : r.valore])).toEqual(attese);
  });

  it("shows No SIF required when the additional PFD needs no SIL", () => {
    const righe = righeRisultatiLopa({ pfdAggiuntivaRichiesta: 0.2, silRichiesto: 0 }, "en");
    expect(righe.at(-1)).toMatchObject({ chiave: "lopa.requiredSil", chiaveValore: "lopa.noSifNeeded" });
  });
});

describe("risk matrix cells", () => {
  it("counts hazards by their own severity and likelihood and leaves missing cells empty", () => {
    const matrice = [{ id: 1, severity: 4, likelihood: 2, risk_level: "high", sil_target: 2 }];
    const pericoli = [
      { severity: 4, likelihood: 2, risk_level: "low" },
      { severity: "4", likelihood: 2, risk_level: "very_high" },
      { severity: 2, likelihood: 4 },
    ];
    const celle = celleMatrice(matrice, pericoli);
    expect(celle).toHaveLength(25);
    expect(celle[0]).toMatchObject({ severita: 5, probabilita: 1, pericoli: 0, riga: undefined });
    expect(celle.find((c) => c.severita === 4 && c.probabilita === 2)).toMatchObject({ pericoli: 2, riga: matrice[0] });
    expect(celle.find((c) => c.severita === 2 && c.probabilita === 4)?.pericoli).toBe(1);
  });
});

describe("cybersecurity", () => {
  it.each([
    [
      "SIS conduit without achieved level",
      { includes_sis: 1, security_level_target: 3, security_level_achieved: null },
      true,
    ],
    ["SIS zone below target", { includes_sis: 1, security_level_target: 3, security_level_achieved: 2 }, true],
    ["SIS zone at target", { includes_sis: 1, security_level_target: 2, security_level_achieved: 2 }, false],
    ["SIS zone without target, achieved 1", { includes_sis: 1, security_level_achieved: 1 }, false],
    [
      "zone without SIS and no level",
      { includes_sis: 0, security_level_target: 4, security_level_achieved: null },
      false,
    ],
  ])("%s", (_n, zona, atteso) => {
    expect(zonaSottoTarget(zona)).toBe(atteso);
  });

  it("counts only risks not closed, residual ones only with both residual values", () => {
    const rischi = [
      { status: "open", severity: 5, likelihood: 4, residual_severity: 2, residual_likelihood: 2 },
      { status: "closed", severity: 5, likelihood: 4, residual_severity: 2, residual_likelihood: 2 },
      { status: "mitigated", severity: 5, likelihood: 4, residual_severity: 2, residual_likelihood: null },
    ];
    expect([...conteggiCyber(rischi, false)]).toEqual([["5-4", 2]]);
    expect([...conteggiCyber(rischi, true)]).toEqual([["2-2", 1]]);
  });

  it("marks a passed review date only for a risk not closed", () => {
    expect(riesameScaduto({ status: "open", review_date: "2026-01-01" }, "2026-02-01")).toBe(true);
    expect(riesameScaduto({ status: "closed", review_date: "2026-01-01" }, "2026-02-01")).toBe(false);
    expect(riesameScaduto({ status: "open", review_date: "2026-02-01" }, "2026-02-01")).toBe(false);
    expect(riesameScaduto({ status: "open", review_date: null }, "2026-02-01")).toBe(false);
  });
});
