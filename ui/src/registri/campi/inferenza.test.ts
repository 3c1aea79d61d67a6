import { afterEach, describe, expect, it } from "vitest";
import { useLingua } from "../../catalogo/lingua";
import { schemaTabelle } from "../schema";
import type { TipoWidget } from "../tipi";
import {
  COLONNE_DATA,
  COLONNE_UTENTE,
  chiaveAiutoCampo,
  chiavePlaceholder,
  nomeEnum,
  widgetDaColonna,
} from "./inferenza";
import { silMinimo, silTesto } from "./sil";

afterEach(() => useLingua.leggi().imposta("en"));

const colonne = Object.entries(schemaTabelle).flatMap(([t, cc]) => Object.keys(cc).map((c) => [t, c] as const));

describe("widget inference", () => {
  it("takes the first rule that matches the column's name", () => {
    const casi: [string, TipoWidget | undefined][] = [
      ["start_date", "data"],
      ["factory_acceptance_test_date", "data"],
      ["review_date", "data"],
      // Dates outside the list stay text.
      ["audit_date", undefined],
      ["follow_up_date", undefined],
      ["release_date", undefined],
      ["created_at", undefined],
      ["reviewed_by", "utente"],
      ["recipient_id", "utente"],
      // References to users outside the list are plain references.
      ["assessor_user_id", undefined],
      ["released_by", undefined],
      ["user_profile_id", undefined],
      ["color_code", "colore"],
      ["input_voting", "voting"],
      ["voting", "voting"],
      ["lambda_du", "scientifico"],
      ["pfd_total", "scientifico"],
      ["pfd", "scientifico"],
      ["pfh_value_hdm", "scientifico"],
      ["rrf_required", "scientifico"],
      ["probability_metric_value", "scientifico"],
      ["initiating_event_frequency", "scientifico"],
      ["target_frequency", "scientifico"],
      // The scientific prefixes only at the start.
      ["mtbf_hours", undefined],
      ["description", "textarea"],
      ["consequence_description", "textarea"],
      ["operating_conditions", "textarea"],
      ["existing_safeguards", "textarea"],
      ["administrative_controls", "textarea"],
      ["test_notes", "textarea"],
      ["review_comments", "textarea"],
      ["preparation_steps", "textarea"],
      ["related_drawings", "textarea"],
      ["serial_numbers", "textarea"],
      ["corrective_actions", "textarea"],
      ["design_intent", "textarea"],
      ["initiating_cause", "textarea"],
      ["failures_found", "textarea"],
      ["equipment_covered", "textarea"],
      ["keywords", "textarea"],
      ["functional_requirement", "textarea"],
      ["maintenance_procedure", "textarea"],
      ["verification_validation", "textarea"],
      ["fail_safe_state", "textarea"],
      ["comment", "textarea"],
      ["diagnostic_testing", "textarea"],
      // A date of the list wins over a long-text word in its name.
      ["design_review_date", "data"],
      ["title", undefined],
      ["status", undefined],
      ["severity", undefined],
      ["tag_number", undefined],
      ["", undefined],
    ];
    for (const [colonna, atteso] of casi) expect(widgetDaColonna(colonna), colonna).toBe(atteso);
  });

  it("lists 38 date columns and 18 user columns, every user column a reference to a user", () => {
    expect(COLONNE_DATA.size).toBe(38);
    expect(COLONNE_UTENTE.size).toBe(18);
    const utenti = colonne.filter(([, c]) => COLONNE_UTENTE.has(c));
    expect(utenti.length).toBeGreaterThan(18);
    for (const [t, c] of utenti) expect(schemaTabelle[t][c].ref, `${t}.${c}`).toBe("user_profile");
    // Every name of both lists is a column of some table.
    const nomi = new Set(colonne.map(([, c]) => c));
    expect([...COLONNE_DATA, ...COLONNE_UTENTE].filter((c) => !nomi.has(c))).toEqual([]);
  });
});

