import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { impostaTraduttore } from "../ponte";
import { installaPonte, rispondi, type Messaggio } from "../prova/ponteSimulato";
import { useApp } from "../stato/app";
import { useAvvisi } from "../stato/avvisi";
import { creabile, nomeFileProposto } from "./DialogoNuovoProgetto";
import { FILTRI_PROGETTO, SchermataIniziale } from "./SchermataIniziale";

const RECENTI = ["/dati/impianto.velmaro", "C:\\progetti\\linea 2.velmaro"];
const ok = (v: unknown) => JSON.stringify({ ok: v });
const err = (key: string, params?: unknown) => JSON.stringify({ err: { key, params } });

const ANTEPRIMA_IMPORT = {
  nomeProgetto: "Plant",
  codiceProgetto: "PL/1",
  cliente: "",
  sito: "Ravenna",
  versioneFormato: null,
  conteggi: { hazard: 4, ce_matrix: 2 },
  utenti: ["anna", "bruno"],
  problemi: [
    { chiave: "quorvan.warning.code_changed", parametri: { entity: "hazard", from: "HZ-X", to: "HZ010" } },
    { chiave: "quorvan.warning.skipped", parametri: { entity: "srs", code: "SRS-1", error: "db.foreign_key" } },
    {
      chiave: "quorvan.warning.invalid_value",
      parametri: { entity: "ce_matrix", code: "CE-1", field: "safety_function", value: "x", replacement: "y" },
    },
  ],
};
const ESITO_IMPORT = {
  nomeProgetto: "Plant",
  codiceProgetto: "PL/1",
  conteggi: { hazard: 4, ce_matrix: 2, user_profile: 2 },
  avvisi: [],
  utentiSenzaPassword: ["anna", "bruno"],
  versionUid: "v1",
};

// A back end without a project: what the file dialogs choose and the answers of the
// project commands are set by each test.
const finto = {
  apri: null as string | null,
  salva: null as string | null,
  progettoApri: (_percorso: string) => ok(null),
  progettoCrea: (_args: Record<string, unknown>) => ok(null),
  esempio: (_args: Record<string, unknown>) =>
    ok({
      nomeProgetto: "Gas compression unit U-100",
      codiceProgetto: "EX-U100",
      conteggi: { sif: 6, hazard: 12 },
      utentiSenzaPassword: ["pm", "se1"],
      versionUid: "v1",
    }),
  anteprima: (_args: Record<string, unknown>) => ok(ANTEPRIMA_IMPORT),
  importa: (_args: Record<string, unknown>): string | Promise<string> => ok(ESITO_IMPORT),
};

const ESEMPIO = finto.esempio;

// Every message the page sent in this test, in order.
let inviati: Messaggio[] = [];

function installaBackEnd() {
  rispondi((m: Messaggio) => {
    inviati.push(m);
    const a = m.args as Record<string, unknown>;
    switch (m.cmd) {
      case "dialog:apri":
        return ok(finto.apri);
      case "dialog:salva":
        return ok(finto.salva);
      case "progetto_apri":
        return finto.progettoApri(a.percorso as string);
      case "progetto_da_aggiornare":
        return ok(false);
      case "progetto_crea":
        return finto.progettoCrea(a);
      case "progetto_crea_esempio":
        return finto.esempio(a);
      case "quorvan_anteprima":
        return finto.anteprima(a);
      case "quorvan_importa":
        return finto.importa(a);
      case "sessione":
        return ok({ percorso: null, attore: null, modificheNonSalvate: 0 });
      case "preferenze":
        return ok({ lingua: "en", tema: "system", libreria: null, recenti: RECENTI });
      default:
        return `"Command ${m.cmd} not found"`;
    }
  });
}

beforeAll(() => {
  installaPonte();
  impostaTraduttore(traduci);
});
beforeEach(() => {
  finto.apri = null;
  finto.salva = null;
  finto.progettoApri = () => ok(null);
  finto.progettoCrea = () => ok(null);
  finto.esempio = ESEMPIO;
  finto.anteprima = () => ok(ANTEPRIMA_IMPORT);
  finto.importa = () => ok(ESITO_IMPORT);
  installaBackEnd();
  useLingua.leggi().imposta("en");
  useApp.scrivi({ preferenze: { lingua: "en", tema: "system", libreria: null, recenti: RECENTI }, percorso: null });
  for (const v of useAvvisi.leggi().voci) useAvvisi.leggi().chiudi(v.id);
  inviati = [];
});
afterEach(cleanup);

