import { describe, expect, it } from "vitest";
import type { Riga } from "../api";
import { attenzione, contatori, finestraDi, scadenze, type DatiCruscotto, type Riepilogo } from "./logica";

const vuoti: DatiCruscotto = {
  pericoli: [],
  sif: [],
  verifiche: [],
  documenti: [],
  proofTest: [],
  bypass: [],
  valutazioni: [],
  competenze: [],
  modifiche: [],
  rischiCyber: [],
  audit: [],
};
const dati = (d: Partial<DatiCruscotto>): DatiCruscotto => ({ ...vuoti, ...d });
// 15 March 2026, 23:30 UTC.
const adesso = new Date("2026-03-15T23:30:00Z");
const f = finestraDi(adesso);
const giorni = (n: number) => new Date(Date.UTC(2026, 2, 15 + n)).toISOString().slice(0, 10);

describe("the deadline window", () => {
  it("is today's UTC date and the UTC date 60 days on, whatever the computer's zone", () => {
    expect(f).toEqual({ oggi: "2026-03-15", limite: "2026-05-14" });
    // New Year's morning in Kiritimati (UTC+14) is still 31 December in UTC.
    expect(finestraDi(new Date("2027-01-01T09:00:00+14:00"))).toEqual({ oggi: "2026-12-31", limite: "2027-03-01" });
  });

  it("lists 60 days ahead and past dates, not 61 days ahead; past first", () => {
    const documenti: Riga[] = [
      { id: 1, document_number: "D60", status: "approved", next_review_date: giorni(60) },
      { id: 2, document_number: "D61", status: "approved", next_review_date: giorni(61) },
      { id: 3, document_number: "Dieri", status: "approved", next_review_date: `${giorni(-1)}T10:00:00Z` },
      { id: 4, document_number: "Doggi", status: "approved", next_review_date: giorni(0) },
    ];
    const s = scadenze(dati({ documenti }), f);
    expect(s.map((x) => [x.data, x.parametri.doc, x.schermata, x.id])).toEqual([
      [giorni(-1), "Dieri", "documents", 3],
      [giorni(0), "Doggi", "documents", 4],
      [giorni(60), "D60", "documents", 1],
    ]);
  });

  it("takes each SIF's latest proof test and each document's review and expiry by status", () => {
    const sif = [{ id: 7, sif_id: "SIF007" }];
    const proofTest = [
      { id: 1, sif_id: 7, test_date: "2025-01-01", next_test_date: giorni(-100) },
      { id: 2, sif_id: 7, test_date: "2026-01-01", next_test_date: giorni(90) },
      { id: 3, sif_id: 99, test_date: "2026-01-01", next_test_date: giorni(5) },
    ];
    const doc = (id: number, status: string) => ({
      id,
      document_number: `D${id}`,
      status,
      next_review_date: giorni(1),
      expiry_date: giorni(2),
    });
    const documenti = [doc(1, "approved"), doc(2, "archived"), doc(3, "obsolete")];
    const s = scadenze(dati({ sif, proofTest, documenti }), f);
    expect(s.map((x) => [x.chiave, x.parametri, x.id])).toEqual([
      ["dashboard.documentReview", { doc: "D1" }, 1],
      ["dashboard.documentExpiry", { doc: "D1" }, 1],
      ["dashboard.documentExpiry", { doc: "D2" }, 2],
      ["dashboard.proofTestDue", { sif: "" }, 3],
    ]);
  });

  it("lists active bypasses, open assessments, reviews, open risks and audits by status", () => {
    const d = dati({
      sif: [{ id: 1, sif_id: "SIF001" }],
      bypass: [
        { id: 11, sif_id: 1, status: "active", planned_end_date: giorni(3) },
        { id: 12, sif_id: 1, status: "closed", planned_end_date: giorni(3) },
      ],
      valutazioni: [
        { id: 21, stage: 3, title: "Before start-up", status: "planned", planned_date: giorni(4) },
        { id: 22, stage: 1, title: "Done", status: "completed", planned_date: giorni(4) },
      ],
      competenze: [{ id: 31, person_name: "Ada", next_review_date: giorni(5) }],
      rischiCyber: [
        { id: 41, risk_number: "CR-1", status: "open", review_date: giorni(0) },
        { id: 42, risk_number: "CR-2", status: "closed", review_date: giorni(0) },
      ],
      audit: [
        {
          id: 51,
          audit_number: "A1",
          title: "T1",
          status: "in_progress",
          planned_date: giorni(6),
          follow_up_date: giorni(6),
        },
        {
          id: 52,
          audit_number: "A2",
          title: "T2",
          status: "completed",
          planned_date: giorni(7),
          follow_up_date: giorni(7),
        },
        {
          id: 53,
          audit_number: "A3",
          title: "T3",
          status: "closed",
          planned_date: giorni(7),
          follow_up_date: giorni(7),
        },
      ],
    });
    expect(scadenze(d, f).map((x) => [x.chiave, x.schermata, x.id, x.parametri])).toEqual([
      ["registers2.dashboard.cyberReview", "cybersecurity", 41, { number: "CR-1" }],
      ["registers.dashboard.bypassEnd", "operations", 11, { sif: "SIF001" }],
      ["registers.dashboard.fsaPlanned", "fsAssessments", 21, { stage: "3", title: "Before start-up" }],
      ["registers.dashboard.competenceReview", "competence", 31, { person: "Ada" }],
      ["registers2.dashboard.auditPlanned", "audits", 51, { number: "A1", title: "T1" }],
      ["registers2.dashboard.auditFollowUp", "audits", 52, { number: "A2", title: "T2" }],
    ]);
  });
});

