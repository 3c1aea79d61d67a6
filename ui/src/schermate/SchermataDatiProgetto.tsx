import { Copy } from "lucide-react";
import { api } from "../api";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Button, IntestazionePagina, Riquadro } from "../componenti/ui";
import { scegliDestinazione } from "../ponte";
import { useElencoEntita } from "../registri/elencoEntita";
import { ModuloEntita } from "../registri/ModuloEntita";
import { useApp } from "../stato/app";
import { avvisaOk, FALLITO, tentaComando } from "../stato/avvisi";
import { haRuolo, ruoliRedattori } from "../stato/ruoli";
import { FILTRI_PROGETTO } from "./filtri";

// The project's own row in the generic form, and the export of a clean copy of the file.

/** The proposed name of a clean copy: the project code, then "-copy.velmaro". */
export function nomeCopiaProposto(codice: unknown): string {
  const c = typeof codice === "string" && codice.trim() !== "" ? codice : "project";
  return `${c}-copy.velmaro`;
}

export function SchermataDatiProgetto() {
  const t = useTraduzione();
  const attore = useApp((s) => s.attore);
  const { righe } = useElencoEntita("project");
  const progetto = righe[0] ?? null;

  const esporta = async () => {
    const percorso = await tentaComando(() =>
      scegliDestinazione({
        title: t("project.exportCopy"),
        defaultPath: nomeCopiaProposto(progetto?.project_code),
        filters: FILTRI_PROGETTO,
      }),
    );
    if (percorso === FALLITO || percorso === null) return;
    // The open project stays as it is: no after-write action.
    if ((await tentaComando(() => api.progettoEsportaCopia(percorso))) === FALLITO) return;
    avvisaOk(t("project.exported"));
  };

  return (
    <div data-schermata-interna="dati-progetto" className="max-w-5xl">
      <IntestazionePagina
        titolo={t("nav.projectInfo")}
        azioni={
          haRuolo(attore, ruoliRedattori) && (
            <Button
              variant="outline"
              size="sm"
              data-azione="esporta-copia"
              title={t("project.exportCopyHint")}
              onClick={() => void esporta()}
            >
              <Copy /> {t("project.exportCopy")}
            </Button>
          )
        }
      />
      {progetto && (
        <Riquadro>
          <ModuloEntita tabella="project" riga={progetto} />
        </Riquadro>
      )}
    </div>
  );
}
