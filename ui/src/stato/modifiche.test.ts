import { opzioniConferma } from "../ponte";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { createElement, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { installaPonte, messaggiInviati, richiestaChiusura, rispondiSempre } from "../prova/ponteSimulato";
import {
  ciSonoModifiche,
  collegaChiusuraFinestra,
  dopoConfermaScarto,
  segnaModificato,
  useModifiche,
  useModificheNonSalvate,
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