describe("the counters", () => {
  it("count hazards at high risk and SIFs reaching their target, with a rounded percentage", () => {
    const c = contatori(
      dati({
        pericoli: [{ risk_level: "high" }, { risk_level: "very_high" }, { risk_level: "low" }],
        sif: [
          { sil_target: 2, sil_achieved: 2 },
          { sil_target: 3, sil_achieved: 2 },
          { sil_target: 1, sil_achieved: null },
        ],
        documenti: [{}, {}],
      }),
    );
    expect(c.map((x) => [x.chiave, x.valore, x.seconda, x.schermata])).toEqual([
      ["dashboard.hazards", 3, { chiave: "dashboard.highRisk", parametri: { count: 2 } }, "hazards"],
      ["dashboard.sifs", 3, null, "sifs"],
      ["dashboard.verified", 1, { testo: "33%" }, "verifications"],
      ["dashboard.documents", 2, null, "documents"],
    ]);
    // Halves round up; no SIF, no percentage.
    const meta = contatori(
      dati({
        sif: [
          { sil_target: 1, sil_achieved: 1 },
          { sil_target: 2, sil_achieved: 1 },
        ],
      }),
    );
    expect(meta[2].seconda).toEqual({ testo: "50%" });
    const otto = Array.from({ length: 8 }, (_, i) => ({ sil_target: 1, sil_achieved: i < 1 ? 1 : 0 }));
    expect(contatori(dati({ sif: otto }))[2].seconda).toEqual({ testo: "13%" });
    expect(contatori(vuoti)[2].seconda).toBeNull();
  });

  // The stored calculation of a revision: the output subsystem with or without devices.
  const revisione = (id: number, sif: number, rev: number, uscitaConDispositivi: boolean): Riga => ({
    id,
    sif_id: sif,
    revision_number: rev,
    calculation_breakdown_snapshot: JSON.stringify({
      valoreMetrica: 0.002,
      dettaglio: {
        ingresso: { disponibile: true },
        logica: { disponibile: true },
        uscita: { disponibile: uscitaConDispositivi },
      },
    }),
  });
  // The stored SIL of a SIF may say more than its current revision: a revision calculated
  // with a subsystem without devices claims none, whatever the SIF row holds.
  it.each<[string, Riga, Riga[], number]>([
    [
      "stored SIL 2 of target 2, current revision incomplete",
      { sil_target: 2, sil_achieved: 2 },
      [revisione(1, 7, 1, false)],
      0,
    ],
    [
      "stored SIL 3 of target 1, current revision incomplete",
      { sil_target: 1, sil_achieved: 3 },
      [revisione(1, 7, 1, false)],
      0,
    ],
    [
      "stored SIL 2 of target 2, current revision complete",
      { sil_target: 2, sil_achieved: 2 },
      [revisione(1, 7, 1, true)],
      1,
    ],
    ["stored SIL 2 of target 2, no revision", { sil_target: 2, sil_achieved: 2 }, [], 1],
    [
      "complete revision 3 over incomplete 2",
      { sil_target: 2, sil_achieved: 2 },
      [revisione(1, 7, 2, false), revisione(2, 7, 3, true)],
      1,
    ],
    [
      "incomplete revision 3 over complete 2",
      { sil_target: 2, sil_achieved: 2 },
      [revisione(1, 7, 3, false), revisione(2, 7, 2, true)],
      0,
    ],
    ["another SIF's revision incomplete", { sil_target: 2, sil_achieved: 2 }, [revisione(1, 8, 1, false)], 1],
    [
      "an unreadable stored calculation",
      { sil_target: 2, sil_achieved: 2 },
      [{ id: 1, sif_id: 7, revision_number: 1, calculation_breakdown_snapshot: "{" }],
      1,
    ],
  ])("do not count an incomplete SIF as verified: %s", (_caso, sif, verifiche, attesi) => {
    const c = contatori(dati({ sif: [{ id: 7, sif_id: "SIF007", ...sif }], verifiche }));
    expect([c[2].valore, c[2].seconda]).toEqual([attesi, { testo: `${attesi * 100}%` }]);
  });
});

