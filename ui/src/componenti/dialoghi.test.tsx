import { cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { useState, type ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { impostaTraduttore } from "../ponte";
import { CampoData, CampoNumero } from "../registri/campi/CampiTesto";
import { NumeroScientifico } from "../registri/campi/NumeroScientifico";
import { useApp } from "../stato/app";
import { ciSonoModifiche, useModifiche } from "../stato/modifiche";
import { DialogoTransizione } from "./Dettaglio";
import { AnnullaDialogo, CasellaSpunta, Dialogo, Input, Select, Textarea } from "./ui";

// Every dialog of the interface asks before it drops what the user typed, on every way
// out, whatever box the text is in. The dialogs are found in the code: each one is the
// shared dialog (no other way to draw one exists); that none has a way of its own out past
// the question, however it is written, is the lint rule's work (dialoghiRegole.test.ts).
// The shared dialog then asks for every kind of box, as the text changes, before the box
// is left.

// ---- the dialogs found in the code

const SORGENTI = import.meta.glob<string>(["../**/*.{ts,tsx}", "!../**/*.test.{ts,tsx}", "!../prova/**"], {
  query: "?raw",
  import: "default",
  eager: true,
});

/** The text from `inizio` (an opening "<" or "{") to its matching close, braces and tags counted. */
function finoAllaChiusura(testo: string, inizio: number): string {
  let graffe = 0;
  for (let i = inizio; i < testo.length; i++) {
    const c = testo[i];
    if (c === "{") graffe++;
    else if (c === "}") graffe--;
    else if (c === ">" && graffe === 0 && testo[i - 1] !== "=") return testo.slice(inizio, i + 1);
  }
  return testo.slice(inizio);
}

/** The component (a top-level function) around position `i` of a file: its name and its text. */
function componenteIntorno(testo: string, i: number): { nome: string; corpo: string } {
  const inizi = [...testo.matchAll(/^(?:export )?(?:async )?function (\w+)/gm)];
  const proprio = inizi.filter((m) => (m.index ?? 0) <= i).at(-1);
  const dopo = inizi.find((m) => (m.index ?? 0) > i);
  const da = proprio?.index ?? 0;
  return { nome: proprio?.[1] ?? "(module)", corpo: testo.slice(da, dopo?.index ?? testo.length) };
}

interface DialogoTrovato {
  dove: string;
  apertura: string;
  corpo: string;
}

function dialoghiNelCodice(): DialogoTrovato[] {
  const out: DialogoTrovato[] = [];
  for (const [file, testo] of Object.entries(SORGENTI)) {
    for (const m of testo.matchAll(/<Dialogo\b/g)) {
      const i = m.index ?? 0;
      const { nome, corpo } = componenteIntorno(testo, i);
      out.push({ dove: `${file.replace(/^\.\.\//, "")} ${nome}`, apertura: finoAllaChiusura(testo, i), corpo });
    }
  }
  return out;
}

/** The expression a JSX attribute is given, such as `p.onChiudi` for onChiudi={p.onChiudi}. */
function attributo(apertura: string, nome: string): string | undefined {
  const m = new RegExp(`\\b${nome}=\\{`).exec(apertura);
  if (!m) return new RegExp(`\\s${nome}(?=[\\s/>])`).test(apertura) ? "true" : undefined;
  // The expression runs to the brace that closes the one opening it.
  let graffe = 1;
  const da = m.index + m[0].length;
  for (let i = da; i < apertura.length; i++) {
    if (apertura[i] === "{") graffe++;
    else if (apertura[i] === "}" && --graffe === 0) return apertura.slice(da, i);
  }
  return undefined;
}

describe("the dialogs found in the code", () => {
  const trovati = dialoghiNelCodice();

  it("are many, and every one is the shared dialog: no other part draws a dialog", () => {
    expect(trovati.length).toBeGreaterThan(25);
    for (const [file, testo] of Object.entries(SORGENTI)) {
      if (file === "./ui.tsx") continue;
      expect(testo, file).not.toMatch(/@radix-ui\/react-dialog|<dialog\b|role="dialog"|aria-modal/);
    }
  });

  it("keep what is typed after closing only when they stay drawn while closed", () => {
    for (const d of trovati) {
      if (attributo(d.apertura, "conservaValori") === undefined) continue;
      // Drawn with a constant "open" the dialog goes with its values: it must ask then.
      expect(attributo(d.apertura, "aperto"), d.dove).not.toBe("true");
    }
  });
});

// ---- the shared dialog asks for every kind of box, as the text changes

let domanda: MockInstance<(messaggio?: string) => boolean>;

beforeEach(() => {
  impostaTraduttore(traduci);
  useLingua.scrivi({ lingua: "en" });
  domanda = vi.spyOn(window, "confirm").mockReturnValue(false);
});

afterEach(() => {
  cleanup();
  domanda.mockRestore();
  useModifiche.scrivi({ modificati: new Set<string>(), scarti: 0, ambitoScarto: null });
});

/** A dialog holding one box, open until one of its ways out is allowed to close it. */
function Prova(p: { campo: (valore: unknown, cambia: (v: unknown) => void) => ReactNode; onChiudi: () => void }) {
  const [aperto, setAperto] = useState(true);
  const [valore, setValore] = useState<unknown>(null);
  return (
    <Dialogo
      aperto={aperto}
      titolo="Prova"
      onChiudi={() => {
        setAperto(false);
        p.onChiudi();
      }}
      piede={<AnnullaDialogo />}
    >
      <div data-campo-prova="">{p.campo(valore, setValore)}</div>
    </Dialogo>
  );
}

const casella = () =>
  document.querySelector<HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement>(
    "[data-campo-prova] :is(input, textarea, select)",
  )!;

/** Typing as a user does: the box is reached, then its content changes. */
function scrivi(valore: string) {
  const el = casella();
  fireEvent.focusIn(el);
  if (el instanceof HTMLInputElement && el.type === "checkbox") fireEvent.click(el);
  else fireEvent.change(el, { target: { value: valore } });
}

const CAMPI: { nome: string; testo: string; campo: (v: unknown, c: (v: unknown) => void) => ReactNode }[] = [
  {
    nome: "a text",
    testo: "typed",
    campo: (v, c) => <Input value={String(v ?? "")} onChange={(e) => c(e.target.value)} />,
  },
  {
    nome: "a text area",
    testo: "typed",
    campo: (v, c) => <Textarea value={String(v ?? "")} onChange={(e) => c(e.target.value)} />,
  },
  {
    nome: "a select",
    testo: "b",
    campo: (v, c) => (
      <Select value={String(v ?? "")} onChange={(e) => c(e.target.value)}>
        <option value="">—</option>
        <option value="b">B</option>
      </Select>
    ),
  },
  { nome: "a tick", testo: "", campo: (v, c) => <CasellaSpunta checked={v === true} onChange={c} label="Tick" /> },
  { nome: "a number, not yet left", testo: "12.5", campo: (v, c) => <CampoNumero valore={v} onChange={c} /> },
  {
    nome: "a percentage, not yet left",
    testo: "5",
    campo: (v, c) => <CampoNumero valore={v} scala={100} dopo="%" onChange={c} />,
  },
  {
    nome: "a number in exponent form, not yet left",
    testo: "1e-3",
    campo: (v, c) => <NumeroScientifico valore={typeof v === "number" ? v : null} onChange={c} />,
  },
  { nome: "a date, not yet left", testo: "14/01/2026", campo: (v, c) => <CampoData valore={v} onChange={c} /> },
  {
    nome: "a plain page box",
    testo: "typed",
    campo: (v, c) => <input value={String(v ?? "")} onChange={(e) => c(e.target.value)} />,
  },
];

const USCITE: { nome: string; via: () => void }[] = [
  { nome: "Escape", via: () => fireEvent.keyDown(casella(), { key: "Escape" }) },
  {
    nome: "the close button",
    via: () => fireEvent.click(document.querySelector('[data-dialogo] [data-azione="chiudi-dialogo"]')!),
  },
  { nome: "Cancel", via: () => fireEvent.click(document.querySelector('[data-azione="annulla-dialogo"]')!) },
  {
    nome: "a click outside",
    via: () => fireEvent.pointerDown(document.querySelector(".fixed.inset-0.z-40") ?? document.body),
  },
];

const aperto = () => document.querySelector("[data-dialogo]") !== null;

describe("the shared dialog", () => {
  for (const campo of CAMPI) {
    for (const uscita of USCITE) {
      it(`with ${campo.nome} typed, asks on ${uscita.nome}: "stay" keeps the text, "discard" leaves`, async () => {
        const chiuso = vi.fn();
        render(<Prova campo={campo.campo} onChiudi={chiuso} />);
        scrivi(campo.testo);
        const scritto = casella() instanceof HTMLInputElement ? (casella() as HTMLInputElement).checked : null;
        const testo = casella().value;
        // The window's close button asks too: the page holds an unsaved edit.
        await waitFor(() => expect(ciSonoModifiche()).toBe(true));
        uscita.via();
        await waitFor(() => expect(domanda).toHaveBeenCalledOnce());
        expect(domanda.mock.calls[0][0]).toBe(traduci("common.confirmDiscard"));
        await Promise.resolve();
        expect(aperto()).toBe(true);
        expect(casella().value).toBe(testo);
        if (scritto !== null) expect((casella() as HTMLInputElement).checked).toBe(scritto);
        expect(chiuso).not.toHaveBeenCalled();
        domanda.mockReturnValue(true);
        uscita.via();
        await waitFor(() => expect(chiuso).toHaveBeenCalledOnce());
        await waitFor(() => expect(aperto()).toBe(false));
        expect(ciSonoModifiche()).toBe(false);
      });
    }
  }

  it("asks nothing when nothing was typed, or what was typed was taken back, or only a search was typed", async () => {
    const chiuso = vi.fn();
    const { unmount } = render(<Prova campo={CAMPI[0].campo} onChiudi={chiuso} />);
    fireEvent.keyDown(casella(), { key: "Escape" });
    await waitFor(() => expect(chiuso).toHaveBeenCalledOnce());
    unmount();
    render(<Prova campo={CAMPI[0].campo} onChiudi={chiuso} />);
    scrivi("typed");
    expect(ciSonoModifiche()).toBe(true);
    scrivi("");
    expect(ciSonoModifiche()).toBe(false);
    fireEvent.click(document.querySelector('[data-azione="annulla-dialogo"]')!);
    await waitFor(() => expect(chiuso).toHaveBeenCalledTimes(2));
    cleanup();
    render(
      <Prova
        campo={(v, c) => <Input data-filtro="" value={String(v ?? "")} onChange={(e) => c(e.target.value)} />}
        onChiudi={chiuso}
      />,
    );
    scrivi("search");
    fireEvent.keyDown(casella(), { key: "Escape" });
    await waitFor(() => expect(chiuso).toHaveBeenCalledTimes(3));
    expect(domanda).not.toHaveBeenCalled();
  });

  it("counts no box that left the dialog (a step that went)", async () => {
    const { rerender } = render(<Prova campo={CAMPI[0].campo} onChiudi={() => {}} />);
    scrivi("typed");
    expect(ciSonoModifiche()).toBe(true);
    rerender(<Prova campo={() => <p>Done</p>} onChiudi={() => {}} />);
    await waitFor(() => expect(ciSonoModifiche()).toBe(false));
  });

  it("starts again after a write: what a save stored is no edit", async () => {
    render(<Prova campo={CAMPI[0].campo} onChiudi={() => {}} />);
    scrivi("typed");
    expect(ciSonoModifiche()).toBe(true);
    useApp.scrivi((s) => ({ revisione: s.revisione + 1 }));
    await waitFor(() => expect(ciSonoModifiche()).toBe(false));
    scrivi("typed again");
    expect(ciSonoModifiche()).toBe(true);
  });
});

describe("a workflow step's dialog (review, approval, implementation, return to draft)", () => {
  for (const uscita of USCITE) {
    it(`asks before ${uscita.nome} drops the typed comment, and writes nothing`, async () => {
      const esegui = vi.fn(async () => {});
      const chiuso = vi.fn();
      render(
        <DialogoTransizione
          titolo="Approve"
          suggerimento="Approve the SRS."
          etichettaCommento="Approval comments"
          tabella="srs"
          esegui={esegui}
          onChiudi={chiuso}
        />,
      );
      const commento = () => document.querySelector<HTMLTextAreaElement>("[data-commenti-azione]")!;
      fireEvent.focusIn(commento());
      fireEvent.change(commento(), { target: { value: "Looks right" } });
      // The window's close button asks while the comment is typed.
      await waitFor(() => expect(ciSonoModifiche()).toBe(true));
      const via =
        uscita.nome === "Escape"
          ? () => fireEvent.keyDown(commento(), { key: "Escape" })
          : uscita.nome === "Cancel"
            ? () => fireEvent.click(document.querySelector('[data-dialogo] [data-azione="annulla"]')!)
            : uscita.via;
      via();
      await waitFor(() => expect(domanda).toHaveBeenCalledOnce());
      expect(commento().value).toBe("Looks right");
      domanda.mockReturnValue(true);
      via();
      await waitFor(() => expect(chiuso).toHaveBeenCalledOnce());
      expect(esegui).not.toHaveBeenCalled();
    });
  }
});
