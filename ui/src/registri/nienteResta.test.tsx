import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import type { ComponentType } from "react";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { traduci } from "../catalogo/catalogo";
import { schermate } from "../guscio/schermate";
import { impostaTraduttore } from "../ponte";
import { installaPonte, rispondi } from "../prova/ponteSimulato";
import { useApp } from "../stato/app";
import { schermata } from "./SchermateRegistri";
import { viste } from "./viste";

// A register screen leaves nothing behind when it goes: opened a few times with a row's
// detail and closed again, it keeps no listener on the window or the document, no
// observer still watching, and no part of any earlier visit reachable (whatever holds a
// visit's listener, subscription or cache entry holds its elements too). Checked over the
// register of every table with a view and over the register screens of the menu.

// The collector is reached through Node's own modules, taken at run time: the interface's
// type check knows no Node types.
const { process: nodo } = globalThis as unknown as {
  process: { getBuiltinModule(nome: string): unknown };
};
const v8 = nodo.getBuiltinModule("node:v8") as { setFlagsFromString(flag: string): void };
const vm = nodo.getBuiltinModule("node:vm") as { runInNewContext(codice: string): unknown };
v8.setFlagsFromString("--expose-gc");
const raccogli = vm.runInNewContext("gc") as () => void;

const VISITE = 3;

// Listeners on the window and the document, by event and listener, as added and removed.
const ascoltatori = new Map<string, number>();
const ripristini: (() => void)[] = [];
function contaAscoltatori(bersaglio: EventTarget, nome: string): void {
  const aggiungi = bersaglio.addEventListener;
  const togli = bersaglio.removeEventListener;
  const chiavi = new WeakMap<object, number>();
  let prossima = 0;
  const chiave = (tipo: string, f: unknown, o: unknown) => {
    if (f === null || (typeof f !== "object" && typeof f !== "function")) return null;
    if (!chiavi.has(f)) chiavi.set(f, prossima++);
    const cattura = typeof o === "boolean" ? o : typeof o === "object" && o !== null && "capture" in o && !!o.capture;
    return `${nome} ${tipo} ${chiavi.get(f)} ${cattura}`;
  };
  bersaglio.addEventListener = function (this: EventTarget, ...a: Parameters<EventTarget["addEventListener"]>) {
    const k = chiave(a[0], a[1], a[2]);
    if (k !== null) ascoltatori.set(k, 1);
    aggiungi.apply(this, a);
  };
  bersaglio.removeEventListener = function (this: EventTarget, ...a: Parameters<EventTarget["removeEventListener"]>) {
    const k = chiave(a[0], a[1], a[2]);
    if (k !== null) ascoltatori.delete(k);
    togli.apply(this, a);
  };
  ripristini.push(() => {
    bersaglio.addEventListener = aggiungi;
    bersaglio.removeEventListener = togli;
  });
}

// The page in the window measures boxes as they change size; the simulated one has no
// such observer, so this one stands in, counting what it watches.
const osservati = new Set<Element>();
class OsservatoreDimensioni {
  private readonly propri = new Set<Element>();
  observe(e: Element): void {
    this.propri.add(e);
    osservati.add(e);
  }
  unobserve(e: Element): void {
    this.propri.delete(e);
    osservati.delete(e);
  }
  disconnect(): void {
    for (const e of this.propri) osservati.delete(e);
    this.propri.clear();
  }
}

// Observers of changes watching now.
const mutazioniAttive = new Set<MutationObserver>();
const MutationObserverVero = globalThis.MutationObserver;
class OsservatoreMutazioni extends MutationObserverVero {
  observe(bersaglio: Node, opzioni?: MutationObserverInit): void {
    mutazioniAttive.add(this);
    super.observe(bersaglio, opzioni);
  }
  disconnect(): void {
    mutazioniAttive.delete(this);
    super.disconnect();
  }
}

const ok = (v: unknown) => JSON.stringify({ ok: v });

