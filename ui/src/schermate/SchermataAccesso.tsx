import { ShieldCheck } from "lucide-react";
import { useState, type FormEvent } from "react";
import { api } from "../api";
import { nomeFile } from "../catalogo/formati";
import { usaTraduzione } from "../catalogo/usaTraduzione";
import { testoErrore } from "../ponte";
import { tentaComando } from "../stato/avvisi";
import { usaApp } from "../stato/app";

const CAMPO =
  "h-8 w-full rounded-md border border-input bg-background px-2 text-sm focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring";

// The screen shown while a project is open and nobody is signed in. The user id and
// the password are sent as typed; a failure stays under the fields, not as a notice.
export function SchermataAccesso() {
  const t = usaTraduzione();
  const percorso = usaApp((s) => s.percorso);
  const [uid, setUid] = useState("");
  const [password, setPassword] = useState("");
  const [errore, setErrore] = useState<string | null>(null);

  const accedi = async (e: FormEvent) => {
    e.preventDefault();
    setErrore(null);
    try {
      await api.accedi(uid, password);
    } catch (err) {
      setErrore(testoErrore(err));
      return;
    }
    await tentaComando(() => usaApp.leggi().aggiornaSessione());
  };

  const chiudiProgetto = async () => {
    await tentaComando(() => api.progettoChiudi());
    await tentaComando(() => usaApp.leggi().aggiornaSessione());
  };

  return (
    <main data-schermata="accesso" className="flex min-h-screen items-center justify-center bg-zona-area p-6">
      <form
        onSubmit={(e) => void accedi(e)}
        className="flex w-full max-w-[24rem] flex-col gap-3 rounded-lg border border-border bg-card p-6 text-card-foreground shadow-sm"
      >
        <div className="flex items-center gap-2">
          <ShieldCheck className="h-6 w-6 text-orange-500" />
          <h1 className="text-lg font-semibold">{t("login.title")}</h1>
        </div>
        <p className="truncate text-xs text-muted-foreground">{percorso ? nomeFile(percorso) : ""}</p>
        <label className="flex flex-col gap-1">
          <span className="text-xs font-medium text-muted-foreground">{t("login.user")}</span>
          <input
            name="uid"
            autoFocus
            autoComplete="username"
            value={uid}
            onChange={(e) => setUid(e.target.value)}
            className={CAMPO}
          />
        </label>
        <label className="flex flex-col gap-1">
          <span className="text-xs font-medium text-muted-foreground">{t("login.password")}</span>
          <input
            name="password"
            type="password"
            autoComplete="current-password"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
            className={CAMPO}
          />
        </label>
        {errore !== null && (
          <p data-errore="" className="text-sm text-destructive">
            {errore}
          </p>
        )}
        <div className="flex justify-between gap-2">
          <button
            type="button"
            data-azione="chiudi-progetto"
            onClick={() => void chiudiProgetto()}
            className="inline-flex h-8 items-center rounded-md border border-input px-3 text-sm font-medium hover:bg-accent focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
          >
            {t("login.closeProject")}
          </button>
          <button
            type="submit"
            className="inline-flex h-8 items-center rounded-md bg-primary px-3 text-sm font-medium text-primary-foreground hover:bg-primary/90 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
          >
            {t("login.submit")}
          </button>
        </div>
      </form>
    </main>
  );
}
