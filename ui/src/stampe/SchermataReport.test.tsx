import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { impostaTraduttore } from "../ponte";
import { installaPonte, rispondi, type Messaggio } from "../prova/ponteSimulato";
import { useApp } from "../stato/app";
import { ATTESA_ANTEPRIMA_MS, SchermataReport } from "./SchermataReport";

// The preview shows only how many bytes it was given: drawing is the real window's test.
vi.mock("./AnteprimaPdf", () => ({
  AnteprimaPdf: (p: { byte: Uint8Array | null }) => (
    <output data-byte={p.byte === null ? "none" : String(p.byte.length)} />
  ),
}));

const ok = (v: unknown) => JSON.stringify({ ok: v });

const SEZIONI = [
  {
    id: "project.summary",
    titolo: "Project summary",
    gruppo: "Project",
    parametri: [],
    orizzontale: false,
    consentita: true,
  },
  {
    id: "sif.report",
    titolo: "SIF report",
    gruppo: "Safety design",
    parametri: [{ nome: "sif", etichetta: "SIF (all if empty)", tabella: "sif", obbligatorio: false }],
    orizzontale: false,
    consentita: true,
  },
  { id: "signatures", titolo: "Signatures", gruppo: "Project", parametri: [], orizzontale: false, consentita: false },
];

let inviati: Messaggio[] = [];
let preset: unknown[] = [];
let rifiutaComposizione = false;
const composizioni = () => inviati.filter((m) => m.cmd === "report_componi");

beforeAll(() => {
  installaPonte();
  impostaTraduttore(traduci);
  rispondi((m) => {
    inviati.push(m);
    if (m.cmd === "report_sezioni") return ok(SEZIONI);
    if (m.cmd === "report_stampe_standard") return ok([]);
    if (m.cmd === "report_componi") {
      if (rifiutaComposizione)
        return JSON.stringify({ err: { key: "auth.forbidden", params: { roles: ["amministratore"] } } });
      return JSON.stringify({ byte: btoa("%PDF-1.7") });
    }
    if (m.cmd === "entita_elenco") {
      const tabella = (m.args as { tabella: string }).tabella;
      if (tabella === "pdf_preset") return ok(preset);
      if (tabella === "sif") return ok([{ id: 5, sif_id: "SIF001", title: "High pressure trip" }]);
      return ok([]);
    }
    return ok(null);
  });
});

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  inviati = [];
  preset = [];
  rifiutaComposizione = false;
  useLingua.leggi().imposta("en");
  useApp.scrivi({
    revisione: 0,
    attore: { id: 1, uid: "admin", nome: "Admin", globalUid: "g", ruoli: ["amministratore"] },
  });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function attendi(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

describe("reports screen", () => {
  it("sends nothing with no section and keeps the save buttons disabled", async () => {
    render(<SchermataReport />);
    await attendi(ATTESA_ANTEPRIMA_MS * 2);
    expect(composizioni()).toHaveLength(0);
    expect(document.querySelector("output")?.getAttribute("data-byte")).toBe("none");
    for (const a of ["salva-pdf", "salva-preset"]) {
      expect(document.querySelector<HTMLButtonElement>(`[data-azione="${a}"]`)?.disabled).toBe(true);
    }
    // Sections the user may not print are not offered.
    expect(document.querySelector('[data-sezione-catalogo="signatures"]')).toBeNull();
  });

  it("composes once, 600 ms after the last change, and again after a write of the page", async () => {
    render(<SchermataReport />);
    await attendi(10);
    fireEvent.click(await screen.findByText("SIF report"));
    const titolo = document.querySelector<HTMLInputElement>('input[name="titolo"]')!;
    for (const testo of ["P", "Pl", "Pla"]) {
      fireEvent.change(titolo, { target: { value: testo } });
      await attendi(ATTESA_ANTEPRIMA_MS - 100);
    }
    expect(composizioni()).toHaveLength(0);
    await attendi(150);
    expect(composizioni()).toHaveLength(1);
    expect(composizioni()[0].args).toEqual({
      selezione: {
        sezioni: [{ id: "sif.report", params: {} }],
        opzioni: {
          titolo: "Pla",
          sottotitolo: "",
          copertina: true,
          indice: true,
          filigrana: null,
          orizzontale: false,
          lingua: "en",
        },
      },
    });
    expect(document.querySelector("output")?.getAttribute("data-byte")).toBe("8");

    // The parameter picker of the chosen section sends the row id as a number.
    await attendi(10);
    const picker = document.querySelector<HTMLSelectElement>('[data-sezione-scelta] [data-parametro="sif"] select')!;
    fireEvent.change(picker, { target: { value: "5" } });
    await attendi(ATTESA_ANTEPRIMA_MS + 10);
    expect(composizioni()).toHaveLength(2);
    expect((composizioni()[1].args as { selezione: { sezioni: unknown } }).selezione.sezioni).toEqual([
      { id: "sif.report", params: { sif: 5 } },
    ]);

    // A write elsewhere (the header dialog) re-composes without a click.
    act(() => useApp.scrivi({ revisione: 1 }));
    await attendi(ATTESA_ANTEPRIMA_MS + 10);
    expect(composizioni()).toHaveLength(3);
  });

  it("shows the header button to administrators only", async () => {
    const { unmount } = render(<SchermataReport />);
    expect(document.querySelector('[data-azione="intestazione-report"]')).not.toBeNull();
    unmount();
    useApp.scrivi({ attore: { id: 2, uid: "eng", nome: "Eng", globalUid: "h", ruoli: ["safety_engineer"] } });
    render(<SchermataReport />);
    expect(document.querySelector('[data-azione="intestazione-report"]')).toBeNull();
  });

  it("loads a preset as stored and refuses one whose selection does not parse", async () => {
    const stored = { sezioni: [{ id: "project.summary", params: {} }], opzioni: { titolo: "Old", lingua: "it" } };
    preset = [
      { id: 1, name: "Buono", selection: JSON.stringify(stored) },
      { id: 2, name: "Guasto", selection: "{not json" },
    ];
    render(<SchermataReport />);
    fireEvent.click(await screen.findByText("Guasto"));
    expect(document.querySelector("[data-errore-report]")?.textContent).toBe("The preset is not valid.");
    fireEvent.click(screen.getByText("Buono"));
    await attendi(ATTESA_ANTEPRIMA_MS + 10);
    expect(composizioni().at(-1)?.args).toEqual({ selezione: stored });
    expect(document.querySelector<HTMLInputElement>('input[name="titolo"]')?.value).toBe("Old");
  });

  it("shows a failed composition above the preview and keeps the last good one", async () => {
    render(<SchermataReport />);
    fireEvent.click(await screen.findByText("Project summary"));
    await attendi(ATTESA_ANTEPRIMA_MS + 10);
    expect(document.querySelector("output")?.getAttribute("data-byte")).toBe("8");
    rifiutaComposizione = true;
    fireEvent.click(document.querySelector('[data-azione="aggiorna-anteprima"]')!);
    await attendi(10);
    expect(document.querySelector("[data-errore-report]")?.textContent).not.toBe("");
    expect(document.querySelector("[data-errore-report]")?.textContent).not.toContain("error.");
    expect(document.querySelector("output")?.getAttribute("data-byte")).toBe("8");
  });
});
