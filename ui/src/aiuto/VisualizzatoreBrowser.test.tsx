import { cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import * as ponte from "../ponte";
import { caricaDocumento } from "./documenti";
import { Visualizzatore } from "./Visualizzatore";

// The viewer in a plain browser page, without the desktop shell and its bridge.

vi.mock("./documenti", async (originale) => {
  const vero = await originale<typeof import("./documenti")>();
  return { ...vero, caricaDocumento: vi.fn(vero.caricaDocumento) };
});

afterEach(cleanup);

describe("viewer outside the desktop shell", () => {
  it("opens links in browser windows, listens to no shell event and falls back to the system theme", async () => {
    vi.mocked(caricaDocumento).mockResolvedValue(
      "# Outside\n\n[web](https://www.iec.ch/) [guide](guida-iec.en.md#58-lopa)\n\n## 1. One",
    );
    const ascolta = vi.spyOn(ponte, "ascoltaEvento");
    const apri = vi.spyOn(window, "open").mockReturnValue(null);
    document.documentElement.setAttribute("data-theme", "dark");
    window.history.replaceState(null, "", "/index.html?doc=manuale&lang=it");
    render(<Visualizzatore doc="manuale" lingua="it" />);
    await waitFor(() => expect(document.querySelector("article h1")?.textContent).toBe("Outside"));
    await waitFor(() => expect(document.documentElement.getAttribute("data-theme")).toBe("light"));
    expect(document.title).toBe("Manuale utente — Velmaro");
    expect(ponte.nellaShell()).toBe(false);
    expect(ascolta).not.toHaveBeenCalled();

    expect(fireEvent.click(document.querySelector('a[href="https://www.iec.ch/"]')!)).toBe(false);
    expect(apri).toHaveBeenLastCalledWith("https://www.iec.ch/", "_blank", "noopener,noreferrer");
    fireEvent.click(document.querySelector('a[href="guida-iec.en.md#58-lopa"]')!);
    expect(apri).toHaveBeenLastCalledWith("/index.html?doc=guida-iec&lang=en#58-lopa", "velmaro-guida-iec");
  });
});
