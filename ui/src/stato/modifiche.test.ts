import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { ciSonoModifiche, dopoConfermaScarto, segnaModificato, useModifiche } from "./modifiche";
import { useNavigazione } from "./navigazione";

let conferma: MockInstance<(messaggio?: string) => boolean>;
beforeEach(() => {
  useLingua.leggi().imposta("en");
  useModifiche.scrivi({ modificati: new Set() });
  useNavigazione.scrivi({ schermata: "hazards", apriId: null });
  conferma = vi.spyOn(window, "confirm").mockReturnValue(true);
});
afterEach(() => conferma.mockRestore());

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
    expect(conferma).toHaveBeenCalledWith(traduci("common.confirmDiscard"));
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
