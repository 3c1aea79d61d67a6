import { describe, expect, it } from "vitest";
import { tonoStato } from "../componenti/Badge";
import { bypassScaduto, oggiIso, oggiPiuGiorni, pianificataScaduta } from "../registri/cicloVita";
import {
  azioniMoc,
  azioniProgramma,
  campiProgramma,
  conteggiStati,
  datiProgramma,
  etichettaSif,
  passiFlusso,
  PASSI_MOC,
} from "./logica";

const ruoli = (...r: string[]) => ({ ruoli: r });

describe("actions offered", () => {
  it("follow the request's status and the user's roles", () => {
    const casi: [string, string[], string[]][] = [
      ["requested", ["project_manager"], ["start_analysis", "reject"]],
      ["requested", ["safety_engineer"], ["start_analysis"]],
      ["analysis", ["project_manager"], ["approve", "reject"]],
      ["analysis", ["safety_engineer"], []],
      ["approved", ["safety_engineer"], ["implement"]],
      ["implemented", ["project_manager"], []],
      ["implemented", ["safety_engineer"], ["verify"]],
      ["implemented", ["amministratore"], ["verify"]],
      ["verified", ["amministratore"], []],
      ["rejected", ["amministratore"], []],
      ["requested", ["team_member"], []],
    ];
    for (const [stato, r, attese] of casi)
      expect([stato, r, azioniMoc(stato, ruoli(...r))]).toEqual([stato, r, attese]);
    expect(azioniMoc("requested", null)).toEqual([]);
  });

  it("follow the version's status and the user's roles", () => {
    const casi: [string, string[], string[]][] = [
      ["development", ["safety_engineer"], ["verify"]],
      ["development", ["project_manager"], ["supersede"]],
      ["verified", ["amministratore"], ["test", "supersede"]],
      ["tested", ["project_manager"], ["release", "supersede"]],
      ["tested", ["safety_engineer"], []],
      ["released", ["project_manager"], ["supersede"]],
      ["superseded", ["amministratore"], []],
      ["tested", ["team_member"], []],
    ];
    for (const [stato, r, attese] of casi)
      expect([stato, azioniProgramma(stato, ruoli(...r))]).toEqual([stato, attese]);
  });
});

describe("workflow view and counts", () => {
  it("mark the steps before the status done and the later ones to come", () => {
    expect(passiFlusso(PASSI_MOC, "approved").map((p) => p.fase)).toEqual([
      "fatto",
      "fatto",
      "corrente",
      "dopo",
      "dopo",
    ]);
    expect(passiFlusso(PASSI_MOC, "verified").map((p) => p.fase)).toEqual([
      "fatto",
      "fatto",
      "fatto",
      "fatto",
      "corrente",
    ]);
    expect(passiFlusso(PASSI_MOC, "unknown").every((p) => p.fase === "dopo")).toBe(true);
  });

  it("tone statuses from the one table, grey for what it does not hold", () => {
    const casi: [string, unknown, string][] = [
      ["modification_request.status", "rejected", "rosso"],
      ["modification_request.status", "approved", "arancio"],
      ["application_program.status", "released", "verde"],
      ["application_program.status", "superseded", "grigio"],
      ["application_program.status", "constructor", "grigio"],
      ["application_program.status", null, "grigio"],
      ["toString", "x", "grigio"],
    ];
    for (const [enumerazione, stato, tono] of casi) expect(tonoStato(enumerazione, stato)).toBe(tono);
  });

  it("count every status, zero included", () => {
    const righe = [{ status: "analysis" }, { status: "analysis" }, { status: "verified" }, { status: "odd" }];
    expect(conteggiStati(righe, ["requested", "analysis", "verified"])).toEqual([
      { stato: "requested", numero: 0 },
      { stato: "analysis", numero: 2 },
      { stato: "verified", numero: 1 },
    ]);
  });
});

describe("action dialogs of a version", () => {
  it("start from the stored values, today when the date is empty, and send them back", () => {
    const riga = {
      test_date: "2025-04-02T10:00:00Z",
      test_notes: "ok",
      test_result: "failed",
      verification_notes: null,
    };
    expect(campiProgramma(riga, "test", "2026-01-05")).toEqual({ data: "2025-04-02", note: "ok", esito: "failed" });
    const verifica = campiProgramma(riga, "verify", "2026-01-05");
    expect(verifica).toEqual({ data: "2026-01-05", note: "", esito: "" });
    expect(datiProgramma("verify", verifica)).toEqual({ note: "", esito: null, data: "2026-01-05" });
    expect(datiProgramma("test", { data: "", note: "n", esito: "" })).toEqual({ note: "n", esito: "", data: "" });
    expect(datiProgramma("release", verifica)).toBeNull();
  });

  it("label a SIF by code and title, leaving out the empty ones", () => {
    expect(etichettaSif({ sif_id: "SIF001", title: "High pressure" })).toBe("SIF001 — High pressure");
    expect(etichettaSif({ sif_id: "SIF002", title: " " })).toBe("SIF002");
    expect(etichettaSif({ sif_id: null, title: "Only title" })).toBe("Only title");
  });
});

describe("register dates", () => {
  it("take today and days ahead as UTC dates", () => {
    const sera = new Date("2026-03-28T23:30:00Z");
    expect(oggiIso(sera)).toBe("2026-03-28");
    expect(oggiPiuGiorni(3, sera)).toBe("2026-03-31");
    expect(oggiPiuGiorni(-28, sera)).toBe("2026-02-28");
    // Early morning east of Greenwich is still the day before in UTC.
    expect(oggiIso(new Date("2026-03-29T06:00:00+09:00"))).toBe("2026-03-28");
  });

  it("call a bypass or a planned row overdue only strictly after its date", () => {
    const oggi = "2026-03-15";
    expect(bypassScaduto({ status: "active", planned_end_date: "2026-03-14" }, oggi)).toBe(true);
    expect(bypassScaduto({ status: "active", planned_end_date: "2026-03-15T00:00:00Z" }, oggi)).toBe(false);
    expect(bypassScaduto({ status: "closed", planned_end_date: "2026-03-01" }, oggi)).toBe(false);
    expect(bypassScaduto({ status: "active", planned_end_date: null }, oggi)).toBe(false);
    expect(pianificataScaduta({ status: "planned", planned_date: "2026-03-14" }, oggi)).toBe(true);
    expect(pianificataScaduta({ status: "completed", planned_date: "2026-03-14" }, oggi)).toBe(false);
    expect(pianificataScaduta({ status: "planned" }, oggi)).toBe(false);
  });
});
