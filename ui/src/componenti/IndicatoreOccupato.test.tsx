import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { invocaComando } from "../ponte";
import { installaPonte, rispondi } from "../prova/ponteSimulato";
import { IndicatoreOccupato, RITARDO_OCCUPATO_MS, conTestoOccupato } from "./IndicatoreOccupato";

beforeAll(installaPonte);
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

// Every message waits for an answer given by the test.
function rispostaInSospeso(): () => void {
  let rilascia: () => void = () => {};
  rispondi(
    () =>
      new Promise<string>((r) => {
        rilascia = () => r('{"ok":null}');
      }),
  );
  return () => rilascia();
}

const marcatore = () => document.querySelector("[data-occupato]");

describe("busy marker", () => {
  it("shows while a command has waited a moment for its answer, and goes with the answer", async () => {
    vi.useFakeTimers();
    const rilascia = rispostaInSospeso();
    render(<IndicatoreOccupato />);
    let risposta!: Promise<unknown>;
    await act(async () => {
      risposta = invocaComando("versione");
    });
    await act(async () => vi.advanceTimersByTime(RITARDO_OCCUPATO_MS - 1));
    expect(marcatore()).toBeNull();
    await act(async () => vi.advanceTimersByTime(1));
    expect(marcatore()?.textContent).toBe("Loading…");
    expect(document.documentElement.getAttribute("aria-busy")).toBe("true");
    // The page still reacts while it waits: the marker is a state, not a block.
    await act(async () => {
      rilascia();
      await risposta;
    });
    expect(marcatore()).toBeNull();
    expect(document.documentElement.hasAttribute("aria-busy")).toBe(false);
  });

  it("says what a piece of work does while it lasts, then what it says for any other", async () => {
    vi.useFakeTimers();
    const rilascia = rispostaInSospeso();
    render(<IndicatoreOccupato />);
    let risposta!: Promise<unknown>;
    await act(async () => {
      risposta = conTestoOccupato("project.updating", () => invocaComando("progetto_apri", { percorso: "a" }));
    });
    await act(async () => vi.advanceTimersByTime(RITARDO_OCCUPATO_MS));
    expect(marcatore()?.textContent).toBe("Updating the project file to this version…");
    await act(async () => {
      rilascia();
      await risposta;
    });
    expect(marcatore()).toBeNull();
    const rilasciaAltro = rispostaInSospeso();
    await act(async () => {
      risposta = invocaComando("versione");
    });
    await act(async () => vi.advanceTimersByTime(RITARDO_OCCUPATO_MS));
    expect(marcatore()?.textContent).toBe("Loading…");
    await act(async () => {
      rilasciaAltro();
      await risposta;
    });
  });

  it("a file dialog waiting for the user never shows it", async () => {
    vi.useFakeTimers();
    const rilascia = rispostaInSospeso();
    render(<IndicatoreOccupato />);
    await act(async () => {
      void invocaComando("dialog:apri", { options: {} });
    });
    await act(async () => vi.advanceTimersByTime(RITARDO_OCCUPATO_MS * 10));
    expect(marcatore()).toBeNull();
    rilascia();
  });
});
