import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeAll, beforeEach, expect, it } from "vitest";
import type { Riga } from "../api";
import { traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { impostaTraduttore } from "../ponte";
import { installaPonte, rispondi, type Messaggio } from "../prova/ponteSimulato";
import { useApp } from "../stato/app";
import { useAvvisi } from "../stato/avvisi";
import { DialogoDaMatrice } from "./DialogoDaMatrice";

const ok = (v: unknown) => JSON.stringify({ ok: v });
let inviati: Messaggio[];
const matrici: Riga[] = [
  { id: 1, matrix_id: "CE-01", cause_description: "Linked already", sil_target: 2 },
  {
    id: 2,
    matrix_id: "CE-02",
    cause_description: "x".repeat(80),
    effect_description: "Close XV-2",
    sil_target: 3,
    input_voting_required: "2oo3",
    logic_voting_required: "1oo1",
    output_voting_required: "1oo2",
  },
  { id: 3, matrix_id: "CE-03", cause_description: "", effect_description: "Stop P-3", sil_target: 0 },
];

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
      case "entita_elenco":
        return ok(a.tabella === "ce_matrix" ? matrici : [{ id: 9, sif_id: "SIF009", ce_matrix_id: 1 }]);
      case "sif_prossimo_codice":
        return ok("SIF010");
      case "sif_da_matrice":
        return ok(44);
      default:
        return `"Command ${m.cmd} not found"`;
    }
  });
});
beforeEach(() => {
  inviati = [];
  useLingua.leggi().imposta("en");
  useApp.scrivi({ attore: { id: 1, uid: "u", nome: "U", globalUid: "g", ruoli: ["safety_engineer"] }, revisione: 0 });
  for (const v of useAvvisi.leggi().voci) useAvvisi.leggi().chiudi(v.id);
});
afterEach(cleanup);

const campo = (c: string) => document.querySelector<HTMLInputElement & HTMLSelectElement>(`[data-campo-dm="${c}"]`)!;
const valori = () => ["codice", "titolo", "descrizione", "sil"].map((c) => campo(c).value);

it("offers the unlinked matrices, proposes their texts and creates the SIF; reopened it starts afresh", async () => {
  let creata: number | null = null;
  let apri: (a: boolean) => void = () => {};
  function Prova() {
    const [aperto, setAperto] = useState(true);
    apri = setAperto;
    return <DialogoDaMatrice aperto={aperto} onChiudi={() => setAperto(false)} onCreata={(id) => (creata = id)} />;
  }
  render(<Prova />);
  await waitFor(() => expect(campo("codice").value).toBe("SIF010"));
  await waitFor(() => expect(campo("matrice").options).toHaveLength(3));
  expect([...campo("matrice").options].map((o) => o.text)).toEqual(["Select…", `CE-02 — ${"x".repeat(60)}`, "CE-03"]);
  expect((document.querySelector('[data-azione="crea"]') as HTMLButtonElement).disabled).toBe(true);

  fireEvent.change(campo("matrice"), { target: { value: "2" } });
  expect(valori()).toEqual(["SIF010", "SIF of matrix CE-02", "Close XV-2", "3"]);
  expect(campo("sil").disabled).toBe(true);
  expect(document.body.textContent).toContain("(input / logic / output): 2oo3 / 1oo1 / 1oo2");
  // A matrix without a SIL target leaves the select editable, at 1.
  fireEvent.change(campo("matrice"), { target: { value: "3" } });
  expect([campo("sil").value, campo("sil").disabled]).toEqual(["1", false]);
  fireEvent.change(campo("titolo"), { target: { value: "Pump trip" } });
  fireEvent.click(document.querySelector('[data-azione="crea"]')!);
  await waitFor(() => expect(creata).toBe(44));
  expect(inviati.find((m) => m.cmd === "sif_da_matrice")!.args).toEqual({
    ceMatrixId: 3,
    dati: { sif_id: "SIF010", title: "Pump trip", description: "Stop P-3", sil_target: 1, demand_mode: "low" },
  });
  expect(useAvvisi.leggi().voci.map((v) => v.testo)).toEqual(["SIF SIF010 created from the matrix."]);

  act(() => apri(false));
  act(() => apri(true));
  await waitFor(() => expect(campo("codice").value).toBe("SIF010"));
  expect(valori()).toEqual(["SIF010", "", "", "1"]);
  expect(campo("matrice").value).toBe("");
});
