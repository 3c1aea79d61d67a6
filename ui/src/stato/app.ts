import { api, type Attore, type Preferenze, type StatoSessione } from "../api";
import { etichettaCampo, traduci } from "../catalogo/catalogo";
import { useLingua, type Lingua } from "../catalogo/lingua";
import { impostaEtichettaCampo, impostaTraduttore } from "../ponte";
import { applicaTema } from "../tema/tema";
import { tentaComando } from "./avvisi";
import { creaStore } from "../creaStore";

// The page's copy of what the back end says about the open project, the signed-in
// user and the preferences, with the write counter that makes lists reload. The back
// end stays the authority: these members are refreshed from "sessione" and "preferenze".

export interface StatoApp {
  /** Start-up has completed. */
  pronto: boolean;
  preferenze: Preferenze | null;
  /** Path of the open project file. */
  percorso: string | null;
  /** The signed-in user. */
  attore: Attore | null;
  /** Entities changed since the last saved version. */
  modificheNonSalvate: number;
  /** The signed-in user still uses the initial password. */
  passwordIniziale: boolean;
  /** The installation sets no initial password of its own: the built-in one holds. */
  passwordInizialePredefinita: boolean;
  /** Set by the sign-in form: the shell that follows asks for a new password at once when the initial one was used. */
  appenaEntrato: boolean;
  /** Write counter of this page: grows by one after every write, never goes back. */
  revisione: number;
  avvia: () => Promise<void>;
  aggiornaSessione: () => Promise<void>;
  dopoScrittura: () => void;
  impostaLingua: (lingua: Lingua) => void;
  impostaTema: (tema: string) => void;
}

function eOggetto(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

// A malformed answer is read as far as it goes: members of the wrong type take their
// empty value, so no screen meets a value it cannot show.

function preferenzeDa(v: unknown): Preferenze {
  const p = eOggetto(v) ? v : {};
  return {
    lingua: typeof p.lingua === "string" ? p.lingua : "en",
    tema: typeof p.tema === "string" ? p.tema : "system",
    libreria: typeof p.libreria === "string" ? p.libreria : null,
    recenti: Array.isArray(p.recenti) ? p.recenti.filter((r): r is string => typeof r === "string") : [],
  };
}

function attoreDa(v: unknown): Attore | null {
  if (!eOggetto(v) || typeof v.uid !== "string") return null;
  return {
    id: typeof v.id === "number" ? v.id : 0,
    uid: v.uid,
    nome: typeof v.nome === "string" ? v.nome : v.uid,
    globalUid: typeof v.globalUid === "string" ? v.globalUid : "",
    ruoli: Array.isArray(v.ruoli) ? v.ruoli.filter((r): r is string => typeof r === "string") : [],
  };
}

function sessioneDa(v: unknown): StatoSessione {
  const s = eOggetto(v) ? v : {};
  const n = s.modificheNonSalvate;
  return {
    percorso: typeof s.percorso === "string" ? s.percorso : null,
    attore: attoreDa(s.attore),
    modificheNonSalvate: typeof n === "number" && Number.isFinite(n) ? n : 0,
    passwordIniziale: s.passwordIniziale === true,
    // Only an explicit false says that the installation sets a password of its own.
    passwordInizialePredefinita: s.passwordInizialePredefinita !== false,
  };
}

/** The interface language of a stored preference: Italian only for "it". */
export function linguaDaPreferenza(lingua: unknown): Lingua {
  return lingua === "it" ? "it" : "en";
}

/** Sets the interface language: every text follows, and the page declares it. */
function applicaLingua(lingua: Lingua): void {
  useLingua.leggi().imposta(lingua);
  document.documentElement.lang = lingua;
}

export const useApp = creaStore<StatoApp>((scrivi, leggi) => ({
  pronto: false,
  preferenze: null,
  percorso: null,
  attore: null,
  modificheNonSalvate: 0,
  passwordIniziale: false,
  passwordInizialePredefinita: true,
  appenaEntrato: false,
  revisione: 0,

  // Throws the first failure; the root component runs it through `tentaComando`, so
  // a failed start-up leaves the loading text with an error notice.
  avvia: async () => {
    impostaTraduttore(traduci);
    impostaEtichettaCampo((colonna, tabella) => etichettaCampo(colonna, tabella));
    const preferenze = preferenzeDa(await api.preferenze());
    applicaLingua(linguaDaPreferenza(preferenze.lingua));
    applicaTema(preferenze.tema);
    scrivi({ preferenze });
    await leggi().aggiornaSessione();
    scrivi({ pronto: true });
  },

  // Both answers are applied together, or nothing when either call fails.
  aggiornaSessione: async () => {
    const [sessione, preferenze] = await Promise.all([api.sessione(), api.preferenze()]);
    scrivi({ ...sessioneDa(sessione), preferenze: preferenzeDa(preferenze) });
  },

  dopoScrittura: () => {
    scrivi((s) => ({ revisione: s.revisione + 1 }));
    leggi()
      .aggiornaSessione()
      .catch(() => {
        // The previous session members stay; the next refresh brings them up to date.
      });
  },

  impostaLingua: (lingua) => {
    applicaLingua(lingua);
    api
      .impostaPreferenze({ lingua })
      .then((p) => scrivi({ preferenze: preferenzeDa(p) }))
      .catch(() => {
        // The language stays in force for this page even when it could not be stored.
      });
  },

  impostaTema: (tema) => {
    applicaTema(tema);
    api
      .impostaPreferenze({ tema })
      .then((p) => scrivi({ preferenze: preferenzeDa(p) }))
      .catch(() => {
        // The theme stays applied for this page even when it could not be stored.
      });
  },
}));

/**
 * The key of a text that tells which initial password a project's administrator has: the
 * text naming the built-in password while it holds, else its twin that points to the
 * password set for the installation.
 */
export function chiavePasswordIniziale(chiave: string, predefinita: boolean): string {
  return predefinita ? chiave : `${chiave}Installation`;
}

/** Runs start-up once; a failure is shown as an error notice and `pronto` stays false. */
export async function avviaApp(): Promise<void> {
  await tentaComando(() => useApp.leggi().avvia());
}
