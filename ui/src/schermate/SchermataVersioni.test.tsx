import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { VersioneInfo, VoceStoria } from "../api";
import { traduci } from "../catalogo/catalogo";
import { formattaData } from "../catalogo/formati";
import { useLingua } from "../catalogo/lingua";
import { impostaTraduttore } from "../ponte";
import { installaPonte, rispondi, type Messaggio, type Risposta } from "../prova/ponteSimulato";
import { useApp } from "../stato/app";
import { useAvvisi } from "../stato/avvisi";
import { SchermataVersioni } from "./SchermataVersioni";

// The value display of a column is its own component: here it shows what it was given.
vi.mock("../registri/campi", () => ({
  ValoreEntita: (p: { tabella: string; colonna: string; valore: unknown }) =>
    p.valore === null || p.valore === undefined ? null : <i>{`${p.colonna}=${JSON.stringify(p.valore)}`}</i>,
}));

const ok = (v: unknown) => JSON.stringify({ ok: v });
const err = (key: string) => JSON.stringify({ err: { key } });

function versione(n: number, altro: Partial<VersioneInfo> = {}): VersioneInfo {
  return {
    versionUid: `v-${n}`,
    creataIl: `2026-04-0${n}T08:30:00Z`,
    autore: "Anna Bianchi",
    messaggio: `Versione ${n}`,
    origine: "locale",
    modifiche: n,
    inviata: false,
    stato: "locale",
    ...altro,
  };
}

function voce(id: number, versionUid: string, campi: VoceStoria["campi"] = []): VoceStoria {
  return {
    id,
    ts: "2026-04-01T08:29:00Z",
    utente: "Anna Bianchi",
    versionUid,
    entity: "hazard",
    entityId: id,
    entityGlobalUid: `g-${id}`,
    azione: "create",
    etichetta: `HZ00${id} — Pericolo`,
    campi,
  };
}

// A back end whose answers the test sets; the detail of a version can be held back
// until the test releases it.
let inviati: Messaggio[] = [];
let elenco: string | Promise<string>;
let dettagli: Record<string, string>;
let trattenuti: { uid: string; rilascia: () => void }[] = [];
let trattieni = false;

beforeAll(() => {
  installaPonte();
  impostaTraduttore(traduci);
  rispondi((m: Messaggio): Risposta | Promise<Risposta> => {
    inviati.push(m);
    if (m.cmd === "versioni_elenco") return elenco;
    if (m.cmd === "versione_dettaglio") {
      const uid = (m.args as { versionUid: string }).versionUid;
      const risposta = () => dettagli[uid] ?? err("db.error");
      if (!trattieni) return risposta();
      return new Promise((risolvi) => trattenuti.push({ uid, rilascia: () => risolvi(risposta()) }));
    }
    return `"Command ${m.cmd} not found"`;
  });
});
beforeEach(() => {
  inviati = [];
  trattenuti = [];
  trattieni = false;
  elenco = ok([
    versione(3),
    versione(2, { messaggio: "", inviata: true, stato: "inviata" }),
    versione(1, { origine: "pull", inviata: true, stato: "pull" }),
  ]);
  dettagli = {
    "v-3": ok([voce(31, "v-3", [{ campo: "title", prima: "Vecchio", dopo: "Nuovo" }]), voce(32, "v-3")]),
    "v-2": ok([]),
    "v-1": ok([voce(11, "v-1", [{ campo: "severity", prima: null, dopo: 3 }])]),
  };
  useLingua.leggi().imposta("en");
  useApp.scrivi({ revisione: 0 });
  for (const v of useAvvisi.leggi().voci) useAvvisi.leggi().chiudi(v.id);
});
afterEach(cleanup);

const q = (css: string) => document.querySelector<HTMLElement>(css);
const tutti = (css: string) => [...document.querySelectorAll<HTMLElement>(css)];
const comandi = (cmd: string) => inviati.filter((m) => m.cmd === cmd).map((m) => m.args);
const avvisi = () => useAvvisi.leggi().voci.map((v) => v.tipo);
// Each entry of the list: its version, the first line's texts, the second line, selected.
const voci = () =>
  tutti("[data-versione]").map((b) => ({
    uid: b.dataset.versione,
    riga: [b.querySelector("[data-messaggio]")!.textContent, b.querySelector("span > span:last-child")!.textContent],
    dettagli: b.querySelector("[data-dettagli]")!.textContent,
    selezionata: b.hasAttribute("data-selezionata"),
  }));
const selezionate = () =>
  voci()
    .filter((v) => v.selezionata)
    .map((v) => v.uid);