describe("enumeration names", () => {
  it("give the shared risk scales, with scales of their own in the cybersecurity register", () => {
    const casi: [string, string, string | undefined][] = [
      ["hazard", "severity", "severity"],
      ["hazard", "likelihood", "likelihood"],
      ["hazop_entry", "severity", "severity"],
      ["lopa_scenario", "severity", "severity"],
      ["risk_matrix", "likelihood", "likelihood"],
      ["cyber_risk", "severity", "cyber_severity"],
      ["cyber_risk", "likelihood", "cyber_likelihood"],
      ["cyber_risk", "residual_severity", "cyber_severity"],
      ["cyber_risk", "residual_likelihood", "cyber_likelihood"],
      ["cyber_risk", "risk_level", undefined],
      // Outside the cybersecurity register only the two plain names.
      ["hazard", "residual_severity", undefined],
      ["hazard", "risk_level", undefined],
      ["sif", "status", undefined],
    ];
    for (const [t, c, atteso] of casi) expect(nomeEnum(t, c), `${t}.${c}`).toBe(atteso);
  });
});

describe("help and example keys", () => {
  it("exist for 57 and 50 columns of the SRS, and help for the high-demand diagnostic interval and the trip assumption", () => {
    const aiuti = colonne.filter(([t, c]) => chiaveAiutoCampo(t, c) !== undefined);
    const esempi = colonne.filter(([t, c]) => chiavePlaceholder(t, c) !== undefined);
    const fuoriSrs = aiuti.filter(([t]) => t !== "srs").map(([t, c]) => `${t}.${c}`);
    expect(fuoriSrs.sort()).toEqual(
      [
        "device.diagnostic_test_interval_hours_hdm",
        "library_device.diagnostic_test_interval_hours_hdm",
        "sif.detected_failures_trip",
      ].filter((k) => colonne.some(([t, c]) => `${t}.${c}` === k)),
    );
    expect(aiuti.length - fuoriSrs.length).toBe(57);
    expect(esempi).toHaveLength(50);
    expect(esempi.every(([t]) => t === "srs")).toBe(true);
    expect(chiaveAiutoCampo("srs", "demand_rate")).toBe("help.srs.demand_rate");
    expect(chiavePlaceholder("srs", "demand_rate")).toBe("placeholder.srs.demand_rate");
    expect(chiavePlaceholder("srs", "sif_id")).toBeUndefined();
    expect(chiaveAiutoCampo("hazard", "title")).toBeUndefined();
  });
});

describe("SIL texts", () => {
  it("read 0 as not allowed, other numbers plainly or as SIL, anything else as a dash", () => {
    const casi: [unknown, boolean, string, string][] = [
      [0, false, "not allowed", "non ammesso"],
      [0, true, "Not allowed", "Non ammesso"],
      [2, false, "2", "2"],
      [3, true, "SIL 3", "SIL 3"],
      [null, false, "—", "—"],
      [undefined, true, "—", "—"],
      ["2", true, "—", "—"],
      [Number.NaN, false, "—", "—"],
    ];
    for (const [valore, sil, en, it] of casi) {
      useLingua.leggi().imposta("en");
      expect(silTesto(valore, sil), `${String(valore)} ${sil}`).toBe(en);
      useLingua.leggi().imposta("it");
      expect(silTesto(valore, sil), `${String(valore)} ${sil}`).toBe(it);
    }
    useLingua.leggi().imposta("en");
    expect(silTesto(0)).toBe("not allowed");
  });

  it("give a device the lower of its capability and the SIL its SFF allows", () => {
    const casi: [unknown, unknown, number | null][] = [
      [3, 2, 2],
      [2, 3, 2],
      [3, 0, 0],
      // A capability of 0 is no candidate.
      [0, 2, 2],
      [0, null, null],
      [3, null, 3],
      [null, 1, 1],
      [null, undefined, null],
      ["3", 2, 2],
    ];
    for (const [capacita, sff, atteso] of casi)
      expect(silMinimo(capacita, sff), `${String(capacita)}/${String(sff)}`).toBe(atteso);
  });
});
