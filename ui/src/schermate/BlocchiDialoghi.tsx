import { CheckCircle2, UserX } from "lucide-react";
import { useCallback, useRef, useState, type ReactNode } from "react";
import { useLingua } from "../catalogo/lingua";
import { etichettaTabella } from "../catalogo/etichettaTabella";
import { useTraduzione } from "../catalogo/useTraduzione";
import { testoErrore } from "../ponte";
import { tentaComando } from "../stato/avvisi";
import { useApp } from "../stato/app";

// What the dialogs of the start screen that make a new project file share: one action
// at a time with its failure kept in the dialog, the opening of the new file, and the
// blocks that report what the new file holds.

/**
 * One action of a dialog at a time: `esegui` does nothing while another runs, and a
 * failure becomes the dialog's error text (and runs `dopoErrore`). It gives whether the
 * action went through: true when `azione` gave true.
 */
export function useAzioneDialogo() {
  const [errore, setErrore] = useState<string | null>(null);
  const inCorso = useRef(false);
  const esegui = useCallback(async (azione: () => Promise<boolean>, dopoErrore?: () => void): Promise<boolean> => {
    if (inCorso.current) return false;
    inCorso.current = true;
    try {
      return await azione();
    } catch (err) {
      setErrore(testoErrore(err));
      dopoErrore?.();
      return false;
    } finally {
      inCorso.current = false;
    }
  }, []);
  return { errore, setErrore, esegui };
}

/** Another file is now the open project with nobody signed in: the session is read again and its sign-in shows. */
export function mostraAccesso(): Promise<unknown> {
  return tentaComando(() => useApp.leggi().aggiornaSessione());
}

/** Rows by table from an answer; anything else reads as no rows. */
export function conteggiDi(v: unknown): Record<string, number> {
  return typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Record<string, number>) : {};
}

/** A list of names from an answer; anything else reads as none. */
export function elencoTesti(v: unknown): string[] {
  return Array.isArray(v) ? v.map(String) : [];
}

/** The rows of a count table, in the alphabetical order of their labels in the interface language. */
export function righeConteggi(conteggi: Record<string, number>, etichetta: (tabella: string) => string) {
  return Object.entries(conteggi)
    .map(([tabella, n]) => ({ tabella, etichetta: etichetta(tabella), n }))
    .sort((a, b) => a.etichetta.localeCompare(b.etichetta));
}

/** A table-count list: one line per table, its label and its number of rows. */
export function ElencoConteggi({ conteggi }: { conteggi: Record<string, number> }) {
  const lingua = useLingua((s) => s.lingua);
  useTraduzione();
  return (
    <ul data-conteggi="" className="grid grid-cols-2 gap-x-6 gap-y-0.5 text-sm">
      {righeConteggi(conteggi, (x) => etichettaTabella(x, lingua)).map((r) => (
        <li key={r.tabella} data-tabella={r.tabella} className="flex justify-between gap-2 border-b border-border/50">
          <span className="truncate">{r.etichetta}</span>
          <span className="tabular-nums">{r.n.toLocaleString(lingua === "it" ? "it-IT" : "en-GB")}</span>
        </li>
      ))}
    </ul>
  );
}

/** The line that says the new file is made. */
export function TestoFatto({ children }: { children: ReactNode }) {
  return (
    <p className="flex items-start gap-2">
      <CheckCircle2 className="mt-0.5 h-4 w-4 shrink-0 text-semaforo-verde" />
      <span data-testo="fatto">{children}</span>
    </p>
  );
}

/** The users of the new file who have no password yet, with what to do about it; nothing when there are none. */
export function UtentiSenzaPassword({ utenti, nota }: { utenti: readonly string[]; nota: string }) {
  const t = useTraduzione();
  if (utenti.length === 0) return null;
  return (
    <div className="rounded-md border border-semaforo-giallo p-3">
      <p className="mb-1 flex items-center gap-2 font-medium">
        <UserX className="h-4 w-4" />
        {t("quorvan.usersWithoutPassword")}
      </p>
      <p data-utenti-senza-password="">{utenti.join(", ")}</p>
      <p className="mt-1 text-xs text-muted-foreground">{nota}</p>
    </div>
  );
}
