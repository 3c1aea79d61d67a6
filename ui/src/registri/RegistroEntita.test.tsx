import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import type { Attore, Riga } from "../api";
import { etichettaCampo, traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { Button } from "../componenti/ui";
import { impostaEtichettaCampo, impostaTraduttore, opzioniConferma } from "../ponte";
import { installaPonte, rispondi, type Messaggio } from "../prova/ponteSimulato";
import { useApp } from "../stato/app";
import { useAvvisi } from "../stato/avvisi";
import { useNavigazione } from "../stato/navigazione";
import { useElencoEntita } from "./elencoEntita";
import { ModuloEntita, type ProprietaControllo } from "./ModuloEntita";
import { RegistroEntita } from "./RegistroEntita";

// The views are small ones of a few real tables, made for these tests.
vi.mock("./viste", () => import("../prova/visteRegistri"));

const ok = (v: unknown) => JSON.stringify({ ok: v });
const err = (key: string, params?: unknown) => JSON.stringify({ err: { key, params } });

function attore(...ruoli: string[]): Attore {
  return { id: 1, uid: "u", nome: "Utente", globalUid: "g-1", ruoli };
}

// A back end holding the tables in memory: lists filter by equality, a save trims the
// texts it stores (so the stored row differs from what was typed), a new hazard gets a
// code and a risk level.
let db: Record<string, Riga[]>;
let inviati: Messaggio[];
let guasti: Record<string, string>;
// Answers of these commands wait until the test lets them go.
let trattenute: Record<string, Promise<void>>;
let prossimoId: number;
let utente: Attore;

function memorizza(tabella: string, dati: Riga): Riga {
  const out: Riga = {};
  for (const [k, v] of Object.entries(dati)) out[k] = typeof v === "string" ? v.trim() : v;
  if (tabella === "hazard") {
    out.hazard_id = out.hazard_id || `HZ-${prossimoId}`;
    out.risk_level = "high";
  }
  return out;
}

beforeAll(() => {
  installaPonte();
  impostaTraduttore(traduci);
  rispondi((m) => {
    inviati.push(m);
    if (m.cmd in trattenute) {
      const attesa = trattenute[m.cmd];
      delete trattenute[m.cmd];
      return attesa.then(() => (guasti[m.cmd] ? guasti[m.cmd] : rispondiA(m)));
    }
    if (guasti[m.cmd]) return guasti[m.cmd];
    return rispondiA(m);
  });
});

function rispondiA(m: Messaggio): string {
  const a = (m.args ?? {}) as Record<string, never>;
  {
    switch (m.cmd) {
      case "sessione":
        return ok({ percorso: "/p.velmaro", attore: utente, modificheNonSalvate: 0 });
      case "preferenze":
        return ok({ lingua: "en", tema: "system", libreria: null, recenti: [] });
      case "entita_elenco": {
        const filtri = Object.entries((a.filtri ?? {}) as Riga);
        return ok((db[a.tabella] ?? []).filter((r) => filtri.every(([k, v]) => r[k] === v)));
      }
      case "entita_crea": {
        const riga = { id: prossimoId, ...memorizza(a.tabella, a.dati) };
        prossimoId++;
        db[a.tabella] = [...(db[a.tabella] ?? []), riga];
        return ok(riga);
      }
      case "entita_aggiorna": {
        const righe = db[a.tabella] ?? [];
        const i = righe.findIndex((r) => r.id === a.id);
        if (i < 0) return err("entity.not_found", { id: a.id });
        righe[i] = { ...righe[i], ...memorizza(a.tabella, a.dati) };
        return ok(righe[i]);
      }
      case "entita_elimina":
        db[a.tabella] = (db[a.tabella] ?? []).filter((r) => r.id !== a.id);
        return ok(null);
      case "storia_entita":
        return ok([]);
      default:
        return `"Command ${m.cmd} not found"`;
    }
  }
}

let conferma: MockInstance<(messaggio?: string) => boolean>;
beforeEach(() => {
  inviati = [];
  guasti = {};
  trattenute = {};
  prossimoId = 100;
  utente = attore("safety_engineer");
  db = {
    hazard: [
      {
        id: 12,
        hazard_id: "HZ-001",
        title: "Overpressure",
        description: "Blocked outlet of the compressor",
        risk_level: "medium",
      },
      { id: 3, hazard_id: "HZ-002", title: "Fire", description: "Leak of flammable gas", risk_level: null },
    ],
    hazop_study: [{ id: 7, title: "Compression", scope: "Unit 200" }],
    hazop_node: [
      { id: 70, study_id: 7, name: "Suction drum", design_intent: "Separate liquid" },
      { id: 80, study_id: 8, name: "Other study's node", design_intent: "" },
    ],
    application_program: [
      { id: 5, code: "AP-1", name: "Trip logic", status: "released" },
      { id: 6, code: "AP-2", name: "Permissives", status: "draft" },
    ],
    srs_comment: [{ id: 1, comment: "Check the trip delay" }],
  };
  useLingua.leggi().imposta("en");
  useApp.scrivi({ attore: utente, revisione: 0 });
  useNavigazione.scrivi({ schermata: "hazards", apriId: null });
  for (const v of useAvvisi.leggi().voci) useAvvisi.leggi().chiudi(v.id);
  conferma = vi.spyOn(window, "confirm").mockReturnValue(true);
});
afterEach(() => {
  cleanup();
  conferma.mockRestore();
});

// ---- what the page shows

// (The field widgets may load lists of their own: checks of list loads name their table.)
const argomenti = (cmd: string) => inviati.filter((m) => m.cmd === cmd).map((m) => m.args as Riga);
const avvisi = () => useAvvisi.leggi().voci.map((v) => `${v.tipo}:${v.testo}`);
const idMostrati = (tabella: string) =>
  [...document.querySelectorAll<HTMLElement>(`[data-registro="${tabella}"] [data-riga]`)]
    .filter((r) => r.closest("[data-registro]")!.getAttribute("data-registro") === tabella)
    .map((r) => Number(r.dataset.riga));
const azione = (nome: string, dentro = "") =>
  document.querySelector<HTMLButtonElement>(`${dentro} [data-azione="${nome}"]`.trim());
const modulo = (tabella: string) => document.querySelector<HTMLFormElement>(`[data-modulo="${tabella}"]`);
// The control of a field, whatever widget draws it.
const controllo = (tabella: string, colonna: string) =>
  document.querySelector<HTMLInputElement>(
    `[data-modulo="${tabella}"] [data-campo="${colonna}"] :is(input, textarea, select)`,
  )!;
const valore = (tabella: string, colonna: string) => controllo(tabella, colonna).value;
const scrivi = (tabella: string, colonna: string, testo: string) =>
  fireEvent.change(controllo(tabella, colonna), { target: { value: testo } });
const titoloDettaglio = () => document.querySelector("h2")?.textContent ?? null;
const assesta = () => act(async () => new Promise((r) => setTimeout(r, 0)));

async function mostra(el: ReactNode, tabella = "hazard") {
  render(<>{el}</>);
  await waitFor(() => expect(idMostrati(tabella).length).toBeGreaterThan(0));
}

function apri(id: number) {
  fireEvent.click(document.querySelector(`[data-riga="${id}"]`)!);
}

/** Another part of the page writes: every list loads again. */
async function scritturaAltrove() {
  const prima = argomenti("entita_elenco").length;
  act(() => useApp.leggi().dopoScrittura());
  await waitFor(() => expect(argomenti("entita_elenco").length).toBeGreaterThan(prima));
  await assesta();
}

describe("list source", () => {
  function Conta(p: { filtri: Riga }) {
    const { righe } = useElencoEntita("hazop_node", p.filtri);
    return <p data-conta="">{righe.map((r) => r.name).join(",")}</p>;
  }
  const conta = () => document.querySelector("[data-conta]")!.textContent;

  it("loads once per filter content and revision, and keeps its rows when a load fails", async () => {
    const { rerender } = render(<Conta filtri={{ study_id: 7 }} />);
    await waitFor(() => expect(conta()).toBe("Suction drum"));
    rerender(<Conta filtri={{ study_id: 7 }} />);
    await assesta();
    expect(argomenti("entita_elenco")).toEqual([{ tabella: "hazop_node", filtri: { study_id: 7 } }]);

    guasti.entita_elenco = err("db.error", { detail: "busy" });
    act(() => useApp.scrivi({ revisione: 1 }));
    await waitFor(() => expect(avvisi()).toHaveLength(1));
    expect(conta()).toBe("Suction drum");

    delete guasti.entita_elenco;
    rerender(<Conta filtri={{ study_id: 8 }} />);
    await waitFor(() => expect(conta()).toBe("Other study's node"));
  });
});

describe("a list on its way", () => {
  function Stato(p: { tabella: string }) {
    const { righe, stato } = useElencoEntita(p.tabella);
    return <p data-stato={stato}>{righe.length}</p>;
  }
  const stato = () => document.querySelector<HTMLElement>("[data-stato]")!.dataset.stato;
  const rilascia = () => {
    let via = () => {};
    trattenute.entita_elenco = new Promise<void>((r) => (via = r));
    return () => act(async () => via());
  };

  // Each case: the rows of the table and whether its first load fails; what the list
  // knows of its rows before the answer and after it.
  it.each([
    ["rows", "hazard", false, "completo"],
    ["no rows", "empty_table", false, "completo"],
    ["a failed load", "hazard", true, "ignoto"],
  ])("is on its way until its first answer: %s", async (_caso, tabella, fallisce, dopo) => {
    if (fallisce) guasti.entita_elenco = err("db.error", { detail: "busy" });
    const via = rilascia();
    render(<Stato tabella={tabella} />);
    await assesta();
    expect(stato()).toBe("inArrivo");
    await via();
    await waitFor(() => expect(stato()).toBe(dopo));
  });

  it("says Loading… in a register until its first answer, and No items yet. only for a list known empty", async () => {
    db.hazard = [];
    const via = rilascia();
    render(<RegistroEntita tabella="hazard" />);
    const vuota = () => document.querySelector("[data-vuota]")?.textContent;
    await waitFor(() => expect(vuota()).toBe(traduci("common.loading")));
    await via();
    await waitFor(() => expect(vuota()).toBe(traduci("common.empty")));
  });
});

describe("form", () => {
  const livello = (p: ProprietaControllo) => (
    <select
      data-controllo=""
      value={String(p.valore ?? "")}
      disabled={p.disabled}
      onChange={(e) => p.onChange(e.target.value)}
    >
      <option value="medium">medium</option>
      <option value="low">low</option>
    </select>
  );

  it.each([
    ["writable", false],
    ["read-only", true],
  ])("%s: the sections given, custom controls and only their fields sent", async (_, solaLettura) => {
    const salvate: Riga[] = [];
    render(
      <ModuloEntita
        tabella="hazard"
        riga={db.hazard[0]}
        sezioni={[{ campi: ["title", "risk_level"] }]}
        controlli={{ risk_level: livello }}
        onSalvato={(r) => salvate.push(r)}
        azioniExtra={<span data-extra="" />}
        solaLettura={solaLettura}
      />,
    );
    const campi = [...document.querySelectorAll<HTMLElement>("[data-campo]")].map((e) => e.dataset.campo);
    expect(campi).toEqual(["title", "risk_level"]);
    expect(azione("annulla")).toBeNull();
    expect(document.querySelector("[data-extra]")).not.toBeNull();
    const scelta = document.querySelector<HTMLSelectElement>("[data-controllo]")!;
    expect(scelta.value).toBe("medium");
    expect(scelta.disabled).toBe(solaLettura);
    expect(azione("salva") === null).toBe(solaLettura);
    if (solaLettura) return;

    fireEvent.change(scelta, { target: { value: "low" } });
    fireEvent.click(azione("salva")!);
    await waitFor(() => expect(salvate).toHaveLength(1));
    expect(argomenti("entita_aggiorna")).toEqual([
      { tabella: "hazard", id: 12, dati: { title: "Overpressure", risk_level: "low" } },
    ]);
    expect(salvate[0].risk_level).toBe("high");
  });
});

describe("register", () => {
  // Who sees what: a team member only reads, except where the view allows every role.
  it.each([
    ["team_member", "hazard", 12, false],
    ["team_member", "srs_comment", 1, true],
    ["project_manager", "hazard", 12, true],
    ["project_manager", "application_program", 6, false],
  ])("a %s on %s (row %i) may write: %s", async (ruolo, tabella, id, scrive) => {
    utente = attore(ruolo);
    useApp.scrivi({ attore: utente });
    await mostra(<RegistroEntita tabella={tabella} />, tabella);
    expect(azione("nuovo") !== null).toBe(scrive);
    apri(id);
    expect(azione("storia")).not.toBeNull();
    expect(azione("elimina") !== null).toBe(scrive);
    expect(azione("salva") !== null).toBe(scrive);
    const campi = [...modulo(tabella)!.querySelectorAll<HTMLInputElement>(":is(input, textarea, select)")];
    expect(campi.length).toBeGreaterThan(0);
    expect(campi.every((c) => c.disabled)).toBe(!scrive);
  });

  it("lists, shows disabled and writes the fixed values", async () => {
    const predefiniti = { design_intent: "To be defined" };
    await mostra(
      <RegistroEntita tabella="hazop_node" vincoli={{ study_id: 7 }} predefiniti={predefiniti} />,
      "hazop_node",
    );
    expect(argomenti("entita_elenco").filter((a) => a.tabella === "hazop_node")).toEqual([
      { tabella: "hazop_node", filtri: { study_id: 7 } },
    ]);
    expect(idMostrati("hazop_node")).toEqual([70]);

    apri(70);
    expect(controllo("hazop_node", "study_id").disabled).toBe(true);
    expect(controllo("hazop_node", "name").disabled).toBe(false);
    scrivi("hazop_node", "name", "Suction drum V-201");
    fireEvent.click(azione("salva")!);
    await waitFor(() => expect(argomenti("entita_aggiorna")).toHaveLength(1));
    // Every field of the sections, the fixed one included, with the ids as numbers.
    expect(argomenti("entita_aggiorna")[0]).toEqual({
      tabella: "hazop_node",
      id: 70,
      dati: { study_id: 7, name: "Suction drum V-201", design_intent: "Separate liquid" },
    });

    fireEvent.click(azione("nuovo")!);
    expect(valore("hazop_node", "design_intent")).toBe("To be defined");
    expect(controllo("hazop_node", "study_id").disabled).toBe(true);
    scrivi("hazop_node", "name", "Discharge");
    fireEvent.click(azione("salva")!);
    await waitFor(() => expect(argomenti("entita_crea")).toHaveLength(1));
    expect(argomenti("entita_crea")[0]).toEqual({
      tabella: "hazop_node",
      dati: { design_intent: "To be defined", study_id: 7, name: "Discharge" },
    });
  });

  it.each([
    ["a word only in the description", "COMPRESSOR", [12]],
    ["a row's id", "12", []],
    ["a code", "hz-002", [3]],
    ["the label of a list word", "MEDIUM", [12]],
    ["a word without its accents", "compressör", [12]],
  ])("search for %s", async (_, q, atteso) => {
    await mostra(<RegistroEntita tabella="hazard" />);
    fireEvent.change(document.querySelector('input[name="ricerca"]')!, { target: { value: q } });
    expect(idMostrati("hazard")).toEqual(atteso);
  });

  it("opens a new row as the back end stored it and highlights it in the reloaded list", async () => {
    await mostra(<RegistroEntita tabella="hazard" />);
    fireEvent.click(azione("nuovo")!);
    expect(titoloDettaglio()).toBe("New");
    expect(azione("salva")!.textContent).toBe("Create");
    expect(azione("storia")).toBeNull();
    scrivi("hazard", "title", "  Runaway reaction ");
    fireEvent.click(azione("salva")!);

    await waitFor(() => expect(document.querySelector('[data-riga="100"][data-selezionata]')).not.toBeNull());
    expect(argomenti("entita_crea")).toEqual([{ tabella: "hazard", dati: { title: "  Runaway reaction " } }]);
    expect(titoloDettaglio()).toBe("HZ-100 — Runaway reaction");
    expect(valore("hazard", "title")).toBe("Runaway reaction");
    expect(valore("hazard", "hazard_id")).toBe("HZ-100");
    expect(valore("hazard", "risk_level")).toBe("high");
    expect(azione("salva")!.textContent).toBe("Save");
    expect(avvisi()).toEqual(["ok:Created"]);
    expect(useApp.leggi().revisione).toBe(1);
  });

  it("keeps the typed values and shows the failure of a save", async () => {
    await mostra(<RegistroEntita tabella="hazard" />);
    apri(12);
    guasti.entita_aggiorna = err("validation.required", { field: "title" });
    scrivi("hazard", "title", "");
    fireEvent.submit(modulo("hazard")!);
    // The field is named by its label in the interface language.
    impostaEtichettaCampo((colonna, tabella) => etichettaCampo(colonna, tabella));
    const atteso = "Title is required.";
    await waitFor(() => expect(modulo("hazard")!.querySelector("[data-errore]")?.textContent).toBe(atteso));
    expect(valore("hazard", "title")).toBe("");
    expect(azione("salva")!.disabled).toBe(false);
    expect(useApp.leggi().revisione).toBe(0);
  });

  it.each([
    ["a released program", 5, false],
    ["a draft", 6, true],
  ])("%s is locked unless editable", async (_, id, modificabile) => {
    await mostra(
      <RegistroEntita
        tabella="application_program"
        bloccata={(r) => r.status === "released" || r.status === "superseded"}
        azioniDettaglio={(r) => <Button data-azione="rilascia">{`Release ${String(r.code)}`}</Button>}
      />,
      "application_program",
    );
    apri(id);
    expect(azione("elimina") !== null).toBe(modificabile);
    expect(azione("salva") !== null).toBe(modificabile);
    expect(controllo("application_program", "name").disabled).toBe(!modificabile);
    expect(azione("storia")).not.toBeNull();
    expect(azione("rilascia")!.textContent).toBe(`Release AP-${id - 4}`);
    expect(azione("annulla")).not.toBeNull();
  });

  it("opens the history of the open row in a dialog", async () => {
    await mostra(<RegistroEntita tabella="hazard" />);
    apri(3);
    fireEvent.click(azione("storia")!);
    expect(screen.getByRole("dialog", { name: "History" })).toBeTruthy();
  });

  // In the desktop shell the confirmation box is a native one that answers later.
  it.each([
    ["answered no", false, false, [12, 3], 0],
    ["answered yes", true, true, [3], 1],
    ["answered no later", Promise.resolve(false), false, [12, 3], 0],
    ["answered yes later", Promise.resolve(true), true, [3], 1],
  ])("delete %s", async (_, risposta, si, rimaste, revisione) => {
    await mostra(<RegistroEntita tabella="hazard" />);
    apri(12);
    conferma.mockReturnValue(risposta as boolean);
    fireEvent.click(azione("elimina")!);
    // The question names the row.
    expect(conferma).toHaveBeenCalledWith(
      traduci("common.confirmDeleteNamed", { name: "HZ-001 — Overpressure" }),
      opzioniConferma(),
    );
    await assesta();
    await waitFor(() => expect(idMostrati("hazard")).toEqual(rimaste));
    expect(argomenti("entita_elimina")).toEqual(si ? [{ tabella: "hazard", id: 12 }] : []);
    expect(modulo("hazard") !== null).toBe(!si);
    expect(useApp.leggi().revisione).toBe(revisione);
    expect(avvisi()).toEqual(si ? ["ok:Deleted"] : []);
  });

  it("keeps the row open when the delete fails", async () => {
    await mostra(<RegistroEntita tabella="hazard" />);
    apri(12);
    guasti.entita_elimina = err("db.error", { detail: "locked" });
    fireEvent.click(azione("elimina")!);
    await waitFor(() => expect(avvisi()).toHaveLength(1));
    expect(avvisi()[0]).toMatch(/^errore:/);
    expect(valore("hazard", "hazard_id")).toBe("HZ-001");
    expect(useApp.leggi().revisione).toBe(0);
  });
});

describe("navigation requests", () => {
  it.each([
    ["a loaded row at once", 3, true, 3],
    ["nothing without the option", 3, false, null],
  ])("open %s", async (_, id, opzione, aperta) => {
    useNavigazione.scrivi({ apriId: id });
    await mostra(<RegistroEntita tabella="hazard" apriDaNavigazione={opzione} />);
    await assesta();
    const evidenziata = document.querySelector("[data-selezionata]")?.getAttribute("data-riga");
    expect(modulo("hazard") ? Number(evidenziata) : null).toBe(aperta);
    expect(useNavigazione.leggi().apriId).toBe(opzione ? null : id);
  });

  it("keeps a request for a row not yet loaded and serves it once a reload brings it", async () => {
    useNavigazione.scrivi({ apriId: 99 });
    await mostra(<RegistroEntita tabella="hazard" apriDaNavigazione />);
    await assesta();
    expect(modulo("hazard")).toBeNull();
    expect(useNavigazione.leggi().apriId).toBe(99);

    db.hazard.push({ id: 99, hazard_id: "HZ-099", title: "Late arrival" });
    await scritturaAltrove();
    await waitFor(() => expect(valore("hazard", "hazard_id")).toBe("HZ-099"));
    expect(useNavigazione.leggi().apriId).toBeNull();
    expect(document.querySelector('[data-riga="99"][data-selezionata]')).not.toBeNull();
  });
});

describe("changes not yet saved", () => {
  it("survive a reload, which brings the other fields up to date", async () => {
    await mostra(<RegistroEntita tabella="hazard" />);
    apri(12);
    scrivi("hazard", "title", "Overpressure of V-201");
    db.hazard[0] = { ...db.hazard[0], description: "Changed elsewhere", hazard_id: "HZ-001A" };
    await scritturaAltrove();
    await waitFor(() => expect(valore("hazard", "description")).toBe("Changed elsewhere"));
    expect(valore("hazard", "title")).toBe("Overpressure of V-201");
    expect(valore("hazard", "hazard_id")).toBe("HZ-001A");
    expect(conferma).not.toHaveBeenCalled();

    // Saving makes the stored row the form's values; nothing is left to ask about.
    fireEvent.click(azione("salva")!);
    await waitFor(() => expect(argomenti("entita_aggiorna")).toHaveLength(1));
    await assesta();
    apri(3);
    expect(conferma).not.toHaveBeenCalled();
    expect(valore("hazard", "hazard_id")).toBe("HZ-002");
  });

  // Each way of leaving a form with changes asks first; no keeps them, yes drops them.
  const vie: [string, boolean, () => void, string | null][] = [
    ["another row", false, () => apri(3), "HZ-002"],
    ["New", false, () => fireEvent.click(azione("nuovo")!), ""],
    ["Cancel", false, () => fireEvent.click(azione("annulla")!), null],
    ["closing the dialog", true, () => fireEvent.click(azione("chiudi-dialogo", "[data-dialogo]")!), null],
  ];
  it.each(vie.flatMap((v) => [v, [`${v[0]}, answered later`, ...v.slice(1)] as (typeof vie)[number]]))(
    "leaving by %s asks first",
    async (via, compatto, lascia, dopo) => {
      // In the desktop shell the confirmation box is a native one that answers later.
      const risposta = (si: boolean) => (via.endsWith("later") ? (Promise.resolve(si) as unknown as boolean) : si);
      await mostra(<RegistroEntita tabella="hazard" compatto={compatto} />);
      apri(12);
      scrivi("hazard", "hazard_id", "HZ-001-bis");

      conferma.mockReturnValue(risposta(false));
      lascia();
      expect(conferma).toHaveBeenCalledWith(traduci("common.confirmDiscard"), opzioniConferma());
      await assesta();
      expect(valore("hazard", "hazard_id")).toBe("HZ-001-bis");

      conferma.mockReturnValue(risposta(true));
      lascia();
      await assesta();
      expect(modulo("hazard") ? valore("hazard", "hazard_id") : null).toBe(dopo);
    },
  );

  it("asks nothing when there is nothing to lose, and New keeps what a new row holds", async () => {
    await mostra(<RegistroEntita tabella="hazard" />);
    apri(12);
    apri(3);
    fireEvent.click(azione("nuovo")!);
    scrivi("hazard", "title", "Half typed");
    fireEvent.click(azione("nuovo")!);
    expect(valore("hazard", "title")).toBe("Half typed");
    expect(conferma).not.toHaveBeenCalled();
  });

  it("in a parent form survive the save of a nested child row", async () => {
    await mostra(
      <RegistroEntita
        tabella="hazop_study"
        dettaglio={(r) => (
          <RegistroEntita
            tabella="hazop_node"
            compatto
            vincoli={{ study_id: r.id }}
            predefiniti={{ design_intent: "" }}
          />
        )}
      />,
      "hazop_study",
    );
    apri(7);
    scrivi("hazop_study", "scope", "Unit 200 and flare");
    await waitFor(() => expect(idMostrati("hazop_node")).toEqual([70]));

    fireEvent.click(azione("nuovo", '[data-registro="hazop_node"]')!);
    scrivi("hazop_node", "name", "Flare knock-out drum");
    const elenchiStudi = () => argomenti("entita_elenco").filter((a) => a.tabella === "hazop_study").length;
    const elenchiPrima = elenchiStudi();
    fireEvent.click(azione("salva", '[data-modulo="hazop_node"]')!);

    await waitFor(() => expect(idMostrati("hazop_node")).toEqual([70, 100]));
    expect(argomenti("entita_crea")[0]).toEqual({
      tabella: "hazop_node",
      dati: { design_intent: "", study_id: 7, name: "Flare knock-out drum" },
    });
    await waitFor(() => expect(elenchiStudi()).toBeGreaterThan(elenchiPrima));
    await assesta();
    // The child's dialog shows the stored node; the parent keeps its unsaved scope.
    expect(valore("hazop_node", "name")).toBe("Flare knock-out drum");
    expect(valore("hazop_study", "scope")).toBe("Unit 200 and flare");
    expect(conferma).not.toHaveBeenCalled();
  });
});