const comandi = () => inviati.map((m) => m.cmd);
// Lets every pending answer and the work after it run.
const assesta = () => act(async () => new Promise((r) => setTimeout(r, 0)));
const avvisi = () => useAvvisi.leggi().voci.map((v) => `${v.tipo}:${v.testo}`);
const azione = (nome: string) => document.querySelector<HTMLButtonElement>(`[data-azione="${nome}"]`)!;
const campo = (nome: string) => document.querySelector<HTMLInputElement | HTMLTextAreaElement>(`[name="${nome}"]`)!;
const dialogo = () => screen.queryByRole("dialog");

// Opens the new-project dialog and types the texts given.
function compila(valori: Record<string, string>) {
  if (!dialogo()) fireEvent.click(azione("nuovo-progetto"));
  for (const [nome, valore] of Object.entries(valori)) fireEvent.change(campo(nome), { target: { value: valore } });
}

describe("start screen", () => {
  it("offers the five actions, the help documents and the recent projects in stored order", () => {
    render(<SchermataIniziale />);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Velmaro");
    const azioni = ["nuovo-progetto", "apri", "clona-hub", "importa-quorvan", "esempio"].map(
      (a) => azione(a).textContent,
    );
    expect(azioni).toEqual([
      "New project",
      "Open project…",
      "Clone from hub…",
      "Import from Quorvan…",
      "Example project…",
    ]);
    expect([...document.querySelectorAll("[data-aiuto]")].map((b) => b.textContent?.trim())).toEqual([
      "User manual",
      "IEC guide",
    ]);
    const recenti = [...document.querySelectorAll<HTMLElement>("[data-recente]")];
    expect(recenti.map((r) => r.dataset.recente)).toEqual(RECENTI);
    expect(recenti.map((r) => r.querySelector("span")?.textContent)).toEqual(["impianto.velmaro", "linea 2.velmaro"]);
  });

  it.each([[[]], [null]])("with recent list %j it says there are none", (recenti) => {
    useApp.scrivi({ preferenze: recenti === null ? null : { lingua: "en", tema: "system", libreria: null, recenti } });
    render(<SchermataIniziale />);
    expect(document.querySelector('[data-schermata="iniziale"] section p')?.textContent).toBe("No recent projects.");
  });

  it.each([
    ["opens", () => ok(null), [], ["progetto_da_aggiornare", "progetto_apri", "sessione", "preferenze"]],
    [
      "gives the file error as a notice and keeps the list",
      (p: string) => err("project.file_not_found", { path: p }),
      ["errore:File not found: /dati/impianto.velmaro"],
      ["progetto_da_aggiornare", "progetto_apri"],
    ],
  ])("a recent entry %s", async (_caso, risposta, attesi, chiamati) => {
    finto.progettoApri = risposta;
    render(<SchermataIniziale />);
    fireEvent.click(document.querySelector('[data-recente="/dati/impianto.velmaro"]')!);
    await waitFor(() => expect(comandi()).toEqual(chiamati));
    await assesta();
    expect(comandi()).toEqual(chiamati);
    expect(avvisi()).toEqual(attesi);
    expect(document.querySelectorAll("[data-recente]")).toHaveLength(2);
  });

  it.each([
    ["a cancelled dialog calls nothing", null, ["dialog:apri"]],
    [
      "a chosen file is opened",
      "/dati/altro.velmaro",
      ["dialog:apri", "progetto_da_aggiornare", "progetto_apri", "sessione", "preferenze"],
    ],
  ])("open project: %s", async (_caso, scelta, chiamati) => {
    finto.apri = scelta;
    render(<SchermataIniziale />);
    fireEvent.click(azione("apri"));
    await waitFor(() => expect(comandi()).toEqual(chiamati));
    await assesta();
    expect(comandi()).toEqual(chiamati);
  });

  it("the open dialog picks one project file, titled as its button", async () => {
    render(<SchermataIniziale />);
    fireEvent.click(azione("apri"));
    await waitFor(() =>
      expect(inviati).toEqual([
        {
          cmd: "dialog:apri",
          args: { options: { title: "Open project", multiple: false, directory: false, filters: FILTRI_PROGETTO } },
        },
      ]),
    );
  });

  it.each([
    ["clona-hub", "Clone from hub"],
    ["importa-quorvan", "Import from Quorvan"],
    ["esempio", "Example project"],
  ])("%s opens its dialog, and Cancel closes it", (nome, titolo) => {
    render(<SchermataIniziale />);
    fireEvent.click(azione(nome));
    expect(screen.getByRole("dialog").querySelector("h2")?.textContent).toBe(titolo);
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Cancel" }));
    expect(dialogo()).toBeNull();
  });
});

