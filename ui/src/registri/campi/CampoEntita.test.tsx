import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { traduci } from "../../catalogo/catalogo";
import { useLingua } from "../../catalogo/lingua";
import type { TipoWidget } from "../tipi";
import { CampoEntita } from "./CampoEntita";
import { azzera, installaRetro } from "./provaCampi";

vi.mock("../viste", async () => ({ viste: { sif: (await import("./provaVista")).VISTA_SIF } }));

beforeAll(installaRetro);
beforeEach(azzera);
afterEach(cleanup);

interface Campo {
  tabella: string;
  colonna: string;
  valore: unknown;
  widget?: TipoWidget;
  disabled?: boolean;
}

function mostra(c: Campo, onChange: (v: unknown) => void = () => {}) {
  return render(
    <div className="grid">
      <CampoEntita {...c} onChange={onChange} />
    </div>,
  );
}

/** What the field shows: its control, value, options, state, placeholder, label and required mark. */
function descrivi(): Record<string, unknown> {
  const radice = document.querySelector("[data-campo]") as HTMLElement;
  const select = radice.querySelector("select");
  const textarea = radice.querySelector("textarea");
  const casella = radice.querySelector('input[type="checkbox"]') as HTMLInputElement | null;
  const colore = radice.querySelector('input[type="color"]') as HTMLInputElement | null;
  const input = radice.querySelector('input:not([type="checkbox"]):not([type="color"])') as HTMLInputElement | null;
  const etichetta = radice.querySelector("label");
  const out: Record<string, unknown> = {
    etichetta: etichetta?.firstChild?.textContent ?? "",
    obbligatorio: etichetta?.querySelector("span") !== null && etichetta?.querySelector("span") !== undefined,
  };
  if (casella) return { ...out, controllo: "checkbox", spuntata: casella.checked, disabilitato: casella.disabled };
  if (select)
    return {
      ...out,
      controllo: "select",
      valore: select.value,
      opzioni: Array.from(select.options).map((o) => o.text),
      disabilitato: select.disabled,
    };
  if (textarea)
    return {
      ...out,
      controllo: "textarea",
      valore: textarea.value,
      disabilitato: textarea.disabled,
      segnaposto: textarea.placeholder,
    };
  return {
    ...out,
    controllo: colore ? `colore ${colore.value}` : `input ${input!.type}`,
    valore: input!.value,
    disabilitato: input!.disabled,
    segnaposto: input!.placeholder,
  };
}

const uno_cinque = (scala: string) => ["—", ...[1, 2, 3, 4, 5].map((n) => traduci(`enum.${scala}.${n}`))];
const cento = ["—", ...Array.from({ length: 101 }, (_, i) => String(i))];

