import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { traduci } from "../catalogo/catalogo";
import { impostaTraduttore } from "../ponte";
import { installaPonte, rispondi, type Messaggio } from "../prova/ponteSimulato";
import { useApp } from "../stato/app";
import { useAvvisi } from "../stato/avvisi";
import { nomeCopiaProposto, SchermataDatiProgetto } from "./SchermataDatiProgetto";
import { SchermataImpostazioni } from "./SchermataImpostazioni";

const ok = (v: unknown) => JSON.stringify({ ok: v });
const err = (key: string, params?: unknown) => JSON.stringify({ err: { key, params } });
const PROGETTO = { id: 1, global_uid: "g", name: "Impianto", project_code: "IMP-1", status: "active" };
const utente = (ruoli: string[]) => ({ id: 1, uid: "u", nome: "U", globalUid: "g-u", ruoli });

// A back end with the project row; the save dialog and the export answer what the test sets.
let inviati: Messaggio[] = [];
let risposte: Record<string, string>;

beforeAll(() => {
  installaPonte();
  impostaTraduttore(traduci);
  rispondi((m: Messaggio) => {
    inviati.push(m);
    const a = m.args as Record<string, unknown>;
    if (m.cmd === "entita_elenco") return ok(a.tabella === "project" ? [PROGETTO] : []);
    if (m.cmd === "utenti_elenco") return ok([]);
    return risposte[m.cmd] ?? JSON.stringify({ err: `Command ${m.cmd} not found` });
  });
});
beforeEach(() => {
  inviati = [];
  risposte = {};
  useAvvisi.scrivi({ voci: [] });
});
afterEach(cleanup);

const comandi = (nome: string) => inviati.filter((m) => m.cmd === nome);
const testiAvvisi = () => useAvvisi.leggi().voci.map((v) => [v.tipo, v.testo]);

describe("project data", () => {
  it.each([
    ["IMP-1", "IMP-1-copy.velmaro"],
    ["", "project-copy.velmaro"],
    ["   ", "project-copy.velmaro"],
    [null, "project-copy.velmaro"],
  ])("the copy of a project coded %j is proposed as %j", (codice, nome) => {
    expect(nomeCopiaProposto(codice)).toBe(nome);
  });

  it.each([
    // roles, export offered, form writable
    [["safety_engineer"], true, true],
    [["team_member"], false, false],
  ])("a user with %j: export %s, save %s", async (ruoli, esporta, salva) => {
    act(() => useApp.scrivi({ attore: utente(ruoli) }));
    const { container } = render(<SchermataDatiProgetto />);
    await waitFor(() => expect(container.querySelector('[data-modulo="project"]')).not.toBeNull());
    expect(container.querySelector('[data-azione="esporta-copia"]') !== null).toBe(esporta);
    expect(container.querySelector('[data-azione="salva"]') !== null).toBe(salva);
  });

  it.each([
    // save dialog answer, export answer, commands sent after the dialog, notices
    [null, ok(null), [], []],
    ["/tmp/copia.velmaro", ok(null), ["progetto_esporta_copia"], [["ok", "Copy of the project saved."]]],
    [
      "/tmp/c.velmaro",
      err("project.file_exists", { path: "/tmp/c.velmaro" }),
      ["progetto_esporta_copia"],
      [["errore", "A file already exists at /tmp/c.velmaro."]],
    ],
  ])("export with the dialog answering %j", async (scelta, esito, dopo, avvisi) => {
    act(() => useApp.scrivi({ attore: utente(["amministratore"]) }));
    risposte["dialog:salva"] = ok(scelta);
    risposte.progetto_esporta_copia = esito;
    const { container } = render(<SchermataDatiProgetto />);
    await waitFor(() => expect(container.querySelector('[data-modulo="project"]')).not.toBeNull());
    fireEvent.click(container.querySelector('[data-azione="esporta-copia"]')!);
    await waitFor(() => expect(comandi("dialog:salva")).toHaveLength(1));
    expect((comandi("dialog:salva")[0].args as { options: unknown }).options).toMatchObject({
      defaultPath: "IMP-1-copy.velmaro",
      filters: [{ name: "Velmaro", extensions: ["velmaro"] }],
    });
    await waitFor(() => expect(testiAvvisi()).toEqual(avvisi));
    expect(comandi("progetto_esporta_copia").map((m) => m.cmd)).toEqual(dopo);
    if (scelta) expect(comandi("progetto_esporta_copia")[0].args).toEqual({ percorso: scelta });
    // The open project is unchanged: nothing is reloaded after the export.
    expect(comandi("sessione")).toHaveLength(0);
  });
});

describe("settings", () => {
  it("shows four tabs, one register at a time, loaded again when its tab comes back", async () => {
    act(() => useApp.scrivi({ attore: utente(["amministratore"]) }));
    const { container } = render(<SchermataImpostazioni />);
    const schede = [...container.querySelectorAll("[data-scheda]")].map((e) => [
      e.getAttribute("data-scheda"),
      e.textContent,
    ]);
    expect(schede).toEqual([
      ["cat", "Hazard categories"],
      ["doc", "Document categories"],
      ["lopa", "LOPA target frequencies"],
      ["conf", "System settings"],
    ]);
    const registri = () =>
      [...container.querySelectorAll("[data-registro]")].map((e) => e.getAttribute("data-registro"));
    const caricamenti = (t: string) =>
      comandi("entita_elenco").filter((m) => (m.args as { tabella: string }).tabella === t);
    expect(registri()).toEqual(["hazard_category"]);
    await waitFor(() => expect(caricamenti("hazard_category")).toHaveLength(1));
    fireEvent.click(container.querySelector('[data-scheda="conf"]')!);
    expect(registri()).toEqual(["setting"]);
    fireEvent.click(container.querySelector('[data-scheda="cat"]')!);
    await waitFor(() => expect(caricamenti("hazard_category")).toHaveLength(2));
  });
});
