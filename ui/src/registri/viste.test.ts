import { describe, expect, it } from "vitest";
import { catalogo } from "../catalogo/catalogo";
import { schemaTabelle } from "./schema";
import registro from "./ruoli.gen.json";
import type { Riga } from "./tipi";
import {
  dataBreve,
  etichettaDueCampi,
  sezioniDispositivo,
  tabellaSottotipo,
  testoDi,
  viste,
  vistaDi,
  vistaGenerica,
} from "./viste";

const COLONNE_SISTEMA = ["id", "global_uid", "created_at", "updated_at", "created_by", "updated_by"];
const TABELLE_SENZA_VISTA = [
  "user_profile",
  "user_role",
  "login_attempt",
  "blob",
  "hazop_study_member",
  "document_sif",
  "document_hazard",
  "document_access",
  "pdf_preset",
  "version",
  "sync_package",
  "audit_log",
  "dirty_entity",
  "hub_sync_state",
  "safety_document",
];

const colonneSchema = (tabella: string): readonly string[] => Object.keys(schemaTabelle[tabella] ?? {});
const elenco = Object.values(viste);

describe("the views", () => {
  it("cover every table of the schema but those with screens of their own, each under its own name", () => {
    expect(elenco).toHaveLength(45);
    for (const [chiave, v] of Object.entries(viste)) expect(v.tabella).toBe(chiave);
    const attese = Object.keys(schemaTabelle).filter((t) => !TABELLE_SENZA_VISTA.includes(t));
    expect(Object.keys(viste).sort()).toEqual(attese.sort());
  });

  it("name only columns of their table, none twice in the form and no system column in it", () => {
    const problemi: string[] = [];
    for (const v of elenco) {
      const colonne = new Set(colonneSchema(v.tabella));
      const campi = v.sezioni.flatMap((s) => s.campi);
      for (const c of [...v.colonne, ...campi, ...Object.keys(v.widget ?? {})]) {
        if (!colonne.has(c)) problemi.push(`${v.tabella}.${c} is not a column`);
      }
      for (const c of new Set(campi.filter((c, i) => campi.indexOf(c) !== i))) {
        problemi.push(`${v.tabella}.${c} stands twice in the form`);
      }
      for (const c of campi) if (COLONNE_SISTEMA.includes(c)) problemi.push(`${v.tabella}.${c} is a system column`);
    }
    expect(problemi).toEqual([]);
  });

  it("have the texts of their titles and section titles and helps in both languages", () => {
    const chiavi = new Set(
      elenco
        .flatMap((v) => [v.titolo, ...v.sezioni.flatMap((s) => [s.titolo, s.aiuto])])
        .filter((k) => k !== undefined),
    );
    const mancanti = [...chiavi].filter((k) => !catalogo.en.has(k) || !catalogo.it.has(k));
    expect(mancanti).toEqual([]);
    expect(chiavi.size).toBeGreaterThan(100);
  });

  it("offer changes to exactly the roles the back end's entity registry accepts for the table", () => {
    const ruoliRegistro = registro.ruoli as Record<string, string[]>;
    for (const v of elenco) expect([v.tabella, v.ruoli]).toEqual([v.tabella, ruoliRegistro[v.tabella]]);
  });
});