describe("new project", () => {
  it.each([
    [{}, true],
    [{ name: "   ", projectCode: "P-01" }, true],
    [{ name: "Impianto", projectCode: " \t " }, true],
    [{ name: "Impianto" }, true],
    [{ name: " Impianto ", projectCode: " P-01 " }, false],
  ])("with %j create is disabled: %s", (valori, disabilitato) => {
    render(<SchermataIniziale />);
    compila(valori);
    expect(azione("crea").disabled).toBe(disabilitato);
    expect(creabile({ name: "", projectCode: "", client: "", location: "", description: "", ...valori })).toBe(
      !disabilitato,
    );
  });

  it.each([
    ["P-01", "P-01.velmaro"],
    [" P 01 ", " P 01 .velmaro"],
    ["", "project.velmaro"],
  ])("the code %j proposes the file name %j", (codice, nome) => {
    expect(nomeFileProposto(codice)).toBe(nome);
  });

  it.each([["en"], ["it"]] as const)(
    "sends the five texts as typed with the interface language %s, then refreshes the session",
    async (lingua) => {
      finto.salva = "/dati/nuovo.velmaro";
      render(<SchermataIniziale />);
      act(() => useLingua.leggi().imposta(lingua));
      const valori = {
        name: "  Impianto Nord ",
        projectCode: " IN-01",
        client: "Cliente S.p.A. ",
        location: "",
        description: "Riga 1\n  riga 2 ",
      };
      compila(valori);
      fireEvent.click(azione("crea"));
      await waitFor(() => expect(dialogo()).toBeNull());
      await waitFor(() =>
        expect(inviati).toEqual([
          {
            cmd: "dialog:salva",
            args: {
              options: {
                title: traduci("newProject.chooseFile", undefined, lingua),
                defaultPath: " IN-01.velmaro",
                filters: FILTRI_PROGETTO,
              },
            },
          },
          { cmd: "progetto_crea", args: { percorso: "/dati/nuovo.velmaro", dati: { ...valori, lingua } } },
          { cmd: "sessione", args: {} },
          { cmd: "preferenze", args: {} },
        ]),
      );
      expect(avvisi()).toEqual([]);
    },
  );

  it("a cancelled save dialog sends nothing and keeps the dialog", async () => {
    render(<SchermataIniziale />);
    compila({ name: "Impianto", projectCode: "P-01" });
    fireEvent.click(azione("crea"));
    await waitFor(() => expect(comandi()).toEqual(["dialog:salva"]));
    await assesta();
    expect(comandi()).toEqual(["dialog:salva"]);
    expect(dialogo()).not.toBeNull();
    expect(campo("projectCode").value).toBe("P-01");
  });

  it("a file that exists is said in the dialog, which keeps the texts; the next try clears it", async () => {
    finto.salva = "/dati/esistente.velmaro";
    finto.progettoCrea = (a) => err("project.file_exists", { path: a.percorso });
    render(<SchermataIniziale />);
    compila({ name: "Impianto", projectCode: "P-01", client: "ACME" });
    fireEvent.click(azione("crea"));
    await waitFor(() =>
      expect(document.querySelector("[data-errore]")?.textContent).toBe(
        "A file already exists at /dati/esistente.velmaro.",
      ),
    );
    expect(comandi()).toEqual(["dialog:salva", "progetto_crea"]);
    expect(avvisi()).toEqual([]);
    expect(dialogo()).not.toBeNull();
    expect(["name", "projectCode", "client"].map((n) => campo(n).value)).toEqual(["Impianto", "P-01", "ACME"]);

    finto.salva = null;
    fireEvent.click(azione("crea"));
    await waitFor(() => expect(document.querySelector("[data-errore]")).toBeNull());
  });

  it("keeps the texts when cancelled and opened again", () => {
    render(<SchermataIniziale />);
    compila({ name: "Impianto", description: "Note" });
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(dialogo()).toBeNull();
    fireEvent.click(azione("nuovo-progetto"));
    expect([campo("name").value, campo("description").value]).toEqual(["Impianto", "Note"]);
    expect(screen.getByText(/^The project starts with the user admin/)).toBeTruthy();
  });
});