beforeAll(() => {
  installaPonte();
  impostaTraduttore(traduci);
  contaAscoltatori(window, "window");
  contaAscoltatori(document, "document");
  const g = globalThis as unknown as Record<string, unknown>;
  const resize = g.ResizeObserver;
  g.ResizeObserver = OsservatoreDimensioni;
  g.MutationObserver = OsservatoreMutazioni;
  ripristini.push(() => {
    g.ResizeObserver = resize;
    g.MutationObserver = MutationObserverVero;
  });
  useApp.scrivi({
    percorso: "/p.velmaro",
    revisione: 0,
    attore: { id: 1, uid: "admin", nome: "Admin", globalUid: "g-1", ruoli: ["amministratore"] },
  });
  // Two rows in every table, a few texts filled; every other command answers nothing.
  rispondi((m) => {
    if (m.cmd === "entita_elenco")
      return ok([
        { id: 1, title: "Primo", name: "Primo", hazard_id: "HZ-1", sif_id: "SIF-1", tag: "PT-1" },
        { id: 2, title: "Secondo", name: "Secondo", hazard_id: "HZ-2", sif_id: "SIF-2", tag: "PT-2" },
      ]);
    if (m.cmd === "utenti_elenco") return ok([]);
    return ok(null);
  });
});

afterAll(() => {
  for (const r of ripristini) r();
});

const attesa = (ms: number) => new Promise((r) => setTimeout(r, ms));

// The visits whose root element was collected (a WeakRef would keep its target for a while).
const raccolte = new Set<number>();
const registro = new FinalizationRegistry<number>((n) => raccolte.add(n));
let visiteFatte = 0;

// One visit: the screen drawn, its first row opened, the screen gone; gives its number.
async function visita(Schermata: ComponentType, tabella: string): Promise<number> {
  const { container, unmount } = render(<Schermata />);
  const cella = `[data-registro="${tabella}"] tr[data-riga] td`;
  const dettaglio = "[data-dettaglio], [data-dettaglio-sif], [role=dialog]";
  await waitFor(() => expect(container.querySelector(cella)).not.toBeNull());
  fireEvent.click(container.querySelector(cella)!);
  await waitFor(() => expect(container.querySelector(dettaglio)).not.toBeNull());
  const n = visiteFatte++;
  registro.register(container.firstElementChild!, n);
  unmount();
  cleanup();
  return n;
}

async function visite(Schermata: ComponentType, tabella: string): Promise<void> {
  // A first visit installs what the page keeps once for all (the Ctrl+S listener of the
  // forms, the listeners of the page's components library).
  await visita(Schermata, tabella);
  await act(() => attesa(20));
  const primaAscoltatori = new Set(ascoltatori.keys());
  const primaMutazioni = mutazioniAttive.size;
  const radici: number[] = [];
  for (let i = 0; i < VISITE; i++) radici.push(await visita(Schermata, tabella));
  // Timers of the screens run out, then what nothing holds is collected.
  await act(() => attesa(20));
  // The simulated page's selector engine keeps the elements where it last looked for
  // a few selectors: the last visit may still be held there, no earlier one.
  const precedenti = radici.slice(0, -1);
  for (let i = 0; i < 5 && precedenti.some((n) => !raccolte.has(n)); i++) {
    raccogli();
    await attesa(10);
  }
  expect([...ascoltatori.keys()].filter((k) => !primaAscoltatori.has(k))).toEqual([]);
  expect(mutazioniAttive.size).toBe(primaMutazioni);
  expect([...osservati].length).toBe(0);
  expect(precedenti.filter((n) => !raccolte.has(n))).toEqual([]);
}

describe("a register screen leaves nothing behind when it goes", () => {
  it.each(Object.keys(viste).sort())("the register of %s", async (tabella) => {
    await visite(schermata(`entity.${tabella}`, { tabella }), tabella);
  });

  it.each([
    ["hazards", "hazard"],
    ["devices", "device"],
    ["sifs", "sif"],
  ])("the screen %s", async (voce, tabella) => {
    await visite(schermate[voce], tabella);
  });
});
