import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useLingua } from "../catalogo/lingua";
import { installaPonte, messaggiInviati, rispondi, type Messaggio } from "../prova/ponteSimulato";
import { useAvvisi } from "./avvisi";
import { avviaApp, useApp } from "./app";
import { haRuolo, ruoliAmministratore, ruoliIngegneria, ruoliRedattori, ruoliTutti } from "./ruoli";

beforeAll(installaPonte);

const INIZIALE = { pronto: false, preferenze: null, percorso: null, attore: null, modificheNonSalvate: 0 };
const ADMIN = { id: 1, uid: "admin", nome: "Administrator", globalUid: "g-1", ruoli: ["amministratore"] };

// A back end with preferences and a session of its own; `rifiuta` names the commands that fail.
function backEnd(preferenze: Record<string, unknown>, sessione: Record<string, unknown>, rifiuta: string[] = []) {
  rispondi((m: Messaggio) => {
    if (rifiuta.includes(m.cmd)) return JSON.stringify({ err: { key: "io.error", params: { detail: m.cmd } } });
    if (m.cmd === "preferenze") return JSON.stringify({ ok: preferenze });
    if (m.cmd === "sessione") return JSON.stringify({ ok: sessione });
    if (m.cmd === "imposta_preferenze") {
      Object.assign(preferenze, m.args);
      return JSON.stringify({ ok: preferenze });
    }
    return `"Command ${m.cmd} not found"`;
  });
}

const PREF_VUOTE = () => ({ lingua: "en", tema: "system", libreria: null, recenti: [] });

beforeEach(() => {
  useApp.scrivi(INIZIALE);
  useLingua.leggi().imposta("en");
  document.documentElement.removeAttribute("data-theme");
  for (const v of useAvvisi.leggi().voci) useAvvisi.leggi().chiudi(v.id);
  messaggiInviati();
});
afterEach(() => {
  vi.unstubAllGlobals();
});

function sistemaScuro(scuro: boolean) {
  vi.stubGlobal("matchMedia", (q: string) => ({ matches: scuro && q.includes("dark"), media: q }));
}

describe("start-up", () => {
  it.each([
    ["it", "it"],
    ["en", "en"],
    ["de", "en"],
    ["", "en"],
  ])("a stored language %j starts the interface in %s", async (stored, atteso) => {
    backEnd({ ...PREF_VUOTE(), lingua: stored }, { percorso: null, attore: null, modificheNonSalvate: 0 });
    await avviaApp();
    expect(useLingua.leggi().lingua).toBe(atteso);
    expect(document.documentElement.lang).toBe(atteso);
    expect(useApp.leggi().pronto).toBe(true);
  });

  it.each([
    ["system", false, "light"],
    ["system", true, "dark"],
    ["dark", false, "dark"],
    ["light", true, "light"],
    ["purple", true, "light"],
  ])("the theme %s with a dark system %s applies %s", async (tema, scuro, atteso) => {
    sistemaScuro(scuro);
    backEnd({ ...PREF_VUOTE(), tema }, { percorso: null, attore: null, modificheNonSalvate: 0 });
    await avviaApp();
    expect(document.documentElement.getAttribute("data-theme")).toBe(atteso);
  });

  it("asks for the preferences, then for session and preferences, and stores what they say", async () => {
    backEnd(
      { ...PREF_VUOTE(), recenti: ["/p/a.velmaro"] },
      { percorso: "/p/a.velmaro", attore: ADMIN, modificheNonSalvate: 3 },
    );
    await avviaApp();
    expect(messaggiInviati().map((m) => m.cmd)).toEqual(["preferenze", "sessione", "preferenze"]);
    const s = useApp.leggi();
    expect([s.pronto, s.percorso, s.attore, s.modificheNonSalvate, s.preferenze?.recenti]).toEqual([
      true,
      "/p/a.velmaro",
      ADMIN,
      3,
      ["/p/a.velmaro"],
    ]);
  });

  it.each([["preferenze"], ["sessione"]])("a failed %s leaves pronto false with one error notice", async (cmd) => {
    backEnd(PREF_VUOTE(), { percorso: null, attore: null, modificheNonSalvate: 0 }, [cmd]);
    await expect(avviaApp()).resolves.toBeUndefined();
    expect(useApp.leggi().pronto).toBe(false);
    expect(useAvvisi.leggi().voci.map((v) => v.tipo)).toEqual(["errore"]);
  });

  it("malformed answers become empty values, never a crash", async () => {
    rispondi((m) =>
      m.cmd === "preferenze"
        ? '{"ok":{"lingua":7,"recenti":"no"}}'
        : '{"ok":{"percorso":3,"attore":{"nome":"x"},"modificheNonSalvate":"tre"}}',
    );
    await avviaApp();
    const s = useApp.leggi();
    expect([s.pronto, s.percorso, s.attore, s.modificheNonSalvate]).toEqual([true, null, null, 0]);
    expect(s.preferenze).toEqual({ lingua: "en", tema: "system", libreria: null, recenti: [] });
  });
});

