import { cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { Attore, Riga } from "../api";
import { traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { impostaTraduttore } from "../ponte";
import { installaPonte, rispondi, type Messaggio } from "../prova/ponteSimulato";
import { useApp } from "../stato/app";
import { useAvvisi } from "../stato/avvisi";
import { useNavigazione } from "../stato/navigazione";
import { AzioniMatriceCe, AzioniValidazione, AzionePromuoviHazop } from "./AzioniCondivise";

const ok = (v: unknown) => JSON.stringify({ ok: v });
const attore = (...ruoli: string[]): Attore => ({ id: 3, uid: "u", nome: "U", globalUid: "g", ruoli });

let inviati: Messaggio[];
let sif: Riga[];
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
      case "hazop_promuovi":
        return ok(12);
      case "entita_leggi":
        return ok(a.tabella === "hazard" ? { id: 12, hazard_id: "HZ007" } : { id: 30, matrix_id: "CE-01-COPY" });
      case "entita_elenco":
        return ok(a.tabella === "sif" ? sif : []);
      case "ce_matrice_copia":
        return ok(30);
      case "sif_validazione_stato":
        return ok(null);
      default:
        return `"Command ${m.cmd} not found"`;
    }
  });
});
beforeEach(() => {
  inviati = [];
  sif = [];
  useLingua.leggi().imposta("en");
  useApp.scrivi({ attore: attore("safety_engineer"), revisione: 0 });
  useNavigazione.scrivi({ schermata: "ceMatrices", apriId: null });
  for (const v of useAvvisi.leggi().voci) useAvvisi.leggi().chiudi(v.id);
});
afterEach(cleanup);

const azioni = () => [...document.querySelectorAll("[data-azione]")].map((e) => e.textContent);
const avvisi = () => useAvvisi.leggi().voci.map((v) => v.testo);

describe("validation actions", () => {
  it.each([
    ["pending", ["Start validation"]],
    ["in_progress", ["Complete", "Mark as failed"]],
    ["completed", []],
    ["failed", []],
  ])("a row in %s offers %j", (status, attese) => {
    render(<AzioniValidazione validazione={{ id: 4, status }} />);
    expect(azioni()).toEqual(attese);
  });

  it("offers nothing to a project manager, and sends the new status", async () => {
    useApp.scrivi({ attore: attore("project_manager") });
    const { unmount } = render(<AzioniValidazione validazione={{ id: 4, status: "pending" }} />);
    expect(azioni()).toEqual([]);
    unmount();
    useApp.scrivi({ attore: attore("amministratore") });
    render(<AzioniValidazione validazione={{ id: 4, status: "in_progress" }} />);
    fireEvent.click(document.querySelector('[data-azione="fallisci-validazione"]')!);
    await waitFor(() => expect(avvisi()).toEqual(["Validation updated."]));
    expect(inviati.find((m) => m.cmd === "sif_validazione_stato")!.args).toEqual({ id: 4, nuovo: "failed" });
  });
});

describe("HAZOP promotion", () => {
  it.each([
    [null, "Promote to hazard", "Hazard HZ007 created from the HAZOP deviation."],
    [12, "Update hazard", "Hazard HZ007 updated from the HAZOP deviation."],
  ])("an entry linked to %j shows %j and its notice", async (collegata, etichetta, avviso) => {
    render(<AzionePromuoviHazop voce={{ id: 9, hazard_record_id: collegata }} />);
    expect(azioni()).toEqual([etichetta]);
    fireEvent.click(document.querySelector('[data-azione="promuovi-hazop"]')!);
    await waitFor(() => expect(avvisi()).toEqual([avviso]));
  });

  it("is hidden from a team member", () => {
    useApp.scrivi({ attore: attore("team_member") });
    render(<AzionePromuoviHazop voce={{ id: 9 }} />);
    expect(azioni()).toEqual([]);
  });
});

describe("C&E matrix actions", () => {
  it("opens the SIF that implements the matrix, or offers to create one", async () => {
    sif = [{ id: 5, sif_id: "SIF-005", ce_matrix_id: 2 }];
    render(<AzioniMatriceCe matrice={{ id: 2 }} />);
    await waitFor(() => expect(azioni()).toEqual(["Copy", "Open SIF-005"]));
    fireEvent.click(document.querySelector('[data-azione="apri-sif"]')!);
    expect(useNavigazione.leggi()).toMatchObject({ schermata: "sifs", apriId: 5 });
    cleanup();
    render(<AzioniMatriceCe matrice={{ id: 3 }} />);
    await waitFor(() => expect(azioni()).toEqual(["Copy", "Create SIF"]));
    fireEvent.click(document.querySelector('[data-azione="copia-matrice"]')!);
    await waitFor(() => expect(avvisi()).toEqual(["Matrix copied as CE-01-COPY."]));
  });

  it("gives a project manager the copy but no SIF creation", async () => {
    useApp.scrivi({ attore: attore("project_manager") });
    render(<AzioniMatriceCe matrice={{ id: 3 }} />);
    await waitFor(() => expect(inviati.some((m) => m.cmd === "entita_elenco")).toBe(true));
    expect(azioni()).toEqual(["Copy"]);
  });
});
