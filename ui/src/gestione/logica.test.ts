import { describe, expect, it } from "vitest";
import { finestraDi } from "../cruscotto/logica";
import {
  fasiMancanti,
  faseNuova,
  rappresentante,
  statoRevisione,
  tonoEsitoAudit,
  tonoStatoAudit,
  tonoStatoFsa,
  ultimoAudit,
} from "./logica";

const f = finestraDi(new Date("2026-03-15T09:00:00Z"));

describe("assessments", () => {
  it("find the missing stages and the stage of a new assessment", () => {
    const righe = [{ stage: 1 }, { stage: 2 }, { stage: 4 }];
    expect(fasiMancanti(righe)).toEqual([3, 5]);
    expect(faseNuova(righe)).toBe(3);
    expect(faseNuova([1, 2, 3, 4, 5].map((stage) => ({ stage })))).toBe(1);
  });

  it("show a stage's completed assessment before a later planned one, with the count", () => {
    const righe = [
      { id: 1, stage: 2, status: "planned", planned_date: "2026-04-10", assessment_date: null },
      { id: 2, stage: 2, status: "completed", planned_date: "2025-01-01", assessment_date: "2025-02-01" },
      { id: 3, stage: 1, status: "planned", planned_date: null, assessment_date: null },
    ];
    expect(rappresentante(righe, 2)).toEqual({ riga: righe[1], quante: 2 });
    expect(rappresentante(righe, 1)?.riga.id).toBe(3);
    expect(rappresentante(righe, 5)).toBeNull();
  });

  it("colour the status: overdue red, in progress yellow, completed green", () => {
    const ieri = { status: "planned", planned_date: "2026-03-14" };
    expect(tonoStatoFsa(ieri, f)).toBe("rosso");
    expect(tonoStatoFsa({ ...ieri, planned_date: "2026-03-15" }, f)).toBe("grigio");
    expect(tonoStatoFsa({ ...ieri, status: "in_progress" }, f)).toBe("giallo");
    expect(tonoStatoFsa({ ...ieri, status: "completed" }, f)).toBe("verde");
  });
});

describe("audits", () => {
  it("are red past the planned or follow-up date by status, and give the last completed date", () => {
    expect(tonoStatoAudit({ status: "completed", follow_up_date: "2026-03-14" }, f)).toBe("rosso");
    expect(tonoStatoAudit({ status: "completed", follow_up_date: "2026-03-15" }, f)).toBe("arancio");
    expect(tonoStatoAudit({ status: "closed", planned_date: "2020-01-01", follow_up_date: "2020-01-01" }, f)).toBe(
      "verde",
    );
    expect(tonoStatoAudit({ status: "in_progress", planned_date: "2026-03-14T08:00:00Z" }, f)).toBe("rosso");
    expect([tonoEsitoAudit(""), tonoEsitoAudit("major_findings"), tonoEsitoAudit("other")]).toEqual([
      null,
      "rosso",
      "grigio",
    ]);
    expect(
      ultimoAudit([
        { status: "completed", audit_date: "2024-03-01" },
        { status: "completed", audit_date: "2025-01-15" },
        { status: "closed", audit_date: null },
        { status: "planned", audit_date: "2026-01-01" },
      ]),
    ).toBe("2025-01-15");
    expect(ultimoAudit([{ status: "closed", audit_date: null }])).toBeNull();
  });
});

describe("competence reviews", () => {
  it("are due up to 60 days ahead and valid from the 61st", () => {
    const casi: [unknown, string][] = [
      [null, "senzaData"],
      ["2026-03-14", "scaduta"],
      ["2026-03-15", "inScadenza"],
      ["2026-05-14", "inScadenza"],
      ["2026-05-15", "valida"],
    ];
    for (const [data, atteso] of casi) expect(statoRevisione({ next_review_date: data }, f)).toBe(atteso);
  });
});
