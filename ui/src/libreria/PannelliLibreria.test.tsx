import { cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { Riga } from "../api";
import { traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { impostaTraduttore } from "../ponte";
import { installaPonte, rispondi, type Messaggio } from "../prova/ponteSimulato";
import { useApp } from "../stato/app";
import { useAvvisi } from "../stato/avvisi";
import { ComponentiComposito } from "./ComponentiComposito";
import { testoDimensione } from "./costanti";
import { DocumentiDispositivoLibreria } from "./DocumentiDispositivoLibreria";
import { ModuloDispositivoLibreria } from "./ModuloDispositivoLibreria";
import { PannelloArchitettura } from "./PannelloArchitettura";
import { PannelloValoriCalcolati } from "./PannelloValoriCalcolati";

const ok = (v: unknown) => JSON.stringify({ ok: v });
const err = (key: string) => JSON.stringify({ err: { key } });

let inviati: Messaggio[] = [];
let risposte: Record<string, string | Promise<string>>;

beforeAll(() => {
  installaPonte();
  impostaTraduttore(traduci);
  rispondi((m: Messaggio) => {
    inviati.push(m);
    return risposte[m.cmd] ?? ok(null);
  });
});
beforeEach(() => {
  inviati = [];
  risposte = {};
  useLingua.leggi().imposta("en");
  useApp.scrivi({ revisione: 0 });
  for (const v of useAvvisi.leggi().voci) useAvvisi.leggi().chiudi(v.id);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const comandi = (cmd: string) => inviati.filter((m) => m.cmd === cmd).map((m) => m.args);
const azione = (nome: string) => document.querySelector<HTMLButtonElement>(`[data-azione="${nome}"]`);
const controllo = (colonna: string) =>
  document.querySelector<HTMLInputElement>(`[data-campo="${colonna}"] input, [data-campo="${colonna}"] select`)!;

describe("calculated values", () => {
  const valore = (id: string) => document.querySelector(`dd[data-valore="${id}"]`)!.textContent;

  it.each([
    [{ sil_capable: 3, sff_sil: 2 }, "2"],
    [{ sil_capable: 3, sff_sil: 0 }, traduci("validation.notAllowed")],
    [{ sil_capable: 0, sff_sil: null }, "—"],
  ])("device SIL of %j is %s", (riga, atteso) => {
    render(<PannelloValoriCalcolati riga={riga} />);
    expect(valore("sil_dispositivo")).toBe(atteso);
  });

  it("shows the values in the interface language's formats", () => {
    useLingua.leggi().imposta("it");
    render(
      <PannelloValoriCalcolati
        riga={{
          sff_hft0: 0.9234,
          sff_sil: 2,
          sff_sil_manual: 1,
          pfd_value: 0.000123,
          lambda_d: 2.5e-7,
          mtbf_hours: 4000000,
        }}
      />,
    );
    expect(valore("sff_hft0")).toBe("92,34%");
    expect(valore("sff_sil")).toBe("2 manuale".replace("manuale", traduci("library.manual")));
    expect(valore("pfd_value")).toBe("1,23E-04");
    expect(valore("pfh_value_hdm")).toBe("—");
    expect(valore("lambda_d")).toBe("2,50E-07 /h");
    expect(valore("mtbf_hours")).toBe("4.000.000 h");
  });
});

describe("device form", () => {
  it("a new device sends its defaults and the fields entered; ticking composite locks the component fields", async () => {
    risposte.libreria_crea = ok({ id: 9, manufacturer: "Acme" });
    const salvato = vi.fn();
    render(<ModuloDispositivoLibreria riga={null} onSalvato={salvato} onAnnulla={() => {}} />);
    expect(controllo("lambda_d").disabled).toBe(true);
    expect(controllo("sff_sil").disabled).toBe(true);
    expect(controllo("lambda_du").disabled).toBe(false);
    expect(document.querySelector("[data-suggerimento]")!.textContent).toBe(traduci("library.pfdHint"));
    expect(azione("ricalcola")).not.toBeNull();

    fireEvent.change(controllo("manufacturer"), { target: { value: "Acme" } });
    fireEvent.click(controllo("is_composite"));
    expect(controllo("lambda_du").disabled).toBe(true);
    expect(controllo("test_interval").disabled).toBe(true);
    expect(controllo("manufacturer").disabled).toBe(false);
    expect(document.querySelector("[data-suggerimento]")!.textContent).toBe(traduci("library.compositeHint"));
    expect(azione("ricalcola")).toBeNull();

    fireEvent.click(azione("salva")!);
    await waitFor(() => expect(salvato).toHaveBeenCalledWith({ id: 9, manufacturer: "Acme" }));
    expect(comandi("libreria_crea")).toEqual([
      {
        dati: {
          device_type: "input",
          manufacturer: "Acme",
          is_composite: 1,
          arch_type: "B",
          route: "1H",
          hft: 0,
          test_interval: 12,
        },
      },
    ]);
    expect(useApp.leggi().revisione).toBe(0);
  });

  it("Calculate PFD/PFH sends both as null with the fields held; a refusal shows inside the form", async () => {
    const riga = {
      id: 4,
      device_type: "output",
      manufacturer: "V",
      model: "B",
      pfd_value: 0.01,
      pfh_value_hdm: 1e-7,
      sff_sil_manual: 1,
    };
    risposte.libreria_aggiorna = JSON.stringify({ err: { key: "validation.required", params: { field: "model" } } });
    render(<ModuloDispositivoLibreria riga={riga} onSalvato={() => {}} onAnnulla={() => {}} />);
    expect(controllo("sff_sil").disabled).toBe(false);
    fireEvent.click(azione("ricalcola")!);
    fireEvent.click(azione("salva")!);
    await waitFor(() => expect(document.querySelector("[data-errore]")).not.toBeNull());
    const [{ id, dati }] = comandi("libreria_aggiorna") as { id: number; dati: Riga }[];
    expect(id).toBe(4);
    // Every form field the row holds, the two cleared ones as null; nothing the form lacks.
    expect(dati).toEqual({
      device_type: "output",
      manufacturer: "V",
      model: "B",
      pfd_value: null,
      pfh_value_hdm: null,
      sff_sil_manual: 1,
    });
  });
});

describe("components of a composite", () => {
  it("never offers the composite or another composite, and proposes the next position", async () => {
    risposte.libreria_componenti = ok([
      {
        id: 11,
        sort_order: 0,
        device_id: 1,
        device_manufacturer: "Acme",
        device_model: "PT",
        device_device_type: "input",
        quantity: 2,
        voting: "1oo2",
        beta_factor: 0.1,
      },
    ]);
    risposte.libreria_elenco = ok([
      { id: 1, manufacturer: "Acme", model: "PT", device_type: "input" },
      { id: 5, manufacturer: "Self", model: "C", device_type: "logic" },
    ]);
    const cambiato = vi.fn();
    render(<ComponentiComposito padre={{ id: 5, updated_at: "x" }} onCambiato={cambiato} />);
    await waitFor(() => expect(document.querySelectorAll("[data-componente]")).toHaveLength(1));
    expect(comandi("libreria_elenco")).toEqual([{ filtro: { soloSemplici: true } }]);
    expect(document.querySelector("[data-componente]")!.textContent).toContain("0.100");

    fireEvent.click(azione("aggiungi-componente")!);
    const dialogo = document.querySelector("[data-dialogo-componente]")!;
    const opzioni = [...dialogo.querySelectorAll("select option")].map((o) => o.textContent);
    expect(opzioni).toEqual([traduci("common.select"), `Acme PT — ${traduci("enum.device.device_type.input")}`]);
    expect(dialogo.querySelector<HTMLInputElement>('input[name="sort_order"]')!.value).toBe("1");

    fireEvent.change(dialogo.querySelector("select")!, { target: { value: "1" } });
    fireEvent.change(dialogo.querySelector('input[name="beta_factor"]')!, { target: { value: "" } });
    fireEvent.blur(dialogo.querySelector('input[name="beta_factor"]')!);
    fireEvent.click(azione("salva-componente")!);
    await waitFor(() => expect(cambiato).toHaveBeenCalled());
    expect(comandi("libreria_componente_crea")).toEqual([
      { dati: { device_id: 1, quantity: 1, voting: "1oo1", beta_factor: null, sort_order: 1, parent_id: 5 } },
    ]);
  });
});

describe("architecture of a composite", () => {
  it("shows nothing without an architecture and the limiting row and composite otherwise", async () => {
    const carica = vi.fn().mockResolvedValueOnce({ righe: [], totali: {}, architettura: null });
    const { rerender } = render(<PannelloArchitettura riga={{ id: 3, updated_at: "a" }} carica={carica} />);
    await waitFor(() => expect(carica).toHaveBeenCalledWith(3));
    expect(document.querySelector("[data-architettura]")).toBeNull();

    carica.mockResolvedValueOnce({
      righe: [
        { m: 1, n: 2 },
        { m: 1, n: 1 },
      ],
      totali: { sffHft0: 0.95 },
      architettura: {
        componenti: [
          {
            nome: "Acme PT",
            tipoArchitettura: "B",
            route: "1H",
            hft: 0,
            hftEffettiva: 1,
            sffHft0: 0.9,
            sffSil: 3,
            sffSilManuale: false,
            limiteAltaDomanda: false,
            limitante: false,
          },
          {
            nome: "Acme XV",
            tipoArchitettura: "A",
            route: "2H",
            hft: 0,
            hftEffettiva: 0,
            sffHft0: null,
            sffSil: 2,
            sffSilManuale: true,
            limiteAltaDomanda: true,
            limitante: true,
          },
        ],
        tipoArchitettura: "B",
        route: "1H",
        hft: 0,
        sffSil: 2,
        silMaxAltaDomanda: 1,
      },
    });
    rerender(<PannelloArchitettura riga={{ id: 3, updated_at: "b", sff_sil_manual: 1, sff_sil: 3 }} carica={carica} />);
    await waitFor(() => expect(document.querySelector("[data-architettura]")).not.toBeNull());
    const celle = (css: string) => [...document.querySelector(css)!.querySelectorAll("td")].map((c) => c.textContent);
    expect(celle('[data-componente-arch="0"]').slice(0, 7)).toEqual(["Acme PT", "B", "1H", "1oo2", "0", "1", "90%"]);
    expect(document.querySelector('[data-componente-arch="1"]')!.hasAttribute("data-limitante")).toBe(true);
    expect(celle('[data-componente-arch="1"]')[0]).toBe("Acme XVlimiting");
    expect(celle('[data-componente-arch="1"]')[7]).toBe("SIL 2manualmax SIL 1 in high demand");
    expect(celle("[data-composito-arch]")).toEqual(["Composite", "B", "1H", "", "", "0", "95%*", "SIL 2"]);
    expect(document.querySelector("[data-sil-manuale]")!.textContent).toBe(
      traduci("library.arch.compositeManual", { sil: "SIL 2" }),
    );
  });
});

describe("documents of a library device", () => {
  it.each([
    ["en", 1536, "1.5 KB"],
    ["it", 1536, "1,5 KB"],
    ["en", 1000, "1,000 B"],
    ["en", 3 * 1048576, "3 MB"],
  ] as const)("in %s, %d bytes read %s", (lingua, byte, atteso) => {
    useLingua.leggi().imposta(lingua);
    expect(testoDimensione(byte)).toBe(atteso);
  });

  it("never shows another device's documents: not while this one's load, nor after it failed", async () => {
    const titoli = () => [...document.querySelectorAll("[data-documento]")].map((d) => d.textContent);
    const vuoto = () => document.body.textContent!.includes(traduci("library.noDocuments"));
    risposte.libreria_documenti = ok([{ id: 1, title: "Cert A", document_type: "certificate" }]);
    const { rerender } = render(<DocumentiDispositivoLibreria dispositivo={{ id: 7 }} onCambiato={() => {}} />);
    await waitFor(() => expect(titoli()).toHaveLength(1));

    let rispondiOra: (r: string) => void = () => {};
    risposte.libreria_documenti = new Promise((r) => (rispondiOra = r));
    rerender(<DocumentiDispositivoLibreria dispositivo={{ id: 8 }} onCambiato={() => {}} />);
    await waitFor(() => expect(comandi("libreria_documenti")).toEqual([{ deviceId: 7 }, { deviceId: 8 }]));
    expect(titoli()).toEqual([]);
    expect(vuoto()).toBe(false);

    rispondiOra(err("library.not_found"));
    await waitFor(() => expect(useAvvisi.leggi().voci).toHaveLength(1));
    expect(titoli()).toEqual([]);
    expect(vuoto()).toBe(false);
  });

  it("an upload proposes the name without its last extension, and a manual hides the certificate fields", async () => {
    risposte.libreria_documenti = ok([]);
    risposte["dialog:apri"] = ok("/docs/Report.final.pdf");
    const cambiato = vi.fn();
    render(<DocumentiDispositivoLibreria dispositivo={{ id: 7 }} onCambiato={cambiato} />);
    fireEvent.click(azione("carica-documento")!);
    await waitFor(() => expect(document.querySelector("[data-dialogo-documento]")).not.toBeNull());
    const campo = (n: string) => document.querySelector<HTMLInputElement>(`[data-dialogo-documento] [name="${n}"]`);
    expect(campo("title")!.value).toBe("Report.final");
    expect(campo("document_type")!.value).toBe("certificate");
    expect(campo("valid_until")).not.toBeNull();
    fireEvent.change(campo("document_type")!, { target: { value: "manual" } });
    expect(campo("valid_until")).toBeNull();
    expect(campo("certificate_number")).toBeNull();

    fireEvent.change(campo("title")!, { target: { value: "  " } });
    expect(azione("salva-documento")!.disabled).toBe(true);
    fireEvent.change(campo("title")!, { target: { value: "Manual" } });
    fireEvent.click(azione("salva-documento")!);
    await waitFor(() => expect(cambiato).toHaveBeenCalled());
    expect(comandi("libreria_documento_carica")).toEqual([
      { deviceId: 7, percorso: "/docs/Report.final.pdf", dati: { document_type: "manual", title: "Manual" } },
    ]);
    expect(comandi("dialog:apri")[0]).toMatchObject({
      options: { title: "Upload document", filters: [{ name: "Attached documents" }] },
    });
  });
});
