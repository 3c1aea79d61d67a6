import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ErroreComando, invocaComando } from "./ponte";
import { installaPonte, messaggiInviati, rispondiSempre } from "./prova/ponteSimulato";

beforeAll(installaPonte);
beforeEach(() => {
  messaggiInviati();
});

describe("invocaComando", () => {
  it.each([
    ["a text", '{"ok":"0.1.0"}', "0.1.0"],
    ["JSON null", '{"ok":null}', null],
    ["an object", '{"ok":{"percorso":null,"attore":null,"modificheNonSalvate":0}}', { percorso: null, attore: null, modificheNonSalvate: 0 }],
    ["raw bytes", '{"byte":"AAEC/w=="}', new Uint8Array([0, 1, 2, 255])],
    ["no bytes", '{"byte":""}', new Uint8Array([])],
  ])("resolves with %s", async (_caso, risposta, atteso) => {
    rispondiSempre(risposta);
    await expect(invocaComando("versione")).resolves.toEqual(atteso);
  });

  it("sends the name and the argument object, an empty one when none is given", async () => {
    rispondiSempre('{"ok":null}');
    await invocaComando("versione");
    await invocaComando("entita_leggi", { tabella: "sif", id: 3 });
    expect(messaggiInviati()).toEqual([
      { cmd: "versione", args: {} },
      { cmd: "entita_leggi", args: { tabella: "sif", id: 3 } },
    ]);
  });

  it.each([
    ["with params", '{"err":{"key":"auth.password_too_short","params":{"min":4}}}', "auth.password_too_short", { min: 4 }],
    ["without params", '{"err":{"key":"db.busy"}}', "db.busy", {}],
  ])("turns an error record %s into an ErroreComando", async (_caso, risposta, chiave, params) => {
    rispondiSempre(risposta);
    const errore = await invocaComando("versione").catch((e: unknown) => e);
    expect(errore).toBeInstanceOf(ErroreComando);
    expect(errore).toBeInstanceOf(Error);
    expect(errore).toMatchObject({ key: chiave, params, message: chiave });
  });

  it("passes the shell's own rejection text on unchanged", async () => {
    rispondiSempre('{"err":"Command sync_stato not found"}');
    await expect(invocaComando("sync_stato")).rejects.toBe("Command sync_stato not found");
  });
});
