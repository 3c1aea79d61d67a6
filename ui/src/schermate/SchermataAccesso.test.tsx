import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { impostaTraduttore } from "../ponte";
import { installaPonte, rispondi, type Messaggio } from "../prova/ponteSimulato";
import { useApp } from "../stato/app";
import { useAvvisi } from "../stato/avvisi";
import { SchermataAccesso } from "./SchermataAccesso";

const ADMIN = { id: 1, uid: "admin", nome: "Anna", globalUid: "g-1", ruoli: ["amministratore"] };
const ok = (v: unknown) => JSON.stringify({ ok: v });
const err = (key: string, params?: unknown) => JSON.stringify({ err: { key, params } });

// The back end of an open project: "accedi" answers what the test sets.
let inviati: Messaggio[] = [];
let rispostaAccedi = ok(ADMIN);

beforeAll(() => {
  installaPonte();
  impostaTraduttore(traduci);
  rispondi((m: Messaggio) => {
    inviati.push(m);
    switch (m.cmd) {
      case "accedi":
        return rispostaAccedi;
      case "progetto_chiudi":
        return ok(null);
      case "sessione":
        return ok({ percorso: "/dati/impianto.velmaro", attore: null, modificheNonSalvate: 0 });
      case "preferenze":
        return ok({ lingua: "en", tema: "system", libreria: null, recenti: [] });
      default:
        return `"Command ${m.cmd} not found"`;
    }
  });
});
beforeEach(() => {
  inviati = [];
  rispostaAccedi = ok(ADMIN);
  useLingua.leggi().imposta("en");
  useApp.scrivi({ percorso: "/dati/progetti/impianto nord.velmaro", attore: null });
  for (const v of useAvvisi.leggi().voci) useAvvisi.leggi().chiudi(v.id);
});
afterEach(cleanup);

const comandi = () => inviati.map((m) => m.cmd);
const campo = (nome: string) => document.querySelector<HTMLInputElement>(`input[name="${nome}"]`)!;
const errore = () => document.querySelector("[data-errore]")?.textContent ?? null;

function digita(uid: string, password: string) {
  fireEvent.change(campo("uid"), { target: { value: uid } });
  fireEvent.change(campo("password"), { target: { value: password } });
}

describe("sign-in", () => {
  it("names the open file, takes the focus on the user id and marks both fields for completion", () => {
    render(<SchermataAccesso />);
    expect(document.querySelector('[data-schermata="accesso"] p')?.textContent).toBe("impianto nord.velmaro");
    expect(document.activeElement).toBe(campo("uid"));
    expect([campo("uid").autocomplete, campo("password").autocomplete, campo("password").type]).toEqual([
      "username",
      "current-password",
      "password",
    ]);
    // Both fields and the submit button belong to one form, so Enter in either signs in.
    const form = campo("password").form!;
    expect(campo("uid").form).toBe(form);
    expect(form.querySelectorAll('button[type="submit"]')).toHaveLength(1);
    expect(form.querySelector('button[type="submit"]')?.textContent).toBe("Sign in");
    expect([...form.querySelectorAll("[data-aiuto]")].map((b) => b.textContent?.trim())).toEqual([
      "User manual",
      "IEC guide",
    ]);
  });

  it.each([
    ["admin", "segreta"],
    ["  admin ", " segreta "],
    ["", ""],
  ])("sends %j and %j unchanged, then refreshes the session", async (uid, password) => {
    render(<SchermataAccesso />);
    digita(uid, password);
    fireEvent.submit(campo("password").form!);
    await waitFor(() => expect(comandi()).toEqual(["accedi", "sessione", "preferenze"]));
    expect(inviati[0].args).toEqual({ uid, password });
    expect(errore()).toBeNull();
  });

  it.each([
    ["auth.invalid_credentials", undefined, "Invalid user ID or password."],
    ["project.file_not_found", { path: "/dati/impianto.velmaro" }, "File not found: /dati/impianto.velmaro"],
    ["project.none_open", undefined, "No project is open."],
  ])("a failure %s stands under the fields, which keep their values", async (chiave, params, testo) => {
    rispostaAccedi = err(chiave, params);
    render(<SchermataAccesso />);
    digita("admin", "sbagliata");
    fireEvent.click(document.querySelector('button[type="submit"]')!);
    await waitFor(() => expect(errore()).toBe(testo));
    expect(comandi()).toEqual(["accedi"]);
    expect([campo("uid").value, campo("password").value]).toEqual(["admin", "sbagliata"]);
    expect(useAvvisi.leggi().voci).toEqual([]);

    // The next attempt clears the text first.
    rispostaAccedi = ok(ADMIN);
    fireEvent.submit(campo("uid").form!);
    await waitFor(() => expect(errore()).toBeNull());
  });

  it("closes the project without signing in", async () => {
    render(<SchermataAccesso />);
    digita("admin", "segreta");
    fireEvent.click(document.querySelector('[data-azione="chiudi-progetto"]')!);
    await waitFor(() => expect(comandi()).toEqual(["progetto_chiudi", "sessione", "preferenze"]));
    await act(async () => {});
    expect(comandi()).not.toContain("accedi");
  });
});