/** Each field with what its editor shows: the control chosen from the schema first, then from the widget kind. */
const CASI_CONTROLLO: [Campo, Record<string, unknown>][] = [
  // booleans: a checkbox labelled by the field, ticked by 1 or true
  [
    { tabella: "sif", colonna: "detected_failures_trip", valore: 1 },
    { controllo: "checkbox", spuntata: true },
  ],
  [
    { tabella: "sif", colonna: "detected_failures_trip", valore: true },
    { controllo: "checkbox", spuntata: true },
  ],
  [
    { tabella: "sif", colonna: "detected_failures_trip", valore: 0 },
    { controllo: "checkbox", spuntata: false },
  ],
  [
    { tabella: "sif", colonna: "detected_failures_trip", valore: 1, disabled: true },
    { controllo: "checkbox", disabilitato: true },
  ],
  // users: every user, "—" even where the column is required (the label keeps the mark)
  [
    { tabella: "hazard", colonna: "reviewed_by", valore: 2 },
    {
      controllo: "select",
      valore: "2",
      opzioni: ["—", "Administrator", "anna Bianchi", "Carlo Verdi"],
      obbligatorio: false,
    },
  ],
  [
    { tabella: "document_distribution", colonna: "recipient_id", valore: null },
    {
      controllo: "select",
      valore: "",
      opzioni: ["—", "Administrator", "anna Bianchi", "Carlo Verdi"],
      obbligatorio: true,
    },
  ],
  // references: "Select…" while a required one is editable, "—" once disabled
  [
    { tabella: "device_component", colonna: "device_id", valore: 8 },
    { controllo: "select", valore: "8", opzioni: ["Select…", "7", "8"], obbligatorio: true, etichetta: "Device" },
  ],
  [
    { tabella: "device_component", colonna: "device_id", valore: 8, disabled: true },
    { controllo: "select", opzioni: ["—", "7", "8"], obbligatorio: false, disabilitato: true },
  ],
  [
    { tabella: "fs_assessment", colonna: "assessor_user_id", valore: null },
    { controllo: "select", opzioni: ["—", "Administrator", "anna Bianchi", "Carlo Verdi"] },
  ],
  [
    { tabella: "sif_device", colonna: "sif_id", valore: 12 },
    { controllo: "select", valore: "12", opzioni: ["Select…", "SIF-001 — High pressure trip", ""] },
  ],
  // lists: "—" and the labels; the empty text stored shows "—"
  [
    { tabella: "hazop_entry", colonna: "risk_level", valore: "" },
    {
      controllo: "select",
      valore: "",
      opzioni: ["—", "Low", "Medium", "High", "Very High"],
    },
  ],
  [
    { tabella: "sif", colonna: "status", valore: "design" },
    {
      controllo: "select",
      valore: "design",
      opzioni: ["—", "Design", "Verification", "Validation", "In operation", "Decommissioned"],
    },
  ],
  // an INTEGER list that is no boolean shows the digits
  [
    { tabella: "device", colonna: "hft", valore: 1 },
    { controllo: "select", valore: "1", opzioni: ["—", "0", "1", "2"] },
  ],
  // the risk scales: five labelled steps, also where the schema has a range
  [
    { tabella: "hazard", colonna: "severity", valore: 3 },
    { controllo: "select", valore: "3", opzioni: uno_cinque("severity") },
  ],
  [
    { tabella: "hazop_entry", colonna: "likelihood", valore: null },
    { controllo: "select", valore: "", opzioni: uno_cinque("likelihood") },
  ],
  [
    { tabella: "cyber_risk", colonna: "residual_severity", valore: 2 },
    { controllo: "select", opzioni: uno_cinque("cyber_severity") },
  ],
  // ranges: every integer; the range wins over the view's percentage
  [
    { tabella: "project", colonna: "progress_percentage", valore: 45, widget: "percentuale" },
    { controllo: "select", valore: "45", opzioni: cento },
  ],
  [
    { tabella: "device", colonna: "sff_sil", valore: 0 },
    { controllo: "select", valore: "0", opzioni: ["—", "0 – not allowed", "1", "2", "3", "4"] },
  ],
  [
    { tabella: "srs", colonna: "hardware_fault_tolerance", valore: null },
    { controllo: "select", opzioni: ["—", "0", "1", "2"] },
  ],
  // read-only numbers in exponent form
  [
    { tabella: "sif", colonna: "pfd_total", valore: 0.00123, disabled: true },
    { controllo: "input text", valore: "1.230E-03", disabilitato: true },
  ],
  [
    { tabella: "sif", colonna: "spurious_trip_rate", valore: 0.05, widget: "solaLettura" },
    { controllo: "input text", valore: "5.000E-02", disabilitato: true },
  ],
  // scientific input
  [
    { tabella: "sif", colonna: "pfd_total", valore: 0.001 },
    { controllo: "input text", valore: "1.000E-03", disabilitato: false, segnaposto: "1.0E-03" },
  ],
  [
    { tabella: "sif", colonna: "pfd_total", valore: null, disabled: true },
    { controllo: "input text", valore: "", disabilitato: true, segnaposto: "" },
  ],
  // dates: the first ten characters, typed and shown as day/month/year; empty when none
  [
    { tabella: "proof_test", colonna: "test_date", valore: "2024-03-05" },
    { controllo: "input text", valore: "05/03/2024", obbligatorio: true, segnaposto: "dd/mm/yyyy" },
  ],
  [
    { tabella: "hazard", colonna: "approval_date", valore: "2024-03-05T10:20:00Z" },
    { controllo: "input text", valore: "05/03/2024" },
  ],
  [
    { tabella: "hazard", colonna: "approval_date", valore: 5 },
    { controllo: "input text", valore: "" },
  ],
  // colour: picker and text side by side
  [
    { tabella: "hazard_category", colonna: "color_code", valore: "#ff0000" },
    { controllo: "colore #ff0000", valore: "#ff0000" },
  ],
  [
    { tabella: "hazard_category", colonna: "color_code", valore: null },
    { controllo: "colore #ffffff", valore: "" },
  ],
  // percentages: a REAL fraction times 100, an INTEGER as itself
  [
    { tabella: "srs", colonna: "safe_failure_fraction", valore: 0.9, widget: "percentuale" },
    { controllo: "input text", valore: "90" },
  ],
  [
    { tabella: "srs", colonna: "safe_failure_fraction", valore: 0.123456789, widget: "percentuale" },
    { controllo: "input text", valore: "12.3457" },
  ],
  [
    { tabella: "sif", colonna: "proof_test_interval", valore: 45, widget: "percentuale" },
    { controllo: "input text", valore: "45" },
  ],
  // numbers, typed in the language's form; derived ones grouped and rounded as in the lists
  [
    { tabella: "sif", colonna: "mttr_hours", valore: 8.5 },
    { controllo: "input text", valore: "8.5" },
  ],
  [
    { tabella: "sif", colonna: "proof_test_interval", valore: null },
    { controllo: "input text", valore: "" },
  ],
  [
    { tabella: "device", colonna: "mtbf_hours", valore: 3030303.0303030303, widget: "solaLettura" },
    { controllo: "input text", valore: "3,030,303.0303", disabilitato: true },
  ],
  // long text
  [
    { tabella: "hazard", colonna: "description", valore: "Line one\nline two" },
    { controllo: "textarea", valore: "Line one\nline two" },
  ],
  [
    { tabella: "hazard", colonna: "description", valore: null },
    { controllo: "textarea", valore: "" },
  ],
  // read-only kind: a date or a long text shows as a disabled single-line text
  [
    { tabella: "proof_test", colonna: "test_date", valore: "2024-03-05", widget: "solaLettura" },
    { controllo: "input text", valore: "05/03/2024", disabilitato: true, obbligatorio: false },
  ],
  [
    { tabella: "hazard", colonna: "description", valore: "Text", widget: "solaLettura" },
    { controllo: "input text", valore: "Text", disabilitato: true },
  ],
  // plain text, voting with its example
  [
    { tabella: "hazard", colonna: "title", valore: "Overpressure" },
    { controllo: "input text", valore: "Overpressure", obbligatorio: true, etichetta: "Title" },
  ],
  [
    { tabella: "hazard", colonna: "title", valore: "Overpressure", disabled: true },
    { obbligatorio: false, disabilitato: true },
  ],
  [
    { tabella: "sif", colonna: "input_voting", valore: null },
    { controllo: "input text", valore: "", segnaposto: "1oo1" },
  ],
  [
    { tabella: "sif", colonna: "input_voting", valore: "2oo3", disabled: true },
    { controllo: "input text", valore: "2oo3", segnaposto: "" },
  ],
  // the example text of a field, dropped when read-only
  [
    { tabella: "srs", colonna: "demand_rate", valore: null },
    { controllo: "input text", segnaposto: "0.1" },
  ],
  [
    { tabella: "srs", colonna: "demand_rate", valore: null, disabled: true },
    { controllo: "input text", segnaposto: "" },
  ],
  // a column or table the copy lacks is text
  [
    { tabella: "no_such_table", colonna: "severity_x", valore: 3 },
    { controllo: "input text", valore: "3", etichetta: "field.no_such_table.severity_x" },
  ],
];