const titoloScheda = () => q("section h2")?.textContent ?? null;
const commit = () => tutti("[data-commit]").map((c) => c.dataset.commit);
const assesta = () => act(async () => new Promise((r) => setTimeout(r, 0)));

async function mostra(attese = 3) {
  render(<SchermataVersioni />);
  await waitFor(() => expect(tutti("[data-versione]")).toHaveLength(attese));
}

async function scegli(uid: string) {
  fireEvent.click(q(`[data-versione="${uid}"]`)!);
}

describe("version list", () => {
  it("says Loading… until the list comes, not that there are no versions", async () => {
    let arriva = (_: string) => {};
    elenco = new Promise<string>((r) => (arriva = r));
    render(<SchermataVersioni />);
    await waitFor(() => expect(comandi("versioni_elenco")).toHaveLength(1));
    await assesta();
    expect(q("[data-schermata-interna='versioni']")!.textContent).toBe("Version historyLoading…");
    await act(async () => arriva(ok([])));
    await waitFor(() =>
      expect(q("[data-schermata-interna='versioni']")!.textContent).toBe("Version historyNo versions yet."),
    );
  });

  it("a project without saved versions shows that there are none and an empty right pane", async () => {
    elenco = ok([]);
    render(<SchermataVersioni />);
    await waitFor(() => expect(comandi("versioni_elenco")).toEqual([{ limite: null }]));
    await assesta();
    expect(q("[data-schermata-interna='versioni'] h1")!.textContent).toBe("Version history");
    expect(q("[data-schermata-interna='versioni']")!.textContent).toBe("Version historyNo versions yet.");
    expect(q("section")).toBeNull();
  });

  it("lists the versions in the order received, each with its message, badge, time, author and changes", async () => {
    await mostra();
    const dettagli = (n: number) => `${formattaData(`2026-04-0${n}T08:30:00Z`)} · Anna Bianchi · Changes: ${n}`;
    expect(voci()).toEqual([
      { uid: "v-3", riga: ["Versione 3", "Local only"], dettagli: dettagli(3), selezionata: false },
      { uid: "v-2", riga: ["—", "Pushed"], dettagli: dettagli(2), selezionata: false },
      { uid: "v-1", riga: ["Versione 1", "From hub"], dettagli: dettagli(1), selezionata: false },
    ]);
    expect(q("section")).toBeNull();
    expect(comandi("versione_dettaglio")).toEqual([]);
  });

  it.each([
    // state the back end gives, badge, border class, Italian badge
    ["pull", "From hub", "border-zona-accento", "Dall'hub"],
    ["inviata", "Pushed", null, "Inviata"],
    ["locale", "Local only", "border-orange-500", "Solo locale"],
    ["accantonata", "Set aside", "border-semaforo-rosso", "Accantonata"],
    ["rifatta", "Redone", null, "Rifatta"],
    ["scartata", "Dropped", null, "Scartata"],
  ] as const)("a version in state %s shows %j", async (stato, testo, bordo, italiano) => {
    // Origin and the pushed flag say otherwise: the badge follows the state alone.
    elenco = ok([versione(1, { stato, origine: "locale", inviata: stato !== "inviata" })]);
    await mostra(1);
    const distintivo = () => q("[data-versione] [data-stato] > span")!;
    expect(q("[data-versione] [data-stato]")!.dataset.stato).toBe(stato);
    expect(distintivo().textContent).toBe(testo);
    const classi = distintivo()
      .className.split(" ")
      .filter((c) => c.startsWith("border-"));
    expect(classi).toEqual(bordo === null ? [] : [bordo]);
    act(() => useLingua.leggi().imposta("it"));
    expect(distintivo().textContent).toBe(italiano);
  });

  it("a state it does not know reads as not pushed, never as pushed", async () => {
    elenco = ok([versione(1, { stato: "futuro" as VersioneInfo["stato"], inviata: true })]);
    await mostra(1);
    expect(q("[data-versione] [data-stato] > span")!.textContent).toBe("Local only");
  });

  it("the badges and the changes label follow the interface language", async () => {
    await mostra();
    act(() => useLingua.leggi().imposta("it"));
    expect(voci().map((v) => v.riga[1])).toEqual(["Solo locale", "Inviata", "Dall'hub"]);
    expect(voci()[0].dettagli).toBe(`${formattaData("2026-04-03T08:30:00Z", "it")} · Anna Bianchi · Modifiche: 3`);
  });
});

