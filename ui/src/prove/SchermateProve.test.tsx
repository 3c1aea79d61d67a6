import { cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { Riga } from "../api";
import { traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { impostaTraduttore } from "../ponte";
import { installaPonte, rispondi } from "../prova/ponteSimulato";
import { useApp } from "../stato/app";
import { useNavigazione } from "../stato/navigazione";
import { SchermataVerifiche } from "./SchermateProve";

const ok = (v: unknown) => JSON.stringify({ ok: v });

const SIF: Riga[] = [
  { id: 1, sif_id: "SIF001", title: "High pressure trip", sil_target: 3 },
  { id: 2, sif_id: "SIF002", title: "Compressor vibration", sil_target: 1 },
  { id: 3, sif_id: "SIF003", title: "Low level", sil_target: 2 },
];
const CORRENTI: Riga[] = [
  {
    id: 20,
    sif_id: 1,
    is_current: 1,
    revision_number: 4,
    demand_mode: "high",
    probability_metric_value: 2.5e-8,
    pfd_calculated: 0.5,
    sil_by_probability: 3,
    sil_architecture: 0,
    sil_achieved: 2,
    governing_constraint: "architecture",
    verification_date: "2026-01-14",
    approved: 1,
  },
  {
    id: 21,
    sif_id: 2,
    is_current: 1,
    revision_number: 1,
    demand_mode: "low",
    probability_metric_value: null,
    pfd_calculated: 0.004,
    sil_by_probability: null,
    sil_architecture: 2,
    sil_achieved: 2,
    governing_constraint: "probability",
    verification_date: "2026-01-15",
    approved: 0,
  },
];

// The current revisions the bridge answers with, and its live calculation of a SIF; a
// test may put others.
let correnti: Riga[] = CORRENTI;
let anteprima: (sifId: number) => unknown = () => null;

beforeAll(() => {
  installaPonte();
  impostaTraduttore(traduci);
  rispondi((m) => {
    const a = (m.args ?? {}) as { tabella?: string; filtri?: Riga | null };
    if (m.cmd === "sif_anteprima_calcolo") return ok(anteprima((m.args as { sifId: number }).sifId));
    if (m.cmd !== "entita_elenco") return ok([]);
    if (a.tabella === "sif") return ok(SIF);
    // Only current revisions are asked for.
    if (a.tabella === "sil_verification") return ok(a.filtri?.is_current === 1 ? correnti : []);
    return ok([]);
  });
});
beforeEach(() => {
  correnti = CORRENTI;
  anteprima = () => null;
  useLingua.leggi().imposta("en");
  useApp.scrivi({ attore: { id: 1, uid: "u", nome: "U", globalUid: "g", ruoli: ["team_member"] }, revisione: 0 });
  useNavigazione.scrivi({ schermata: "verifications", apriId: null });
});
afterEach(cleanup);

// The text of each cell of each shown row, by row.
const celle = () =>
  [...document.querySelectorAll("tr[data-riga]")].map((r) => [...r.querySelectorAll("td")].map((c) => c.textContent));
const luci = () => [...document.querySelectorAll("[data-luce]")].map((e) => e.getAttribute("data-luce"));

describe("the SIL verification overview", () => {
  it("shows each SIF's light and verification in the language's formats", async () => {
    render(<SchermataVerifiche />);
    await waitFor(() => expect(luci()).toEqual(["rosso", "giallo", "grigio"]));
    expect(celle()).toEqual([
      [
        "",
        "SIF001",
        "High pressure trip",
        "",
        "3",
        "PFH 2.50E-08 /h",
        "3",
        "not allowed",
        "2",
        "Architecture (HFT / SFF)",
        "rev. 414/01/2026",
        "",
        "Yes",
        "",
      ],
      [
        "",
        "SIF002",
        "Compressor vibration",
        "",
        "1",
        "PFDavg 4.00E-03",
        "—",
        "2",
        "2",
        "Probability (PFDavg / PFH)",
        "rev. 115/01/2026",
        "",
        "No",
        "",
      ],
      ["", "SIF003", "Low level", "", "2", "—", "", "", "", "", "Never calculated", "", "", ""],
    ]);
    expect(document.querySelector("tr[data-riga] [data-luce]")?.getAttribute("title")).toBe("Target not met");
    expect(document.querySelectorAll("[data-azione]")).toHaveLength(0);
    useLingua.leggi().imposta("it");
    await waitFor(() => expect(celle()[0][5]).toBe("PFH 2,50E-08 /h"));
    expect(celle()[2][10]).toBe("Mai calcolata");
  });

  it("says Incomplete, with no governing constraint, for a revision calculated with a subsystem without devices", async () => {
    const snapshot = (uscita: boolean) =>
      JSON.stringify({
        valoreMetrica: 0.002,
        dettaglio: { ingresso: { disponibile: true }, logica: { disponibile: true }, uscita: { disponibile: uscita } },
      });
    const incompleta = {
      ...CORRENTI[1],
      id: 22,
      sif_id: 3,
      sil_achieved: 0,
      calculation_breakdown_snapshot: snapshot(false),
    };
    correnti = [{ ...CORRENTI[0], calculation_breakdown_snapshot: snapshot(true) }, incompleta];
    render(<SchermataVerifiche />);
    await waitFor(() => expect(luci()).toEqual(["rosso", "grigio", "rosso"]));
    // Metric, SIL by probability, by architecture, achieved, governing constraint.
    expect(celle()[0].slice(5, 10)).toEqual(["PFH 2.50E-08 /h", "3", "not allowed", "2", "Architecture (HFT / SFF)"]);
    expect(celle()[2].slice(5, 10)).toEqual(["PFDavg —", "Incomplete", "Incomplete", "Incomplete", "—"]);
    useLingua.leggi().imposta("it");
    await waitFor(() => expect(celle()[2][8]).toBe("Incompleta"));
    expect(celle()[2].slice(5, 10)).toEqual(["PFDavg —", "Incompleta", "Incompleta", "Incompleta", "—"]);
  });

  it("marks a SIF changed since its verification, as the SIF list and header do", async () => {
    // The live calculation of SIF002 gives another PFDavg than its revision 1 stored: the
    // back end's standing says so.
    anteprima = (id) => ({
      valutazione: {
        modalitaDomanda: "low",
        valoreMetrica: id === 2 ? 0.006 : 0.004,
        silProbabilistico: null,
        silArchitetturale: 2,
        dettaglio: { pfdTotale: id === 2 ? 0.006 : 0.004 },
      },
      stato: { revisione: 1, modificata: id === 2, vuoti: [], mancanti: [], vuotiVerificati: [] },
    });
    correnti = [
      { ...CORRENTI[1], probability_metric_value: 0.004, pfd_input: null, pfd_logic: null, pfd_output: null },
    ];
    render(<SchermataVerifiche />);
    await waitFor(() => expect(document.querySelector('tr[data-riga="2"] [data-modificata]')).not.toBeNull());
    expect(celle()[1][3]).toBe("Changed since verification (revision 1)");
    expect(document.querySelectorAll("[data-modificata]")).toHaveLength(1);
  });

  it("filters by search and light, with counts of all SIFs, and opens a SIF on a click", async () => {
    render(<SchermataVerifiche />);
    await waitFor(() => expect(luci()).toHaveLength(3));
    const opzioni = () => [...document.querySelectorAll('select[name="luce"] option')].map((o) => o.textContent);
    const attese = [
      "All",
      "Target met and approved (0)",
      "Target met, to be approved (1)",
      "Target not met (1)",
      "Not verified (1)",
    ];
    expect(opzioni()).toEqual(attese);
    fireEvent.change(document.querySelector('input[name="ricerca"]')!, { target: { value: " VIBRATION " } });
    await waitFor(() => expect(luci()).toEqual(["giallo"]));
    expect(opzioni()).toEqual(attese);
    fireEvent.change(document.querySelector('select[name="luce"]')!, { target: { value: "rosso" } });
    await waitFor(() => expect(document.querySelector("[data-vuota]")?.textContent).toBe("No items yet."));
    fireEvent.change(document.querySelector('input[name="ricerca"]')!, { target: { value: "" } });
    await waitFor(() => expect(luci()).toEqual(["rosso"]));
    fireEvent.click(document.querySelector('tr[data-riga="1"] td')!);
    await waitFor(() => expect(useNavigazione.leggi()).toMatchObject({ schermata: "sifs", apriId: 1 }));
  });
});