describe("the attention lines", () => {
  it("come in order with their counts and seriousness; the summary's only when present", () => {
    const d = dati({
      bypass: [
        { status: "active", planned_end_date: giorni(-1) },
        { status: "active", planned_end_date: giorni(0) },
        { status: "active", planned_end_date: null },
      ],
      modifiche: [{ status: "requested" }, { status: "analysis" }, { status: "approved" }, { status: "closed" }],
      valutazioni: [
        { stage: 1, status: "planned", planned_date: giorni(-1) },
        { stage: 3, status: "completed", planned_date: giorni(-1) },
      ],
      competenze: [{ next_review_date: giorni(-2) }, { next_review_date: giorni(0) }],
    });
    const riepilogo: Riepilogo = {
      cyber: { zoneSl: [{}], residuoAlto: [], senzaContromisure: [{}, {}], riesameScaduto: [], senzaRiesame: [{}] },
      sifSenzaProgramma: [{ codice: "SIF001" }, { codice: "SIF004" }],
      indipendenza: [{}],
      audit: [{ motivo: "planned_overdue" }, { motivo: "follow_up_overdue" }, { motivo: "follow_up_overdue" }],
    };
    const righe = (r: Riepilogo | null) =>
      attenzione(d, r, f).map((x) => [x.chiave, x.parametri, x.grave, x.schermata]);
    const locali = [
      ["registers.dashboard.activeBypasses", { active: 3, overdue: 1, count: 3 }, true, "operations"],
      ["registers.dashboard.mocToApprove", { count: 2 }, false, "modifications"],
      ["registers.dashboard.mocToImplement", { count: 1 }, false, "modifications"],
      ["registers.dashboard.fsaOverdue", { count: 1 }, true, "fsAssessments"],
      ["registers.dashboard.fsaMissing", { stages: "2, 4, 5" }, false, "fsAssessments"],
      ["registers.dashboard.competenceOverdue", { count: 1 }, true, "competence"],
    ];
    expect(righe(null)).toEqual(locali);
    expect(righe(riepilogo)).toEqual([
      ...locali,
      ["registers2.dashboard.zoneSl", { count: 1 }, true, "cybersecurity"],
      ["registers2.dashboard.noCountermeasures", { count: 2 }, false, "cybersecurity"],
      ["registers2.dashboard.noReview", { count: 1 }, false, "cybersecurity"],
      ["registers2.dashboard.sifWithoutProgram", { count: 2, sifs: "SIF001, SIF004" }, true, "applicationPrograms"],
      ["registers2.dashboard.independence", { count: 1 }, false, "fsAssessments"],
      ["registers2.dashboard.auditOverdue", { count: 1 }, true, "audits"],
      ["registers2.dashboard.auditFollowUpOverdue", { count: 2 }, true, "audits"],
      ["registers2.dashboard.noAudit", {}, false, "audits"],
    ]);
    // Nothing to watch but the missing audit: one reminder line.
    const tutte = [1, 2, 3, 4, 5].map((stage) => ({ stage, status: "completed" }));
    expect(attenzione(dati({ valutazioni: tutte }), {}, f).map((x) => [x.chiave, x.grave])).toEqual([
      ["registers2.dashboard.noAudit", false],
    ]);
  });
});