describe("example project", () => {
  it.each([["en" as const], ["it" as const]])("is created in %s and leads to the sign-in", async (lingua) => {
    useLingua.leggi().imposta(lingua);
    finto.salva = "/dati/esempio.velmaro";
    render(<SchermataIniziale />);
    fireEvent.click(azione("esempio"));
    fireEvent.click(azione("crea-esempio"));
    await waitFor(() => expect(document.querySelector("[data-esito-esempio]")).toBeTruthy());
    const crea = inviati.find((m) => m.cmd === "progetto_crea_esempio");
    expect(crea?.args).toEqual({ percorso: "/dati/esempio.velmaro", lingua });
    const salva = inviati.find((m) => m.cmd === "dialog:salva");
    expect((salva?.args as { options: { defaultPath: string } }).options.defaultPath).toBe("EX-U100-example.velmaro");
    expect(document.querySelector("[data-testo=fatto]")?.textContent).toContain("Gas compression unit U-100");
    expect(document.querySelector("[data-utenti-senza-password]")?.textContent).toBe("pm, se1");
    // The counts follow the alphabetical order of the labels of the interface language.
    const tabelle = [...document.querySelectorAll("[data-tabella]")].map((e) => e.getAttribute("data-tabella"));
    const etichette = tabelle.map((x) => traduci(`entity.${x}`, undefined, lingua));
    expect(etichette).toEqual([...etichette].sort((a, b) => a.localeCompare(b)));
    inviati = [];
    fireEvent.click(azione("vai-accesso"));
    await assesta();
    expect(comandi()).toContain("sessione");
    expect(dialogo()).toBeNull();
  });

  it("a cancelled save dialog creates nothing; a failure stays in the dialog", async () => {
    render(<SchermataIniziale />);
    fireEvent.click(azione("esempio"));
    fireEvent.click(azione("crea-esempio"));
    await assesta();
    expect(comandi()).toEqual(["dialog:salva"]);
    finto.salva = "/dati/esistente.velmaro";
    finto.esempio = () => err("project.file_exists", { path: "/dati/esistente.velmaro" });
    fireEvent.click(azione("crea-esempio"));
    await waitFor(() => expect(screen.getByText(/already exists/)).toBeTruthy());
    expect(document.querySelector("[data-esito-esempio]")).toBeNull();
    expect(azione("crea-esempio").disabled).toBe(false);
  });
});

