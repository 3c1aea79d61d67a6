import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { traduci } from "../../catalogo/catalogo";
import { formattaData } from "../../catalogo/formati";
import { useLingua, type Lingua } from "../../catalogo/lingua";
import type { TipoWidget } from "../tipi";
import { azzera, installaRetro, rilascia, trattieniRisposte } from "./provaCampi";
import { TONI_STATO } from "../../componenti/Badge";
import { BadgeRischio, ValoreEntita } from "./ValoreEntita";

vi.mock("../viste", async () => ({ viste: { sif: (await import("./provaVista")).VISTA_SIF } }));

beforeAll(installaRetro);
beforeEach(azzera);
afterEach(cleanup);

function mostra(tabella: string, colonna: string, valore: unknown, widget?: TipoWidget): HTMLElement {
  const { container } = render(<ValoreEntita tabella={tabella} colonna={colonna} valore={valore} widget={widget} />);
  return container;
}

const lungo = (n: number) => "abcdefghij".repeat(10).slice(0, n);

describe("the value display", () => {
  it("shows each kind of value in both languages", () => {
    const en = (k: string) => traduci(k, undefined, "en");
    const it_ = (k: string) => traduci(k, undefined, "it");
    const casi: [string, string, unknown, TipoWidget | undefined, string, string][] = [
      // table, column, value, widget, English, Italian
      ["hazard", "title", null, undefined, "", ""],
      ["hazard", "title", undefined, undefined, "", ""],
      ["hazard", "title", "", undefined, "", ""],
      ["sif", "detected_failures_trip", 1, undefined, "✓", "✓"],
      ["sif", "detected_failures_trip", 0, undefined, "", ""],
      ["sif", "status", "design", undefined, "Design", it_("enum.sif.status.design")],
      ["hazard", "severity", 3, undefined, "3 – Moderate", "3 – Moderato"],
      ["hazard", "likelihood", 3, undefined, "3 – Occasional (10-100/year)", "3 – Occasionale (10-100/anno)"],
      [
        "cyber_risk",
        "residual_severity",
        3,
        undefined,
        `3 – ${en("enum.cyber_severity.3")}`,
        `3 – ${it_("enum.cyber_severity.3")}`,
      ],
      ["hazop_entry", "risk_level", "very_high", undefined, "Very High", "Molto Alto"],
      // Columns holding another column's words show that column's labels; roles their names.
      ["cyber_risk", "risk_level", "high", undefined, "High", "Alto"],
      [
        "sil_verification",
        "demand_mode",
        "low",
        undefined,
        en("enum.sif.demand_mode.low"),
        it_("enum.sif.demand_mode.low"),
      ],
      ["user_role", "role", "team_member", undefined, "Team member", it_("role.team_member")],
      // An INTEGER list that is not a boolean shows its number.
      ["device", "hft", 2, undefined, "2", "2"],
      ["device", "sff_sil", 0, undefined, "not allowed", "non ammesso"],
      ["sil_verification", "sil_architecture", 0, undefined, "not allowed", "non ammesso"],
      ["device", "sff_sil", 2, undefined, "2", "2"],
      ["sif", "pfd_total", 0.000123, undefined, "1.23E-04", "1,23E-04"],
      ["sif", "mttr_hours", 0.000123, "scientifico", "1.23E-04", "1,23E-04"],
      ["proof_test", "test_date", "2024-03-05", undefined, "05/03/2024", "05/03/2024"],
      // Date columns outside the list are text.
      ["fs_audit", "audit_date", "2024-03-05", undefined, "2024-03-05", "2024-03-05"],
      ["srs", "safe_failure_fraction", 0.9, "percentuale", "90%", "90%"],
      ["srs", "safe_failure_fraction", 0.12345, "percentuale", "12.3%", "12,3%"],
      ["project", "progress_percentage", 45, "percentuale", "45%", "45%"],
      ["project", "progress_percentage", 45, undefined, "45", "45"],
      ["sif", "mttr_hours", 1234.567891, undefined, "1,234.5679", "1.234,5679"],
      ["hazard", "title", "Overpressure", undefined, "Overpressure", "Overpressure"],
      ["hazard", "title", lungo(80), undefined, lungo(80), lungo(80)],
      ["hazard", "title", lungo(81), undefined, `${lungo(80)}…`, `${lungo(80)}…`],
      ["no_such_table", "x", 5, undefined, "5", "5"],
    ];
    for (const lingua of ["en", "it"] as Lingua[]) {
      act(() => useLingua.leggi().imposta(lingua));
      for (const [t, c, v, w, testoEn, testoIt] of casi) {
        const atteso = lingua === "en" ? testoEn : testoIt;
        expect(mostra(t, c, v, w).textContent, `${lingua} ${t}.${c} ${String(v)}`).toBe(atteso);
        cleanup();
      }
    }
  });

  it("shows a timestamp as a local date and time", () => {
    expect(mostra("version", "created_at", "2024-03-05T10:20:00Z", "data").textContent).toBe(
      formattaData("2024-03-05T10:20:00Z", "en"),
    );
    expect(mostra("version", "created_at", "2024-03-05T10:20:00Z", "data").textContent).toMatch(
      /^05\/03\/2024, \d\d:\d\d$/,
    );
    // Without the kind a timestamp is text.
    expect(mostra("version", "created_at", "2024-03-05T10:20:00Z").textContent).toBe("2024-03-05T10:20:00Z");
  });

  it("cuts a text of 81 characters to 80 and an ellipsis, with the whole text as tooltip", () => {
    const span = mostra("hazard", "description", lungo(81)).querySelector("span")!;
    expect(span.title).toBe(lungo(81));
    expect(mostra("hazard", "description", lungo(80)).querySelector("span")).toBeNull();
  });

  it("shows a reference as #id until the rows are loaded, then the row's label, and #id for a gone row", async () => {
    trattieniRisposte("sif");
    render(
      <>
        <span data-testid="a">
          <ValoreEntita tabella="sif_device" colonna="sif_id" valore={12} />
        </span>
        <span data-testid="b">
          <ValoreEntita tabella="sif_device" colonna="sif_id" valore={77} />
        </span>
        <span data-testid="c">
          <ValoreEntita tabella="hazard" colonna="reviewed_by" valore={2} />
        </span>
        <span data-testid="d">
          <ValoreEntita tabella="fs_assessment" colonna="assessor_user_id" valore={3} />
        </span>
        <span data-testid="e">
          <ValoreEntita tabella="hazard" colonna="title" valore={1} widget="utente" />
        </span>
      </>,
    );
    expect(screen.getByTestId("a").textContent).toBe("#12");
    expect(screen.getByTestId("b").textContent).toBe("#77");
    await act(async () => rilascia("sif"));
    await waitFor(() => expect(screen.getByTestId("a").textContent).toBe("SIF-001 — High pressure trip"));
    expect(screen.getByTestId("b").textContent).toBe("#77");
    await waitFor(() => expect(screen.getByTestId("c").textContent).toBe("Carlo Verdi"));
    expect(screen.getByTestId("d").textContent).toBe("Administrator");
    expect(screen.getByTestId("e").textContent).toBe("anna Bianchi");
  });

  it("draws a risk level of a list as a badge coloured by level", () => {
    const badge = mostra("hazard", "risk_level", "high").querySelector("[data-rischio]")!;
    expect(badge.textContent).toBe("High");
    expect(badge.closest("[data-tono]")!.getAttribute("data-tono")).toBe("arancio");
    expect(badge.parentElement!.className).toContain("bg-orange-500");
    expect(badge.parentElement!.className).toContain("text-white");
    expect(mostra("cyber_risk", "residual_risk_level", "low").querySelector("[data-rischio]")!.textContent).toBe("Low");
  });

  it("shows numbers in tabular digits and exponents in monospaced ones", () => {
    expect(mostra("sif", "mttr_hours", 8).querySelector("span")!.className).toContain("tabular-nums");
    expect(mostra("sif", "pfd_total", 0.01).querySelector("span")!.className).toContain("font-mono");
  });
});

