import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { Attore } from "../api";
import { traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { AreaAvvisi } from "../componenti/AreaAvvisi";
import { impostaTraduttore, opzioniConferma } from "../ponte";
import { installaPonte, messaggiInviati, rispondi, type Messaggio } from "../prova/ponteSimulato";
import { useApp } from "../stato/app";
import { useAvvisi } from "../stato/avvisi";
import { segnaModificato, useModifiche } from "../stato/modifiche";
import { useNavigazione } from "../stato/navigazione";
import { Guscio } from "./Guscio";
import { menuSezioni, vociMenu } from "./menu";
import { schermate, SchermataCorrente } from "./schermate";

beforeAll(() => {
  installaPonte();
  // Start-up installs the catalogue's lookup for error texts; these tests skip start-up.
  impostaTraduttore(traduci);
});

const ADMIN: Attore = {
  id: 1,
  uid: "admin",
  nome: "Anna Amministratrice",
  globalUid: "g-1",
  ruoli: ["amministratore"],
};
const INGEGNERE: Attore = {
  id: 2,
  uid: "ing",
  nome: "Ivo Ingegnere",
  globalUid: "g-2",
  ruoli: ["safety_engineer", "team_member"],
};

// The menu in its order, written out here so that a change of the menu shows.
const ORDINE = [
  "dashboard",
  "hazards",
  "hazop",
  "lopa",
  "riskMatrix",
  "cybersecurity",
  "ceMatrices",
  "sifs",
  "devices",
  "srs",
  "applicationPrograms",
  "verifications",
  "validations",
  "proofTests",
  "operations",
  "documents",
  "fsmp",
  "srsDocument",
  "fsAssessments",
  "audits",
  "competence",
  "modifications",
  "reports",
  "excel",
  "toolValidation",
  "projectInfo",
  "versions",
  "sync",
  "library",
  "users",
  "settings",
];

// A small back end: the session, and per command an answer, an error key or the
// shell's plain refusal text.
const backEnd = {
  attore: ADMIN as Attore | null,
  percorso: "/dati/impianto.velmaro" as string | null,
  modifiche: 0,
  risposte: {} as Record<string, { ok: unknown } | { err: { key: string; params?: unknown } | string }>,
};
const preferenze = { lingua: "en", tema: "system", libreria: null, recenti: [] };

rispondi((m: Messaggio) => {
  const fissa = backEnd.risposte[m.cmd];
  if (fissa) return JSON.stringify(fissa);
  switch (m.cmd) {
    case "preferenze":
    case "imposta_preferenze":
      return JSON.stringify({ ok: preferenze });
    case "sessione":
      return JSON.stringify({
        ok: { percorso: backEnd.percorso, attore: backEnd.attore, modificheNonSalvate: backEnd.modifiche },
      });
    case "sync_stato":
      return JSON.stringify({ ok: { collegato: false, cartella: null, revisioneHub: null, revisioneNota: 0 } });
    case "esci":
      backEnd.attore = null;
      return JSON.stringify({ ok: null });
    case "progetto_chiudi":
      backEnd.percorso = null;
      backEnd.attore = null;
      return JSON.stringify({ ok: null });
    // The dashboard's lists and register summary: an empty project.
    case "entita_elenco":
      return JSON.stringify({ ok: [] });
    case "registri2_riepilogo":
      return JSON.stringify({ ok: null });
    default:
      return JSON.stringify({ err: `Command ${m.cmd} not found` });
  }
});

/** Shows the shell for this user and this number of unsaved changes, on the dashboard. */
function mostra(attore: Attore, modifiche = 0) {
  backEnd.attore = attore;
  backEnd.modifiche = modifiche;
  useApp.scrivi({
    pronto: true,
    percorso: backEnd.percorso,
    attore,
    modificheNonSalvate: modifiche,
    preferenze: { ...preferenze },
  });
  useNavigazione.leggi().vai("dashboard");
  render(
    <>
      <Guscio>
        <SchermataCorrente />
      </Guscio>
      <AreaAvvisi />
    </>,
  );
}

const q = <T extends Element = HTMLElement>(css: string) => document.querySelector<T>(css);
const testo = (css: string) => q(css)?.textContent ?? null;
const avvisi = () => useAvvisi.leggi().voci.map((v) => [v.tipo, v.testo]);
// Every message the page sent since the test began.
const registro: Messaggio[] = [];
const comandi = (cmd: string) => {
  registro.push(...messaggiInviati());
  return registro.filter((m) => m.cmd === cmd);
};
const nelDialogo = () => within(screen.getByRole("dialog"));
const campo = (nome: string) => q<HTMLInputElement>(`input[name="${nome}"]`)!;
const scrivi = (nome: string, valore: string) => fireEvent.change(campo(nome), { target: { value: valore } });

beforeEach(() => {
  backEnd.percorso = "/dati/impianto.velmaro";
  backEnd.risposte = {};
  useLingua.leggi().imposta("en");
  for (const v of useAvvisi.leggi().voci) useAvvisi.leggi().chiudi(v.id);
  messaggiInviati();
  registro.length = 0;
});
afterEach(cleanup);

describe("header and status bar", () => {
  it.each([
    [0, "bg-secondary", null, "All changes saved in a version"],
    [1, "bg-primary", "1", "1 unsaved change"],
    [12, "bg-primary", "12", "12 unsaved changes"],
  ])("with %i unsaved changes: the %s button, pill %j, %j", (modifiche, classe, pillola, stato) => {
    mostra(ADMIN, modifiche);
    const pulsante = q('[data-azione="salva-versione"]')!;
    expect(pulsante.className.split(" ")).toContain(classe);
    expect(pulsante.getAttribute("title")).toBe(stato);
    expect(testo('[data-azione="salva-versione"] [data-conteggio]')).toBe(pillola);
    expect(testo("[data-stato-modifiche]")).toBe(stato);
  });

  it("names the project file, the user and, in the status bar, the user id and roles", () => {
    mostra(INGEGNERE);
    expect(testo("[data-file]")).toBe("impianto.velmaro");
    expect(testo("[data-utente]")).toBe("Ivo Ingegnere");
    expect(testo("[data-ruoli]")).toBe("ing · Safety engineer, Team member");
    act(() => useLingua.leggi().imposta("it"));
    expect(testo("[data-ruoli]")).toBe("ing · Safety engineer, Membro del team");
  });

  it("offers the languages and themes in their order, showing the ones in force", () => {
    mostra(ADMIN);
    const opzioni = (nome: string) =>
      [...q<HTMLSelectElement>(`select[name="${nome}"]`)!.options].map((o) => [o.value, o.textContent]);
    expect(opzioni("lingua")).toEqual([
      ["en", "EN"],
      ["it", "IT"],
    ]);
    expect(opzioni("tema")).toEqual([
      ["system", "System"],
      ["light", "Light"],
      ["dark", "Dark"],
    ]);
    expect(q<HTMLSelectElement>('select[name="lingua"]')!.value).toBe("en");
    expect(q<HTMLSelectElement>('select[name="tema"]')!.value).toBe("system");
  });
});

describe("another language with a form edited", () => {
  it("asks first: No keeps the language and the edits, Yes switches", async () => {
    mostra(ADMIN);
    const conferma = vi.spyOn(window, "confirm").mockReturnValue(false);
    try {
      segnaModificato("modulo-1", true);
      // The select is drawn anew after No, so the same choice made again is seen again.
      const lingua = () => q<HTMLSelectElement>('select[name="lingua"]')!;
      fireEvent.change(lingua(), { target: { value: "it" } });
      await waitFor(() => expect(conferma).toHaveBeenCalledWith(traduci("common.confirmDiscard"), opzioniConferma()));
      await act(async () => {});
      expect(useLingua.leggi().lingua).toBe("en");
      expect(lingua().value).toBe("en");
      expect(useModifiche.leggi().modificati.size).toBe(1);
      conferma.mockReturnValue(true);
      fireEvent.change(lingua(), { target: { value: "it" } });
      await waitFor(() => expect(useLingua.leggi().lingua).toBe("it"));
      expect(conferma).toHaveBeenCalledTimes(2);
      expect(lingua().value).toBe("it");
    } finally {
      conferma.mockRestore();
      segnaModificato("modulo-1", false);
      act(() => useLingua.leggi().imposta("en"));
    }
  });
});

describe("side menu and screen map", () => {
  it.each([
    ["an administrator", ADMIN, ORDINE],
    ["a safety engineer and team member", INGEGNERE, ORDINE.filter((id) => id !== "users")],
    ["a team member", { ...INGEGNERE, ruoli: ["team_member"] }, ORDINE.filter((id) => id !== "users")],
  ])("%s sees the entries in menu order", (_, attore, attese) => {
    mostra(attore);
    expect([...document.querySelectorAll("[data-voce]")].map((e) => e.getAttribute("data-voce"))).toEqual(attese);
  });

  it("groups the entries under their headings and ends with the help documents", () => {
    mostra(ADMIN);
    const titoli = [...document.querySelectorAll("nav h2")].map((e) => e.textContent);
    expect(titoli).toEqual([
      "Hazard analysis",
      "Safety design",
      "Lifecycle",
      "Functional safety management",
      "Output",
      "Project",
      "Help",
    ]);
    expect([...document.querySelectorAll("nav [data-aiuto]")].map((e) => e.textContent)).toEqual([
      "User manual",
      "IEC guide",
    ]);
    expect(document.querySelector("nav")!.lastElementChild!.getAttribute("data-aiuto")).toBe("guida-iec");
  });

  it("holds one screen per menu entry, 31 in all, and only users is for administrators", () => {
    expect(vociMenu.map((v) => v.id)).toEqual(ORDINE);
    expect(Object.keys(schermate).sort()).toEqual([...ORDINE].sort());
    expect(vociMenu.filter((v) => v.soloAdmin).map((v) => v.id)).toEqual(["users"]);
    expect(menuSezioni[0].sezione).toBeUndefined();
    expect(menuSezioni).toHaveLength(7);
  });

  it.each([
    // screen id, heading shown, entry marked
    ["dashboard", "Dashboard", "dashboard"],
    ["fsmp", "Functional Safety Management Plan", "fsmp"],
    ["srsDocument", "Safety Requirements Specification", "srsDocument"],
    ["nonEsiste", "Dashboard", null],
    ["constructor", "Dashboard", null],
    ["nav.section.pha", "Dashboard", null],
  ])("the screen id %j shows %j with %j marked", async (id, titolo, marcata) => {
    backEnd.risposte.docmd_leggi = {
      ok: { id: 1, kind: "fsmp", title: titolo, status: "draft", revision: "01", content: "" },
    };
    mostra(ADMIN);
    act(() => useNavigazione.leggi().vai(id, 7));
    if (titolo === "Dashboard") {
      expect(testo("main h1")).toBe(titolo);
      expect(q("main [data-cruscotto]")).not.toBeNull();
    } else {
      await waitFor(() => expect(testo("main h1")).toBe(titolo));
      expect(q("main [data-documento-sicurezza]")).not.toBeNull();
    }
    const marcate = [...document.querySelectorAll("[data-corrente]")].map((e) => e.getAttribute("data-voce"));
    expect(marcate).toEqual(marcata === null ? [] : [marcata]);
  });

  it("a click on an entry shows its screen and forgets the row to open", () => {
    mostra(ADMIN);
    act(() => useNavigazione.leggi().vai("sifs", 7));
    fireEvent.click(q('[data-voce="hazards"]')!);
    expect(useNavigazione.leggi()).toMatchObject({ schermata: "hazards", apriId: null });
    expect(testo("main h1")).toBe("Hazard register");
    expect(q('[data-voce="hazards"]')!.getAttribute("aria-current")).toBe("page");
    fireEvent.click(q('[data-voce="users"]')!);
    expect(q("main [data-non-disponibile]")).toBeNull();
  });

  it("a help entry opens its document, and a window that cannot be made is a notice", async () => {
    mostra(ADMIN);
    backEnd.risposte["finestra:elenco"] = { ok: [] };
    backEnd.risposte["finestra:crea"] = { ok: null };
    fireEvent.click(q('nav [data-aiuto="manuale"]')!);
    await waitFor(() => expect(comandi("finestra:crea")).toHaveLength(1));

    backEnd.risposte["finestra:crea"] = { err: "no display" };
    fireEvent.click(q('nav [data-aiuto="guida-iec"]')!);
    await waitFor(() => expect(avvisi()).toHaveLength(1));
    expect(avvisi()).toEqual([["errore", "Unable to open the help window: no display"]]);
  });
});

describe("sign out and close project", () => {
  it.each([
    // action, command, fails, screen after
    ["esci", "esci", false, "sync"],
    ["esci", "esci", true, "sync"],
    ["chiudi-progetto", "progetto_chiudi", false, "dashboard"],
    ["chiudi-progetto", "progetto_chiudi", true, "dashboard"],
  ])(
    "%s runs %s (failing: %s), refreshes the session and leaves the screen at %s",
    async (azione, cmd, fallisce, dopo) => {
      mostra(ADMIN);
      act(() => useNavigazione.leggi().vai("sync"));
      if (fallisce) backEnd.risposte[cmd] = { err: { key: "io.error", params: { detail: "disk" } } };
      fireEvent.click(q(`[data-azione="${azione}"]`)!);
      await waitFor(() => expect(comandi("sessione")).toHaveLength(1));
      expect(useNavigazione.leggi().schermata).toBe(dopo);
      expect(avvisi().map((a) => a[0])).toEqual(fallisce ? ["errore"] : []);
      // Only a command that went through leaves the session without its user.
      await waitFor(() => expect(useApp.leggi().attore === null).toBe(!fallisce));
    },
  );
});

describe("save-version dialog", () => {
  it.each([
    // answer of versione_salva, notice
    [
      { ok: { versionUid: "v-1", entitaVersionate: 4, entitaSenzaModificheNette: 0 } },
      ["ok", "Version saved: 4 items"],
    ],
    [
      { ok: { versionUid: null, entitaVersionate: 0, entitaSenzaModificheNette: 2 } },
      ["ok", "No net changes to save."],
    ],
  ])("Enter in the focused message saves: %j gives %j", async (risposta, avviso) => {
    mostra(ADMIN, 3);
    backEnd.risposte.versione_salva = risposta;
    const revisione = useApp.leggi().revisione;
    fireEvent.click(q('[data-azione="salva-versione"]')!);
    await waitFor(() => expect(document.activeElement).toBe(campo("messaggio")));
    expect(screen.getByRole("dialog").querySelector("h2")?.textContent).toBe("Save version");
    scrivi("messaggio", "Nuove SIF");
    fireEvent.keyDown(campo("messaggio"), { key: "Enter" });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(comandi("versione_salva").map((m) => m.args)).toEqual([{ messaggio: "Nuove SIF" }]);
    expect(avvisi()).toEqual([avviso]);
    expect(useApp.leggi().revisione).toBe(revisione + 1);
    // Emptied after the save.
    fireEvent.click(q('[data-azione="salva-versione"]')!);
    expect(campo("messaggio").value).toBe("");
  });

  it("with nothing changed, the button saves an empty message and says there was nothing", async () => {
    mostra(ADMIN, 0);
    backEnd.risposte.versione_salva = { ok: { versionUid: null, entitaVersionate: 0, entitaSenzaModificheNette: 0 } };
    fireEvent.click(q('[data-azione="salva-versione"]')!);
    fireEvent.click(nelDialogo().getByRole("button", { name: "Save version" }));
    await waitFor(() => expect(avvisi()).toEqual([["ok", "No net changes to save."]]));
    expect(comandi("versione_salva").map((m) => m.args)).toEqual([{ messaggio: "" }]);
  });

  it("a failure is a notice and the dialog stays with its text; cancelling keeps the text", async () => {
    mostra(ADMIN, 2);
    backEnd.risposte.versione_salva = { err: { key: "auth.not_signed_in" } };
    fireEvent.click(q('[data-azione="salva-versione"]')!);
    scrivi("messaggio", "Prova");
    fireEvent.keyDown(campo("messaggio"), { key: "Enter" });
    await waitFor(() => expect(avvisi()).toHaveLength(1));
    expect(avvisi()[0][0]).toBe("errore");
    expect(campo("messaggio").value).toBe("Prova");

    fireEvent.click(nelDialogo().getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(q('[data-azione="salva-versione"]')!);
    expect(campo("messaggio").value).toBe("Prova");
  });
});

describe("password dialog", () => {
  const apri = () => fireEvent.click(q('[data-azione="cambia-password"]')!);
  const compila = (attuale: string, nuova: string, conferma: string) => {
    scrivi("attuale", attuale);
    scrivi("nuova", nuova);
    scrivi("conferma", conferma);
  };
  const salva = () => fireEvent.click(nelDialogo().getByRole("button", { name: "Save" }));

  it.each([
    // current, new, confirmation, back end's answer, message shown, command sent
    ["vecchia", "nuova-1", "nuova-2", null, "The passwords do not match.", false],
    [
      "vecchia",
      "",
      "",
      { key: "auth.password_too_short", params: { min: 8 } },
      "The password must have at least 8 characters.",
      true,
    ],
    [
      "sbagliata",
      "nuova-lunga",
      "nuova-lunga",
      { key: "auth.wrong_current_password" },
      "The current password is not correct.",
      true,
    ],
  ])("%j, %j, %j: the dialog stays with the message", async (attuale, nuova, conferma, rifiuto, messaggio, inviato) => {
    mostra(ADMIN);
    if (rifiuto) backEnd.risposte.cambia_password = { err: rifiuto };
    apri();
    expect(screen.getByRole("dialog").querySelector("h2")?.textContent).toBe("Change password");
    compila(attuale, nuova, conferma);
    salva();
    await waitFor(() => expect(testo("[data-errore]")).toBe(messaggio));
    expect(comandi("cambia_password").map((m) => m.args)).toEqual(inviato ? [{ attuale, nuova }] : []);
    expect(screen.getByRole("dialog")).toBeTruthy();
    expect(avvisi()).toEqual([]);

    // Closing keeps the inputs and the message for the next opening.
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    apri();
    expect([campo("attuale").value, campo("nuova").value, campo("conferma").value]).toEqual([attuale, nuova, conferma]);
    expect(testo("[data-errore]")).toBe(messaggio);
  });

  it("a change that goes through is a notice, and empties the inputs and the message", async () => {
    mostra(ADMIN);
    backEnd.risposte.cambia_password = { ok: null };
    apri();
    compila("vecchia", "a", "b");
    salva();
    expect(testo("[data-errore]")).toBe("The passwords do not match.");
    compila("vecchia", "nuova-lunga", "nuova-lunga");
    salva();
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(avvisi()).toEqual([["ok", "Password changed."]]);
    expect(comandi("cambia_password").map((m) => m.args)).toEqual([{ attuale: "vecchia", nuova: "nuova-lunga" }]);
    apri();
    expect([campo("attuale").value, campo("nuova").value, campo("conferma").value]).toEqual(["", "", ""]);
    expect(q("[data-errore]")).toBeNull();
  });
});
