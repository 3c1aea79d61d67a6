import { ShieldCheck } from "lucide-react";
import { useId, useState, type FormEvent } from "react";
import { PulsantiAiuto } from "../aiuto/PulsantiAiuto";
import { api } from "../api";
import { nomeFile } from "../catalogo/formati";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Button, Etichetta, Input, TestoErrore } from "../componenti/ui";
import { testoErrore } from "../ponte";
import { tentaComando } from "../stato/avvisi";
import { useApp } from "../stato/app";

async function chiudiProgetto(): Promise<void> {
  await tentaComando(() => api.progettoChiudi());
  await tentaComando(() => useApp.leggi().aggiornaSessione());
}

// The screen shown while a project is open and nobody is signed in. The user id and
// the password are sent as typed (the back end trims the id); a failure stays under
// the fields, which keep their values, and is never a notice.
export function SchermataAccesso() {
  const t = useTraduzione();
  const id = useId();
  const percorso = useApp((s) => s.percorso);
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
    useApp.scrivi({ appenaEntrato: true });
    await tentaComando(() => useApp.leggi().aggiornaSessione());
  };

  return (
    <main data-schermata="accesso" className="flex min-h-screen items-center justify-center bg-zona-area p-6">
      <form
        onSubmit={(e) => void accedi(e)}
        className="flex w-full max-w-[24rem] flex-col gap-4 rounded-lg border bg-card p-6 text-card-foreground shadow-sm"
      >
        <div>
          <div className="flex items-center gap-2">
            <ShieldCheck className="h-6 w-6 shrink-0 text-orange-500" />
            <h1 className="text-lg font-semibold">{t("login.title")}</h1>
          </div>
          <p className="mt-1 truncate text-xs text-muted-foreground" title={percorso ?? undefined}>
            {percorso ? nomeFile(percorso) : ""}
          </p>
        </div>
        <div>
          <Etichetta htmlFor={`${id}-uid`}>{t("login.user")}</Etichetta>
          <Input
            id={`${id}-uid`}
            name="uid"
            autoFocus
            autoComplete="username"
            value={uid}
            onChange={(e) => setUid(e.target.value)}
          />
        </div>
        <div>
          <Etichetta htmlFor={`${id}-password`}>{t("login.password")}</Etichetta>
          <Input
            id={`${id}-password`}
            name="password"
            type="password"
            autoComplete="current-password"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
        </div>
        <TestoErrore testo={errore} />
        <div className="flex justify-between gap-2">
          <Button variant="outline" data-azione="chiudi-progetto" onClick={() => void chiudiProgetto()}>
            {t("login.closeProject")}
          </Button>
          <Button type="submit">{t("login.submit")}</Button>
        </div>
        <div className="flex flex-wrap items-center gap-1 border-t pt-3 text-xs text-muted-foreground">
          <span>{t("help.loginHelp")}</span>
          <PulsantiAiuto variante="ghost" />
        </div>
      </form>
    </main>
  );
}
