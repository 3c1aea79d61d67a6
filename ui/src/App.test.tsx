import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { App } from "./App";
import { installaPonte, rispondi, type Messaggio } from "./prova/ponteSimulato";
import { useNavigazione } from "./stato/navigazione";

beforeAll(installaPonte);
afterAll(cleanup);

// A small back end: one project file, the administrator with one password.
const stato = {
  preferenze: { lingua: "en", tema: "system", libreria: null, recenti: ["/dati/impianto.velmaro"] } as Record<
    string,
    unknown
  >,
  percorso: null as string | null,
  attore: null as Record<string, unknown> | null,
};
const ADMIN = { id: 1, uid: "admin", nome: "Anna Amministratrice", globalUid: "g-1", ruoli: ["amministratore"] };
const ok = (v: unknown) => JSON.stringify({ ok: v });
const err = (key: string, params?: unknown) => JSON.stringify({ err: { key, params } });

rispondi((m: Messaggio) => {
  const a = m.args as Record<string, unknown>;
  switch (m.cmd) {
    case "preferenze":
      return ok(stato.preferenze);
    case "sessione":
      return ok({ percorso: stato.percorso, attore: stato.attore, modificheNonSalvate: stato.attore ? 2 : 0 });
    case "progetto_apri":
      if (a.percorso !== "/dati/impianto.velmaro") return err("project.file_not_found", { path: a.percorso });
      stato.percorso = a.percorso;
      return ok(null);
    case "accedi":
      if (a.uid !== "admin" || a.password !== "segreta") return err("auth.invalid_credentials");
      stato.attore = ADMIN;
      return ok(ADMIN);
    case "esci":
      stato.attore = null;
      return ok(null);
    case "progetto_chiudi":
      stato.percorso = null;
      stato.attore = null;
      return ok(null);
    case "utenti_elenco":
      return ok(stato.attore ? [ADMIN] : []);
    case "imposta_preferenze":
      Object.assign(stato.preferenze, a);
      return ok(stato.preferenze);
    // The dashboard the shell opens on: an empty project.
    case "entita_elenco":
      return ok([]);
    case "registri2_riepilogo":
      return ok(null);
    default:
      return JSON.stringify({ err: `Command ${m.cmd} not found` });
  }
});

const radice = (nome: string) => document.querySelector(`[data-schermata="${nome}"]`);

describe("root flow", () => {
  it("loading, start screen, sign-in, shell and back, with catalogue texts only", async () => {
    render(<App />);
    expect(radice("caricamento")?.textContent).toBe("Loading…");

    // Start screen with the recent project.
    await waitFor(() => expect(radice("iniziale")).not.toBeNull());
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Velmaro");
    fireEvent.click(screen.getByText("impianto.velmaro"));

    // Sign-in: a wrong password stays under the fields, with no notice.
    await waitFor(() => expect(radice("accesso")).not.toBeNull());
    expect(screen.getByText("Sign in to the project")).toBeTruthy();
    const uid = document.querySelector<HTMLInputElement>('input[name="uid"]')!;
    const password = document.querySelector<HTMLInputElement>('input[name="password"]')!;
    fireEvent.change(uid, { target: { value: "admin" } });
    fireEvent.change(password, { target: { value: "sbagliata" } });
    fireEvent.submit(uid.form!);
    await waitFor(() =>
      expect(document.querySelector("[data-errore]")?.textContent).toBe("Invalid user ID or password."),
    );
    expect(screen.queryByRole("alert")).toBeNull();
    expect(password.value).toBe("sbagliata");

    // The right password: the shell names the user.
    fireEvent.change(password, { target: { value: "segreta" } });
    fireEvent.submit(uid.form!);
    await waitFor(() => expect(radice("guscio")).not.toBeNull());
    expect(document.querySelector("[data-utente]")?.textContent).toBe("Anna Amministratrice");
    expect(screen.getByText("2 unsaved changes")).toBeTruthy();
    expect(screen.getByText("admin · Administrator")).toBeTruthy();

    // The language follows at once, and is stored.
    fireEvent.change(screen.getByLabelText("Language"), { target: { value: "it" } });
    expect(screen.getByText("2 modifiche non salvate")).toBeTruthy();
    await waitFor(() => expect(stato.preferenze.lingua).toBe("it"));

    // The theme: data-theme at once, the preference stored.
    fireEvent.change(screen.getByLabelText("Tema"), { target: { value: "dark" } });
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    await waitFor(() => expect(stato.preferenze.tema).toBe("dark"));

    // Signing out keeps the screen; closing the project resets it to the dashboard.
    act(() => useNavigazione.leggi().vai("users"));
    fireEvent.click(screen.getByLabelText("Esci"));
    await waitFor(() => expect(radice("accesso")).not.toBeNull());
    expect(useNavigazione.leggi().schermata).toBe("users");
    fireEvent.click(screen.getByText("Chiudi progetto"));
    await waitFor(() => expect(radice("iniziale")).not.toBeNull());
    expect(useNavigazione.leggi().schermata).toBe("users");
    // Nothing along the way failed: no error notice is left for the next screen.
    expect(screen.queryAllByRole("alert").map((a) => a.textContent)).toEqual([]);
  });

  it("a recent file that is gone gives one error notice and the start screen stays", async () => {
    stato.preferenze.recenti = ["/dati/sparito.velmaro"];
    // The start screen reads the recent list of the last refresh.
    const { useApp } = await import("./stato/app");
    await act(() => useApp.leggi().aggiornaSessione());
    // No notice of an earlier step is shown: the one that comes is this failure's own.
    expect(screen.queryAllByRole("alert")).toEqual([]);
    fireEvent.click(screen.getByText("sparito.velmaro"));
    // The notice comes with the answer, and stays until its timer or its close button:
    // the test holds on to the element found, so a slow machine cannot lose it in between.
    const avviso = await screen.findByRole("alert");
    expect(avviso.textContent).toBe("File non trovato: /dati/sparito.velmaro");
    expect(screen.getAllByRole("alert")).toHaveLength(1);
    expect(radice("iniziale")).not.toBeNull();
    // The notice's close button removes it at once.
    fireEvent.click(within(avviso).getByLabelText("Chiudi"));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
