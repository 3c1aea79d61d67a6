import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useLingua } from "../catalogo/lingua";
import { AnteprimaPdf } from "./AnteprimaPdf";

// A stand-in for the PDF library: a file is a list of page heights in its first bytes;
// a file starting with 0 cannot be read; one starting with 1 opens only when `apri` is
// called. It records what it was given, what it drew and what it closed.
const aperti: Uint8Array[] = [];
let apri: () => void = () => {};
const chiusi: number[] = [];
const disegnati: [number, number][] = [];
vi.mock("./motorePdf", () => ({
  apriPdf: (byte: Uint8Array) => {
    aperti.push(byte);
    const numero = aperti.length;
    const attesa = byte[0] === 1 ? new Promise<void>((r) => (apri = r)) : Promise.resolve();
    return {
      documento:
        byte[0] === 0
          ? Promise.reject(new Error("Invalid PDF structure."))
          : attesa.then(() => ({
              pagine: byte.length,
              pagina: async (n: number) => ({
                larghezza: 100,
                altezza: byte[n - 1],
                disegna: (canvas: HTMLCanvasElement) => {
                  disegnati.push([numero, n]);
                  canvas.setAttribute("data-prova", `${numero}-${n}`);
                  return { fatto: Promise.resolve(), annulla: () => {} };
                },
              }),
              chiudi: () => chiusi.push(numero),
            })),
      annulla: () => {},
    };
  },
}));

const larghezza = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "clientWidth");
beforeAll(() => {
  // The scroll area is 500 px wide: pages of 440 px.
  Object.defineProperty(HTMLElement.prototype, "clientWidth", { configurable: true, get: () => 500 });
});
afterAll(() => {
  if (larghezza) Object.defineProperty(HTMLElement.prototype, "clientWidth", larghezza);
});
beforeEach(() => {
  useLingua.leggi().imposta("en");
  aperti.length = 0;
  chiusi.length = 0;
  disegnati.length = 0;
});
afterEach(cleanup);

const pagine = () => [...document.querySelectorAll<HTMLElement>("[data-pagina]")];

describe("PDF preview", () => {
  it("shows the hint without bytes, then the pages of a file at the area's width", async () => {
    const { rerender } = render(<AnteprimaPdf byte={null} />);
    expect(screen.getByText("Add sections or choose a standard print to see the preview.")).toBeTruthy();
    const file = new Uint8Array([141, 141, 70]);
    rerender(<AnteprimaPdf byte={file} />);
    await screen.findByText("3 pages");
    expect(pagine().map((p) => [p.style.width, p.style.height])).toEqual([
      ["440px", "620px"],
      ["440px", "620px"],
      ["440px", "308px"],
    ]);
    // The library got a copy: the caller's bytes stay its own.
    expect(aperti[0]).toEqual(file);
    expect(aperti[0]).not.toBe(file);
    // Without room to see (no layout here) only the first page is drawn.
    expect(disegnati).toEqual([[1, 1]]);
    expect(document.querySelector('[data-pagina="1"] canvas')?.getAttribute("data-prova")).toBe("1-1");
    expect(document.querySelector("[data-anteprima-pdf]")?.getAttribute("data-dimensione")).toBe("3");
  });

  it("replaces the pages with those of new bytes and closes the old document", async () => {
    const { rerender } = render(<AnteprimaPdf byte={new Uint8Array([141, 141])} />);
    await screen.findByText("2 pages");
    rerender(<AnteprimaPdf byte={new Uint8Array([70, 70, 70, 70])} />);
    await screen.findByText("4 pages");
    expect(pagine()).toHaveLength(4);
    expect(chiusi).toEqual([1]);
    rerender(<AnteprimaPdf byte={null} />);
    await waitFor(() => expect(pagine()).toHaveLength(0));
    expect(chiusi).toEqual([1, 2]);
    expect(screen.getByText("Add sections or choose a standard print to see the preview.")).toBeTruthy();
  });

  it("closes its document and empties its canvases when it goes", async () => {
    const { unmount } = render(<AnteprimaPdf byte={new Uint8Array([141, 141])} />);
    await screen.findByText("2 pages");
    const canvas = document.querySelector<HTMLCanvasElement>('[data-pagina="1"] canvas');
    expect(canvas?.width).toBeGreaterThan(0);
    unmount();
    expect(chiusi).toEqual([1]);
    expect([canvas?.width, canvas?.height]).toEqual([0, 0]);
  });

  it("closes a document that opens after the preview went", async () => {
    const { unmount } = render(<AnteprimaPdf byte={new Uint8Array([1, 141])} />);
    await waitFor(() => expect(aperti).toHaveLength(1));
    unmount();
    apri();
    await waitFor(() => expect(chiusi).toEqual([1]));
    expect(disegnati).toEqual([]);
  });

  it("shows the library's message for a file it cannot read", async () => {
    render(<AnteprimaPdf byte={new Uint8Array([0, 1])} />);
    await screen.findByText("Invalid PDF structure.");
    expect(document.querySelector("[data-errore-anteprima]")).not.toBeNull();
    expect(document.querySelector("[data-pagine]")).toBeNull();
  });
});