describe("selected version", () => {
  it("a click selects the version and shows its commits, each naming its row, under its message and time", async () => {
    await mostra();
    await scegli("v-3");
    await waitFor(() => expect(commit()).toEqual(["31", "32"]));
    expect(comandi("versione_dettaglio")).toEqual([{ versionUid: "v-3" }]);
    expect(selezionate()).toEqual(["v-3"]);
    expect(q('[data-versione="v-3"]')!.getAttribute("aria-pressed")).toBe("true");
    expect(titoloScheda()).toBe(`Versione 3 — ${formattaData("2026-04-03T08:30:00Z")}`);
    const nomi = tutti('[data-commit="31"] [data-entita], [data-commit="31"] [data-etichetta]');
    expect(nomi.map((e) => e.textContent)).toEqual(["Hazards", "HZ0031 — Pericolo"]);
    expect(tutti('[data-commit="31"] tr[data-campo]').map((r) => [...r.children].map((c) => c.textContent))).toEqual([
      ["Title", 'title="Vecchio"', 'title="Nuovo"'],
    ]);
  });

  it("a version with an empty message and no commits shows a dash and an empty card", async () => {
    await mostra();
    await scegli("v-2");
    await waitFor(() => expect(titoloScheda()).toBe(`— — ${formattaData("2026-04-02T08:30:00Z")}`));
    await waitFor(() => expect(comandi("versione_dettaglio")).toHaveLength(1));
    await assesta();
    expect(commit()).toEqual([]);
    expect(selezionate()).toEqual(["v-2"]);
  });

  it("shows the new title and none of the previous commits until the new ones arrive", async () => {
    await mostra();
    await scegli("v-3");
    await waitFor(() => expect(commit()).toEqual(["31", "32"]));
    trattieni = true;
    await scegli("v-1");
    await waitFor(() => expect(trattenuti.map((t) => t.uid)).toEqual(["v-1"]));
    expect(titoloScheda()).toBe(`Versione 1 — ${formattaData("2026-04-01T08:30:00Z")}`);
    expect(commit()).toEqual([]);
    act(() => trattenuti[0].rilascia());
    await waitFor(() => expect(commit()).toEqual(["11"]));
  });

  it("keeps only the answer for the version selected last", async () => {
    await mostra();
    trattieni = true;
    await scegli("v-3");
    await scegli("v-1");
    await waitFor(() => expect(trattenuti.map((t) => t.uid)).toEqual(["v-3", "v-1"]));
    act(() => trattenuti[1].rilascia());
    await waitFor(() => expect(commit()).toEqual(["11"]));
    act(() => trattenuti[0].rilascia());
    await assesta();
    expect(commit()).toEqual(["11"]);
    expect(selezionate()).toEqual(["v-1"]);
  });

  it("a failed detail is a notice and an empty card", async () => {
    await mostra();
    await scegli("v-3");
    await waitFor(() => expect(commit()).toEqual(["31", "32"]));
    dettagli["v-1"] = err("db.error");
    await scegli("v-1");
    await waitFor(() => expect(avvisi()).toEqual(["errore"]));
    await waitFor(() => expect(commit()).toEqual([]));
    expect(titoloScheda()).toBe(`Versione 1 — ${formattaData("2026-04-01T08:30:00Z")}`);
  });
});

describe("reloads", () => {
  it("a write reloads the list: a new version on top, the selection and its commits kept, no new detail", async () => {
    await mostra();
    await scegli("v-2");
    await scegli("v-3");
    await waitFor(() => expect(commit()).toEqual(["31", "32"]));
    elenco = ok([versione(4), versione(3), versione(2), versione(1)]);
    act(() => useApp.scrivi({ revisione: 1 }));
    await waitFor(() => expect(voci().map((v) => v.uid)).toEqual(["v-4", "v-3", "v-2", "v-1"]));
    expect(selezionate()).toEqual(["v-3"]);
    expect(commit()).toEqual(["31", "32"]);
    expect(comandi("versione_dettaglio")).toEqual([{ versionUid: "v-2" }, { versionUid: "v-3" }]);
    expect(comandi("versioni_elenco")).toHaveLength(2);
  });

  it("a failed reload keeps the list; a reload without the selected version empties the right pane", async () => {
    await mostra();
    await scegli("v-1");
    await waitFor(() => expect(commit()).toEqual(["11"]));
    elenco = err("db.error");
    act(() => useApp.scrivi({ revisione: 1 }));
    await waitFor(() => expect(avvisi()).toEqual(["errore"]));
    expect(voci().map((v) => v.uid)).toEqual(["v-3", "v-2", "v-1"]);
    expect(commit()).toEqual(["11"]);

    elenco = ok([versione(3)]);
    act(() => useApp.scrivi({ revisione: 2 }));
    await waitFor(() => expect(voci().map((v) => v.uid)).toEqual(["v-3"]));
    expect(q("section")).toBeNull();
    expect(selezionate()).toEqual([]);
  });
});
