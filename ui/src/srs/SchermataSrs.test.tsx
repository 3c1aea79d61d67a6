import { cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import type { Attore, Riga } from "../api";
import { traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { impostaTraduttore } from "../ponte";
import { installaPonte, rispondi, type Messaggio } from "../prova/ponteSimulato";
import { useApp } from "../stato/app";
import { useAvvisi } from "../stato/avvisi";
import { useNavigazione } from "../stato/navigazione";
import { SchermataSrs } from "./SchermataSrs";

const ok = (v: unknown) => JSON.stringify({ ok: v });

function attore(...ruoli: string[]): Attore {
  return { id: 5, uid: "u5", nome: "User 5", globalUid: "g-5", ruoli };
}

// ---- a back end with the tables in memory

let db: Record<string, Riga[]>;
let inviati: Messaggio[];

const datiSif = {
  sifId: 10,
  codiceSif: "SIF001",
  titoloSif: "High pressure",
  demandMode: "low",
  metrica: "PFDavg",
  unita: "",
  sil: 2,
  target: 0.001,
  targetTesto: "< 1.0e-02",
  intervalloTesto: "1.0e-03 <= PFDavg < 1.0e-02",
  bersagli: [
    { sil: 1, target: 0.01 },
    { sil: 2, target: 0.001 },
    { sil: 3, target: 0.0001 },
  ],
  input: [{ tag: "PT-101", descrizione: "Pressure", statoSicuro: "", condizioneTrip: ">=", valoreTrip: 13 }],
  output: [],
  matriceCe: null,
  hazard: null,
};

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
      case "entita_leggi":
        return ok((db[a.tabella] ?? []).find((r) => r.id === a.id));
      case "srs_dati_sif":
        return ok(datiSif);
      case "srs_aggiorna": {
        const r = db.srs[0];
        const dati = a.dati as Riga;
        const nuova = dati.sil_requirement !== r.sil_requirement;
        db.srs[0] = { ...r, ...dati, revision: nuova ? "02" : r.revision };
        return ok(db.srs[0]);
      }
      case "srs_transizione":
        return ok(db.srs[0]);
      case "srs_campi_da_completare":
        return ok([
          { campo: "mttr_hours", valore: 8 },
          { campo: "safety_function_description", valore: "Closes XV-101" },
        ]);
      case "srs_completa":
        return ok(db.srs[0]);
      default:
        return `"Command ${m.cmd} not found"`;
    }
  });
});

let conferma: MockInstance<(messaggio?: string) => boolean>;
beforeEach(() => {
  inviati = [];
  db = {
    srs: [
      {
        id: 1,
        sif_id: 10,
        document_number: "SRS-001",
        title: "High pressure SRS",
        revision: "01",
        status: "draft",
        sil_requirement: 2,
        pfd_target: 0.001,
      },
    ],
    sif: [{ id: 10, sif_id: "SIF001", title: "High pressure" }],
  };
  useLingua.leggi().imposta("en");
  useApp.scrivi({ attore: attore("safety_engineer"), revisione: 0 });
  useNavigazione.scrivi({ schermata: "srs", apriId: 1 });
  for (const v of useAvvisi.leggi().voci) useAvvisi.leggi().chiudi(v.id);
  conferma = vi.spyOn(window, "confirm").mockReturnValue(true);
});
afterEach(() => {
  cleanup();
  conferma.mockRestore();
});

const q = <T extends Element = HTMLElement>(css: string) => document.querySelector<T>(css);
const cmd = (nome: string) => inviati.filter((m) => m.cmd === nome).map((m) => m.args as Riga);
const avvisi = () => useAvvisi.leggi().voci.map((v) => v.testo);

async function aperta() {
  render(<SchermataSrs />);
  await waitFor(() => expect(q('[data-modulo="srs"] [data-campo="title"] input')).not.toBeNull());
}

function scrivi(colonna: string, valore: string) {
  const e = q<HTMLInputElement | HTMLSelectElement>(
    `[data-modulo="srs"] [data-campo="${colonna}"] input, [data-modulo="srs"] [data-campo="${colonna}"] select`,
  )!;
  fireEvent.change(e, { target: { value: valore } });
  fireEvent.blur(e);
}

