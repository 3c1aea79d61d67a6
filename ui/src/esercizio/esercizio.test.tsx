import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { Attore, Riga } from "../api";
import { traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { impostaTraduttore } from "../ponte";
import { installaPonte, rispondi, type Messaggio, type Risposta } from "../prova/ponteSimulato";
import { useApp } from "../stato/app";
import { useAvvisi } from "../stato/avvisi";
import { AzioneChiusura } from "./AzioneChiusura";
import { VistaStatistiche } from "./VistaStatistiche";

const ok = (v: unknown) => JSON.stringify({ ok: v });
const err = (key: string, params: unknown = {}) => JSON.stringify({ err: { key, params } });
const attore = (...ruoli: string[]): Attore => ({ id: 1, uid: "u", nome: "Utente", globalUid: "g", ruoli });

// Each command waits for the test to answer it, so answers can come in any order.
let attese: { m: Messaggio; risolvi: (r: Risposta) => void }[];
const avvisi = () => useAvvisi.leggi().voci.map((v) => `${v.tipo}:${v.testo}`);
const chiamate = (cmd: string) => attese.filter((a) => a.m.cmd === cmd);
async function rispondiA(a: { risolvi: (r: Risposta) => void }, r: Risposta) {
  await act(async () => {
    a.risolvi(r);
    await new Promise((f) => setTimeout(f, 0));
  });
}

beforeAll(() => {
  installaPonte();
  impostaTraduttore(traduci);
  rispondi((m) => {
    if (m.cmd === "sessione")
      return ok({ percorso: "/p.velmaro", attore: useApp.leggi().attore, modificheNonSalvate: 0 });
    return new Promise<Risposta>((risolvi) => attese.push({ m, risolvi }));
  });
});
beforeEach(() => {
  attese = [];
  useLingua.leggi().imposta("en");
  useApp.scrivi({ attore: attore("safety_engineer"), revisione: 0 });
  for (const v of useAvvisi.leggi().voci) useAvvisi.leggi().chiudi(v.id);
});
afterEach(cleanup);

const stat = (codice: string, extra: Riga = {}): Riga => ({
  sifId: 1,
  codice,
  titolo: "",
  dal: "2024-01-01",
  al: "2024-12-31",
  anni: 1,
  frequenzaDomanda: 3,
  domandaSrs: 2,
  domandaSuperata: true,
  guasti: [],
  ...extra,
});

describe("statistics view", () => {
  it("shows only the answer to the latest inputs; a failure keeps the list there was", async () => {
    const { container } = render(<VistaStatistiche sifId={null} />);
    await waitFor(() => expect(chiamate("esercizio_statistiche")).toHaveLength(1));
    await rispondiA(attese[0], ok([stat("SIF-FIRST")]));
    expect(container.textContent).toContain("SIF-FIRST");

    // Two changes of the period: the answer to the first arrives after the second's.
    const al = container.querySelector("#statistiche-al")!;
    fireEvent.change(al, { target: { value: "30/06/2024" } });
    fireEvent.keyDown(al, { key: "Enter" });
    fireEvent.change(al, { target: { value: "31/07/2024" } });
    fireEvent.keyDown(al, { key: "Enter" });
    await waitFor(() => expect(chiamate("esercizio_statistiche")).toHaveLength(3));
    expect(chiamate("esercizio_statistiche").map((a) => a.m.args)).toEqual([
      { filtro: { sifId: null, dal: null, al: null } },
      { filtro: { sifId: null, dal: null, al: "2024-06-30" } },
      { filtro: { sifId: null, dal: null, al: "2024-07-31" } },
    ]);
    const [, vecchia, nuova] = chiamate("esercizio_statistiche");
    await rispondiA(nuova, ok([stat("SIF-LATEST")]));
    await rispondiA(vecchia, err("validation.date"));
    expect(container.textContent).toContain("SIF-LATEST");
    expect(avvisi()).toEqual([]);
    expect(container.querySelector('[data-cella="domanda"] [data-tono]')?.getAttribute("data-tono")).toBe("rosso");

    fireEvent.change(container.querySelector("#statistiche-dal")!, { target: { value: "01/08/2024" } });
    fireEvent.keyDown(container.querySelector("#statistiche-dal")!, { key: "Enter" });
    await waitFor(() => expect(chiamate("esercizio_statistiche")).toHaveLength(4));
    await rispondiA(attese[3], err("validation.date_order", { field: "al", after: "dal" }));
    expect(avvisi()).toHaveLength(1);
    expect(avvisi()[0]).toMatch(/^errore:/);
    expect(container.textContent).toContain("SIF-LATEST");
  });
});

describe("closing a bypass or a failure", () => {
  const attivo = { id: 9, status: "active", planned_end_date: "2024-03-10" };

  it.each([
    ["team member", ["team_member"], attivo, false],
    ["project manager", ["project_manager"], attivo, false],
    ["safety engineer, active bypass", ["safety_engineer"], attivo, true],
    ["administrator, closed bypass", ["amministratore"], { id: 9, status: "closed" }, false],
  ])("%s", (_, ruoli, riga, mostrato) => {
    useApp.scrivi({ attore: attore(...ruoli) });
    render(<AzioneChiusura tipo="bypass" riga={riga} />);
    expect(screen.queryByText("Close bypass") !== null).toBe(mostrato);
  });

  it("shows how late the bypass closed; a refusal leaves the dialog open with its date", async () => {
    const { rerender } = render(<AzioneChiusura tipo="bypass" riga={attivo} />);
    fireEvent.click(screen.getByText("Close bypass"));
    const data = document.querySelector<HTMLInputElement>("#data-chiusura")!;
    fireEvent.change(data, { target: { value: "13/03/2024" } });
    fireEvent.keyDown(data, { key: "Enter" });
    fireEvent.click(screen.getByText("Confirm"));
    await waitFor(() => expect(chiamate("bypass_chiudi")).toHaveLength(1));
    expect(chiamate("bypass_chiudi")[0].m.args).toEqual({ id: 9, data: "2024-03-13" });
    await rispondiA(chiamate("bypass_chiudi")[0], err("bypass.already_closed"));
    expect(avvisi()[0]).toMatch(/^errore:/);
    expect(document.querySelector<HTMLInputElement>("#data-chiusura")!.value).toBe("13/03/2024");

    fireEvent.click(screen.getByText("Confirm"));
    await waitFor(() => expect(chiamate("bypass_chiudi")).toHaveLength(2));
    await rispondiA(
      chiamate("bypass_chiudi")[1],
      ok({ riga: { ...attivo, status: "closed" }, oltreScadenza: true, giorniRitardo: 3 }),
    );
    expect(avvisi()).toContain("ok:Bypass closed 3 days after the planned end.");
    expect(useApp.leggi().revisione).toBe(1);
    expect(document.querySelector("#data-chiusura")).toBeNull();
    rerender(<AzioneChiusura tipo="bypass" riga={{ ...attivo, status: "closed" }} />);
    expect(screen.queryByText("Close bypass")).toBeNull();
  });
});
