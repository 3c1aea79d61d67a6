import { LogOut, ShieldCheck, X } from "lucide-react";
import type { ReactNode } from "react";
import { api } from "../api";
import { haTesto } from "../catalogo/catalogo";
import { nomeFile } from "../catalogo/formati";
import { usaLingua, type Lingua } from "../catalogo/lingua";
import { usaTraduzione } from "../catalogo/usaTraduzione";
import { tentaComando } from "../stato/avvisi";
import { usaApp } from "../stato/app";
import { usaNavigazione } from "../stato/navigazione";

const LINGUE: readonly Lingua[] = ["en", "it"];
const TEMI = ["system", "light", "dark"] as const;

// The header is dark in both themes: its selects are drawn as dark controls too, or the
// light theme would paint them white under the header's light text.
const SELETTORE =
  "h-7 rounded-md border border-white/20 bg-zona-menu px-2 text-xs text-zona-menu-foreground [color-scheme:dark] focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring";
const PULSANTE_ICONA =
  "inline-flex h-7 w-7 items-center justify-center rounded-md hover:bg-white/10 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring";

async function esci(): Promise<void> {
  await tentaComando(() => api.esci());
  await tentaComando(() => usaApp.leggi().aggiornaSessione());
}

async function chiudiProgetto(): Promise<void> {
  await tentaComando(() => api.progettoChiudi());
  usaNavigazione.leggi().vai("dashboard");
  await tentaComando(() => usaApp.leggi().aggiornaSessione());
}

/** The title key of a screen id; an id without a title is the dashboard. */
export function titoloSchermata(schermata: string): string {
  const chiave = `nav.${schermata}`;
  return haTesto(chiave) && !chiave.startsWith("nav.section.") ? chiave : "nav.dashboard";
}

// The frame of the working application: a header with the project, the language and
// theme choices, the signed-in user and the sign-out and close actions; the current
// screen beneath; a status bar with the unsaved changes and the user's roles.
export function Guscio({ children }: { children?: ReactNode }) {
  const t = usaTraduzione();
  const percorso = usaApp((s) => s.percorso);
  const attore = usaApp((s) => s.attore);
  const modifiche = usaApp((s) => s.modificheNonSalvate);
  const tema = usaApp((s) => s.preferenze?.tema ?? "system");
  const impostaLingua = usaApp((s) => s.impostaLingua);
  const impostaTema = usaApp((s) => s.impostaTema);
  const lingua = usaLingua((s) => s.lingua);
  const statoModifiche = modifiche > 0 ? t("shell.unsaved", { count: modifiche }) : t("shell.allSaved");

  return (
    <div data-schermata="guscio" className="flex h-screen flex-col">
      <header className="flex h-11 shrink-0 items-center gap-3 bg-zona-menu px-3 text-zona-menu-foreground">
        <ShieldCheck className="h-5 w-5 text-orange-500" />
        <span className="font-semibold">{t("app.name")}</span>
        <span className="min-w-0 truncate text-xs opacity-70">{percorso ? nomeFile(percorso) : ""}</span>
        <div className="ml-auto flex items-center gap-2">
          <select
            name="lingua"
            aria-label={t("shell.language")}
            value={lingua}
            onChange={(e) => impostaLingua(e.target.value === "it" ? "it" : "en")}
            className={SELETTORE}
          >
            {LINGUE.map((l) => (
              <option key={l} value={l}>
                {l.toUpperCase()}
              </option>
            ))}
          </select>
          <select
            name="tema"
            aria-label={t("shell.theme")}
            value={tema}
            onChange={(e) => impostaTema(e.target.value)}
            className={SELETTORE}
          >
            {TEMI.map((v) => (
              <option key={v} value={v}>
                {t(`shell.theme.${v}`)}
              </option>
            ))}
          </select>
          <span data-utente="" className="text-sm">
            {attore?.nome}
          </span>
          <button
            type="button"
            data-azione="esci"
            title={t("shell.logout")}
            aria-label={t("shell.logout")}
            onClick={() => void esci()}
            className={PULSANTE_ICONA}
          >
            <LogOut className="h-4 w-4" />
          </button>
          <button
            type="button"
            data-azione="chiudi-progetto"
            title={t("shell.closeProject")}
            aria-label={t("shell.closeProject")}
            onClick={() => void chiudiProgetto()}
            className={PULSANTE_ICONA}
          >
            <X className="h-4 w-4" />
          </button>
        </div>
      </header>
      <div className="min-h-0 flex-1 overflow-auto bg-zona-area p-5">{children}</div>
      <footer className="flex h-6 shrink-0 items-center justify-between bg-zona-stato px-3 text-xs text-zona-stato-foreground">
        <span>{statoModifiche}</span>
        <span>
          {attore ? `${attore.uid} · ${attore.ruoli.map((r) => t(`role.${r}`)).join(", ")}` : ""}
        </span>
      </footer>
    </div>
  );
}

/** The current screen until the screens are in place: its title. */
export function SchermataCorrente() {
  const t = usaTraduzione();
  const schermata = usaNavigazione((s) => s.schermata);
  return <h1 className="text-2xl font-semibold">{t(titoloSchermata(schermata))}</h1>;
}
