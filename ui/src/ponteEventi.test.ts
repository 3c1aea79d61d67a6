import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { ascoltaEvento } from "./ponte";
import { consegnaEvento, installaPonte } from "./prova/ponteSimulato";

// Events sent to this window, through the shell's real page script and delivery script.

beforeAll(installaPonte);

const smettiTutti: (() => void)[] = [];
function ascolta(evento: string, f: (dati: unknown) => void): () => void {
  const smetti = ascoltaEvento(evento, f);
  smettiTutti.push(smetti);
  return smetti;
}
afterEach(() => {
  for (const s of smettiTutti.splice(0)) s();
});

describe("ascoltaEvento", () => {
  it("delivers the data intact to the listeners of that event only, in the order they were added", () => {
    const ricevuti: [string, unknown][] = [];
    ascolta("aiuto:vai", (d) => ricevuti.push(["a", d]));
    ascolta("aiuto:vai", (d) => ricevuti.push(["b", d]));
    ascolta("altro", (d) => ricevuti.push(["altro", d]));
    const dati = {
      testo: "virgolette \" e ' barre \\ </script> <!-- ${x} `y` è ü 🙂 \u2028 fine",
      numeri: [1, 2.5, -3e-7, null, true],
      annidato: { vuoto: {} },
    };
    consegnaEvento("aiuto:vai", dati);
    consegnaEvento("nessuno", { x: 1 });
    expect(ricevuti).toEqual([
      ["a", dati],
      ["b", dati],
    ]);
  });

  it.each([
    ["null", null],
    ["a text", "solo testo"],
    ["a number", 42],
    ["an array", [1, "due"]],
  ])("delivers %s as data", (_caso, dati) => {
    const ricevuti: unknown[] = [];
    ascolta("e", (d) => ricevuti.push(d));
    consegnaEvento("e", dati);
    expect(ricevuti).toEqual([dati]);
  });

  it("the returned function stops one listener, once; the same function added twice is two listeners", () => {
    const ricevuti: string[] = [];
    const f = (d: unknown) => ricevuti.push(String(d));
    const smettiPrimo = ascolta("e", f);
    ascolta("e", f);
    consegnaEvento("e", "uno");
    smettiPrimo();
    smettiPrimo();
    consegnaEvento("e", "due");
    expect(ricevuti).toEqual(["uno", "uno", "due"]);
  });

  it("a listener stopped by an earlier one during a delivery is not called; one added during it waits for the next", () => {
    const ricevuti: string[] = [];
    let smettiSecondo: () => void = () => {};
    ascolta("e", (d) => {
      ricevuti.push(`primo ${String(d)}`);
      smettiSecondo();
      ascolta("e", (d2) => ricevuti.push(`nuovo ${String(d2)}`));
    });
    smettiSecondo = ascolta("e", (d) => ricevuti.push(`secondo ${String(d)}`));
    consegnaEvento("e", 1);
    expect(ricevuti).toEqual(["primo 1"]);
  });

  it("a listener that throws is reported as an uncaught error and the others still run", () => {
    // The page's reportError (the web view has it; the simulated page does not).
    const segnalati: unknown[] = [];
    vi.stubGlobal("reportError", (e: unknown) => segnalati.push(e));
    try {
      const ricevuti: unknown[] = [];
      const guasto = new Error("listener fault");
      ascolta("e", () => {
        throw guasto;
      });
      ascolta("e", (d) => ricevuti.push(d));
      consegnaEvento("e", { ok: true });
      expect(ricevuti).toEqual([{ ok: true }]);
      expect(segnalati).toEqual([guasto]);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("refuses a listener that is not a function", () => {
    expect(() => window.__vlm!.ascolta("e", "no" as unknown as () => void)).toThrow(TypeError);
  });

  it("the bridge object stays frozen and in place", () => {
    const ponte = window.__vlm!;
    expect(Object.isFrozen(ponte)).toBe(true);
    expect(Object.getOwnPropertyDescriptor(window, "__vlm")).toMatchObject({ writable: false, configurable: false });
    expect(typeof ponte.ascolta).toBe("function");
  });
});
