import { BookOpen, FileInput, FilePlus, FolderOpen, Network, ShieldCheck } from "lucide-react";
import { useState } from "react";
import { PulsantiAiuto } from "../aiuto/PulsantiAiuto";
import { api } from "../api";
import { traduci } from "../catalogo/catalogo";
import { nomeFile } from "../catalogo/formati";
import { useTraduzione } from "../catalogo/useTraduzione";
import { conTestoOccupato } from "../componenti/IndicatoreOccupato";
import { Button, Riquadro } from "../componenti/ui";
import { scegliFile } from "../ponte";
import { FALLITO, tentaComando } from "../stato/avvisi";
import { useApp } from "../stato/app";
import { mostraAccesso } from "./BlocchiDialoghi";
import { DialogoEsempio } from "./DialogoEsempio";
import { DialogoClona } from "./DialogoClona";
import { DialogoImporta } from "./DialogoImporta";
import { DialogoNuovoProgetto } from "./DialogoNuovoProgetto";
import { FILTRI_PROGETTO } from "./filtri";

// The screen shown while no project is open: create, open (from the dialog or the
// recent list), clone, import or the example, and the help documents. The dialogs stay
// mounted while the screen is shown, so a cancelled form shows its texts again.

export { FILTRI_PROGETTO };

// Opens a project and refreshes the session: the root then shows the sign-in. A
// failure is one error notice; the recent list stays as the back end keeps it. A file of
// an earlier version is brought up to this one as it opens, which takes a while on a large
// file: the busy marker then says so.
async function apri(percorso: string): Promise<void> {
  const aggiorna = await api.progettoDaAggiornare(percorso).catch(() => false);
  const apertura = () => api.progettoApri(percorso);
  const esito = await tentaComando(aggiorna ? () => conTestoOccupato("project.updating", apertura) : apertura);
  if (esito === FALLITO) return;
  await mostraAccesso();
}

async function apriDaDialogo(): Promise<void> {
  // The chooser is titled as the button that opens it, without its dots.
  const title = traduci("home.openProject").replace(/…$/u, "");
  const scelta = await tentaComando(() =>
    scegliFile({ title, multiple: false, directory: false, filters: FILTRI_PROGETTO }),
  );
  if (scelta === FALLITO || scelta === null) return;
  await apri(scelta);
}

type DialogoIniziale = "nuovo" | "clona" | "importa" | "esempio";

function ElencoRecenti({ recenti }: { recenti: readonly string[] }) {
  return (
    <ul className="-mx-2 flex flex-col">
      {recenti.map((p) => (
        <li key={p}>
          <button
            type="button"
            data-recente={p}
            title={p}
            onClick={() => void apri(p)}
            className="w-full rounded-md px-2 py-1.5 text-left hover:bg-accent hover:text-accent-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
          >
            <span className="block truncate text-sm font-medium">{nomeFile(p)}</span>
            <span className="block truncate text-xs text-muted-foreground">{p}</span>
          </button>
        </li>
      ))}
    </ul>
  );
}

export function SchermataIniziale() {
  const t = useTraduzione();
  const recenti = useApp((s) => s.preferenze?.recenti);
  const [dialogo, setDialogo] = useState<DialogoIniziale | null>(null);
  const chiudi = () => setDialogo(null);

  return (
    <main data-schermata="iniziale" className="min-h-screen bg-zona-area px-6 py-16">
      <div className="mx-auto flex max-w-[42rem] flex-col gap-6">
        <div className="flex items-center gap-3">
          <ShieldCheck className="h-10 w-10 shrink-0 text-orange-500" />
          <div>
            <h1 className="text-3xl font-bold">{t("app.name")}</h1>
            <p className="text-sm text-muted-foreground">{t("app.tagline")}</p>
          </div>
        </div>
        <div className="flex flex-wrap gap-2">
          <Button data-azione="nuovo-progetto" onClick={() => setDialogo("nuovo")}>
            <FilePlus />
            {t("home.newProject")}
          </Button>
          <Button variant="outline" data-azione="apri" onClick={() => void apriDaDialogo()}>
            <FolderOpen />
            {t("home.openProject")}
          </Button>
          <Button variant="outline" data-azione="clona-hub" onClick={() => setDialogo("clona")}>
            <Network />
            {t("home.cloneHub")}
          </Button>
          <Button variant="outline" data-azione="importa-quorvan" onClick={() => setDialogo("importa")}>
            <FileInput />
            {t("home.importQuorvan")}
          </Button>
          <Button variant="outline" data-azione="esempio" onClick={() => setDialogo("esempio")}>
            <BookOpen />
            {t("home.exampleProject")}
          </Button>
        </div>
        <div className="flex flex-wrap gap-2">
          <PulsantiAiuto />
        </div>
        <Riquadro titolo={t("home.recent")}>
          {recenti && recenti.length > 0 ? (
            <ElencoRecenti recenti={recenti} />
          ) : (
            <p className="text-sm text-muted-foreground">{t("home.noRecent")}</p>
          )}
        </Riquadro>
      </div>
      <DialogoNuovoProgetto aperto={dialogo === "nuovo"} onChiudi={chiudi} />
      <DialogoClona aperto={dialogo === "clona"} onChiudi={chiudi} />
      <DialogoImporta aperto={dialogo === "importa"} onChiudi={chiudi} />
      <DialogoEsempio aperto={dialogo === "esempio"} onChiudi={chiudi} />
    </main>
  );
}
