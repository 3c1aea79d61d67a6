import { describe, expect, it } from "vitest";
import {
  bypassScaduto,
  cellaBypass,
  cellaLimite,
  contaBypass,
  etichettaSif,
  filtroStatistiche,
  guastiPerDispositivo,
  oggiIso,
  statoBypass,
  tonoEsito,
  tonoModoGuasto,
  tonoTipoEvento,
} from "./logica";

const OGGI = "2024-03-10";

describe("today and overdue bypasses", () => {
  it("takes today as the UTC date, whatever the computer's zone", () => {
    expect(oggiIso(new Date("2024-03-09T23:30:00Z"))).toBe("2024-03-09");
    // 00:05 in Kiritimati (UTC+14) on 10 March is still 9 March in UTC.
    expect(oggiIso(new Date("2024-03-10T00:05:00+14:00"))).toBe("2024-03-09");
    expect(oggiIso(new Date("2024-03-09T23:30:00-11:00"))).toBe("2024-03-10");
  });

  it.each([
    ["yesterday", { status: "active", planned_end_date: "2024-03-09" }, true, "overdue"],
    ["today", { status: "active", planned_end_date: "2024-03-10" }, false, "active"],
    ["a timestamp of yesterday", { status: "active", planned_end_date: "2024-03-09T23:59:00Z" }, true, "overdue"],
    ["no planned end", { status: "active", planned_end_date: null }, false, "active"],
    ["empty planned end", { status: "active", planned_end_date: "" }, false, "active"],
    ["closed, past its end", { status: "closed", planned_end_date: "2024-01-01" }, false, "closed"],
    ["a status other than active", { status: "Active", planned_end_date: "2024-01-01" }, false, "active"],
  ])("planned end %s", (_, riga, scaduto, stato) => {
    expect(bypassScaduto(riga, OGGI)).toBe(scaduto);
    expect(statoBypass(riga, OGGI)).toBe(stato);
  });

  it("counts the active rows and the overdue ones among them", () => {
    const righe = [
      { status: "active", planned_end_date: "2024-03-01" },
      { status: "active", planned_end_date: "2024-03-10" },
      { status: "active" },
      { status: "closed", planned_end_date: "2024-03-01", end_date: "2024-03-05" },
    ];
    expect(contaBypass(righe, OGGI)).toEqual({ attivi: 3, scaduti: 1 });
    expect(contaBypass([], OGGI)).toEqual({ attivi: 0, scaduti: 0 });
  });
});

describe("badge tones", () => {
  it.each([
    [tonoTipoEvento, "real_demand", "arancio"],
    [tonoTipoEvento, "spurious_trip", "giallo"],
    [tonoTipoEvento, "manual_trip", "grigio"],
    [tonoTipoEvento, "test", "grigio"],
    [tonoEsito, "success", "verde"],
    [tonoEsito, "partial", "giallo"],
    [tonoEsito, "failure", "rosso"],
    [tonoEsito, null, "grigio"],
    [tonoEsito, "toString", "grigio"],
    [tonoModoGuasto, "dangerous_undetected", "rosso"],
    [tonoModoGuasto, "dangerous_detected", "arancio"],
    [tonoModoGuasto, "safe_detected", "grigio"],
    [tonoModoGuasto, "safe_undetected", "grigio"],
    [tonoModoGuasto, "", "grigio"],
  ] as const)("%o of %o is %s", (f, valore, tono) => {
    expect(f(valore)).toBe(tono);
  });
});

describe("statistics", () => {
  it("sends empty dates as null", () => {
    expect(filtroStatistiche(null, "", "")).toEqual({ sifId: null, dal: null, al: null });
    expect(filtroStatistiche(4, "", "2024-12-31")).toEqual({ sifId: 4, dal: null, al: "2024-12-31" });
  });

  it.each([
    ["no value", null, 0.5, true, { tipo: "vuota" }],
    ["no limit", 2, null, false, { tipo: "valore", valore: 2 }],
    ["above the limit", 2, 0.5, true, { tipo: "badge", valore: 2, tono: "rosso" }],
    ["within the limit", 0.5, 0.5, false, { tipo: "badge", valore: 0.5, tono: "verde" }],
    ["zero against a limit", 0, 0.1, false, { tipo: "badge", valore: 0, tono: "verde" }],
  ])("value against limit: %s", (_, valore, limite, superato, atteso) => {
    expect(cellaLimite(valore, limite, superato)).toEqual(atteso);
  });

  it.each([
    [
      "overdue open bypasses",
      { bypass: 4, bypassAttivi: 2, bypassScaduti: 1 },
      { tipo: "badge", tono: "rosso", attivi: 2, scaduti: 1 },
    ],
    [
      "open bypasses",
      { bypass: 4, bypassAttivi: 2, bypassScaduti: 0 },
      { tipo: "badge", tono: "giallo", attivi: 2, scaduti: 0 },
    ],
    ["none open", { bypass: 3, bypassAttivi: 0, bypassScaduti: 0 }, { tipo: "numero", valore: 3 }],
  ])("bypass cell: %s", (_, riga, atteso) => {
    expect(cellaBypass(riga)).toEqual(atteso);
  });

  it("lists the failure groups SIF after SIF, a device once per SIF that uses it", () => {
    const a = { codice: "SIF-A", guasti: [{ deviceId: null, tag: "PT-1" }, { deviceId: 7 }] };
    const b = { codice: "SIF-B", guasti: [{ deviceId: 7 }] };
    const righe = guastiPerDispositivo([a, { codice: "SIF-C", guasti: [] }, b]);
    expect(righe.map((r) => [r.sif.codice, r.gruppo.deviceId])).toEqual([
      ["SIF-A", null],
      ["SIF-A", 7],
      ["SIF-B", 7],
    ]);
  });

  it("labels a SIF by code and title, leaving out empty parts", () => {
    expect(etichettaSif({ sif_id: "SIF-01", title: "High pressure" })).toBe("SIF-01 — High pressure");
    expect(etichettaSif({ sif_id: "SIF-01", title: " " })).toBe("SIF-01");
    expect(etichettaSif({ sif_id: null, title: "Untitled code" })).toBe("Untitled code");
  });
});
