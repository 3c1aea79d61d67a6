import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useLingua } from "../catalogo/lingua";
import { ascoltaEvento } from "../ponte";
import { consegnaEvento, installaPonte, messaggiInviati, rispondi, type Messaggio } from "../prova/ponteSimulato";
import { useAvvisi } from "../stato/avvisi";
import { apriAiuto, apriAiutoProtetto, EVENTO_AIUTO_VAI } from "./apriAiuto";

// The page has no bridge until `installaPonte` runs, and the bridge cannot be taken away
// again: the cases outside the desktop shell come first, in their own block.

beforeEach(() => {
  useLingua.leggi().imposta("en");
  for (const v of useAvvisi.leggi().voci) useAvvisi.leggi().chiudi(v.id);
});

describe("outside the desktop shell", () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it("opens the document in a browser window named after it, the same name every time", async () => {
    const apri = vi.spyOn(window, "open").mockReturnValue(null);
    await apriAiuto("manuale");
    await apriAiuto("manuale", { lingua: "it", ancora: "5.1 Dati & più" });
    useLingua.leggi().imposta("it");
    await apriAiuto("guida-iec");
    expect(apri.mock.calls).toEqual([
      ["/index.html?doc=manuale&lang=en", "velmaro-manuale"],
      ["/index.html?doc=manuale&lang=it#5.1%20Dati%20%26%20pi%C3%B9", "velmaro-manuale"],
      ["/index.html?doc=guida-iec&lang=it", "velmaro-guida-iec"],
    ]);
  });
});