describe("the risk badge", () => {
  it("takes the traffic-light colours, a fixed orange for high and none for other levels", () => {
    const casi: [string, string[]][] = [
      ["low", ["bg-semaforo-verde", "text-semaforo-verde-fg"]],
      ["medium", ["bg-semaforo-giallo", "text-semaforo-giallo-fg"]],
      ["high", ["bg-orange-500", "text-white"]],
      ["very_high", ["bg-semaforo-rosso", "text-semaforo-rosso-fg"]],
    ];
    for (const enumerazione of ["hazard.risk_level", "hazop_entry.risk_level", "risk_matrix.risk_level"]) {
      expect(Object.keys(TONI_STATO[enumerazione]).sort(), enumerazione).toEqual(casi.map(([l]) => l).sort());
    }
    // The colours sit on the badge's pill, the element around the level's text.
    const pillola = (container: HTMLElement) => container.querySelector("[data-rischio]")!.parentElement!;
    for (const [livello, classi] of casi) {
      const { container } = render(<BadgeRischio livello={livello} testo="x" />);
      for (const c of classi) expect(pillola(container).className.split(" "), livello).toContain(c);
      cleanup();
    }
    const { container } = render(<BadgeRischio livello="extreme" testo="Extreme" />);
    expect(container.textContent).toBe("Extreme");
    expect(pillola(container).className).not.toMatch(/bg-(semaforo|orange)/);
  });
});
