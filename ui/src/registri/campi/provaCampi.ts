// A simulated back end for the tests of the field widgets: a project with three users and
// a few rows per table, answered through the real page bridge; each test may hold back or
// fail the answers of one table and count the requests.
import type { Riga, Utente } from "../../api";
import { traduci } from "../../catalogo/catalogo";
import { useLingua } from "../../catalogo/lingua";
import { impostaTraduttore } from "../../ponte";
import { installaPonte, rispondi, type Messaggio, type Risposta } from "../../prova/ponteSimulato";
import { useApp } from "../../stato/app";
import { opzioniCaricate } from "./opzioni";

const utente = (id: number, uid: string, nome: string, attivo = true): Utente => ({
  id,
  globalUid: `g-${id}`,
  uid,
  nome,
  email: "",
  jobTitle: "",
  department: "",
  phone: "",
  attivo,
  haPassword: true,
  ruoli: [],
});

/** The users in the order the back end lists them (by display name, inactive ones included). */
export const UTENTI: Utente[] = [
  utente(3, "admin", "Administrator"),
  utente(1, "abianchi", "anna Bianchi"),
  utente(2, "cverdi", "Carlo Verdi", false),
];

/** Rows by table, per open project path. */
export const RIGHE: Record<string, Record<string, Riga[]>> = {
  "/a.velmaro": {
    sif: [
      { id: 12, sif_id: "SIF-001", title: "High pressure trip" },
      { id: 14, sif_id: "", title: "" },
    ],
    device: [{ id: 7 }, { id: 8 }],
  },
  "/b.velmaro": {
    sif: [{ id: 21, sif_id: "SIF-B1", title: "Other project" }],
  },
};

type Attesa = () => void;

let inviati: Messaggio[] = [];
let trattenute: Record<string, Attesa[]> = {};
let trattieni = new Set<string>();
let guaste = new Set<string>();

const ok = (v: unknown) => JSON.stringify({ ok: v });

/** Installs the bridge and the answers; call once per test file. */
export function installaRetro(): void {
  installaPonte();
  impostaTraduttore(traduci);
  rispondi((m) => {
    inviati.push(m);
    const args = (m.args ?? {}) as { tabella?: string };
    const tabella = m.cmd === "utenti_elenco" ? "user_profile" : (args.tabella ?? "");
    if (guaste.has(tabella)) return JSON.stringify({ err: { key: "db.error", params: {} } });
    const risposta =
      m.cmd === "utenti_elenco"
        ? ok(UTENTI)
        : m.cmd === "entita_elenco"
          ? ok(RIGHE[useApp.leggi().percorso ?? ""]?.[tabella] ?? [])
          : m.cmd === "sessione"
            ? ok({ percorso: useApp.leggi().percorso, attore: null, modificheNonSalvate: 0 })
            : m.cmd === "preferenze"
              ? ok({ lingua: useLingua.leggi().lingua, tema: "system", libreria: null, recenti: [] })
              : ok(null);
    if (!trattieni.has(tabella)) return risposta;
    return new Promise<Risposta>((risolvi) => {
      (trattenute[tabella] ??= []).push(() => risolvi(risposta));
    });
  });
}

/** A fresh start: project "/a.velmaro" open at write counter 0, empty cache, English. */
export function azzera(): void {
  inviati = [];
  trattenute = {};
  trattieni = new Set();
  guaste = new Set();
  useApp.scrivi({ percorso: "/a.velmaro", revisione: 0 });
  opzioniCaricate.clear();
  useLingua.leggi().imposta("en");
}

/** The list requests since the start or the last `dimenticaRichieste`, as "user_profile" or the table name. */
export function richieste(): string[] {
  return inviati
    .filter((m) => m.cmd === "utenti_elenco" || m.cmd === "entita_elenco")
    .map((m) => (m.cmd === "utenti_elenco" ? "user_profile" : String((m.args as { tabella: string }).tabella)))
    .sort();
}

export function dimenticaRichieste(): void {
  inviati = [];
}

/** Holds back the answers for a table until `rilascia`. */
export function trattieniRisposte(tabella: string): void {
  trattieni.add(tabella);
}

/** Sends the held-back answers of a table and answers at once from now on. */
export function rilascia(tabella: string): void {
  trattieni.delete(tabella);
  for (const a of trattenute[tabella] ?? []) a();
  delete trattenute[tabella];
}

/** Every later request for the table fails. */
export function guasta(tabella: string): void {
  guaste.add(tabella);
}
