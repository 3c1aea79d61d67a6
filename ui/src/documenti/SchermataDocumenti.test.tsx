import { cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import type { Attore, Riga } from "../api";
import { traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { impostaTraduttore, opzioniConferma } from "../ponte";
import { installaPonte, rispondi, type Messaggio } from "../prova/ponteSimulato";
import { useApp } from "../stato/app";
import { useAvvisi } from "../stato/avvisi";
import { useNavigazione } from "../stato/navigazione";
import { SchermataDocumenti } from "./SchermataDocumenti";

const ok = (v: unknown) => JSON.stringify({ ok: v });

function attore(...ruoli: string[]): Attore {
  return { id: 5, uid: "u5", nome: "User 5", globalUid: "g-5", ruoli };
}

// ---- a back end holding one document in memory

let documento: Riga;
let inviati: Messaggio[];

beforeAll(() => {
  installaPonte();
  impostaTraduttore(traduci);
  rispondi((m) => {
    inviati.push(m);
    const a = (m.args ?? {}) as Record<string, never>;
    switch (m.cmd) {
      case "sessione":
        return ok({ percorso: "/p.velmaro", attore: useApp.leggi().attore, modificheNonSalvate: 0 });
      case "utenti_elenco":
        return ok([]);
      case "entita_elenco":
        return ok(a.tabella === "document" ? [documento] : []);
      case "documento_dettaglio":
        return ok({ documento, tabellaSottotipo: "document_procedure", sottotipo: null, sif: [], hazard: [] });
      case "documento_transizione":
        return ok(documento);
      case "documento_accessi":
        return ok([]);
      default:
        return `"Command ${m.cmd} not found"`;
    }
  });
});

let conferma: MockInstance<(messaggio?: string) => boolean>;
beforeEach(() => {
  inviati = [];
  documento = {
    id: 1,
    document_number: "PROCE-1",
    title: "Start-up",
    document_type: "procedure",
    status: "approved",
    file_sha256: null,
    file_name: "",
  };
  useLingua.leggi().imposta("en");
  useApp.scrivi({ attore: attore("project_manager"), revisione: 0 });
  useNavigazione.scrivi({ schermata: "documents", apriId: 1 });
  for (const v of useAvvisi.leggi().voci) useAvvisi.leggi().chiudi(v.id);
  conferma = vi.spyOn(window, "confirm").mockReturnValue(true);
});
afterEach(() => {
  cleanup();
  conferma.mockRestore();
});

const q = <T extends Element = HTMLElement>(css: string) => document.querySelector<T>(css);
const cmd = (nome: string) => inviati.filter((m) => m.cmd === nome).map((m) => m.args as Riga);
const azioni = () =>
  [...document.querySelectorAll<HTMLElement>("[data-azione-documento]")].map((e) => e.dataset.azioneDocumento);

async function aperto() {
  render(<SchermataDocumenti />);
  await waitFor(() => expect(q('[data-modulo="document"] [data-campo="title"] input')).not.toBeNull());
}

describe("documents screen", () => {
  it("records the view at the first load only, and asks before starting a new revision, without comments", async () => {
    await aperto();
    fireEvent.click(q('[data-scheda="workflow"]')!);
    await waitFor(() => expect(azioni()).toEqual(["activate", "archive", "new_revision", "obsolete"]));
    expect(q("[data-commenti-flusso]")).toBeNull();
    fireEvent.click(q('[data-azione-documento="new_revision"]')!);
    await waitFor(() => expect(cmd("documento_transizione")).toHaveLength(1));
    expect(conferma).toHaveBeenCalledWith(traduci("documents.confirm.new_revision"), opzioniConferma());
    expect(cmd("documento_transizione")[0]).toEqual({ id: 1, azione: "new_revision", commenti: null });
    await waitFor(() => expect(cmd("documento_dettaglio")).toHaveLength(2));
    expect(cmd("documento_dettaglio").map((a) => a.registraVista)).toEqual([true, false]);
  });

  it("declined confirmation sends nothing", async () => {
    conferma.mockReturnValue(false);
    await aperto();
    fireEvent.click(q('[data-scheda="workflow"]')!);
    await waitFor(() => expect(azioni()).toContain("obsolete"));
    fireEvent.click(q('[data-azione-documento="obsolete"]')!);
    await waitFor(() =>
      expect(conferma).toHaveBeenCalledWith(traduci("documents.confirm.obsolete"), opzioniConferma()),
    );
    expect(cmd("documento_transizione")).toHaveLength(0);
  });

  it("shows a team member no writing control", async () => {
    useApp.scrivi({ attore: attore("team_member") });
    await aperto();
    expect(q('[data-azione="nuovo-documento"], [data-azione="elimina"], [data-azione="salva"]')).toBeNull();
    expect(q<HTMLInputElement>('[data-modulo="document"] [data-campo="title"] input')!.disabled).toBe(true);
    fireEvent.click(q('[data-scheda="workflow"]')!);
    await waitFor(() => expect(q("[data-scheda-flusso]")).not.toBeNull());
    expect(azioni()).toEqual([]);
  });
});