describe("inside the desktop shell", () => {
  beforeAll(installaPonte);
  beforeEach(() => {
    messaggiInviati();
  });

  // The shell's side: the labels of the open windows, and null for every other operation.
  function conAperte(etichette: string[], altre: (m: Messaggio) => string | undefined = () => undefined): void {
    rispondi((m) => (m.cmd === "finestra:elenco" ? JSON.stringify({ ok: etichette }) : (altre(m) ?? '{"ok":null}')));
  }

  it.each([
    [
      "the current language, no anchor",
      "manuale" as const,
      undefined,
      "en",
      "index.html?doc=manuale&lang=en",
      "User manual — Velmaro",
    ],
    [
      "the current language and an anchor, percent-encoded",
      "guida-iec" as const,
      { ancora: "58-lopa" },
      "en",
      "index.html?doc=guida-iec&lang=en#58-lopa",
      "IEC 61508 / 61511 guide — Velmaro",
    ],
    [
      "the current language Italian",
      "manuale" as const,
      { ancora: "5.1 Dati & più/#?" },
      "it",
      "index.html?doc=manuale&lang=it#5.1%20Dati%20%26%20pi%C3%B9%2F%23%3F",
      "Manuale utente — Velmaro",
    ],
    [
      "a language given in the options",
      "guida-iec" as const,
      { lingua: "it" as const },
      "en",
      "index.html?doc=guida-iec&lang=it",
      "Guida IEC 61508 / 61511 — Velmaro",
    ],
  ])("creates the window when none is open: %s", async (_caso, doc, opzioni, corrente, indirizzo, titolo) => {
    useLingua.leggi().imposta(corrente as "it" | "en");
    conAperte(["main"]);
    await apriAiuto(doc, opzioni);
    expect(messaggiInviati()).toEqual([
      { cmd: "finestra:elenco", args: {} },
      {
        cmd: "finestra:crea",
        args: {
          etichetta: doc,
          indirizzo,
          titolo,
          larghezza: 1100,
          altezza: 800,
          larghezzaMinima: 640,
          altezzaMinima: 480,
          ridimensionabile: true,
        },
      },
    ]);
  });

  it.each([
    ["without an anchor, the payload has no anchor", undefined, { lingua: "en" }],
    ["with an anchor", { ancora: "88-composite-devices" }, { lingua: "en", ancora: "88-composite-devices" }],
    ["with a language", { lingua: "it" as const }, { lingua: "it" }],
  ])("steers an open window: aiuto:vai, then restore, then focus; %s", async (_caso, opzioni, dati) => {
    conAperte(["guida-iec", "main", "manuale"]);
    await apriAiuto("manuale", opzioni);
    const inviati = messaggiInviati();
    expect(inviati).toEqual([
      { cmd: "finestra:elenco", args: {} },
      { cmd: "finestra:emetti", args: { etichetta: "manuale", evento: "aiuto:vai", dati } },
      { cmd: "finestra:ripristina", args: { etichetta: "manuale" } },
      { cmd: "finestra:fuoco", args: { etichetta: "manuale" } },
    ]);
    expect(Object.keys((inviati[1].args as { dati: object }).dati)).toEqual(Object.keys(dati));
  });

  it("waits for each answer before the next call", async () => {
    let consegna: (r: string) => void = () => {};
    rispondi((m) => {
      if (m.cmd === "finestra:elenco") return '{"ok":["main","manuale"]}';
      if (m.cmd === "finestra:emetti") return new Promise<string>((r) => (consegna = r));
      return '{"ok":null}';
    });
    const aperta = apriAiuto("manuale");
    const inviati: string[] = [];
    await vi.waitFor(() => {
      inviati.push(...messaggiInviati().map((m) => m.cmd));
      expect(inviati).toEqual(["finestra:elenco", "finestra:emetti"]);
    });
    await new Promise((r) => setTimeout(r, 0));
    expect(messaggiInviati()).toEqual([]);
    consegna('{"ok":null}');
    await aperta;
    expect(messaggiInviati().map((m) => m.cmd)).toEqual(["finestra:ripristina", "finestra:fuoco"]);
  });

  it("the event reaches the help window's listener as the shell delivers it", async () => {
    const ricevuti: unknown[] = [];
    const smetti = ascoltaEvento(EVENTO_AIUTO_VAI, (d) => ricevuti.push(d));
    // The shell hands the sent event to the window's page.
    conAperte(["main", "manuale"], (m) => {
      if (m.cmd !== "finestra:emetti") return undefined;
      const { evento, dati } = m.args as { evento: string; dati: unknown };
      consegnaEvento(evento, dati);
      return '{"ok":null}';
    });
    await apriAiuto("manuale", { lingua: "it", ancora: "96-la-formula-generale-moon-usata-da-velmaro" });
    await apriAiuto("manuale");
    smetti();
    await apriAiuto("manuale");
    expect(ricevuti).toEqual([
      { lingua: "it", ancora: "96-la-formula-generale-moon-usata-da-velmaro" },
      { lingua: "en" },
    ]);
    expect(Object.keys(ricevuti[1] as object)).toEqual(["lingua"]);
  });

  it("a failure stops the sequence: no restore or focus after a refused event", async () => {
    conAperte(["main", "manuale"], (m) =>
      m.cmd === "finestra:emetti" ? '{"err":"no window labelled manuale"}' : undefined,
    );
    await expect(apriAiuto("manuale")).rejects.toBe("no window labelled manuale");
    expect(messaggiInviati().map((m) => m.cmd)).toEqual(["finestra:elenco", "finestra:emetti"]);
  });

  it("fails with the shell's text when the window cannot be created", async () => {
    conAperte(["main"], (m) => (m.cmd === "finestra:crea" ? '{"err":"a window labelled manuale exists"}' : undefined));
    await expect(apriAiuto("manuale")).rejects.toBe("a window labelled manuale exists");
  });

  it.each([
    [
      "a rejection of the shell, in English",
      "en",
      '{"err":"invalid window label"}',
      "Unable to open the help window: invalid window label",
    ],
    [
      "a rejection of the shell, in Italian",
      "it",
      '{"err":"invalid window label"}',
      "Impossibile aprire la finestra di aiuto: invalid window label",
    ],
    [
      "a failed reply, by its message",
      "en",
      new Error("web view gone"),
      "Unable to open the help window: web view gone",
    ],
  ])("the guarded open shows help.openError for %s", async (_caso, lingua, risposta, testo) => {
    useLingua.leggi().imposta(lingua as "it" | "en");
    rispondi((m) => (m.cmd === "finestra:elenco" ? '{"ok":["main"]}' : risposta));
    await apriAiutoProtetto("manuale");
    expect(useAvvisi.leggi().voci.map((v) => [v.tipo, v.testo])).toEqual([["errore", testo]]);
  });

  it("the guarded open shows nothing when the window opens", async () => {
    conAperte(["main"]);
    await apriAiutoProtetto("guida-iec");
    expect(useAvvisi.leggi().voci).toEqual([]);
    expect(messaggiInviati().map((m) => m.cmd)).toEqual(["finestra:elenco", "finestra:crea"]);
  });
});
