import { opzioniConferma } from "../ponte";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { createElement, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { installaPonte, messaggiInviati, richiestaChiusura, rispondiSempre } from "../prova/ponteSimulato";
import { AnnullaDialogo, Dialogo } from "../componenti/ui";
import {
  AmbitoModifiche,
  ciSonoModifiche,
  collegaChiusuraFinestra,
  dopoConfermaScarto,
  segnaModificato,
  useModifiche,
  useModificheNonSalvate,
  useValoriModulo,
} from "./modifiche";
import { useNavigazione } from "./navigazione";

let conferma: MockInstance<(messaggio?: string) => boolean>;
beforeEach(() => {
  useLingua.leggi().imposta("en");
  useModifiche.scrivi({ modificati: new Set(), scarti: 0 });
  useNavigazione.scrivi({ schermata: "hazards", apriId: null });
  conferma = vi.spyOn(window, "confirm").mockReturnValue(true);
});
afterEach(() => {
  cleanup();
  conferma.mockRestore();
});

describe("the unsaved-edits guard", () => {
  it("lets a way out go at once when no form is edited", async () => {
    const azione = vi.fn();
    expect(await dopoConfermaScarto(azione)).toBe(true);
    expect(azione).toHaveBeenCalledOnce();
    expect(conferma).not.toHaveBeenCalled();
  });

  // In the desktop shell the box answers later, with a promise.
  it.each([
    ["no", false, false],
    ["yes", true, true],
    ["no later", Promise.resolve(false), false],
    ["yes later", Promise.resolve(true), true],
  ])("asks once an edited form is there, and the answer %s decides", async (_, risposta, va) => {
    segnaModificato("modulo-1", true);
    conferma.mockReturnValue(risposta as boolean);
    const azione = vi.fn();
    expect(await dopoConfermaScarto(azione)).toBe(va);
    expect(conferma).toHaveBeenCalledWith(traduci("common.confirmDiscard"), opzioniConferma());
    expect(azione).toHaveBeenCalledTimes(va ? 1 : 0);
    // Edits given up count no more; kept ones still do.
    expect(ciSonoModifiche()).toBe(!va);
  });

  it("asks one question for two ways out taken while it is open", async () => {
    segnaModificato("modulo-1", true);
    let rispondi: (v: boolean) => void = () => {};
    conferma.mockReturnValue(new Promise<boolean>((r) => (rispondi = r)) as unknown as boolean);
    const prima = dopoConfermaScarto(() => {});
    const seconda = dopoConfermaScarto(() => {});
    rispondi(false);
    expect([await prima, await seconda]).toEqual([false, false]);
    expect(conferma).toHaveBeenCalledOnce();
  });

  it("guards navigation: another screen only after the user agrees", async () => {
    segnaModificato("modulo-1", true);
    conferma.mockReturnValue(false);
    useNavigazione.leggi().vai("lopa");
    await Promise.resolve();
    await Promise.resolve();
    expect(useNavigazione.leggi().schermata).toBe("hazards");
    conferma.mockReturnValue(true);
    useNavigazione.leggi().vai("lopa", 4);
    await vi.waitFor(() => expect(useNavigazione.leggi().schermata).toBe("lopa"));
    expect(useNavigazione.leggi().apriId).toBe(4);
    // With nothing edited the screen changes at once.
    useNavigazione.leggi().vai("sifs");
    expect(useNavigazione.leggi().schermata).toBe("sifs");
  });

  it("forgets a form that goes away", () => {
    segnaModificato("modulo-1", true);
    segnaModificato("modulo-2", true);
    segnaModificato("modulo-1", false);
    expect(ciSonoModifiche()).toBe(true);
    segnaModificato("modulo-2", false);
    expect(ciSonoModifiche()).toBe(false);
  });
});

// A form with one box; `reimposta` decides whether it starts again after a discard.
function Modulo({ salvato, reimposta }: { salvato: string; reimposta: boolean }) {
  const [valore, setValore] = useState(salvato);
  useModificheNonSalvate(valore !== salvato, reimposta ? () => setValore(salvato) : undefined);
  return createElement("input", {
    "data-box": "",
    value: valore,
    onChange: (e: { target: { value: string } }) => setValore(e.target.value),
  });
}

describe("a discard the user agreed to while the forms stay on screen", () => {
  it.each([
    ["starts again from the stored value", true, "stored", false],
    ["keeps a form that cannot start again guarded", false, "typed", true],
  ])("%s", async (_, reimposta, dopo, ancoraModificato) => {
    const { container } = render(createElement(Modulo, { salvato: "stored", reimposta }));
    const box = container.querySelector<HTMLInputElement>("[data-box]")!;
    fireEvent.change(box, { target: { value: "typed" } });
    expect(ciSonoModifiche()).toBe(true);
    // Another language keeps the screen: the action changes nothing on it.
    await act(async () => {
      expect(await dopoConfermaScarto(() => {})).toBe(true);
    });
    expect(box.value).toBe(dopo);
    expect(ciSonoModifiche()).toBe(ancoraModificato);
  });
});

describe("the window's close button", () => {
  it("is asked about while a form holds edits: No keeps the window and the edits, Yes closes", async () => {
    installaPonte();
    rispondiSempre(JSON.stringify({ ok: null }));
    messaggiInviati();
    const smetti = collegaChiusuraFinestra();
    try {
      // Without edits the window closes at once, without a question.
      expect(await richiestaChiusura()).toBe(true);
      expect(conferma).not.toHaveBeenCalled();

      segnaModificato("modulo-1", true);
      conferma.mockReturnValue(false);
      expect(await richiestaChiusura()).toBe(false);
      expect(conferma).toHaveBeenCalledWith(traduci("common.confirmDiscard"), opzioniConferma());
      expect(ciSonoModifiche()).toBe(true);

      conferma.mockReturnValue(Promise.resolve(true) as unknown as boolean);
      expect(await richiestaChiusura()).toBe(true);

      // The shell was told each time the page started and stopped holding edits.
      await vi.waitFor(() =>
        expect(
          messaggiInviati()
            .filter((m) => m.cmd === "finestra:modifiche")
            .map((m) => m.args),
        ).toEqual([{ presenti: true }, { presenti: false }]),
      );
    } finally {
      smetti();
    }
  });
});

// A form with one box inside the part "parte" of the screen, and one outside it.
function DueParti() {
  return createElement(
    "div",
    null,
    createElement(AmbitoModifiche, { id: "parte" }, createElement(Modulo, { salvato: "dentro", reimposta: true })),
    createElement(Modulo, { salvato: "fuori", reimposta: true }),
  );
}

describe("a way out of one part of the screen", () => {
  const boxes = () => [...document.querySelectorAll<HTMLInputElement>("[data-box]")];

  it("asks only about the forms inside it, and gives up only those", async () => {
    render(createElement(DueParti));
    const [dentro, fuori] = boxes();
    fireEvent.change(fuori, { target: { value: "typed outside" } });
    // Nothing edited inside: the way out goes at once.
    const azione = vi.fn();
    expect(await dopoConfermaScarto(azione, "parte")).toBe(true);
    expect(conferma).not.toHaveBeenCalled();
    expect(ciSonoModifiche("parte")).toBe(false);

    fireEvent.change(dentro, { target: { value: "typed inside" } });
    expect(ciSonoModifiche("parte")).toBe(true);
    conferma.mockReturnValue(false);
    expect(await dopoConfermaScarto(azione, "parte")).toBe(false);
    expect(dentro.value).toBe("typed inside");
    conferma.mockReturnValue(true);
    await act(async () => {
      expect(await dopoConfermaScarto(azione, "parte")).toBe(true);
    });
    expect(conferma).toHaveBeenCalledTimes(2);
    expect(azione).toHaveBeenCalledTimes(2);
    // The part starts again; the form outside keeps its text and stays guarded.
    expect(dentro.value).toBe("dentro");
    expect(fuori.value).toBe("typed outside");
    expect(ciSonoModifiche("parte")).toBe(false);
    expect(ciSonoModifiche()).toBe(true);
  });
});

// A dialog over a form whose values its drawer keeps (`modulo`), or with a form inside.
function ConDialogo({ dentro, onChiudi }: { dentro: boolean; onChiudi: () => void }) {
  const { valori, imposta, id } = useValoriModulo({ testo: "stored" });
  const box = (value: string, onChange: (v: string) => void) =>
    createElement("input", {
      "data-box": "",
      value,
      onChange: (e: { target: { value: string } }) => onChange(e.target.value),
    });
  return createElement(
    Dialogo,
    { aperto: true, onChiudi, titolo: "Dialog", modulo: dentro ? undefined : id },
    dentro
      ? createElement(Modulo, { salvato: "stored", reimposta: true })
      : box(valori.testo, (v) => imposta("testo", v)),
    createElement(AnnullaDialogo, null),
  );
}

describe("a dialog", () => {
  it.each([
    ["a form inside it", true],
    ["the form its drawer keeps", false],
  ])("asks before its close button, Escape and Cancel throw away %s", async (_, dentro) => {
    const onChiudi = vi.fn();
    render(createElement(ConDialogo, { dentro, onChiudi }));
    const chiudi = () => document.querySelector<HTMLButtonElement>('[data-azione="chiudi-dialogo"]')!;
    const annulla = () => document.querySelector<HTMLButtonElement>('[data-azione="annulla-dialogo"]')!;
    // Unedited: closed at once.
    fireEvent.click(annulla());
    await vi.waitFor(() => expect(onChiudi).toHaveBeenCalledOnce());
    expect(conferma).not.toHaveBeenCalled();

    const box = document.querySelector<HTMLInputElement>("[data-box]")!;
    fireEvent.change(box, { target: { value: "typed" } });
    conferma.mockReturnValue(false);
    for (const uscita of [
      () => fireEvent.click(chiudi()),
      () => fireEvent.keyDown(box, { key: "Escape" }),
      () => fireEvent.click(annulla()),
    ]) {
      uscita();
      await act(async () => {});
    }
    expect(conferma).toHaveBeenCalledTimes(3);
    expect(onChiudi).toHaveBeenCalledOnce();
    expect(box.value).toBe("typed");
    conferma.mockReturnValue(true);
    fireEvent.click(chiudi());
    await vi.waitFor(() => expect(onChiudi).toHaveBeenCalledTimes(2));
    // The form still drawn starts again from its stored value.
    await vi.waitFor(() => expect(ciSonoModifiche()).toBe(false));
    expect(box.value).toBe("stored");
  });
});