describe("row labels", () => {
  it("name a row in one line by its view", () => {
    const bypass = "Level transmitter LT-101 and pressure switch PS-102 of V-100";
    expect(bypass).toHaveLength(60);
    const casi: [string, Riga, string][] = [
      ["risk_matrix", { severity: 3, likelihood: 4 }, "S3L4"],
      ["lopa_target_frequency", { severity: 5 }, "S5"],
      ["hazard", { hazard_id: "H-001", title: "Overpressure" }, "H-001 — Overpressure"],
      ["hazard", { hazard_id: "H-001", title: null }, "H-001"],
      ["hazard", { hazard_id: "", title: "Overpressure" }, "Overpressure"],
      ["hazard", {}, ""],
      ["hazop_entry", { deviation: "More flow" }, "More flow"],
      ["device", { manufacturer: "Acme", model: "PT-9" }, "Acme PT-9"],
      ["device", { manufacturer: null, model: "PT-9" }, "PT-9"],
      ["device_component", { quantity: 2, voting: "1oo2" }, "2 × 1oo2"],
      ["sil_verification", { revision_number: 3 }, "rev. 3"],
      ["sil_validation", { validation_date: "2024-05-06T10:11:12Z" }, "06/05/2024"],
      ["proof_test", { test_date: 20240506 }, ""],
      ["fs_assessment", { stage: 3, title: "Before start-up" }, "FSA 3 — Before start-up"],
      [
        "sif_bypass",
        { bypassed_items: bypass, start_date: "2024-03-01 08:30:00" },
        "Level transmitter LT-101 and pressure sw 01/03/2024",
      ],
      ["sif_bypass", { bypassed_items: null, start_date: "2024-03-01 08:30:00" }, "01/03/2024"],
      ["sif_failure", { tag_number: "PT-101", detected_date: null }, "PT-101"],
      ["application_program", { code: "AP-1", version: null, name: "Burner logic" }, "AP-1 — Burner logic"],
      ["application_program", { code: "AP-1", version: "2.0", name: "Burner logic" }, "AP-1 — 2.0 — Burner logic"],
      ["application_program_sif", { application_program_id: 4, sif_id: 12 }, "12"],
      ["srs_comment", { comment: null }, ""],
      ["document_procedure", { procedure_type: "operating", purpose: "Start-up" }, ""],
      ["setting", { key: "report.header" }, "report.header"],
    ];
    for (const [tabella, riga, atteso] of casi) {
      expect([tabella, vistaDi(tabella).etichetta(riga)]).toEqual([tabella, atteso]);
    }
  });

  it("take text, date part and two columns by the shared functions", () => {
    const testi: [unknown, string][] = [
      [null, ""],
      [undefined, ""],
      [0, "0"],
      [0.25, "0.25"],
      [false, "false"],
      ["x", "x"],
    ];
    for (const [valore, atteso] of testi) expect(testoDi(valore)).toBe(atteso);
    const date: [unknown, string][] = [
      ["2024-05-06T10:11:12.345Z", "06/05/2024"],
      ["2024-05-06", "06/05/2024"],
      ["2024-13-06", "2024-13-06"],
      ["2024", "2024"],
      [20240506, ""],
      [null, ""],
    ];
    for (const [valore, atteso] of date) expect(dataBreve(valore)).toBe(atteso);
    const dueCampi: [Riga, string][] = [
      [{ a: "A", b: "B" }, "A — B"],
      [{ a: 7, b: "" }, "7"],
      [{ b: "B" }, "B"],
      [{ a: null, b: undefined }, ""],
    ];
    for (const [riga, atteso] of dueCampi) expect(etichettaDueCampi("a", "b")(riga)).toBe(atteso);
  });
});

describe("lookup and shared pieces", () => {
  it("fails for a table without a view", () => {
    expect(() => vistaDi("x")).toThrow(new Error("vista mancante: x"));
    expect(() => vistaDi("user_profile")).toThrow(new Error("vista mancante: user_profile"));
    expect(() => vistaDi("toString")).toThrow(new Error("vista mancante: toString"));
    expect(vistaDi("sif").titolo).toBe("nav.sifs");
  });

  it("builds a plain view of a table from its fields", () => {
    const campi = ["list_type", "system_description", "hardware_platform", "software_version"];
    const v = vistaGenerica("document_io_list", campi);
    expect({ ...v, etichetta: v.etichetta({ list_type: "x" }) }).toEqual({
      tabella: "document_io_list",
      titolo: "entity.document_io_list",
      colonne: ["list_type", "system_description", "hardware_platform"],
      etichetta: "",
      ruoli: ["amministratore", "project_manager", "safety_engineer"],
      sezioni: [{ campi }],
    });
    expect(viste.document_io_list.sezioni).toEqual(v.sezioni);
  });

  it("gives a new copy of the device sections on every call", () => {
    const a = sezioniDispositivo();
    a[0].titolo = "changed";
    (a[1].campi as string[]).push("changed");
    const b = sezioniDispositivo();
    expect(b).toHaveLength(8);
    expect(b[0].titolo).toBeUndefined();
    expect(b[1]).toEqual({ titolo: "section.architecture", campi: ["arch_type", "route", "hft", "sil_capable"] });
    expect(viste.device.sezioni).toEqual(b);
  });

  it("maps a document type to the table of its subtype record", () => {
    const casi: [unknown, string | undefined][] = [
      ["procedure", "document_procedure"],
      ["fsmp", "document_fsmp"],
      ["io_list", "document_io_list"],
      ["certificate", "document_certificate"],
      ["manual", "document_manual"],
      ["drawing", "document_drawing"],
      ["p_id", undefined],
      ["category", undefined],
      ["", undefined],
      [null, undefined],
      [3, undefined],
    ];
    for (const [tipo, atteso] of casi) expect([tipo, tabellaSottotipo(tipo)]).toEqual([tipo, atteso]);
  });
});
