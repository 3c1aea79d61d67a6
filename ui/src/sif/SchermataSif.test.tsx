import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import type { Attore, Riga } from "../api";
import { traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { impostaTraduttore, opzioniConferma } from "../ponte";
import { installaPonte, rispondi, type Messaggio } from "../prova/ponteSimulato";
import { useApp } from "../stato/app";
import { useAvvisi } from "../stato/avvisi";
import { useNavigazione } from "../stato/navigazione";
import { PannelloRisultati } from "./PannelloRisultati";
import { SchermataSif } from "./SchermataSif";

const ok = (v: unknown) => JSON.stringify({ ok: v });

function attore(id: number, ...ruoli: string[]): Attore {
  return { id, uid: `u${id}`, nome: `User ${id}`, globalUid: `g-${id}`, ruoli };
}

// One subsystem result of an evaluation, with the members the panel reads.
function sottosistema(nome: string, disponibile: boolean, dispositivi: Riga[] = []): Riga {
  return {
    sottosistema: nome,
    voting: "1oo2",
    disponibile,
    m: 1,
    n: 2,
    beta: 0.1,
    betaConfigurato: 0.05,
    lambdaDuOra: 2e-7,
    intervalloTestOre: 8760,
    mttrOreHdm: 8,
    qInd: 1e-3,
    termineIndipendente: 1e-5,
    termineCausaComune: 2e-5,
    pfhTermineIndipendente: 1e-9,
    pfhTermineCausaComune: 2e-9,
    kPfh: 7,
    pfhSottosistema: 3e-9,
    pfdSottosistema: 3e-5,
    espansionePfd: null,
    espansionePfh: null,
    dispositivi,
    inSerie: false,
    modello: "simplified",
    esteso: null,
    spurio: null,
  };
}

function dispositivo(nome: string): Riga {
  return {
    nome,
    tag: `${nome}-T`,
    quantita: 1,
    lambdaDuFit: 200,
    lambdaDuOra: 2e-7,
    intervalloTestOre: 8760,
    intervalloDiagnosticoOreHdm: 24,
    pfhDispositivo: 2e-7,
    pfdDispositivo: 8.76e-4,
  };
}

function valutazione(modo: "low" | "high"): Riga {
  const alta = modo === "high";
  return {
    dettaglio: {
      ingresso: sottosistema("input", true, [dispositivo("PT")]),
      logica: sottosistema("logic", false),
      uscita: sottosistema("output", true, [dispositivo("XV-A"), dispositivo("XV-B"), dispositivo("XV-C")]),
      pfhTotale: 6e-9,
      pfdTotale: 6e-5,
      modello: "simplified",
      spurio: null,
    },
    modalitaDomanda: modo,
    etichettaMetrica: alta ? "PFH" : "PFDavg",
    unitaMetrica: alta ? "1/h" : "",
    valoreMetrica: alta ? 6e-9 : 6e-5,
    misuraTarget: alta ? 1e-6 : 1e-2,
    intervalloRichiesto: "band",
    silProbabilistico: alta ? 3 : 4,
    silArchitetturale: 3,
    silLoop: 3,
    vincoloDeterminante: "architecture",
  };
}

/** The evaluation with a logic solver too: no subsystem without devices. */
function completa(v: Riga): Riga {
  return { ...v, dettaglio: { ...(v.dettaglio as Riga), logica: sottosistema("logic", true, [dispositivo("PLC")]) } };
}

const conformitaSc = {
  esito: "avviso",
  controlli: [
    {
      codice: "capacita_sistematica",
      riferimento: "IEC 61508-2 §7.4.2.2",
      esito: "ok",
      sottosistema: "output",
      indiceDispositivo: 2,
      messaggio: "sc_ok",
      parametri: { dispositivo: "XV-C", sc: "2", silTarget: "2", tag: "" },
    },
  ],
};

// ---- a back end with the tables in memory

let db: Record<string, Riga[]>;
let inviati: Messaggio[];
let anteprime: ((risposta: string) => void)[];

beforeAll(() => {
  installaPonte();
  impostaTraduttore(traduci);
  rispondi((m) => {
    inviati.push(m);
    const a = (m.args ?? {}) as Record<string, never>;
    switch (m.cmd) {
      case "sessione":
        return ok({ percorso: "/p.velmaro", attore: useApp.leggi().attore, modificheNonSalvate: 0 });
      case "preferenze":
        return ok({ lingua: "en", tema: "system", libreria: null, recenti: [] });
      case "utenti_elenco":
        return ok([]);
      case "entita_elenco": {
        const filtri = Object.entries((a.filtri ?? {}) as Riga);
        return ok((db[a.tabella] ?? []).filter((r) => filtri.every(([k, v]) => r[k] === v)));
      }
      case "entita_aggiorna": {
        const righe = db[a.tabella] ?? [];
        const i = righe.findIndex((r) => r.id === a.id);
        righe[i] = { ...righe[i], ...(a.dati as Riga) };
        return ok(righe[i]);
      }
      case "sif_anteprima_calcolo":
        // Answered when the test says so, to see the panel while a calculation runs.
        return new Promise((risolvi) => anteprime.push(risolvi));
      case "sif_verifica_aggiorna":
      case "sif_verifica_approva":
        return ok(null);
      default:
        return `"Command ${m.cmd} not found"`;
    }
  });
});

let conferma: MockInstance<(messaggio?: string) => boolean>;
beforeEach(() => {
  inviati = [];
  anteprime = [];
  db = {
    sif: [
      {
        id: 1,
        sif_id: "SIF-001",
        title: "High pressure",
        sil_target: 2,
        demand_mode: "low",
        pfd_total: 2.5e-3,
        status: "verification",
        input_voting: "1oo1",
        input_beta_factor: 0.05,
      },
      {
        id: 2,
        sif_id: "SIF-002",
        title: "Overspeed",
        sil_target: 2,
        demand_mode: "high",
        pfh_total: 4.5e-8,
        status: "design",
      },
      { id: 3, sif_id: "SIF-003", title: "Never calculated", sil_target: 1, demand_mode: "low", status: "design" },
    ],
    sif_device: [],
    device: [],
    ce_io: [],
    sil_verification: [],
  };
  useLingua.leggi().imposta("en");
  useApp.scrivi({ attore: attore(5, "safety_engineer"), revisione: 0 });
  useNavigazione.scrivi({ schermata: "sifs", apriId: null });
  for (const v of useAvvisi.leggi().voci) useAvvisi.leggi().chiudi(v.id);
  conferma = vi.spyOn(window, "confirm").mockReturnValue(true);
});
afterEach(() => {
  cleanup();
  conferma.mockRestore();
});

const q = <T extends Element = HTMLElement>(css: string) => document.querySelector<T>(css);
const testo = (css: string) => q(css)?.textContent ?? null;
const cmd = (nome: string) => inviati.filter((m) => m.cmd === nome).map((m) => m.args as Riga);

describe("SIF list", () => {
  it("shows PFDavg, PFH with /h for high demand, nothing for a SIF never calculated", async () => {
    render(<SchermataSif />);
    await waitFor(() => expect(document.querySelectorAll("[data-riga]")).toHaveLength(3));
    const metrica = (id: number) => q(`[data-riga="${id}"] [data-metrica]`)?.textContent ?? "";
    expect(metrica(1)).toBe("2.50E-03");
    expect(metrica(2)).toBe("4.50E-08/h");
    expect(metrica(3)).toBe("");
    act(() => useLingua.leggi().imposta("it"));
    expect(metrica(2)).toBe("4,50E-08/h");
  });

  it("says Incomplete, with no metric, for a SIF whose current revision had a subsystem without devices", async () => {
    const snapshot = JSON.stringify({
      valoreMetrica: 2.5e-3,
      dettaglio: { ingresso: { disponibile: true }, logica: { disponibile: false }, uscita: { disponibile: true } },
    });
    db.sif[0].sil_achieved = 0;
    db.sif[1].sil_achieved = 3;
    db.sil_verification = [
      {
        id: 9,
        sif_id: 1,
        is_current: 1,
        revision_number: 2,
        sil_achieved: 0,
        calculation_breakdown_snapshot: snapshot,
      },
    ];
    render(<SchermataSif />);
    await waitFor(() => expect(document.querySelectorAll("[data-riga]")).toHaveLength(3));
    // The live calculations fail: the revision alone says that the SIF is incomplete.
    const errore = JSON.stringify({ err: { key: "sif.missing_pfh", params: {} } });
    await waitFor(() => {
      act(() => anteprime.splice(0).forEach((risolvi) => risolvi(errore)));
      expect(q('[data-riga="1"] [data-sil-incompleto]')).not.toBeNull();
    });
    const titoli = [...document.querySelectorAll("thead th")].map((c) => c.textContent);
    const celle = (id: number) => {
      const td = [...document.querySelectorAll(`[data-riga="${id}"] td`)].map((c) => c.textContent);
      return ["SIL achieved", "PFDavg / PFH (verified)"].map((t) => td[titoli.indexOf(t)]);
    };
    expect(celle(1)).toEqual(["Incomplete", "—"]);
    expect(celle(2)).toEqual(["3", "4.50E-08/h"]);
    act(() => useLingua.leggi().imposta("it"));
    expect(q('[data-riga="1"] [data-sil-incompleto]')!.textContent).toBe("Incompleta");
  });

  it("gives a team member no writing button, in the list or the detail", async () => {
    useApp.scrivi({ attore: attore(8, "team_member") });
    render(<SchermataSif />);
    await waitFor(() => expect(document.querySelectorAll("[data-riga]")).toHaveLength(3));
    expect(document.querySelectorAll("[data-azione]")).toHaveLength(0);
    fireEvent.click(q('[data-riga="1"] td')!);
    await waitFor(() => expect(q("[data-dettaglio-sif]")).not.toBeNull());
    // Going back, and the help of "Detected failures trip the process": nothing that writes.
    expect([...document.querySelectorAll("[data-azione]")].map((e) => e.getAttribute("data-azione"))).toEqual([
      "indietro",
      "aiuto-campo",
    ]);
    fireEvent.click(q('[data-scheda="devices"]')!);
    await waitFor(() => expect(document.querySelectorAll("[data-pannello-sottosistema]")).toHaveLength(3));
    expect(document.querySelectorAll("[data-azione]")).toHaveLength(1);
    expect(q<HTMLInputElement>('[data-campo-beta="input"]')!.disabled).toBe(true);
  });

  it("saves a β typed with a decimal comma as a number", async () => {
    useNavigazione.scrivi({ apriId: 1 });
    render(<SchermataSif />);
    await waitFor(() => expect(q('[data-dettaglio-sif="1"]')).not.toBeNull());
    fireEvent.click(q('[data-scheda="devices"]')!);
    await waitFor(() => expect(q('[data-campo-beta="input"]')).not.toBeNull());
    expect(q('[data-pannello-sottosistema="input"] [data-azione="salva-architettura"]')).toBeNull();
    fireEvent.change(q('[data-campo-beta="input"]')!, { target: { value: "0,1" } });
    fireEvent.click(q('[data-pannello-sottosistema="input"] [data-azione="salva-architettura"]')!);
    await waitFor(() => expect(cmd("entita_aggiorna")).toHaveLength(1));
    expect(cmd("entita_aggiorna")[0]).toEqual({
      tabella: "sif",
      id: 1,
      dati: { input_voting: "1oo1", input_beta_factor: 0.1 },
    });
  });
});

describe("SIF detail", () => {
  it("asks before another tab or the list throws away the data tab's unsaved changes", async () => {
    useNavigazione.scrivi({ apriId: 1 });
    render(<SchermataSif />);
    await waitFor(() => expect(q('[data-modulo="sif"] [data-campo="title"] input')).not.toBeNull());
    fireEvent.change(q('[data-modulo="sif"] [data-campo="title"] input')!, { target: { value: "Edited" } });
    conferma.mockReturnValue(false);
    fireEvent.click(q('[data-scheda="devices"]')!);
    // One question at a time: the next way out once this one is answered.
    await waitFor(() => expect(conferma).toHaveBeenCalledTimes(1));
    await act(async () => {});
    fireEvent.click(q('[data-azione="indietro"]')!);
    await waitFor(() => expect(conferma).toHaveBeenCalledTimes(2));
    expect(q<HTMLInputElement>('[data-modulo="sif"] [data-campo="title"] input')!.value).toBe("Edited");
    conferma.mockReturnValue(true);
    fireEvent.click(q('[data-scheda="devices"]')!);
    await waitFor(() => expect(q("[data-scheda-dispositivi]")).not.toBeNull());
    fireEvent.click(q('[data-scheda="calculation"]')!);
    expect(conferma).toHaveBeenCalledTimes(3);
  });
});

// The ways out of the detail, each with what shows it was taken.
const USCITE: Record<string, { clic: string; presa: () => boolean }> = {
  "the Data tab": { clic: '[data-scheda="data"]', presa: () => q('[data-modulo="sif"]') !== null },
  "the Calculation tab": { clic: '[data-scheda="calculation"]', presa: () => q("[data-scheda-calcolo]") !== null },
  "the Back button": { clic: '[data-azione="indietro"]', presa: () => q('[data-schermata-sif="elenco"]') !== null },
  Copy: { clic: '[data-azione="copia"]', presa: () => cmd("sif_copia").length === 1 },
  "New verification": {
    clic: '[data-azione="nuova-verifica"]',
    presa: () => cmd("sif_calcola_verifica").length === 1,
  },
};

// The edits not yet saved, each with the tab that holds it and its box.
const MODIFICHE: Record<string, { scheda: string; campo: string; valore: string; salvato: string }> = {
  "a revision's assumptions": {
    scheda: "verifications",
    campo: '[data-testo="assumptions"]',
    valore: "Demand rate taken from the HAZOP",
    salvato: "",
  },
  "the final elements' β": { scheda: "devices", campo: '[data-campo-beta="output"]', valore: "0.08", salvato: "0.05" },
  "the sensors' voting": { scheda: "devices", campo: '[data-campo-voting="input"]', valore: "1oo2", salvato: "1oo1" },
};

describe("unsaved edits of the SIF detail", () => {
  // The SIF's detail open on the tab of the box the edit types in, once the box is shown.
  async function apriLaScheda(m: { scheda: string; campo: string }) {
    db.sil_verification = [
      { id: 40, sif_id: 1, revision_number: 1, is_current: 1, approved: 0, verified_by: null, assumptions: "" },
    ];
    db.sif[0] = { ...db.sif[0], output_voting: "1oo2", output_beta_factor: 0.05 };
    useNavigazione.scrivi({ apriId: 1 });
    render(<SchermataSif />);
    await waitFor(() => expect(q('[data-dettaglio-sif="1"]')).not.toBeNull());
    fireEvent.click(q(`[data-scheda="${m.scheda}"]`)!);
    await waitFor(() => expect(q(m.campo)).not.toBeNull());
  }

  it.each([
    ["a revision's assumptions", "the Data tab"],
    ["a revision's assumptions", "the Back button"],
    ["a revision's assumptions", "New verification"],
    ["the final elements' β", "the Calculation tab"],
    ["the final elements' β", "the Back button"],
    ["the final elements' β", "Copy"],
    ["the sensors' voting", "the Data tab"],
  ])("%s typed: %s asks first, No keeps it, Yes goes", async (modifica, uscita) => {
    const m = MODIFICHE[modifica]!;
    const u = USCITE[uscita]!;
    await apriLaScheda(m);
    const campo = () => q<HTMLInputElement>(m.campo)?.value;
    expect(campo()).toBe(m.salvato);
    fireEvent.change(q(m.campo)!, { target: { value: m.valore } });

    conferma.mockReturnValue(false);
    fireEvent.click(q(u.clic)!);
    await waitFor(() => expect(conferma).toHaveBeenCalledWith(traduci("common.confirmDiscard"), opzioniConferma()));
    await act(async () => {});
    expect(u.presa()).toBe(false);
    expect(campo()).toBe(m.valore);

    conferma.mockReturnValue(true);
    fireEvent.click(q(u.clic)!);
    await waitFor(() => expect(u.presa()).toBe(true));
    expect(conferma).toHaveBeenCalledTimes(2);
    // Nothing typed was written.
    expect(cmd("entita_aggiorna")).toEqual([]);
    expect(cmd("sif_verifica_aggiorna")).toEqual([]);
  });

  // Another user's change to the same row, that a reload brings while the edit is typed:
  // the row's table, column and value, and the other box that shows it.
  const ALTRE: Record<string, { tabella: string; colonna: string; valore: unknown; box: string; mostrato: string }> = {
    "a revision's assumptions": {
      tabella: "sil_verification",
      colonna: "limitations",
      valore: "Set by another user",
      box: '[data-testo="limitations"]',
      mostrato: "Set by another user",
    },
    "the final elements' β": {
      tabella: "sif",
      colonna: "output_voting",
      valore: "2oo3",
      box: '[data-campo-voting="output"]',
      mostrato: "2oo3",
    },
    "the sensors' voting": {
      tabella: "sif",
      colonna: "input_beta_factor",
      valore: 0.2,
      box: '[data-campo-beta="input"]',
      mostrato: "0.2",
    },
  };

  it.each(Object.keys(MODIFICHE))("%s typed survives a reload that lands afterwards", async (modifica) => {
    const m = MODIFICHE[modifica]!;
    const altra = ALTRE[modifica]!;
    await apriLaScheda(m);
    fireEvent.change(q(m.campo)!, { target: { value: m.valore } });

    // The stored row changes and its reload is answered only now, after the typing.
    db[altra.tabella]![0] = { ...db[altra.tabella]![0], [altra.colonna]: altra.valore };
    act(() => useApp.leggi().dopoScrittura());
    await waitFor(() => expect(q<HTMLInputElement>(altra.box)!.value).toBe(altra.mostrato));
    expect(q<HTMLInputElement>(m.campo)!.value).toBe(m.valore);

    conferma.mockReturnValue(false);
    fireEvent.click(q('[data-azione="indietro"]')!);
    await waitFor(() => expect(conferma).toHaveBeenCalledTimes(1));
    await act(async () => {});
    expect(q<HTMLInputElement>(m.campo)!.value).toBe(m.valore);
  });

  it("asks nothing when the boxes hold their stored values again", async () => {
    useNavigazione.scrivi({ apriId: 1 });
    render(<SchermataSif />);
    await waitFor(() => expect(q('[data-dettaglio-sif="1"]')).not.toBeNull());
    fireEvent.click(q('[data-scheda="devices"]')!);
    await waitFor(() => expect(q('[data-campo-beta="input"]')).not.toBeNull());
    fireEvent.change(q('[data-campo-beta="input"]')!, { target: { value: "0.08" } });
    fireEvent.change(q('[data-campo-beta="input"]')!, { target: { value: "0,05" } });
    fireEvent.click(q('[data-scheda="calculation"]')!);
    await waitFor(() => expect(q("[data-scheda-calcolo]")).not.toBeNull());
    expect(conferma).not.toHaveBeenCalled();
  });
});

describe("calculation tab", () => {
  it("runs the calculation again after a write and keeps the last result while it runs", async () => {
    useNavigazione.scrivi({ apriId: 1 });
    render(<SchermataSif />);
    await waitFor(() => expect(q('[data-dettaglio-sif="1"]')).not.toBeNull());
    // The list and the header ask for the SIF's state first; the tab's own requests follow.
    await waitFor(() => expect(anteprime).toHaveLength(2));
    fireEvent.click(q('[data-scheda="calculation"]')!);
    await waitFor(() => expect(anteprime).toHaveLength(3));
    expect(q("[data-in-corso]")).not.toBeNull();
    act(() =>
      anteprime[2](ok({ silTarget: 2, valutazione: valutazione("low"), conformita: null, bande: [], rrf: null })),
    );
    await waitFor(() => expect(q("[data-pannello-risultati]")).not.toBeNull());
    expect(q("[data-in-corso]")).toBeNull();
    expect(testo("[data-fonte]")).toBe("Current data");
    act(() => useApp.leggi().dopoScrittura());
    await waitFor(() => expect(anteprime).toHaveLength(5));
    expect(q("[data-pannello-risultati]")).not.toBeNull();
    expect(q("[data-in-corso]")).not.toBeNull();
    // The tab's request and the header's again: both answered with the failure.
    const errore = JSON.stringify({ err: { key: "sif.missing_pfh", params: { subsystem: "input", devices: "PT" } } });
    act(() => anteprime.slice(3).forEach((risolvi) => risolvi(errore)));
    await waitFor(() => expect(q("[data-errore-calcolo]")).not.toBeNull());
    expect(testo("[data-errore-calcolo]")).toBe(
      "Missing PFH data for the high demand calculation in the input subsystem. Enter the PFH (high demand) of: PT",
    );
    expect(q("[data-pannello-risultati]")).toBeNull();
    expect(q<HTMLButtonElement>('[data-azione="nuova-verifica"]')!.disabled).toBe(true);
  });
});

describe("results panel", () => {
  it("shows t, k from kPfh, t HDM and the governing constraint in high demand", () => {
    render(<PannelloRisultati valutazione={valutazione("high")} conformita={conformitaSc} />);
    const intestazioni = [...document.querySelectorAll("[data-tabella-sottosistemi] th")].map((e) => e.textContent);
    // The column holds the exposure time t of the PFH, not the SIF's MTTR.
    expect(intestazioni).toContain("t, high demand (h)");
    expect(intestazioni).not.toContain("MTTR (h)");
    expect(intestazioni).toContain("PFH");
    expect(testo('[data-sottosistema="input"] td:nth-child(5)')).toBe("7");
    expect(testo('[data-sottosistema="logic"]')).toContain("No devices assigned");
    expect(q('[data-dettaglio-sottosistema="logic"]')).toBeNull();
    expect(document.querySelectorAll("[data-dettaglio-sottosistema]")).toHaveLength(2);
    const tessere = [...document.querySelectorAll("[data-tessera]")].map((e) => e.textContent);
    // No logic solver: no figure of the SIF, and the SIL tile names it and claims no SIL,
    // never a met target; the subsystems with devices keep their own figures.
    expect(tessere[0]).toBe("PFH (1/h)—");
    expect(tessere[2]).toBe("SIL by probabilityIncomplete");
    expect(tessere[3]).toBe("SIL by architectureIncomplete");
    expect(tessere[4]).toBe("SIL achievedIncompleteNo SIL can be claimed: Logic solver without devices");
    expect(tessere[5]).toBe("Governing constraint—");
    expect(document.body.textContent).not.toContain("Target met");
    expect(testo("[data-totale]")).toBe("—");
    expect(testo('tr[data-sottosistema="input"] td[data-valore]')).toBe("3.00E-09");
    expect(q("[data-qui]")).toBeNull();
    cleanup();
    // With a logic solver the SIF has its figures, and the band badge says where the metric lies.
    render(<PannelloRisultati valutazione={completa(valutazione("high"))} conformita={conformitaSc} />);
    const intere = [...document.querySelectorAll("[data-tessera]")].map((e) => e.textContent);
    expect(intere[0]).toBe("PFH (1/h)6.000E-09");
    expect(intere[2]).toBe("SIL by probabilitySIL 3");
    expect(intere[5]).toContain("Architecture");
    expect(q("[data-qui]")!.textContent).toContain("PFH here");
    expect(document.body.textContent).toContain("t HDM (h)");
    // The finding of the third output device fills its SC cell, the others show a dash.
    expect(
      [...document.querySelectorAll('[data-dispositivi-calcolo="output"] [data-sc]')].map((e) => e.textContent),
    ).toEqual(["—", "—", "2"]);
    // Target from the band whose upper bound is the target measure: SIL 2 in high demand.
    expect(q('[data-banda="2"]')!.textContent).toContain("target");
    expect(q("[data-qui]")!.getAttribute("data-banda")).toBe("4");
  });

  it.each([
    [
      "en",
      "PFH target 1.00E-06, within the SIL 2 band (1.00E-07 – 1.00E-06).",
      "Estimated spurious trip rate 0.0301 /yr",
    ],
    [
      "it",
      "PFH target 1,00E-06, nella banda di SIL 2 (1,00E-07 – 1,00E-06).",
      "Frequenza di intervento spurio stimata 0,0301 /anno",
    ],
  ] as const)("writes the compliance checks' figures in the form of %s", (lingua, misura, spurio) => {
    act(() => useLingua.leggi().imposta(lingua));
    // The parameters as the engine writes them, with a point and a small e.
    const conformita = {
      esito: "ok",
      controlli: [
        {
          codice: "srs_misura_target",
          riferimento: "IEC 61511-1 §9.2",
          esito: "ok",
          messaggio: "misura_target_ok",
          parametri: { metrica: "PFH", valore: "1.00e-06", silTarget: "2", minimo: "1.00e-07", massimo: "1.00e-06" },
        },
        {
          codice: "intervento_spurio",
          riferimento: "IEC 61511-1 §10.3.2",
          esito: "ok",
          messaggio: "str_ok",
          parametri: { str: "0.0301", massimo: "0.05" },
        },
        { ...conformitaSc.controlli[0], parametri: { dispositivo: "1.5", sc: "2", silTarget: "2", tag: "2.5e-3" } },
      ],
    };
    render(<PannelloRisultati valutazione={completa(valutazione("high"))} conformita={conformita} />);
    expect(testo('[data-controllo="srs_misura_target"]')).toContain(misura);
    expect(testo('[data-controllo="intervento_spurio"]')).toContain(spurio);
    // A device's name and tag are shown as typed, even when they read as numbers.
    expect(testo('[data-controllo="capacita_sistematica"]')).toContain("1.5 (2.5e-3)");
  });

  // The engine's notes as it writes them in "avvisiModello": a 1oo3 output with t = 8 h,
  // T1 = 8640 h, MTTR 8 h, λDU 5e-6 /h and β 1 %, whose PFH 5.00e-8 is below the 5.91e-8
  // of IEC 61508-6 B.3.3.2.6; and a 1oo2 input whose devices carry detected failures and
  // a coverage of 60 %, with the extended model's figure for the same SIF.
  const esposizione1oo3 = {
    sottosistema: "output",
    voting: "1oo3",
    m: 1,
    n: 3,
    k: 3,
    modello: "simplified",
    esposizioneOre: 8,
    intervalloTestOre: 8640,
    mttrOre: 8,
    lambdaDuOra: 5e-6,
    lambdaDdOra: 0,
    beta: 0.01,
    betaD: 0.01,
    tempiStandardOre: [4328, 2888],
    esposizioneEquivalenteOre: 3536,
    motivo: null,
    pfhProgramma: 5.0002e-8,
    silProgramma: 3,
    pfhStandard: 5.9096e-8,
    silStandard: 3,
    clausola: "B.3.3.2.6",
  };
  const esteso = (tempoMissioneDichiarato: boolean) => ({
    ipotesi: [
      {
        sottosistema: "input",
        voting: "1oo2",
        ipotesi: "guasti_rilevati",
        dispositivi: [{ nome: "Acme PT", valore: 4500 }],
      },
      { sottosistema: "input", voting: "1oo2", ipotesi: "copertura", dispositivi: [{ nome: "Acme PT", valore: 60 }] },
    ],
    valoreMetrica: 1.02e-7,
    silProbabilistico: 2,
    tempoMissioneDichiarato,
  });
  const conAvvisi = (avvisiModello: unknown, modo: "low" | "high" = "high"): Riga => ({
    ...completa(valutazione(modo)),
    avvisiModello,
  });

  it("quotes no extended figure for an incomplete SIF, which has none of its own", () => {
    render(
      <PannelloRisultati
        valutazione={{ ...valutazione("high"), avvisiModello: { esposizioni: [], esteso: esteso(false) } }}
        conformita={null}
      />,
    );
    expect(q("[data-avviso-ipotesi]")).not.toBeNull();
    expect(q("[data-avviso-ipotesi] [data-esteso]")).toBeNull();
    expect(q("[data-avviso-ipotesi]")!.textContent).not.toContain("Extended model");
  });

  it.each([
    [
      "en",
      "Final elements (1oo3): PFH 5.00E-08 1/h, SIL 3, with t = 8 h, the devices' \"Exposure time t = T1/2 + MTTR, high " +
        'demand (h)"; IEC 61508-6 B.3.3.2.6 gives 5.91E-08 1/h, SIL 3, for the same data (λDU 5.00E-06 1/h, λDD 0 1/h, ' +
        "β 0.01, βD 0.01), with each earlier failure down for t_CE = 4,328 h and t_GE = 2,888 h (T1 = 8,640 h, MRT = " +
        "MTTR = 8 h; the j-th down time is (λDU/λD)·(T1/(j+1) + MRT) + (λDD/λD)·MTTR, λD = λDU + λDD). The PFH is " +
        "underestimated: enter t = 3536 h to get the standard's figure.",
    ],
    [
      "it",
      "Elementi finali (1oo3): PFH 5,00E-08 1/h, SIL 3, con t = 8 h, il «Tempo di esposizione t = T1/2 + MTTR, alta " +
        "domanda (h)» dei dispositivi; IEC 61508-6 B.3.3.2.6 dà 5,91E-08 1/h, SIL 3, per gli stessi dati (λDU 5,00E-06 " +
        "1/h, λDD 0 1/h, β 0,01, βD 0,01), con ogni guasto precedente fuori servizio per t_CE = 4.328 h e t_GE = 2.888 h " +
        "(T1 = 8.640 h, MRT = MTTR = 8 h; il j-esimo tempo è (λDU/λD)·(T1/(j+1) + MRT) + (λDD/λD)·MTTR, λD = λDU + " +
        "λDD). La PFH è sottostimata: inserisci t = 3536 h per ottenere il valore della norma.",
    ],
  ] as const)("warns in %s, in the warning colour, where a redundant PFH is below the standard's", (lingua, atteso) => {
    act(() => useLingua.leggi().imposta(lingua));
    render(
      <PannelloRisultati valutazione={conAvvisi({ esposizioni: [esposizione1oo3], esteso: null })} conformita={null} />,
    );
    const avviso = q("[data-avviso-esposizione]")!;
    expect(avviso.className).toContain("border-semaforo-giallo");
    const voci = [...avviso.querySelectorAll("li")];
    expect(voci.map((e) => e.getAttribute("data-sottosistema"))).toEqual(["output"]);
    expect(voci[0].textContent).toBe(atteso);
    expect(q("[data-avviso-ipotesi]")).toBeNull();
  });

  it("names a voting the standard has no formula for, and its down times past three failures", () => {
    const quattro = {
      ...esposizione1oo3,
      voting: "1oo4",
      n: 4,
      k: 4,
      tempiStandardOre: [4328, 2888, 2168],
      esposizioneEquivalenteOre: 3044,
      clausola: null,
    };
    render(<PannelloRisultati valutazione={conAvvisi({ esposizioni: [quattro], esteso: null })} conformita={null} />);
    const voce = testo("[data-avviso-esposizione] li");
    expect(voce).toContain("IEC 61508-6 B.3.3.2 carried over to 1oo4 (the standard has no formula for it) gives");
    expect(voce).toContain("t_jE for j = 1 … 3 (4,328; 2,888; 2,168 h)");
    expect(voce).toContain("enter t = 3044 h to get");
  });

  it.each([
    ["en", "9.9996E-08 1/h, SIL 3", "1.0004E-07 1/h, SIL 2", "enter t = 4328.5 h"],
    ["it", "9,9996E-08 1/h, SIL 3", "1,0004E-07 1/h, SIL 2", "inserisci t = 4328,5 h"],
  ] as const)(
    "at a band edge in %s writes figures that read apart, each with its SIL, and a t to type back",
    (lingua, a, b, t) => {
      act(() => useLingua.leggi().imposta(lingua));
      // A note of an earlier release: no SILs, no reason, t to a tenth of an hour.
      const vecchia: Record<string, unknown> = { ...esposizione1oo3 };
      for (const chiave of ["silProgramma", "silStandard", "motivo"]) delete vecchia[chiave];
      const bordo = { ...vecchia, pfhProgramma: 9.9996e-8, pfhStandard: 1.0004e-7, esposizioneEquivalenteOre: 4328.5 };
      render(<PannelloRisultati valutazione={conAvvisi({ esposizioni: [bordo], esteso: null })} conformita={null} />);
      const voce = testo("[data-avviso-esposizione] li");
      expect(voce).toContain(a);
      expect(voce).toContain(b);
      expect(voce).toContain(t);
    },
  );

  it.each([
    ["2oo2", { voting: "2oo2", k: 1, tempiStandardOre: [], esposizioneEquivalenteOre: null, motivo: "voting" }],
    ["the extended model", { modello: "extended", esposizioneEquivalenteOre: null, motivo: "esteso" }],
  ])("says why no t gives the standard's figure for %s", (_caso, diverso) => {
    render(
      <PannelloRisultati
        valutazione={conAvvisi({ esposizioni: [{ ...esposizione1oo3, ...diverso }], esteso: null })}
        conformita={null}
      />,
    );
    const voce = testo("[data-avviso-esposizione] li");
    expect(voce).not.toContain("enter t");
    if (diverso.motivo === "voting") {
      expect(voce).toContain("No t brings this PFH up to the standard's");
      expect(voce).not.toContain("down for");
    } else {
      expect(voce).toContain("PFH 5.00E-08 1/h, SIL 3, by the extended model;");
      expect(voce).toContain("The extended model does not use t: claim the standard's figure.");
    }
  });

  // A low-demand 1oo1 output of 200 FIT with 19 800 FIT detected that do not trip the process.
  const norma = {
    valoreProgramma: 8.64e-4,
    silProgramma: 3,
    valoreNorma: 2.304e-3,
    silNorma: 2,
    guastiRilevatiContati: true,
    mttrOre: 72,
    sottosistemi: [
      {
        sottosistema: "output",
        voting: "1oo1",
        clausola: "B.3.2.2.1",
        valoreProgramma: 8.64e-4,
        valoreNorma: 2.304e-3,
      },
    ],
  };
  it.each([
    [
      "en",
      [
        "PFDavg 8.64E-04, SIL 3 by probability; IEC 61508-6 Annex B gives 2.30E-03, SIL 2, for the same data. The " +
          "program's figure reads a better SIL than the standard's: claim SIL 2 by probability.",
        "Final elements (1oo1): 8.64E-04 by the program, 2.30E-03 by IEC 61508-6 B.3.2.2.1.",
        "Detected failures do not trip the process: the standard counts each for its MTTR of 72 h, and each " +
          "undetected one for T1/2 + MRT (MRT = MTTR).",
      ],
    ],
    [
      "it",
      [
        "PFDavg 8,64E-04, SIL 3 per probabilità; IEC 61508-6 Allegato B dà 2,30E-03, SIL 2, per gli stessi dati. Il " +
          "valore del programma dà un SIL migliore di quello della norma: dichiara SIL 2 per probabilità.",
        "Elementi finali (1oo1): 8,64E-04 dal programma, 2,30E-03 da IEC 61508-6 B.3.2.2.1.",
        "I guasti rilevati non portano il processo in sicurezza: la norma conta ciascuno per il suo MTTR di 72 h, e " +
          "ogni guasto non rilevato per T1/2 + MRT (MRT = MTTR).",
      ],
    ],
  ] as const)("compares the SIF with the standard in %s where its SIL reads better", (lingua, righe) => {
    act(() => useLingua.leggi().imposta(lingua));
    render(
      <PannelloRisultati valutazione={conAvvisi({ esposizioni: [], esteso: null, norma }, "low")} conformita={null} />,
    );
    const avviso = q("[data-avviso-norma]")!;
    expect(avviso.className).toContain("border-semaforo-giallo");
    expect([...avviso.querySelectorAll("li")].map((e) => e.textContent)).toEqual(righe);
  });

  // The 2oo2 of unlike channels, here also holding a composite, and an output
  // "1oo2" over three channels of unlike intervals: said whatever the SIL reads.
  const normaElementi = {
    valoreProgramma: 6.21e-3,
    silProgramma: 2,
    valoreNorma: 1.13e-2,
    silNorma: 1,
    guastiRilevatiContati: false,
    mttrOre: 8,
    sottosistemi: [
      {
        sottosistema: "input",
        voting: "2oo2",
        clausola: "B.3.2.2.3",
        valoreProgramma: 6.21e-3,
        valoreNorma: 1.13e-2,
        intervalliPropri: true,
        gruppoInSerie: true,
        compositiPerRiga: ["Acme BAR"],
      },
    ],
  };
  const canali = [
    {
      sottosistema: "output",
      voting: "1oo2",
      m: 1,
      n: 2,
      canali: 3,
      intervalliDiversi: true,
      intervalloMinimoOre: 2160,
      intervalloMassimoOre: 17280,
      intervalloMedioOre: 9720,
      oltreVoting: true,
    },
  ];
  it.each([
    [
      "en",
      [
        "Input (2oo2): 6.21E-03 by the program, 1.13E-02 by IEC 61508-6 B.3.2.2.3. A 2oo2 group fails on one channel, " +
          "so the standard's figure sums its channels as a series, each with its own rates and proof-test interval; " +
          "the program's takes their mean rate and mean interval for every channel. The standard's figure sums the " +
          "component rows of Acme BAR, each by its own voting and proof-test interval; the program's takes the " +
          "composite's summed λDU with the shortest interval of its components.",
        "Final elements (1oo2): the channels have unlike proof-test intervals, from 2,160 h to 17,280 h; the program's " +
          "figure uses their mean interval, 9,720 h, for every channel. IEC 61508-6 Annex B has no formula for " +
          "redundant channels of unlike intervals.",
        "Final elements (1oo2): 3 channels entered for a voting of 2; the program's figure takes the mean rate of all " +
          "3 as the rate of each of the 2 voted channels, so a device outside the vote counts only through that mean. " +
          "Enter a device in series with the group as a composite device with it to count its own figure.",
      ],
    ],
    [
      "it",
      [
        "Ingressi (2oo2): 6,21E-03 dal programma, 1,13E-02 da IEC 61508-6 B.3.2.2.3. Un gruppo 2oo2 si guasta su un " +
          "solo canale, quindi il valore della norma ne somma i canali come una serie, ciascuno con i propri tassi e " +
          "il proprio intervallo di proof test; quello del programma usa per ogni canale il loro tasso medio e il " +
          "loro intervallo medio. Il valore della norma somma le righe dei componenti di Acme BAR, ciascuna con il " +
          "proprio voting e il proprio intervallo di proof test; quello del programma usa la λDU sommata del " +
          "composito con l'intervallo più breve dei suoi componenti.",
        "Elementi finali (1oo2): i canali hanno intervalli di proof test diversi, da 2.160 h a 17.280 h; il valore " +
          "del programma usa per ogni canale il loro intervallo medio, 9.720 h. IEC 61508-6 Allegato B non dà " +
          "formule per canali ridondanti con intervalli diversi.",
        "Elementi finali (1oo2): 3 canali inseriti per un voting su 2; il valore del programma usa il tasso medio di " +
          "tutti i 3 come tasso di ciascuno dei 2 canali in voto, quindi un dispositivo fuori dal voto conta solo " +
          "attraverso quella media. Inserisci un dispositivo in serie al gruppo come dispositivo composito insieme " +
          "al gruppo per contarne il valore proprio.",
      ],
    ],
  ] as const)("says in %s how the comparison took each element and what the figure used", (lingua, righe) => {
    act(() => useLingua.leggi().imposta(lingua));
    const { unmount } = render(
      <PannelloRisultati
        valutazione={conAvvisi({ esposizioni: [], esteso: null, norma: normaElementi, canali }, "low")}
        conformita={null}
      />,
    );
    const voci = [...q("[data-avviso-norma]")!.querySelectorAll("li")].map((e) => e.textContent);
    expect(voci[1]).toBe(righe[0]);
    expect(voci.slice(-2)).toEqual(righe.slice(1));
    unmount();
    // Without a better SIL the statements of what was used still stand, alone.
    render(
      <PannelloRisultati
        valutazione={conAvvisi({ esposizioni: [], esteso: null, norma: null, canali }, "low")}
        conformita={null}
      />,
    );
    expect([...q("[data-avviso-norma]")!.querySelectorAll("li")].map((e) => e.textContent)).toEqual(righe.slice(1));
  });

  it("says in high demand that the standard's figure beside the program's rests on the mean interval", () => {
    act(() => useLingua.leggi().imposta("en"));
    render(
      <PannelloRisultati
        valutazione={conAvvisi({ esposizioni: [], esteso: null, norma: null, canali }, "high")}
        conformita={null}
      />,
    );
    expect(q("[data-avviso-norma] [data-intervallo-medio]")!.textContent).toBe(
      "Final elements (1oo2): the channels have unlike proof-test intervals, from 2,160 h to 17,280 h; the " +
        "standard's figure beside the program's uses their mean interval, 9,720 h, for every channel. IEC 61508-6 " +
        "Annex B has no formula for redundant channels of unlike intervals.",
    );
  });

  it.each([
    [
      "en",
      [
        "Input (1oo2): dangerous detected failures on redundant channels (Acme PT: λDD 4,500 FIT); the simplified " +
          "PFH assumes none and leaves out their common cause βD·λDD and their repair time.",
        "Input (1oo2): proof-test coverage below 100 % (Acme PT: 60 %); the simplified model assumes perfect proof tests.",
        "Extended model on the same SIF: PFH 1.02E-07 1/h, SIL 2 by probability (simplified model: 6.00E-09 1/h, SIL 3). " +
          "The figures stored and shown are the simplified model's.",
        "No mission time is entered: the extended model then takes it equal to the proof-test interval, so the failures " +
          "a proof test leaves unrevealed count for one interval only; enter the SIF's mission time to count them over " +
          "the whole mission.",
      ],
    ],
    [
      "it",
      [
        "Ingressi (1oo2): guasti pericolosi rilevati su canali ridondanti (Acme PT: λDD 4.500 FIT); la PFH semplificata " +
          "li considera assenti e ne tralascia la causa comune βD·λDD e il tempo di riparazione.",
        "Ingressi (1oo2): copertura della prova periodica sotto il 100 % (Acme PT: 60 %); il modello semplificato " +
          "considera perfette le prove periodiche.",
        "Modello esteso sulla stessa SIF: PFH 1,02E-07 1/h, SIL 2 per probabilità (modello semplificato: 6,00E-09 1/h, " +
          "SIL 3). I valori salvati e mostrati sono quelli del modello semplificato.",
        "Il tempo di missione non è indicato: il modello esteso lo considera allora pari all'intervallo di prova " +
          "periodica, e i guasti che la prova lascia non rilevati contano per un solo intervallo; indica il tempo di " +
          "missione della SIF per contarli su tutta la missione.",
      ],
    ],
  ] as const)("says in %s which assumption the data contradict and the extended model's figure", (lingua, attese) => {
    act(() => useLingua.leggi().imposta(lingua));
    render(<PannelloRisultati valutazione={conAvvisi({ esposizioni: [], esteso: esteso(false) })} conformita={null} />);
    const avviso = q("[data-avviso-ipotesi]")!;
    expect(avviso.className).toContain("border-semaforo-giallo");
    expect([...avviso.querySelectorAll("li")].map((e) => e.textContent)).toEqual(attese);
    expect(q("[data-avviso-esposizione]")).toBeNull();
  });

  it("leaves out the mission-time line when the SIF has one, and says when the extended model cannot be had", () => {
    render(<PannelloRisultati valutazione={conAvvisi({ esposizioni: [], esteso: esteso(true) })} conformita={null} />);
    expect(q("[data-avviso-ipotesi] [data-missione]")).toBeNull();
    expect(q("[data-avviso-ipotesi] [data-esteso]")!.textContent).toContain("PFH 1.02E-07 1/h, SIL 2 by probability");
    cleanup();
    const senza = { ...esteso(true), valoreMetrica: null, silProbabilistico: null };
    render(<PannelloRisultati valutazione={conAvvisi({ esposizioni: [], esteso: senza })} conformita={null} />);
    expect(q("[data-avviso-ipotesi] [data-esteso]")!.textContent).toBe(
      "The extended model cannot be calculated for this SIF (too many channels or proof tests to average).",
    );
  });

  it.each([
    [
      "en",
      "No t up to the proof-test interval (T1 = 8,640 h)",
      "Claim the standard's figure, 5.91E-08 1/h, SIL 3, or use the extended model.",
      "assumes that detected failures trip the process",
      "the standard gives 4.39E-05, SIL 4.",
      "each detected failure then counts for its MTTR of 72 h and the standard gives 1.15E-04, SIL 3.",
    ],
    [
      "it",
      "Nessun t fino all'intervallo di proof test (T1 = 8.640 h)",
      "Dichiara il valore della norma, 5,91E-08 1/h, SIL 3, oppure usa il modello esteso.",
      "assume che i guasti rilevati portino il processo allo stato sicuro",
      "la norma dà 4,39E-05, SIL 4.",
      "ogni guasto rilevato conta allora per il suo MTTR di 72 h e la norma dà 1,15E-04, SIL 3.",
    ],
  ] as const)(
    "in %s advises no t beyond T1 and states the assumption on detected failures with both figures",
    (lingua, oltre, dichiara, ipotesi, intervento, contati) => {
      act(() => useLingua.leggi().imposta(lingua));
      const lontano = { ...esposizione1oo3, esposizioneEquivalenteOre: null, motivo: "oltre_intervallo" };
      render(<PannelloRisultati valutazione={conAvvisi({ esposizioni: [lontano], esteso: null })} conformita={null} />);
      const avviso = q("[data-avviso-esposizione] li")!.textContent!;
      expect(avviso).toContain(oltre);
      expect(avviso.endsWith(dichiara)).toBe(true);
      expect(avviso).not.toMatch(/enter t =|inserisci t =/);
      expect(q("[data-ipotesi-rilevati]")).toBeNull();
      cleanup();
      const rilevati = {
        contati: false,
        mttrOre: 72,
        valoreNormaIntervento: 4.392e-5,
        silNormaIntervento: 4,
        valoreNormaContati: 1.152e-4,
        silNormaContati: 3,
      };
      render(
        <PannelloRisultati
          valutazione={conAvvisi({ esposizioni: [], esteso: null, rilevati }, "low")}
          conformita={null}
        />,
      );
      const testo = q("[data-ipotesi-rilevati] p")!.textContent!;
      for (const parte of [ipotesi, intervento, contati]) expect(testo).toContain(parte);
    },
  );

  it.each([
    ["no notes", conAvvisi({ esposizioni: [], esteso: null })],
    ["a stored result written before the notes", valutazione("high")],
    ["malformed notes", conAvvisi({ esposizioni: [{ sottosistema: "output" }], esteso: { ipotesi: [] } })],
  ])("shows no model warning for %s", (_caso, v) => {
    render(<PannelloRisultati valutazione={v} conformita={null} />);
    expect(q("[data-avviso-esposizione]")).toBeNull();
    expect(q("[data-avviso-ipotesi]")).toBeNull();
    expect(q("[data-avviso-norma]")).toBeNull();
  });

  it.each([
    ["en", "No SIL can be claimed: λDU (FIT) empty for PLC (Logic solver)"],
    ["it", "Nessun SIL rivendicabile: campo «λDU (FIT)» vuoto per PLC (Logic solver)"],
  ] as const)("in %s names the device and the field of an emptied failure rate, and claims no SIL", (lingua, nota) => {
    act(() => useLingua.leggi().imposta(lingua));
    const v = completa(valutazione("low"));
    const dettaglio = v.dettaglio as Riga;
    const senza = { ...dispositivo("PLC"), lambdaDuFit: 0, datoMancante: "lambda_du" };
    const logica = { ...(dettaglio.logica as Riga), dispositivi: [senza, senza] };
    render(<PannelloRisultati valutazione={{ ...v, dettaglio: { ...dettaglio, logica } }} conformita={null} />);
    const tessere = [...document.querySelectorAll("[data-tessera]")].map((e) => e.textContent);
    expect(tessere[0]).toBe("PFDavg—");
    expect(tessere[4]).toContain(nota);
    expect(tessere[4]!.endsWith(nota)).toBe(true);
    expect(testo("[data-totale]")).toBe("—");
    // The device's rate shows as missing, not as 0, and so do its figure and the subsystem's
    // (table row, block summary, λDU, q ind): the other devices' figure is not the subsystem's.
    expect(testo('[data-dettaglio-sottosistema="logic"] tbody tr td:nth-child(4)')).toBe("—");
    expect(testo('[data-dettaglio-sottosistema="logic"] tbody tr td:nth-child(6)')).toBe("—");
    expect(testo('[data-sottosistema="logic"] td:nth-child(7)')).toBe("—");
    expect(testo('tr[data-sottosistema="logic"] td[data-valore]')).toBe("—");
    expect(testo('[data-dettaglio-sottosistema="logic"] summary')).toMatch(/PFDavg — /);
    expect(testo('[data-dettaglio-sottosistema="logic"] [data-valore="lambda-du"]')).toBe("—");
    // A subsystem with its data keeps its figure.
    expect(testo('tr[data-sottosistema="input"] td[data-valore]')).not.toBe("—");
  });

  it("shows k as N − M + 1, the RRF and the note for missing findings in low demand", () => {
    render(<PannelloRisultati valutazione={completa(valutazione("low"))} conformita={null} />);
    expect(testo('[data-sottosistema="input"] td:nth-child(5)')).toBe("2");
    const tessere = [...document.querySelectorAll("[data-tessera]")].map((e) => e.textContent);
    expect(tessere[5]).toContain("RRF16,667");
    expect(q('[data-nota="compliance.notInSnapshot"]')).not.toBeNull();
    expect(q("[data-sc]")).toBeNull();
  });
});

describe("verifications tab", () => {
  const revisione = (r: Riga): Riga => ({
    id: 40,
    sif_id: 1,
    revision_number: 2,
    is_current: 1,
    approved: 0,
    verified_by: 5,
    probabilistic_constraint_confirmed: 1,
    architecture_constraint_confirmed: 1,
    device_data_confirmed: 1,
    calculation_breakdown_snapshot: "{}",
    pfd_input: 1e-4,
    pfd_logic: 2e-4,
    pfd_output: 3e-4,
    pfd_calculated: 6e-4,
    ...r,
  });
  async function apri(righe: Riga[]) {
    db.sil_verification = righe;
    useNavigazione.scrivi({ apriId: 1 });
    render(<SchermataSif />);
    await waitFor(() => expect(q('[data-dettaglio-sif="1"]')).not.toBeNull());
    fireEvent.click(q('[data-scheda="verifications"]')!);
    await waitFor(() => expect(q("[data-revisione]")).not.toBeNull());
  }
  const approva = () => q<HTMLButtonElement>('[data-azione="approva"]')!;

  it("refuses approval to the verifier and says why; unticking a flag disables it at once", async () => {
    await apri([revisione({})]);
    expect(approva().disabled).toBe(true);
    expect(approva().title).toBe("You are the verifier of this revision: another user must approve it.");
    expect(q('[data-nota="verifier"]')!.textContent).toBe(approva().title);
    cleanup();
    useApp.scrivi({ attore: attore(6, "safety_engineer") });
    await apri([revisione({})]);
    expect(approva().disabled).toBe(false);
    fireEvent.click(q('[data-flag="deviceData"]')!);
    expect(approva().disabled).toBe(true);
    expect(approva().title).toBe("Confirm the three items of the checklist before approving.");
  });

  it("lets an administrator who verified approve, with the yellow note", async () => {
    useApp.scrivi({ attore: attore(5, "amministratore") });
    await apri([revisione({})]);
    expect(approva().disabled).toBe(false);
    expect(q('[data-nota="verifier"]')!.textContent).toContain("as administrator you may also approve it");
    fireEvent.click(approva());
    await waitFor(() => expect(cmd("sif_verifica_approva")).toHaveLength(1));
    expect(cmd("sif_verifica_approva")[0]).toMatchObject({ id: 40, dati: { deviceDataConfirmed: true } });
  });

  it("shows a historical revision read only, with its stored values when it has no snapshot", async () => {
    await apri([revisione({ id: 41, is_current: 0, revision_number: 1 }), revisione({ id: 42, revision_number: 2 })]);
    fireEvent.click(q('[data-registro="sil_verification"] [data-riga="41"] td')!);
    await waitFor(() => expect(q('[data-revisione="41"]')).not.toBeNull());
    expect(q('[data-nota="historical"]')).not.toBeNull();
    expect(q('[data-azione="salva-checklist"]')).toBeNull();
    expect(q('[data-azione="approva"]')).toBeNull();
    expect(
      [...document.querySelectorAll("[data-checklist] :is(input, textarea)")].every(
        (e) => (e as HTMLInputElement).disabled,
      ),
    ).toBe(true);
    expect(q('[data-nota="noSnapshot"]')).not.toBeNull();
    expect([...document.querySelectorAll("[data-valore]")].map((e) => e.textContent)).toEqual([
      "1.000E-04",
      "2.000E-04",
      "3.000E-04",
      "6.000E-04",
    ]);
  });

  it("says Incomplete, with no governing constraint, for a revision calculated with a subsystem without devices", async () => {
    // The logic solver of this calculation has no devices.
    const snapshot = JSON.stringify(valutazione("low"));
    // The stored figures cover only the subsystems with devices.
    const figure = { probability_metric_value: 0, sil_by_probability: 0, sil_architecture: 2, sil_achieved: 0 };
    await apri([
      revisione({ ...figure, governing_constraint: "architecture", calculation_breakdown_snapshot: snapshot }),
    ]);
    const riga = [...document.querySelectorAll('[data-registro="sil_verification"] [data-riga="40"] td')].map(
      (c) => c.textContent,
    );
    const titoli = [...document.querySelectorAll('[data-registro="sil_verification"] th')].map((c) => c.textContent);
    const cella = (titolo: string) => riga[titoli.findIndex((x) => x?.startsWith(titolo))];
    expect(
      ["PFDavg / PFH", "SIL by probability", "SIL by architecture", "SIL achieved", "Governing constraint"].map(cella),
    ).toEqual(["—", "Incomplete", "Incomplete", "Incomplete", "—"]);
    expect(riga).not.toContain("Architecture (HFT / SFF)");
    expect(riga).not.toContain("0");
    expect(testo('[data-nota="incomplete"]')).toBe("No SIL can be claimed: Logic solver without devices");
    expect(q('[data-nota="belowTarget"]')).toBeNull();
  });

  it("draws the stored snapshot of a revision, never a fresh calculation", async () => {
    const snapshot = JSON.stringify({ ...valutazione("low"), conformita: conformitaSc });
    await apri([revisione({ calculation_breakdown_snapshot: snapshot })]);
    expect(q("[data-snapshot] [data-pannello-risultati]")).not.toBeNull();
    expect(q("[data-snapshot] [data-conformita]")).not.toBeNull();
    expect(testo("[data-snapshot] [data-fonte]")).toBe("Verified, revision 2");
    // Only the list's and the header's state asked for the current data.
    expect(cmd("sif_anteprima_calcolo")).toHaveLength(2);
  });
});