describe("import from Quorvan", () => {
  const testo = (css: string) => document.querySelector(css)?.textContent ?? null;
  async function anteprima() {
    finto.apri = "/dati/export.zip";
    render(<SchermataIniziale />);
    fireEvent.click(azione("importa-quorvan"));
    fireEvent.click(azione("scegli-zip"));
    await waitFor(() => expect(document.querySelector("[data-anteprima-import]")).toBeTruthy());
  }

  it("previews the archive, imports it with the option as set and leads to the sign-in", async () => {
    finto.salva = "/dati/PL_1.velmaro";
    await anteprima();
    expect(inviati.find((m) => m.cmd === "quorvan_anteprima")?.args).toEqual({ percorso: "/dati/export.zip" });
    expect([testo("[data-campo=nome]"), testo("[data-campo=codice]"), testo("[data-campo=formato]")]).toEqual([
      "Plant",
      "PL/1",
      "not declared (Quorvan export)",
    ]);
    expect(testo("[data-utenti]")).toBe("anna, bruno");
    // Each issue in its catalogue text with tables and fields by their labels; the error of
    // a skipped item in its own text.
    expect([...document.querySelectorAll("[data-problemi] li")].map((l) => l.textContent)).toEqual([
      "Hazards HZ-X: the code is not valid or already used, imported as HZ010.",
      `SRS SRS-1 not imported: ${traduci("error.db.foreign_key")}`,
      "Cause & Effect matrices CE-1: Safety function “x” is not valid, replaced with “y”.",
    ]);
    fireEvent.click(screen.getByRole("checkbox"));
    fireEvent.click(azione("importa"));
    await waitFor(() => expect(document.querySelector("[data-esito-import]")).toBeTruthy());
    const salva = inviati.find((m) => m.cmd === "dialog:salva");
    expect((salva?.args as { options: { defaultPath: string } }).options.defaultPath).toBe("PL_1.velmaro");
    expect(inviati.find((m) => m.cmd === "quorvan_importa")?.args).toEqual({
      percorso: "/dati/export.zip",
      destinazione: "/dati/PL_1.velmaro",
      opzioni: { documentiDispositivi: false },
    });
    expect(testo("[data-testo=fatto]")).toBe(traduci("quorvan.done", { code: "PL/1" }));
    expect(testo("[data-utenti-senza-password]")).toBe("anna, bruno");
    inviati = [];
    fireEvent.click(azione("vai-accesso"));
    await assesta();
    expect(comandi()).toContain("sessione");
    expect(dialogo()).toBeNull();
  });

  it("an archive without issues says so; a cancelled save imports nothing", async () => {
    finto.anteprima = () => ok({ ...ANTEPRIMA_IMPORT, versioneFormato: 2, problemi: [] });
    await anteprima();
    expect(testo("[data-testo=nessun-problema]")).toBe("No issues found.");
    expect(document.querySelector("[data-problemi]")).toBeNull();
    expect(testo("[data-campo=formato]")).toBe("2");
    inviati = [];
    fireEvent.click(azione("importa"));
    await assesta();
    expect(comandi()).toEqual(["dialog:salva"]);
    expect(document.querySelector("[data-anteprima-import]")).toBeTruthy();
  });

  it("errors stay in the dialog: an unreadable archive, then a destination that exists", async () => {
    finto.anteprima = () => err("quorvan.not_an_export");
    finto.apri = "/dati/altro.zip";
    render(<SchermataIniziale />);
    fireEvent.click(azione("importa-quorvan"));
    fireEvent.click(azione("scegli-zip"));
    await waitFor(() => expect(testo("[data-errore]")).toBe(traduci("error.quorvan.not_an_export")));
    expect(azione("importa").disabled).toBe(true);

    finto.anteprima = () => ok(ANTEPRIMA_IMPORT);
    finto.importa = (a) => err("project.file_exists", { path: a.destinazione });
    finto.salva = "/dati/esistente.velmaro";
    fireEvent.click(azione("scegli-zip"));
    await waitFor(() => expect(document.querySelector("[data-anteprima-import]")).toBeTruthy());
    fireEvent.click(azione("importa"));
    await waitFor(() => expect(testo("[data-errore]")).toBe("A file already exists at /dati/esistente.velmaro."));
    expect(document.querySelector("[data-anteprima-import]")).toBeTruthy();
    expect(dialogo()).not.toBeNull();
  });

  it("asks before closing throws away the archive chosen: No keeps the preview, Yes starts again", async () => {
    const domanda = vi.spyOn(window, "confirm").mockReturnValue(false);
    try {
      await anteprima();
      fireEvent.keyDown(dialogo()!, { key: "Escape" });
      await waitFor(() => expect(domanda).toHaveBeenCalledOnce());
      expect(document.querySelector("[data-anteprima-import]")).toBeTruthy();
      domanda.mockReturnValue(true);
      fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
      await waitFor(() => expect(dialogo()).toBeNull());
      fireEvent.click(azione("importa-quorvan"));
      expect(document.querySelector("[data-anteprima-import]")).toBeNull();
      // Nothing chosen: closed at once.
      fireEvent.keyDown(dialogo()!, { key: "Escape" });
      await waitFor(() => expect(dialogo()).toBeNull());
      expect(domanda).toHaveBeenCalledTimes(2);
    } finally {
      domanda.mockRestore();
    }
  });

  it("cannot be closed while the import runs, and shows that it runs", async () => {
    let finisci: (r: string) => void = () => {};
    finto.importa = () => new Promise<string>((r) => (finisci = r));
    finto.salva = "/dati/PL_1.velmaro";
    await anteprima();
    fireEvent.click(azione("importa"));
    await waitFor(() => expect(testo("[data-testo=in-corso]")).toBe("Importing…"));
    fireEvent.keyDown(dialogo()!, { key: "Escape" });
    await assesta();
    expect(dialogo()).not.toBeNull();
    finisci(ok(ESITO_IMPORT));
    await waitFor(() => expect(document.querySelector("[data-esito-import]")).toBeTruthy());
  });
});
