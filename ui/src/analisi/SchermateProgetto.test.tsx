import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { Attore, Riga } from "../api";
import { traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { impostaTraduttore } from "../ponte";
import { installaPonte, rispondi, type Messaggio } from "../prova/ponteSimulato";
import { useApp } from "../stato/app";
import { ATTESA_RICERCA_MS, DialogoConfronto, DialogoDaLibreria } from "./SchermateProgetto";

const ok = (v: unknown) => JSON.stringify({ ok: v });
const attore = (...ruoli: string[]): Attore => ({ id: 3, uid: "u", nome: "U", globalUid: "g", ruoli });

let inviati: Messaggio[];
let confronto: Riga;
beforeAll(() => {
  installaPonte();
  impostaTraduttore(traduci);
  rispondi((m) => {
    inviati.push(m);
    switch (m.cmd) {
      case "libreria_elenco":
        return ok([
          { id: 1, global_uid: "u1", device_type: "logic", manufacturer: "Libra", model: "SafePLC", pfd_value: 0.0001 },
        ]);
      case "dispositivo_confronta_libreria":
        return ok(confronto);
      default:
        return ok(null);
    }
  });
});
beforeEach(() => {
  inviati = [];
  useLingua.leggi().imposta("en");
  useApp.scrivi({ attore: attore("safety_engineer"), revisione: 0 });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const elenchi = () => inviati.filter((m) => m.cmd === "libreria_elenco").map((m) => m.args);

describe("add from library", () => {
  it("sends one search 200 ms after the last keystroke, with the type as null when empty", async () => {
    vi.useFakeTimers();
    render(<DialogoDaLibreria aperto onChiudi={() => {}} />);
    const campo = document.querySelector('input[name="ricerca-libreria"]') as HTMLInputElement;
    for (const testo of ["S", "Sa", "Saf", "Safe"]) {
      fireEvent.change(campo, { target: { value: testo } });
      await act(async () => {
        await vi.advanceTimersByTimeAsync(ATTESA_RICERCA_MS - 50);
      });
    }
    expect(elenchi()).toEqual([]);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(60);
    });
    expect(elenchi()).toEqual([{ filtro: { ricerca: "Safe", tipo: null } }]);
    vi.useRealTimers();
    await waitFor(() => expect(document.querySelectorAll("[data-riga-libreria]")).toHaveLength(1));
    expect(document.querySelector("[data-riga-libreria]")?.textContent).toContain("1.00E-04");
  });
});

describe("comparison with the library", () => {
  it.each([
    [
      "identical",
      { inLibreria: true, differenze: [], componentiDiversi: false },
      ["safety_engineer"],
      "identico",
      false,
    ],
    [
      "not in the library",
      { inLibreria: false, differenze: [{ campo: "model", progetto: "A", libreria: "B" }] },
      ["safety_engineer"],
      "diverso",
      false,
    ],
    [
      "different, safety engineer",
      { inLibreria: true, differenze: [{ campo: "lambda_du", progetto: 8, libreria: 20 }] },
      ["safety_engineer"],
      "diverso",
      true,
    ],
    [
      "components differ",
      { inLibreria: true, differenze: [], componentiDiversi: true },
      ["amministratore"],
      "diverso",
      true,
    ],
    [
      "different, project manager",
      { inLibreria: true, differenze: [{ campo: "lambda_du", progetto: 8, libreria: 20 }] },
      ["project_manager"],
      "diverso",
      false,
    ],
  ])("%s", async (_n, esito, ruoli, stato, aggiorna) => {
    confronto = esito;
    useApp.scrivi({ attore: attore(...ruoli) });
    render(<DialogoConfronto dispositivo={{ id: 4, manufacturer: "Libra", model: "SafePLC" }} onChiudi={() => {}} />);
    await waitFor(() => expect(document.querySelector(`[data-confronto="${stato}"]`)).not.toBeNull());
    expect(document.querySelector('[data-azione="aggiorna-da-libreria"]') !== null).toBe(aggiorna);
  });
});
