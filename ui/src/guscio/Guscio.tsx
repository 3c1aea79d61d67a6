import { AlertTriangle, KeyRound, LogOut, Save, ShieldCheck, X } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { ICONE_AIUTO } from "../aiuto/PulsantiAiuto";
import { apriAiutoProtetto, vociAiuto } from "../aiuto/apriAiuto";
import { api } from "../api";
import { nomeFile } from "../catalogo/formati";
import { useLingua, type Lingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Button, classi, SelettoreIntestazione } from "../componenti/ui";
import { useApp } from "../stato/app";
import { FALLITO, tentaComando } from "../stato/avvisi";
import { dopoConfermaScarto } from "../stato/modifiche";
import { useNavigazione } from "../stato/navigazione";
import { haRuolo, ruoliAmministratore } from "../stato/ruoli";
import { DialogoPassword } from "./DialogoPassword";
import { DialogoSalvaVersione } from "./DialogoSalvaVersione";
import { menuSezioni, SEZIONE_AIUTO } from "./menu";

// The shell of the working application: the header with the project and the account
// actions, the side menu of every screen, the current screen and the status bar.

const LINGUE: readonly Lingua[] = ["en", "it"];
const TEMI = ["system", "light", "dark"] as const;

// The icon buttons sit on the dark header in both themes: a faint light hover instead
// of the accent colours of the ghost look, which are meant for the page background.
const PULSANTE_INTESTAZIONE = "hover:!bg-white/10 hover:!text-zona-menu-foreground";

// Signing out and closing the project leave every form: edits not yet saved are asked
// about first (the window's unsaved-edits guard), and nothing happens when the user keeps them.
async function esci(): Promise<void> {
  await dopoConfermaScarto(async () => {
    await tentaComando(() => api.esci());
    // Refreshed even after a failure, so the shell shows the back end's real state.
    await tentaComando(() => useApp.leggi().aggiornaSessione());
  });
}

// Once the back end has closed the file, the shell leaves the page at once: the start screen
// takes its place before the session is asked again, so no screen still on show loads from
// a project that is gone. The next project opens on the dashboard.
async function chiudiProgetto(): Promise<void> {
  await dopoConfermaScarto(async () => {
    const esito = await tentaComando(() => api.progettoChiudi());
    if (esito !== FALLITO) useApp.scrivi({ percorso: null, attore: null, modificheNonSalvate: 0 });
    useNavigazione.scrivi({ schermata: "dashboard", apriId: null });
    await tentaComando(() => useApp.leggi().aggiornaSessione());
  });
}

const VOCE =
  "flex w-full items-center gap-2 border-l-2 px-3 py-1.5 text-left text-sm transition-colors focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-inset focus-visible:ring-ring [&_svg]:h-4 [&_svg]:w-4 [&_svg]:shrink-0";
const VOCE_NORMALE = "border-transparent hover:bg-accent/70 hover:text-accent-foreground";
const VOCE_CORRENTE = "border-zona-accento bg-accent font-medium text-accent-foreground";

function Titoletto({ children }: { children: ReactNode }) {
  return (
    <h2 className="px-3 pb-1 pt-4 text-xs font-medium uppercase tracking-wide text-muted-foreground">{children}</h2>
  );
}

// The side menu: the groups with their visible entries, the current one marked, and
// the help documents at the end.
function Menu() {
  const t = useTraduzione();
  const schermata = useNavigazione((s) => s.schermata);
  const vai = useNavigazione((s) => s.vai);
  const attore = useApp((s) => s.attore);
  const amministratore = haRuolo(attore, ruoliAmministratore);

  return (
    <nav className="guscio-scorrimento w-56 shrink-0 overflow-y-auto border-r bg-zona-navigazione pb-3 pt-1">
      {menuSezioni.map((sezione, i) => {
        const voci = sezione.voci.filter((v) => !v.soloAdmin || amministratore);
        if (voci.length === 0) return null;
        return (
          <div key={sezione.sezione ?? i}>
            {sezione.sezione && <Titoletto>{t(sezione.sezione)}</Titoletto>}
            {voci.map((v) => {
              const corrente = v.id === schermata;
              return (
                <button
                  key={v.id}
                  type="button"
                  data-voce={v.id}
                  data-corrente={corrente ? "" : undefined}
                  aria-current={corrente ? "page" : undefined}
                  onClick={() => vai(v.id)}
                  className={classi(VOCE, corrente ? VOCE_CORRENTE : VOCE_NORMALE)}
                >
                  <v.icona />
                  <span className="min-w-0 break-words">{t(v.titolo)}</span>
                </button>
              );
            })}
          </div>
        );
      })}
      <Titoletto>{t(SEZIONE_AIUTO)}</Titoletto>
      {vociAiuto.map((v) => {
        const Icona = ICONE_AIUTO[v.id];
        return (
          <button
            key={v.id}
            type="button"
            data-aiuto={v.id}
            onClick={() => void apriAiutoProtetto(v.id)}
            className={classi(VOCE, VOCE_NORMALE)}
          >
            <Icona />
            <span className="min-w-0 break-words">{t(v.titolo)}</span>
          </button>
        );
      })}
    </nav>
  );
}

