import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { Riga } from "../api";
import { traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { impostaTraduttore, opzioniConferma } from "../ponte";
import { installaPonte, rispondi, type Messaggio } from "../prova/ponteSimulato";
import { useApp } from "../stato/app";
import { useAvvisi } from "../stato/avvisi";
import { ciSonoModifiche } from "../stato/modifiche";
import { SchermataLibreria } from "./SchermataLibreria";

const ok = (v: unknown) => JSON.stringify({ ok: v });
const err = (key: string, params?: unknown) => JSON.stringify({ err: { key, params } });

const dispositivo = (id: number, dati: Riga = {}): Riga => ({
  id,
  device_type: "input",
  manufacturer: `Maker ${id}`,
  model: `M-${id}`,
  is_composite: 0,
  component_count: 0,
  document_count: 0,
  updated_at: "2026-01-01T00:00:00Z",
  ...dati,
});

// A library back end: the list and the answers of the other commands are the test's.
let inviati: Messaggio[] = [];
let elenco: Riga[];
let risposte: Record<string, string | ((m: Messaggio) => string)>;

beforeAll(() => {
  installaPonte();
  impostaTraduttore(traduci);
  rispondi((m: Messaggio) => {
    inviati.push(m);
    if (m.cmd === "libreria_elenco") return ok(elenco);
    if (m.cmd === "libreria_leggi") {
      const id = (m.args as { id: number }).id;
      return ok(elenco.find((d) => d.id === id) ?? dispositivo(id));
    }
    const r = risposte[m.cmd];
    if (typeof r === "function") return r(m);
    return r ?? ok(null);
  });
});
beforeEach(() => {
  inviati = [];
  elenco = [dispositivo(1), dispositivo(2), dispositivo(3, { is_composite: 1, component_count: 2, document_count: 1 })];
  risposte = {
    libreria_info: ok({ percorso: "/lib/a.vlmlib", dispositivi: 3 }),
    libreria_componenti: ok([]),
    libreria_documenti: ok([]),
    libreria_dettaglio_composito: ok({ righe: [], totali: {}, architettura: null }),
  };
  useLingua.leggi().imposta("en");
  useApp.scrivi({ revisione: 0 });
  for (const v of useAvvisi.leggi().voci) useAvvisi.leggi().chiudi(v.id);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const comandi = (cmd: string) => inviati.filter((m) => m.cmd === cmd).map((m) => m.args);
const avvisi = () => useAvvisi.leggi().voci.map((v) => `${v.tipo}:${v.testo}`);
const azione = (nome: string) => document.querySelector<HTMLButtonElement>(`[data-azione="${nome}"]`)!;
const spunta = (id: number) => document.querySelector<HTMLInputElement>(`[data-spunta="${id}"]`)!;
const righe = () => [...document.querySelectorAll("tr[data-riga]")].map((r) => r.getAttribute("data-riga"));
const sottotitolo = () => document.querySelector("[data-sottotitolo]")?.textContent;

async function mostra() {
  render(<SchermataLibreria />);
  await waitFor(() => expect(righe()).toHaveLength(elenco.length));
  await waitFor(() => expect(sottotitolo()).toBeTruthy());
  inviati = [];
}

describe("library list", () => {
  it("shows the file and count, badges of composites and documents, and asks once after typing", async () => {
    await mostra();
    expect(sottotitolo()).toBe("File: /lib/a.vlmlib · 3 devices");
    const riga3 = document.querySelector('tr[data-riga="3"]')!.textContent;
    expect(riga3).toContain("Composite · 2");
    expect(riga3).toContain("1 doc");

    const campo = document.querySelector<HTMLInputElement>('input[name="ricerca"]')!;
    for (const v of ["a", "ab", "abc"]) fireEvent.change(campo, { target: { value: v } });
    await waitFor(() => expect(comandi("libreria_elenco")).toHaveLength(1));
    await act(async () => new Promise((r) => setTimeout(r, 300)));
    expect(comandi("libreria_elenco")).toEqual([{ filtro: { ricerca: "abc", tipo: null } }]);

    fireEvent.change(document.querySelector('select[name="tipo"]')!, { target: { value: "output" } });
    await waitFor(() => expect(comandi("libreria_elenco")).toHaveLength(2));
    expect(comandi("libreria_elenco")[1]).toEqual({ filtro: { ricerca: "abc", tipo: "output" } });
  });

  it("ticks rows for the export without opening them, and exports only the ticked devices", async () => {
    await mostra();
    expect(azione("esporta-zip").textContent).toBe("Export ZIP (all)");
    for (const id of [1, 2, 3]) fireEvent.click(spunta(id));
    expect(azione("esporta-zip").textContent).toBe("Export ZIP (3 selected)");
    expect(comandi("libreria_leggi")).toEqual([]);
    expect(azione("svuota-selezione").textContent).toBe("Clear selection (3)");

    risposte["dialog:salva"] = ok("/out/lib.zip");
    risposte.libreria_esporta_zip = ok({ devices: 3, documents: 1 });
    fireEvent.click(azione("esporta-zip"));
    await waitFor(() => expect(avvisi()).toEqual(["ok:Export done: devices 3, documents 1."]));
    expect(comandi("libreria_esporta_zip")).toEqual([{ percorso: "/out/lib.zip", ids: [1, 2, 3] }]);
    expect(comandi("dialog:salva")).toEqual([
      {
        options: {
          title: "Export ZIP",
          defaultPath: "device-library.vlmlib.zip",
          filters: [{ name: "ZIP", extensions: ["zip"] }],
        },
      },
    ]);

    fireEvent.click(azione("svuota-selezione"));
    expect(azione("esporta-zip").textContent).toBe("Export ZIP (all)");
    fireEvent.click(azione("esporta-zip"));
    await waitFor(() => expect(comandi("libreria_esporta_zip")).toHaveLength(2));
    expect(comandi("libreria_esporta_zip")[1]).toEqual({ percorso: "/out/lib.zip", ids: null });
  });

  it("choosing another file clears the ticks and the selection and shows the new file", async () => {
    await mostra();
    fireEvent.click(spunta(2));
    fireEvent.click(document.querySelector('tr[data-riga="1"] td')!);
    await waitFor(() => expect(document.querySelector("[data-dettaglio-libreria]")).not.toBeNull());

    // A failed choice keeps everything.
    risposte["dialog:apri"] = ok("/lib/b.vlmlib");
    risposte.libreria_scegli = err("library.file_exists", { path: "/lib/b.vlmlib" });
    fireEvent.click(azione("apri-libreria"));
    await waitFor(() => expect(avvisi()).toEqual(["errore:A file already exists at /lib/b.vlmlib."]));
    expect(spunta(2).checked).toBe(true);

    risposte.libreria_scegli = ok({ percorso: "/lib/b.vlmlib", dispositivi: 7 });
    risposte.libreria_info = ok({ percorso: "/lib/b.vlmlib", dispositivi: 7 });
    fireEvent.click(azione("apri-libreria"));
    await waitFor(() => expect(sottotitolo()).toBe("File: /lib/b.vlmlib · 7 devices"));
    expect(comandi("libreria_scegli")[1]).toEqual({ percorso: "/lib/b.vlmlib" });
    expect(spunta(2).checked).toBe(false);
    expect(document.querySelector("[data-dettaglio-libreria]")).toBeNull();
    expect(useApp.leggi().revisione).toBe(0);
  });

  it("a CSV import with seven row errors shows the summary and five row notices, then reloads", async () => {
    await mostra();
    risposte["dialog:apri"] = ok("/in/devices.csv");
    const errori = Array.from({ length: 7 }, (_, i) => ({
      riga: i + 2,
      errore: i === 0 ? { key: "validation.required", params: { field: "manufacturer" } } : { key: "no.such.key" },
    }));
    risposte.libreria_importa_csv = ok({ creati: 2, aggiornati: 1, saltati: 7, errori });
    fireEvent.click(azione("importa-csv"));
    await waitFor(() => expect(avvisi()).toHaveLength(6));
    expect(avvisi()[0]).toBe("ok:CSV import completed. Created: 2, updated: 1, skipped: 7.");
    expect(
      avvisi()
        .slice(1)
        .every((a) => a.startsWith("ok:Row ")),
    ).toBe(true);
    expect(avvisi()[5]).toBe(`ok:Row 6: ${traduci("error.generic", { detail: "no.such.key" })}`);
    await waitFor(() => expect(comandi("libreria_elenco")).toHaveLength(1));
    expect(comandi("libreria_importa_csv")).toEqual([{ percorso: "/in/devices.csv" }]);

    // A file that cannot be read: the error notice only.
    risposte.libreria_importa_csv = err("library.csv_invalid", { detail: "UTF-8" });
    fireEvent.click(azione("importa-csv"));
    await waitFor(() => expect(avvisi()).toContain("errore:The CSV file cannot be read: UTF-8"));
  });

  it("deleting a ticked device untick it; a device in a composite is refused with a notice", async () => {
    await mostra();
    const conferma = vi.spyOn(window, "confirm").mockReturnValue(true);
    fireEvent.click(spunta(1));
    fireEvent.click(spunta(2));
    fireEvent.click(document.querySelector('tr[data-riga="2"] td')!);
    await waitFor(() => expect(azione("elimina")).not.toBeNull());

    risposte.libreria_elimina = err("library.device_in_composite");
    fireEvent.click(azione("elimina"));
    await waitFor(() =>
      expect(avvisi()).toEqual([
        "errore:The device is a component of a composite device: remove it from the composite first.",
      ]),
    );
    expect(spunta(2).checked).toBe(true);
    expect(document.querySelector("[data-titolo-dettaglio]")!.textContent).toBe("Maker 2 M-2");

    risposte.libreria_elimina = ok(null);
    fireEvent.click(azione("elimina"));
    await waitFor(() => expect(document.querySelector("[data-dettaglio-libreria]")).toBeNull());
    expect(conferma).toHaveBeenCalledWith(traduci("library.confirmDelete"), opzioniConferma());
    expect(azione("esporta-zip").textContent).toBe("Export ZIP (1 selected)");
  });
});

describe("detail of a composite", () => {
  it("a component added reloads the device, its components and the architecture table", async () => {
    await mostra();
    fireEvent.click(document.querySelector('tr[data-riga="3"] td')!);
    await waitFor(() => expect(comandi("libreria_dettaglio_composito")).toHaveLength(1));
    expect(document.querySelector("[data-titolo-dettaglio]")!.textContent).toBe("Maker 3 M-3");
    expect(document.querySelector("[data-valori-calcolati]")).not.toBeNull();

    // The composite's values do not change, so neither does its stamp: the table reloads all the same.
    fireEvent.click(azione("aggiungi-componente"));
    fireEvent.change(document.querySelector("[data-dialogo-componente] select")!, { target: { value: "1" } });
    risposte.libreria_componente_crea = ok({ id: 1 });
    fireEvent.click(azione("salva-componente"));
    await waitFor(() => expect(comandi("libreria_dettaglio_composito")).toHaveLength(2));
    expect(comandi("libreria_componente_crea")).toEqual([
      { dati: { device_id: 1, quantity: 1, voting: "1oo1", beta_factor: 0.05, sort_order: 0, parent_id: 3 } },
    ]);
    expect(comandi("libreria_leggi")).toEqual([{ id: 3 }, { id: 3 }]);
    expect(comandi("libreria_componenti").length).toBeGreaterThanOrEqual(2);
    expect(useApp.leggi().revisione).toBe(0);
  });
});

describe("unsaved edits of the device form", () => {
  const descrizione = () =>
    document.querySelector<HTMLTextAreaElement>('[data-modulo="library_device"] [data-campo="description"] textarea')!;
  const titolo = () => document.querySelector("[data-titolo-dettaglio]")?.textContent;
  const apri = async (id: number) => {
    fireEvent.click(document.querySelector(`tr[data-riga="${id}"] td`)!);
    await waitFor(() => expect(titolo()).toBe(`Maker ${id} M-${id}`));
  };
  const scrivi = (testo: string) => fireEvent.change(descrizione(), { target: { value: testo } });
  const domanda = () => traduci("common.confirmDiscard");

  // Each way out of the typed form: the question, then No keeps the device and the text,
  // Yes goes where the way out leads.
  it.each([
    ["another row", () => fireEvent.click(document.querySelector('tr[data-riga="2"] td')!), "Maker 2 M-2"],
    ["New", () => fireEvent.click(azione("nuovo")), traduci("library.newDevice")],
    ["Cancel", () => fireEvent.click(azione("annulla")), undefined],
  ])("%s asks first: No keeps the typed text, Yes leaves it", async (_, uscita, dopo) => {
    const conferma = vi.spyOn(window, "confirm").mockReturnValue(false);
    await mostra();
    await apri(1);
    scrivi("Typed, not saved");
    uscita();
    await waitFor(() => expect(conferma).toHaveBeenCalledWith(domanda(), opzioniConferma()));
    expect(titolo()).toBe("Maker 1 M-1");
    expect(descrizione().value).toBe("Typed, not saved");
    expect(comandi("libreria_leggi")).toEqual([{ id: 1 }]);
    conferma.mockReturnValue(true);
    uscita();
    await waitFor(() => expect(titolo()).toBe(dopo));
    expect(conferma).toHaveBeenCalledTimes(2);
    if (dopo !== undefined) expect(descrizione().value).toBe("");
    expect(comandi("libreria_aggiorna")).toEqual([]);
  });

  it("asks nothing without edits, nor after a save; a fresh copy of the same device keeps the typed text", async () => {
    const conferma = vi.spyOn(window, "confirm").mockReturnValue(false);
    await mostra();
    await apri(3);
    await apri(1);
    scrivi("Saved text");
    risposte.libreria_aggiorna = ok(dispositivo(1, { description: "Saved text" }));
    fireEvent.click(azione("salva"));
    await waitFor(() => expect(avvisi()).toContain(`ok:${traduci("common.saved")}`));
    // Saved: the form holds nothing unsaved any more.
    await waitFor(() => expect(ciSonoModifiche()).toBe(false));
    await apri(3);
    expect(conferma).not.toHaveBeenCalled();

    // A component added stamps the composite again: the form keeps what was typed.
    scrivi("Typed on the composite");
    fireEvent.click(azione("aggiungi-componente"));
    fireEvent.change(document.querySelector("[data-dialogo-componente] select")!, { target: { value: "1" } });
    risposte.libreria_componente_crea = ok({ id: 1 });
    elenco[2] = { ...elenco[2], updated_at: "2026-02-01T00:00:00Z" };
    fireEvent.click(azione("salva-componente"));
    await waitFor(() => expect(comandi("libreria_leggi")).toHaveLength(4));
    await waitFor(() => expect(document.querySelector("[data-dialogo-componente]")).toBeNull());
    expect(descrizione().value).toBe("Typed on the composite");
    expect(conferma).not.toHaveBeenCalled();
  });

  it("the component dialog asks before its Cancel throws a typed value away, about itself alone", async () => {
    const conferma = vi.spyOn(window, "confirm").mockReturnValue(false);
    await mostra();
    await apri(3);
    scrivi("Typed on the composite");
    fireEvent.click(azione("aggiungi-componente"));
    const voto = () => document.querySelector<HTMLInputElement>('[data-dialogo-componente] input[name="voting"]')!;
    fireEvent.change(voto(), { target: { value: "2oo3" } });
    fireEvent.click(azione("annulla-componente"));
    await waitFor(() => expect(conferma).toHaveBeenCalledOnce());
    expect(voto().value).toBe("2oo3");
    conferma.mockReturnValue(true);
    fireEvent.click(azione("annulla-componente"));
    await waitFor(() => expect(document.querySelector("[data-dialogo-componente]")).toBeNull());
    // The device form behind the dialog was not given up.
    expect(descrizione().value).toBe("Typed on the composite");
    // Unedited, the dialog closes without a question.
    fireEvent.click(azione("aggiungi-componente"));
    fireEvent.click(azione("annulla-componente"));
    await waitFor(() => expect(document.querySelector("[data-dialogo-componente]")).toBeNull());
    expect(conferma).toHaveBeenCalledTimes(2);
  });
});

describe("ZIP import dialog", () => {
  const voce = (stato: string, dati: Riga = {}): Riga => ({
    manufacturer: "Acme",
    model: `X-${stato}`,
    deviceType: "input",
    isComposite: false,
    stato,
    motivo: null,
    campiDiversi: [],
    documenti: 0,
    documentiNuovi: 0,
    ...dati,
  });
  const manifest = { createdAt: "2026-03-01T10:00:00Z", appVersion: "0.1.0", devices: 3, components: 0, documents: 2 };

  async function anteprima(voci: Riga[]) {
    await mostra();
    risposte["dialog:apri"] = ok("/in/lib.zip");
    risposte.libreria_anteprima_zip = ok({ manifest, voci });
    fireEvent.click(azione("importa-zip"));
    await waitFor(() => expect(document.querySelector("[data-import-zip]")).not.toBeNull());
  }
  const conteggi = () => [...document.querySelectorAll("[data-conteggio-stato]")].map((e) => e.textContent);
  const dettagli = () =>
    [...document.querySelectorAll("tr[data-voce-import]")].map((r) => r.lastElementChild!.textContent);

  it("asks before Cancel throws away a mode chosen, and closes at once with the first mode", async () => {
    const conferma = vi.spyOn(window, "confirm").mockReturnValue(false);
    await anteprima([voce("new"), voce("existing")]);
    fireEvent.click(document.querySelector<HTMLInputElement>('input[value="update"]')!);
    fireEvent.click(azione("annulla-import"));
    await waitFor(() => expect(conferma).toHaveBeenCalledOnce());
    expect(document.querySelector<HTMLInputElement>('input[value="update"]')!.checked).toBe(true);
    fireEvent.click(document.querySelector<HTMLInputElement>('input[value="skip"]')!);
    fireEvent.click(azione("annulla-import"));
    await waitFor(() => expect(document.querySelector("[data-import-zip]")).toBeNull());
    expect(conferma).toHaveBeenCalledOnce();
    expect(comandi("libreria_importa_zip")).toEqual([]);
  });

  it("shows the classes with their details and imports in the chosen mode", async () => {
    await anteprima([
      voce("new", { documenti: 2, isComposite: true }),
      voce("existing", { campiDiversi: ["pfd_value", "components"], documentiNuovi: 1 }),
      voce("existing"),
      voce("conflict", { motivo: "different_type" }),
      voce("conflict"),
    ]);
    expect(conteggi()).toEqual(["New: 1", "Already present: 2", "Conflict: 2"]);
    expect(dettagli()).toEqual([
      "2 documents",
      "differs: PFDavg, Components · 1 new document".replace("PFDavg", traduci("field.device.pfd_value")),
      "identical",
      traduci("library.import.reason.different_type"),
      traduci("library.import.reason.invalid_data"),
    ]);
    expect(document.querySelector("tr[data-voce-import]")!.textContent).toContain("X-new (Composite)");
    expect(document.querySelector("[data-modo-import]")).not.toBeNull();

    fireEvent.click(document.querySelector<HTMLInputElement>('input[value="update"]')!);
    risposte.libreria_importa_zip = ok({ creati: 1, aggiornati: 2, saltati: 0, conflitti: 2, documentiImportati: 3 });
    fireEvent.click(azione("conferma-import"));
    await waitFor(() => expect(document.querySelector("[data-import-zip]")).toBeNull());
    expect(comandi("libreria_importa_zip")).toEqual([{ percorso: "/in/lib.zip", modo: "update" }]);
    expect(avvisi()).toEqual(["ok:Import completed. Created: 1, updated: 2, skipped: 0, conflicts: 2, documents: 3."]);
    await waitFor(() => expect(comandi("libreria_elenco")).toHaveLength(1));
  });

  it("disables Import when every device is a conflict and hides the mode without existing devices", async () => {
    await anteprima([voce("conflict", { motivo: "uid_in_use" }), voce("conflict", { motivo: "missing_component" })]);
    expect(azione("conferma-import").disabled).toBe(true);
    expect(document.querySelector("[data-modo-import]")).toBeNull();
  });

  it("an empty preview disables Import; a failed import keeps the dialog open", async () => {
    await anteprima([]);
    expect(azione("conferma-import").disabled).toBe(true);
    cleanup();
    await anteprima([voce("new")]);
    risposte.libreria_importa_zip = err("library.zip_file_missing", { name: "a.pdf" });
    fireEvent.click(azione("conferma-import"));
    await waitFor(() => expect(avvisi()).toEqual(["errore:The file a.pdf of a document is missing from the archive."]));
    expect(document.querySelector("[data-import-zip]")).not.toBeNull();
  });
});