describe("session refresh and the after-write rule", () => {
  it("a failed refresh changes nothing and goes to the caller", async () => {
    useApp.scrivi({ percorso: "/p/a.velmaro", attore: ADMIN, modificheNonSalvate: 2 });
    backEnd(PREF_VUOTE(), { percorso: null, attore: null, modificheNonSalvate: 0 }, ["preferenze"]);
    await expect(useApp.leggi().aggiornaSessione()).rejects.toMatchObject({ key: "io.error" });
    expect(useApp.leggi().percorso).toBe("/p/a.velmaro");
    expect(useApp.leggi().attore).toEqual(ADMIN);
  });

  it("dopoScrittura adds one to revisione at once, then refreshes the session", async () => {
    const sessione = { percorso: "/p/a.velmaro", attore: ADMIN, modificheNonSalvate: 5 };
    backEnd(PREF_VUOTE(), sessione);
    const prima = useApp.leggi().revisione;
    useApp.leggi().dopoScrittura();
    expect(useApp.leggi().revisione).toBe(prima + 1);
    useApp.leggi().dopoScrittura();
    expect(useApp.leggi().revisione).toBe(prima + 2);
    await vi.waitFor(() => expect(useApp.leggi().modificheNonSalvate).toBe(5));
    expect(messaggiInviati().filter((m) => m.cmd === "sessione")).toHaveLength(2);
  });

  it("a failed refresh after a write goes unreported and the counter still grows", async () => {
    useApp.scrivi({ modificheNonSalvate: 1 });
    backEnd(PREF_VUOTE(), { percorso: null, attore: null, modificheNonSalvate: 0 }, ["sessione"]);
    const prima = useApp.leggi().revisione;
    useApp.leggi().dopoScrittura();
    await vi.waitFor(() => expect(messaggiInviati().map((m) => m.cmd)).toContain("sessione"));
    await new Promise((r) => setTimeout(r, 0));
    expect(useApp.leggi().revisione).toBe(prima + 1);
    expect(useApp.leggi().modificheNonSalvate).toBe(1);
    expect(useAvvisi.leggi().voci).toEqual([]);
  });
});

describe("language and theme changes", () => {
  it("impostaLingua switches at once and stores the language", async () => {
    const preferenze = PREF_VUOTE();
    backEnd(preferenze, {});
    useApp.leggi().impostaLingua("it");
    expect(useLingua.leggi().lingua).toBe("it");
    expect(document.documentElement.lang).toBe("it");
    await vi.waitFor(() => expect(useApp.leggi().preferenze?.lingua).toBe("it"));
    expect(messaggiInviati()).toEqual([{ cmd: "imposta_preferenze", args: { lingua: "it" } }]);
  });

  it("impostaTema applies at once and stores the theme; a failure keeps it applied, unreported", async () => {
    sistemaScuro(false);
    backEnd(PREF_VUOTE(), {});
    useApp.leggi().impostaTema("dark");
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    await vi.waitFor(() => expect(useApp.leggi().preferenze?.tema).toBe("dark"));
    expect(messaggiInviati()).toEqual([{ cmd: "imposta_preferenze", args: { tema: "dark" } }]);

    backEnd(PREF_VUOTE(), {}, ["imposta_preferenze"]);
    useApp.leggi().impostaTema("light");
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    await vi.waitFor(() => expect(messaggiInviati()).toHaveLength(1));
    await new Promise((r) => setTimeout(r, 0));
    expect(useApp.leggi().preferenze?.tema).toBe("dark");
    expect(useAvvisi.leggi().voci).toEqual([]);
  });
});

describe("role sets", () => {
  const utente = (...ruoli: string[]) => ({ ruoli });
  it.each([
    ["nobody", null, [false, false, false, false]],
    ["an administrator", utente("amministratore"), [true, true, true, true]],
    ["a project manager", utente("project_manager"), [true, false, false, true]],
    ["a safety engineer", utente("safety_engineer"), [true, true, false, true]],
    ["a team member", utente("team_member"), [false, false, false, true]],
    ["a user without roles", utente(), [false, false, false, false]],
    [
      "a team member who is also a safety engineer",
      utente("team_member", "safety_engineer"),
      [true, true, false, true],
    ],
  ])("%s", (_caso, attore, atteso) => {
    expect([ruoliRedattori, ruoliIngegneria, ruoliAmministratore, ruoliTutti].map((r) => haRuolo(attore, r))).toEqual(
      atteso,
    );
  });
});

describe("navigation", () => {
  it("starts on the dashboard; vai sets the screen and the row, null when none is given", async () => {
    const { useNavigazione } = await import("./navigazione");
    expect([useNavigazione.leggi().schermata, useNavigazione.leggi().apriId]).toEqual(["dashboard", null]);
    useNavigazione.leggi().vai("sifs", 12);
    expect([useNavigazione.leggi().schermata, useNavigazione.leggi().apriId]).toEqual(["sifs", 12]);
    useNavigazione.leggi().vai("users");
    expect([useNavigazione.leggi().schermata, useNavigazione.leggi().apriId]).toEqual(["users", null]);
  });
});
