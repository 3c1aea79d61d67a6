import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { impostaTraduttore } from "../ponte";
import { installaPonte, rispondi, type Messaggio } from "../prova/ponteSimulato";
import { useApp } from "../stato/app";
import { useAvvisi } from "../stato/avvisi";
import { SchermataExcel } from "./SchermataExcel";

const ok = (v: unknown) => JSON.stringify({ ok: v });

let inviati: Messaggio[] = [];
let destinazione: string | null = "/tmp/out.xlsx";

beforeAll(() => {
  installaPonte();
  impostaTraduttore(traduci);
  rispondi((m) => {
    inviati.push(m);
    if (m.cmd === "dialog:salva") return ok(destinazione);
    if (m.cmd === "entita_elenco") return ok([{ id: 4, sif_id: "SIF004", title: "Low level" }]);
    return ok(null);
  });
});
beforeEach(() => {
  inviati = [];
  destinazione = "/tmp/out.xlsx";
  useLingua.leggi().imposta("en");
  useApp.scrivi({ revisione: 0 });
  useAvvisi.scrivi({ voci: [] });
});
afterEach(cleanup);

const card = (tipo: string) => document.querySelector(`[data-export="${tipo}"]`)!;
const esporta = (tipo: string) => fireEvent.click(card(tipo).querySelector('[data-azione="esporta"]')!);
const attendiMessaggi = (n: number) =>
  act(async () => {
    for (let i = 0; i < 300 && inviati.filter((m) => !m.cmd.startsWith("entita_")).length < n; i++) {
      await new Promise((r) => setTimeout(r, 10));
    }
  });

describe("Excel export screen", () => {
  it("shows the ten cards and sends nothing when the save dialog is cancelled", async () => {
    render(<SchermataExcel />);
    expect(document.querySelectorAll("[data-export]")).toHaveLength(10);
    destinazione = null;
    esporta("audits");
    await attendiMessaggi(1);
    await act(async () => new Promise((r) => setTimeout(r, 50)));
    expect(inviati.filter((m) => !m.cmd.startsWith("entita_")).map((m) => m.cmd)).toEqual(["dialog:salva"]);
    expect(useAvvisi.leggi().voci).toEqual([]);
  });

  it("sends the card's own choice, the proposed name and the interface language of the moment", async () => {
    render(<SchermataExcel />);
    await screen.findAllByText("SIF004 — Low level");
    fireEvent.change(card("operations").querySelector("select")!, { target: { value: "4" } });
    act(() => useLingua.leggi().imposta("it"));
    esporta("operations");
    await attendiMessaggi(2);
    esporta("sif");
    await attendiMessaggi(4);
    await act(async () => new Promise((r) => setTimeout(r, 50)));
    const comandi = inviati.filter((m) => !m.cmd.startsWith("entita_"));
    const dialogo = comandi[0].args as { options: { defaultPath: string; filters: unknown; title: string } };
    expect(dialogo.options.defaultPath).toMatch(/^OperationMaintenance_\d{8}\.xlsx$/);
    expect(dialogo.options.filters).toEqual([{ name: "Excel", extensions: ["xlsx"] }]);
    expect(dialogo.options.title).toBe("Esercizio e manutenzione");
    expect(comandi[1].args).toEqual({
      tipo: "operations",
      lingua: "it",
      percorso: "/tmp/out.xlsx",
      params: { sif: 4 },
    });
    expect(comandi[3].args).toEqual({ tipo: "sif", lingua: "it", percorso: "/tmp/out.xlsx", params: null });
    expect(useAvvisi.leggi().voci.map((v) => [v.tipo, v.testo])).toEqual([
      ["ok", "File Excel salvato."],
      ["ok", "File Excel salvato."],
    ]);
  });
});
