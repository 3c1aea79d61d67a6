import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { Utente } from "../api";
import { traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { impostaTraduttore } from "../ponte";
import { installaPonte, rispondi, type Messaggio } from "../prova/ponteSimulato";
import { useApp } from "../stato/app";
import { useAvvisi } from "../stato/avvisi";
import { cambiaRuolo } from "./ModuloUtente";
import { SchermataUtenti } from "./SchermataUtenti";

const ok = (v: unknown) => JSON.stringify({ ok: v });
const err = (key: string, params?: unknown) => JSON.stringify({ err: { key, params } });

const ANNA: Utente = {
  id: 1,
  globalUid: "g-1",
  uid: "admin",
  nome: "Anna Amministratrice",
  email: "anna@esempio.it",
  jobTitle: "Responsabile",
  department: "Sicurezza",
  phone: "",
  attivo: true,
  haPassword: true,
  ruoli: ["amministratore", "safety_engineer"],
};
const BRUNO: Utente = {
  ...ANNA,
  id: 2,
  globalUid: "g-2",
  uid: "bverdi",
  nome: "Bruno Verdi",
  email: "",
  jobTitle: "",
  department: "",
  attivo: false,
  haPassword: false,
  ruoli: ["team_member"],
};

// A back end with a user list; each write answers what the test sets.
let inviati: Messaggio[] = [];
let elenco: string;
let risposte: Record<string, string>;

beforeAll(() => {
  installaPonte();
  impostaTraduttore(traduci);
  rispondi((m: Messaggio) => {
    inviati.push(m);
    if (m.cmd === "utenti_elenco") return elenco;
    if (m.cmd === "sessione") return ok({ percorso: "/p.velmaro", attore: ANNA, modificheNonSalvate: 1 });
    if (m.cmd === "preferenze") return ok({ lingua: "en", tema: "system", libreria: null, recenti: [] });
    return risposte[m.cmd] ?? `"Command ${m.cmd} not found"`;
  });
});
beforeEach(() => {
  inviati = [];
  elenco = ok([ANNA, BRUNO]);
  risposte = { utente_crea: ok(3), utente_aggiorna: ok(null), utente_reimposta_password: ok(null) };
  useLingua.leggi().imposta("en");
  useApp.scrivi({ revisione: 0 });
  for (const v of useAvvisi.leggi().voci) useAvvisi.leggi().chiudi(v.id);
});
afterEach(cleanup);

const comandi = () => inviati.map((m) => m.cmd);
const argomenti = (cmd: string) => inviati.filter((m) => m.cmd === cmd).map((m) => m.args);
const avvisi = () => useAvvisi.leggi().voci.map((v) => `${v.tipo}:${v.testo}`);
const azione = (nome: string) => document.querySelector<HTMLButtonElement>(`[data-azione="${nome}"]`)!;
const campo = (nome: string) => screen.getByRole("dialog").querySelector<HTMLInputElement>(`input[name="${nome}"]`)!;
const ruolo = (r: string) => document.querySelector<HTMLInputElement>(`[data-ruolo="${r}"] input`)!;
const ruoliSpuntati = () =>
  [...document.querySelectorAll<HTMLElement>("[data-ruolo]")]
    .filter((e) => e.querySelector("input")!.checked)
    .map((e) => e.dataset.ruolo);
// Each row as its cells' texts, the role badges of a row joined by "|".
const righe = () =>
  [...document.querySelectorAll("[data-utente-riga]")].map((r) =>
    [...r.querySelectorAll("td")].map((c) => {
      const distintivi = [...c.querySelectorAll("span")];
      return distintivi.length > 0 ? distintivi.map((d) => d.textContent).join("|") : c.textContent;
    }),
  );
const assesta = () => act(async () => new Promise((r) => setTimeout(r, 0)));

async function mostra() {
  render(<SchermataUtenti />);
  await waitFor(() => expect(document.querySelectorAll("[data-utente-riga]")).toHaveLength(2));
  inviati = [];
}

function apriUtente(uid: string) {
  fireEvent.click(document.querySelector(`[data-utente-riga="${uid}"]`)!);
}

describe("users list", () => {
  it("shows one row per user in the order received", async () => {
    await mostra();
    expect(righe()).toEqual([
      ["admin", "Anna Amministratrice", "Administrator|Safety engineer", "Yes"],
      ["bverdi", "Bruno Verdi", "Team member", "No"],
    ]);
  });

  it("reloads when the write counter moves, and keeps its rows when the reload fails", async () => {
    await mostra();
    elenco = ok([BRUNO]);
    act(() => useApp.scrivi({ revisione: 1 }));
    await waitFor(() => expect(righe()).toHaveLength(1));

    elenco = err("db.error", { detail: "busy" });
    act(() => useApp.scrivi({ revisione: 2 }));
    await waitFor(() => expect(avvisi()).toHaveLength(1));
    expect(righe().map((r) => r[0])).toEqual(["bverdi"]);
  });
});

describe("user form", () => {
  it("a new user starts active as team member, and is created with the data and password typed", async () => {
    await mostra();
    fireEvent.click(azione("nuovo-utente"));
    expect(screen.getByRole("dialog").querySelector("h2")?.textContent).toBe("New user");
    expect(ruoliSpuntati()).toEqual(["team_member"]);
    expect(screen.getByLabelText<HTMLInputElement>("Active").checked).toBe(true);
    expect(azione("reimposta-password")).toBeNull();
    expect(azione("salva-utente").textContent).toBe("Create");

    const testi = {
      uid: " mrossi ",
      nome: "Mario Rossi",
      email: "m@r.it",
      jobTitle: "",
      department: "Ops",
      phone: "1",
    };
    for (const [nome, valore] of Object.entries(testi)) fireEvent.change(campo(nome), { target: { value: valore } });
    fireEvent.click(ruolo("project_manager"));
    fireEvent.change(campo("password"), { target: { value: "pw12" } });
    fireEvent.click(azione("salva-utente"));

    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(argomenti("utente_crea")).toEqual([
      { dati: { ...testi, attivo: true, ruoli: ["team_member", "project_manager"] }, password: "pw12" },
    ]);
    // After the write: the counter moves (the list reloads) and the session is fetched again.
    expect(useApp.leggi().revisione).toBe(1);
    await waitFor(() =>
      expect([...comandi()].sort()).toEqual(["preferenze", "sessione", "utente_crea", "utenti_elenco"]),
    );
    expect(avvisi()).toEqual(["ok:Saved"]);
  });

  it.each([
    [["amministratore"], ["team_member", "amministratore"]],
    [
      ["team_member", "safety_engineer", "amministratore"],
      ["safety_engineer", "amministratore"],
    ],
    [
      ["safety_engineer", "team_member", "team_member"],
      ["safety_engineer", "team_member"],
    ],
    [["team_member"], []],
  ])("clicking the roles %j of a new user sends %j", async (clic, attesi) => {
    await mostra();
    fireEvent.click(azione("nuovo-utente"));
    for (const r of clic) fireEvent.click(ruolo(r));
    fireEvent.click(azione("salva-utente"));
    await waitFor(() => expect(argomenti("utente_crea")).toHaveLength(1));
    expect((argomenti("utente_crea")[0] as { dati: { ruoli: string[] } }).dati.ruoli).toEqual(attesi);
  });

  it.each([
    [[], "a", true, ["a"]],
    [["a"], "b", true, ["a", "b"]],
    [["a", "b"], "a", true, ["a", "b"]],
    [["a", "b"], "a", false, ["b"]],
    [["b"], "a", false, ["b"]],
  ])("roles %j with %s ticked %s give %j", (ruoli, r, spuntato, attesi) => {
    expect(cambiaRuolo(ruoli, r, spuntato)).toEqual(attesi);
  });

  it("an existing user is saved with every member, and a password in the field holds the save back", async () => {
    await mostra();
    apriUtente("bverdi");
    expect(screen.getByRole("dialog").querySelector("h2")?.textContent).toBe("Bruno Verdi");
    expect([campo("uid").value, campo("nome").value]).toEqual(["bverdi", "Bruno Verdi"]);
    expect(ruoliSpuntati()).toEqual(["team_member"]);
    expect(azione("salva-utente").textContent).toBe("Save");
    expect(azione("reimposta-password").disabled).toBe(true);

    fireEvent.change(campo("nome"), { target: { value: "Bruno Verdi Jr" } });
    fireEvent.click(screen.getByLabelText("Active"));
    fireEvent.change(campo("password"), { target: { value: "nuova1" } });
    expect(azione("salva-utente").disabled).toBe(true);
    expect(azione("reimposta-password").disabled).toBe(false);
    expect(document.querySelector('[data-suggerimento="password"]')?.textContent).toBe(
      "To set this password use “Reset password”; Save is available again when the field is empty.",
    );

    // Emptying the field gives the save back; the password is never part of it.
    fireEvent.change(campo("password"), { target: { value: "" } });
    expect(document.querySelector('[data-suggerimento="password"]')).toBeNull();
    fireEvent.click(azione("salva-utente"));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(argomenti("utente_aggiorna")).toEqual([{ id: 2, dati: { ...BRUNO, nome: "Bruno Verdi Jr", attivo: true } }]);
    expect(avvisi()).toEqual(["ok:Saved"]);
  });

  it("reset password sends the field, empties it and keeps the dialog and its edits, with no write", async () => {
    await mostra();
    apriUtente("admin");
    fireEvent.change(campo("email"), { target: { value: "nuova@esempio.it" } });
    fireEvent.change(campo("password"), { target: { value: "nuova1" } });
    fireEvent.click(azione("reimposta-password"));
    await waitFor(() => expect(avvisi()).toEqual(["ok:Password changed."]));
    expect(argomenti("utente_reimposta_password")).toEqual([{ id: 1, nuova: "nuova1" }]);
    expect(campo("password").value).toBe("");
    expect(campo("email").value).toBe("nuova@esempio.it");
    expect(azione("salva-utente").disabled).toBe(false);
    await assesta();
    expect(comandi()).toEqual(["utente_reimposta_password"]);
    expect(useApp.leggi().revisione).toBe(0);
  });

  it("a refused reset is a notice and the field keeps the password", async () => {
    risposte.utente_reimposta_password = err("auth.password_too_short", { min: 4 });
    await mostra();
    apriUtente("admin");
    fireEvent.change(campo("password"), { target: { value: "abc" } });
    fireEvent.click(azione("reimposta-password"));
    await waitFor(() => expect(avvisi()).toEqual(["errore:The password must have at least 4 characters."]));
    expect(campo("password").value).toBe("abc");
  });

  it.each([
    ["utente_crea", null, "user.uid_taken", { uid: "admin" }, "The user ID admin is already used."],
    ["utente_aggiorna", "admin", "user.last_admin", undefined, "At least one active administrator is required."],
    [
      "utente_aggiorna",
      "bverdi",
      "auth.forbidden",
      { roles: "amministratore" },
      "You do not have the required role (amministratore).",
    ],
  ])("a failed %s shows the text in the form, which keeps what was typed", async (cmd, uid, chiave, params, testo) => {
    risposte[cmd] = err(chiave, params);
    await mostra();
    if (uid === null) fireEvent.click(azione("nuovo-utente"));
    else apriUtente(uid);
    fireEvent.change(campo("uid"), { target: { value: "admin" } });
    fireEvent.click(azione("salva-utente"));
    await waitFor(() => expect(document.querySelector("[data-errore]")?.textContent).toBe(testo));
    expect(screen.getByRole("dialog")).toBeTruthy();
    expect(campo("uid").value).toBe("admin");
    expect(avvisi()).toEqual([]);
    expect(useApp.leggi().revisione).toBe(0);
  });

  it("cancel asks first while a field is edited: No keeps it, Yes closes without saving, and the next opening starts afresh", async () => {
    const domanda = vi.spyOn(window, "confirm").mockReturnValue(false);
    try {
      await mostra();
      apriUtente("admin");
      // Unedited, Cancel closes at once.
      fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
      expect(screen.queryByRole("dialog")).toBeNull();
      expect(domanda).not.toHaveBeenCalled();
      apriUtente("admin");
      fireEvent.change(campo("nome"), { target: { value: "Altro" } });
      fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
      await waitFor(() => expect(domanda).toHaveBeenCalledOnce());
      expect(screen.getByRole("dialog")).toBeTruthy();
      expect(campo("nome").value).toBe("Altro");
      domanda.mockReturnValue(true);
      fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
      await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
      apriUtente("admin");
      expect(campo("nome").value).toBe("Anna Amministratrice");
      expect(comandi()).toEqual([]);
    } finally {
      domanda.mockRestore();
    }
  });
});