describe("the field editor", () => {
  it("chooses its control from the schema first, then from the widget kind", async () => {
    for (const [campo, atteso] of CASI_CONTROLLO) {
      mostra(campo);
      const dove = `${campo.tabella}.${campo.colonna} ${String(campo.valore)} ${campo.widget ?? ""} ${campo.disabled ? "disabled" : ""}`;
      if (Array.isArray(atteso.opzioni) && atteso.opzioni.length > 1 && atteso.opzioni[1] !== "0")
        await waitFor(() =>
          expect((descrivi().opzioni as string[]).length, dove).toBe((atteso.opzioni as string[]).length),
        );
      const visto = descrivi();
      expect(Object.fromEntries(Object.keys(atteso).map((k) => [k, visto[k]])), dove).toEqual(atteso);
      cleanup();
    }
  });

  it("gives numbers for INTEGER selects, texts for text lists, null for the empty choice", async () => {
    const casi: [Campo, string, unknown][] = [
      [{ tabella: "hazard", colonna: "reviewed_by", valore: null }, "2", 2],
      [{ tabella: "hazard", colonna: "reviewed_by", valore: 2 }, "", null],
      [{ tabella: "sif_device", colonna: "sif_id", valore: null }, "12", 12],
      [{ tabella: "device_component", colonna: "device_id", valore: null }, "7", 7],
      [{ tabella: "device", colonna: "hft", valore: 0 }, "2", 2],
      [{ tabella: "device", colonna: "hft", valore: 0 }, "", null],
      [{ tabella: "hazard", colonna: "severity", valore: null }, "3", 3],
      [{ tabella: "cyber_risk", colonna: "residual_likelihood", valore: null }, "5", 5],
      [{ tabella: "project", colonna: "progress_percentage", valore: 0, widget: "percentuale" }, "45", 45],
      [{ tabella: "device", colonna: "sff_sil", valore: 2 }, "0", 0],
      [{ tabella: "device", colonna: "sff_sil", valore: 2 }, "", null],
      [{ tabella: "sif", colonna: "status", valore: null }, "design", "design"],
      [{ tabella: "hazop_entry", colonna: "risk_level", valore: "low" }, "", null],
    ];
    for (const [campo, scelta, atteso] of casi) {
      const onChange = vi.fn();
      mostra(campo, onChange);
      const select = document.querySelector("select")!;
      if (scelta !== "")
        await waitFor(() => expect(Array.from(select.options).some((o) => o.value === scelta)).toBe(true));
      fireEvent.change(select, { target: { value: scelta } });
      expect(onChange.mock.calls, `${campo.tabella}.${campo.colonna} → ${scelta}`).toEqual([[atteso]]);
      cleanup();
    }
  });

  it("gives the typed value of every other control", () => {
    const casi: [Campo, string, unknown][] = [
      [{ tabella: "proof_test", colonna: "test_date", valore: null }, "1/4/2024", "2024-04-01"],
      [{ tabella: "proof_test", colonna: "test_date", valore: null }, "2024-04-01", "2024-04-01"],
      [{ tabella: "proof_test", colonna: "test_date", valore: "2024-04-01" }, "", null],
      [{ tabella: "srs", colonna: "safe_failure_fraction", valore: 0.9, widget: "percentuale" }, "50", 0.5],
      [{ tabella: "srs", colonna: "safe_failure_fraction", valore: 0.9, widget: "percentuale" }, "", null],
      [{ tabella: "sif", colonna: "proof_test_interval", valore: 45, widget: "percentuale" }, "50", 50],
      [{ tabella: "sif", colonna: "mttr_hours", valore: null }, "8.5", 8.5],
      [{ tabella: "sif", colonna: "mttr_hours", valore: null }, "1,250.5", 1250.5],
      [{ tabella: "sif", colonna: "proof_test_interval", valore: 8760 }, "", null],
      [{ tabella: "hazard", colonna: "description", valore: "x" }, "", ""],
      [{ tabella: "hazard", colonna: "title", valore: "x" }, "", ""],
      [{ tabella: "hazard", colonna: "title", valore: null }, "Leak", "Leak"],
      [{ tabella: "hazard_category", colonna: "color_code", valore: null }, "#00ff00", "#00ff00"],
    ];
    for (const [campo, scritto, atteso] of casi) {
      const onChange = vi.fn();
      mostra(campo, onChange);
      const controllo = document.querySelector("[data-campo] textarea, [data-campo] input:not([type=color])")!;
      fireEvent.change(controllo, { target: { value: scritto } });
      // Dates and numbers are read when the box is left.
      fireEvent.blur(controllo);
      expect(onChange.mock.calls, `${campo.tabella}.${campo.colonna} ← ${scritto}`).toEqual([[atteso]]);
      cleanup();
    }
    // The colour picker gives its colour too.
    const onChange = vi.fn();
    mostra({ tabella: "hazard_category", colonna: "color_code", valore: "#ff0000" }, onChange);
    fireEvent.change(document.querySelector("input[type=color]")!, { target: { value: "#0000ff" } });
    expect(onChange.mock.calls).toEqual([["#0000ff"]]);
  });

  it("ticks a boolean to 1 and clears it to 0", () => {
    const onChange = vi.fn();
    const { rerender } = mostra({ tabella: "sif", colonna: "detected_failures_trip", valore: 0 }, onChange);
    fireEvent.click(document.querySelector("input[type=checkbox]")!);
    rerender(<CampoEntita tabella="sif" colonna="detected_failures_trip" valore={1} onChange={onChange} />);
    fireEvent.click(document.querySelector("input[type=checkbox]")!);
    expect(onChange.mock.calls).toEqual([[1], [0]]);
    // The checkbox carries the label; there is no label row above it.
    expect(Array.from(document.querySelectorAll("[data-campo] label")).map((l) => l.textContent)).toEqual([
      "Detected failures trip the process",
    ]);
  });

  it("labels the field in the current language, with a help button where the catalogue has help", () => {
    mostra({ tabella: "srs", colonna: "demand_rate", valore: null });
    expect(document.querySelector("label")!.textContent).toBe("Demand rate (1/yr)");
    const aiuto = document.querySelector("[data-azione=aiuto-campo]")!;
    expect(aiuto.getAttribute("aria-label")).toBe("Help: Demand rate (1/yr)");
    act(() => useLingua.leggi().imposta("it"));
    expect(document.querySelector("label")!.textContent).toBe("Frequenza di domanda (1/anno)");
    expect((document.querySelector("input") as HTMLInputElement).placeholder).toBe("0,1");
    cleanup();
    mostra({ tabella: "hazard", colonna: "title", valore: null });
    expect(document.querySelector("[data-azione=aiuto-campo]")).toBeNull();
  });

  it("keeps a boolean's help button beside the checkbox, and a click on it does not toggle it", () => {
    const onChange = vi.fn();
    mostra({ tabella: "srs", colonna: "energize_to_trip", valore: 0 }, onChange);
    const aiuto = document.querySelector("[data-azione=aiuto-campo]") as HTMLElement;
    expect(aiuto.closest("label")).toBeNull();
    fireEvent.click(aiuto);
    expect(onChange).not.toHaveBeenCalled();
    expect((document.querySelector("input[type=checkbox]") as HTMLInputElement).checked).toBe(false);
  });

  it("gives a long text the whole width of the form grid", () => {
    mostra({ tabella: "hazard", colonna: "description", valore: null });
    expect(document.querySelector("[data-campo]")!.className).toContain("col-span-full");
    cleanup();
    mostra({ tabella: "hazard", colonna: "title", valore: null });
    expect(document.querySelector("[data-campo]")!.className).not.toContain("col-span-full");
  });

  it("shows the scientific and exponent digits in monospace, and voting in monospaced letters", () => {
    const casi: Campo[] = [
      { tabella: "sif", colonna: "pfd_total", valore: 0.001 },
      { tabella: "sif", colonna: "pfd_total", valore: 0.001, disabled: true },
      { tabella: "sif", colonna: "input_voting", valore: "1oo2" },
    ];
    for (const c of casi) {
      mostra(c);
      expect(document.querySelector("input")!.className, c.colonna).toContain("font-mono");
      cleanup();
    }
  });

  it("ties the label to its control", () => {
    mostra({ tabella: "hazard", colonna: "title", valore: null });
    const label = document.querySelector("label")!;
    expect(document.getElementById(label.htmlFor)).toBe(document.querySelector("input"));
  });
});