// The frame of the working application: the header with the project, the version
// saving, the language and theme, the user and the account and project actions; the
// side menu; the current screen; the status bar with the unsaved changes and the
// user's roles. The two dialogs of the header belong to the frame, so what was typed
// in them stays while the frame is on screen.
export function Guscio({ children }: { children?: ReactNode }) {
  const t = useTraduzione();
  const percorso = useApp((s) => s.percorso);
  const attore = useApp((s) => s.attore);
  const modifiche = useApp((s) => s.modificheNonSalvate);
  const tema = useApp((s) => s.preferenze?.tema ?? "system");
  const impostaLingua = useApp((s) => s.impostaLingua);
  const impostaTema = useApp((s) => s.impostaTema);
  // The language in force: start-up sets it from the preferences, the select changes it.
  const lingua = useLingua((s) => s.lingua);
  const [salvaAperto, setSalvaAperto] = useState(false);
  const [rifiutiLingua, setRifiutiLingua] = useState(0);
  // Signed in with the initial password, known to anyone who has the program: right after
  // the sign-in form the change-password dialog opens at once, and the header warns until
  // the password is changed.
  const passwordIniziale = useApp((s) => s.passwordIniziale);
  const [passwordAperto, setPasswordAperto] = useState(() => {
    const s = useApp.leggi();
    return s.appenaEntrato && s.passwordIniziale;
  });
  useEffect(() => useApp.scrivi({ appenaEntrato: false }), []);

  const statoModifiche = modifiche > 0 ? t("shell.unsaved", { count: modifiche }) : t("shell.allSaved");
  const ruoli = attore ? attore.ruoli.map((r) => t(`role.${r}`)).join(", ") : "";

  return (
    <div data-schermata="guscio" className="flex h-screen flex-col">
      <header className="flex h-11 shrink-0 items-center gap-3 bg-zona-menu px-3 text-zona-menu-foreground">
        <ShieldCheck className="h-5 w-5 shrink-0 text-orange-500" />
        <span className="shrink-0 font-semibold">{t("app.name")}</span>
        <span data-file="" title={percorso ?? undefined} className="min-w-0 truncate text-xs opacity-70">
          {percorso ? nomeFile(percorso) : ""}
        </span>
        <div className="ml-auto flex shrink-0 items-center gap-2">
          <Button
            size="sm"
            variant={modifiche > 0 ? "default" : "secondary"}
            data-azione="salva-versione"
            title={statoModifiche}
            onClick={() => setSalvaAperto(true)}
          >
            <Save />
            {t("shell.saveVersion")}
            {modifiche > 0 && (
              <span
                data-conteggio=""
                className="tabular-num min-w-4 rounded-full bg-primary-foreground px-1.5 text-center text-xs font-semibold leading-4 text-primary"
              >
                {modifiche}
              </span>
            )}
          </Button>
          <SelettoreIntestazione
            name="lingua"
            aria-label={t("shell.language")}
            value={lingua}
            // Another language redraws every form: edits not yet saved are asked about first,
            // and the select keeps the language in force when the user stays. The select is
            // then drawn anew: the engine would not report the same choice made again.
            key={rifiutiLingua}
            onChange={(e) => {
              const scelta = e.target.value === "it" ? "it" : "en";
              void dopoConfermaScarto(() => impostaLingua(scelta)).then((fatto) => {
                if (!fatto) setRifiutiLingua((n) => n + 1);
              });
            }}
          >
            {LINGUE.map((l) => (
              <option key={l} value={l}>
                {l.toUpperCase()}
              </option>
            ))}
          </SelettoreIntestazione>
          <SelettoreIntestazione
            name="tema"
            aria-label={t("shell.theme")}
            value={tema}
            onChange={(e) => impostaTema(e.target.value)}
          >
            {TEMI.map((v) => (
              <option key={v} value={v}>
                {t(`shell.theme.${v}`)}
              </option>
            ))}
          </SelettoreIntestazione>
          {passwordIniziale && (
            <Button
              size="sm"
              variant="ghost"
              data-avviso-password=""
              onClick={() => setPasswordAperto(true)}
              className="border border-semaforo-giallo text-semaforo-giallo hover:!bg-white/10 hover:!text-semaforo-giallo"
            >
              <AlertTriangle />
              {t("shell.initialPassword")}
            </Button>
          )}
          <span data-utente="" className="text-sm">
            {attore?.nome}
          </span>
          <Button
            variant="ghost"
            size="icon"
            data-azione="cambia-password"
            title={t("shell.changePassword")}
            aria-label={t("shell.changePassword")}
            onClick={() => setPasswordAperto(true)}
            className={PULSANTE_INTESTAZIONE}
          >
            <KeyRound />
          </Button>
          <Button
            variant="ghost"
            size="icon"
            data-azione="esci"
            title={t("shell.logout")}
            aria-label={t("shell.logout")}
            onClick={() => void esci()}
            className={PULSANTE_INTESTAZIONE}
          >
            <LogOut />
          </Button>
          <Button
            variant="ghost"
            size="icon"
            data-azione="chiudi-progetto"
            title={t("shell.closeProject")}
            aria-label={t("shell.closeProject")}
            onClick={() => void chiudiProgetto()}
            className={PULSANTE_INTESTAZIONE}
          >
            <X />
          </Button>
        </div>
      </header>
      <div className="flex min-h-0 flex-1">
        <Menu />
        <main className="guscio-scorrimento min-w-0 flex-1 overflow-auto bg-zona-area p-5">{children}</main>
      </div>
      <footer className="flex h-6 shrink-0 items-center justify-between gap-3 bg-zona-stato px-3 text-xs text-zona-stato-foreground">
        <span data-stato-modifiche="" className="truncate">
          {statoModifiche}
        </span>
        <span data-ruoli="" className="truncate">
          {attore ? `${attore.uid} · ${ruoli}` : ""}
        </span>
      </footer>
      <DialogoSalvaVersione aperto={salvaAperto} onChiudi={() => setSalvaAperto(false)} />
      <DialogoPassword aperto={passwordAperto} onChiudi={() => setPasswordAperto(false)} />
    </div>
  );
}
