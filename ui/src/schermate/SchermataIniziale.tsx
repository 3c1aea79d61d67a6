import { FolderOpen, ShieldCheck } from "lucide-react";
import { api } from "../api";
import { nomeFile } from "../catalogo/formati";
import { usaTraduzione } from "../catalogo/usaTraduzione";
import { scegliFile, type FiltroFile } from "../ponte";
import { FALLITO, tentaComando } from "../stato/avvisi";
import { usaApp } from "../stato/app";

/** The file filter of every dialog that opens or saves a project file. */
export const FILTRI_PROGETTO: FiltroFile[] = [{ name: "Velmaro", extensions: ["velmaro"] }];

// Opens a project and refreshes the session: the root then shows the sign-in.
async function apri(percorso: string): Promise<void> {
  if ((await tentaComando(() => api.progettoApri(percorso))) === FALLITO) return;
  await tentaComando(() => usaApp.leggi().aggiornaSessione());
}

async function apriDaDialogo(): Promise<void> {
  const scelta = await tentaComando(() => scegliFile({ multiple: false, directory: false, filters: FILTRI_PROGETTO }));
  if (scelta === FALLITO || scelta === null) return;
  await apri(scelta);
}

// The screen shown while no project is open: opening a project from the dialog or
// from the recent list.
export function SchermataIniziale() {
  const t = usaTraduzione();
  const recenti = usaApp((s) => s.preferenze?.recenti);
  return (
    <main data-schermata="iniziale" className="min-h-screen bg-zona-area px-6 py-16">
      <div className="mx-auto flex max-w-[42rem] flex-col gap-6">
        <div className="flex items-center gap-3">
          <ShieldCheck className="h-10 w-10 text-orange-500" />
          <div>
            <h1 className="text-3xl font-bold">{t("app.name")}</h1>
            <p className="text-sm text-muted-foreground">{t("app.tagline")}</p>
          </div>
        </div>
        <div className="flex flex-wrap gap-2">
          <button
            type="button"
            data-azione="apri"
            onClick={() => void apriDaDialogo()}
            className="inline-flex h-8 items-center gap-2 rounded-md border border-input px-3 text-sm font-medium hover:bg-accent focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
          >
            <FolderOpen className="h-4 w-4" />
            {t("home.openProject")}
          </button>
        </div>
        <section className="rounded-lg border border-border bg-card p-4 text-card-foreground">
          <h2 className="mb-2 text-sm font-semibold">{t("home.recent")}</h2>
          {recenti && recenti.length > 0 ? (
            <ul className="flex flex-col">
              {recenti.map((p) => (
                <li key={p}>
                  <button
                    type="button"
                    data-recente={p}
                    onClick={() => void apri(p)}
                    className="w-full rounded-md px-2 py-1.5 text-left hover:bg-accent focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
                  >
                    <span className="block font-medium">{nomeFile(p)}</span>
                    <span className="block truncate text-xs text-muted-foreground">{p}</span>
                  </button>
                </li>
              ))}
            </ul>
          ) : (
            <p className="text-sm text-muted-foreground">{t("home.noRecent")}</p>
          )}
        </section>
      </div>
    </main>
  );
}