describe("SRS detail", () => {
  it("says saved for a title change and the new revision for a SIL change; completion waits for the save", async () => {
    await aperta();
    const completa = () => q<HTMLButtonElement>('[data-azione="completa"]')!;
    expect(completa().disabled).toBe(false);
    scrivi("title", "Renamed");
    await waitFor(() => expect(completa().disabled).toBe(true));
    expect(completa().title).toBe(traduci("srs.prefill.saveFirst"));
    fireEvent.click(q('[data-modulo="srs"] [data-azione="salva"]')!);
    await waitFor(() => expect(avvisi()).toContain("Saved"));
    await waitFor(() => expect(completa().disabled).toBe(false));
    expect(cmd("srs_aggiorna")[0]).toMatchObject({ id: 1, dati: { title: "Renamed", sil_requirement: 2 } });

    scrivi("sil_requirement", "3");
    await waitFor(() => expect(q('[data-azione="usa-target"]')?.textContent).toBe("Use 1.00E-04"));
    fireEvent.click(q('[data-azione="usa-target"]')!);
    await waitFor(() => expect(q('[data-azione="usa-target"]')).toBeNull());
    fireEvent.click(q('[data-modulo="srs"] [data-azione="salva"]')!);
    await waitFor(() => expect(avvisi()).toContain("Saved as revision 02."));
    expect(cmd("srs_aggiorna")[1].dati).toMatchObject({ sil_requirement: 3, pfd_target: 0.0001 });
  });

  it("sends null comments for submit_review and the empty text for review", async () => {
    await aperta();
    fireEvent.click(q('[data-azione-srs="submit_review"]')!);
    await waitFor(() => expect(q('[data-azione="conferma-azione"]')).not.toBeNull());
    expect(q("[data-commenti-azione]")).toBeNull();
    fireEvent.click(q('[data-azione="conferma-azione"]')!);
    await waitFor(() => expect(cmd("srs_transizione")).toHaveLength(1));
    expect(cmd("srs_transizione")[0]).toEqual({ id: 1, azione: "submit_review", commenti: null });

    db.srs[0] = { ...db.srs[0], status: "review" };
    useApp.leggi().dopoScrittura();
    await waitFor(() => expect(q('[data-azione-srs="review"]')).not.toBeNull());
    fireEvent.click(q('[data-azione-srs="review"]')!);
    await waitFor(() => expect(q("[data-commenti-azione]")).not.toBeNull());
    fireEvent.click(q('[data-azione="conferma-azione"]')!);
    await waitFor(() => expect(cmd("srs_transizione")).toHaveLength(2));
    expect(cmd("srs_transizione")[1]).toEqual({ id: 1, azione: "review", commenti: "" });
  });

  it("completes the fields left checked, every proposal checked at first", async () => {
    await aperta();
    fireEvent.click(q('[data-azione="completa"]')!);
    await waitFor(() => expect(document.querySelectorAll("[data-voce-completa] input")).toHaveLength(2));
    const casella = (campo: string) => q<HTMLInputElement>(`[data-voce-completa="${campo}"] input`)!;
    expect([casella("mttr_hours").checked, casella("safety_function_description").checked]).toEqual([true, true]);
    fireEvent.click(casella("mttr_hours"));
    await waitFor(() => expect(casella("mttr_hours").checked).toBe(false));
    fireEvent.click(q('[data-azione="conferma-completa"]')!);
    await waitFor(() => expect(cmd("srs_completa")).toHaveLength(1));
    expect(cmd("srs_completa")[0]).toEqual({ id: 1, lingua: "en", campi: ["safety_function_description"] });
  });

  it("says nothing of the SIFs without an SRS when their list cannot be read", async () => {
    // The stand-in back end does not know srs_sif_disponibili: its load fails.
    await aperta();
    fireEvent.click(q('[data-azione="crea-da-sif"]')!);
    await waitFor(() => expect(useAvvisi.leggi().voci.some((v) => v.tipo === "errore")).toBe(true));
    // The notice comes before the dialog has painted the failed load.
    await waitFor(() => expect(q("[data-dialogo]")?.textContent).not.toContain(traduci("common.loading")));
    expect(q("[data-nessuna-sif]")).toBeNull();
    expect(q('[data-azione="crea"]')).toBeNull();
  });

  it.each([
    ["approved", ["safety_engineer"], ["implement"]],
    ["implemented", ["safety_engineer"], []],
    ["draft", ["team_member"], []],
    ["draft", ["project_manager"], []],
  ])("in %s for %j offers %j with a read-only form", async (stato, ruoli, azioni) => {
    db.srs[0] = { ...db.srs[0], status: stato };
    useApp.scrivi({ attore: attore(...ruoli) });
    await aperta();
    expect([...document.querySelectorAll("[data-azione-srs]")].map((e) => e.getAttribute("data-azione-srs"))).toEqual(
      azioni,
    );
    expect(q<HTMLInputElement>('[data-modulo="srs"] [data-campo="title"] input')!.disabled).toBe(true);
    expect(q('[data-modulo="srs"] [data-azione="salva"]')).toBeNull();
    expect(q('[data-azione="completa"]')).toBeNull();
    expect(q("[data-non-modificabile]") !== null).toBe(stato !== "draft");
    if (!ruoli.includes("safety_engineer")) expect(q('[data-azione="crea-da-sif"]')).toBeNull();
  });
});
