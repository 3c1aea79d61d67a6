import { memo, useCallback, useState } from "react";
import { api, type StatoVersione, type VersioneInfo } from "../api";
import { formattaData } from "../catalogo/formati";
import { useTraduzione } from "../catalogo/useTraduzione";
import { classi, Distintivo, IntestazionePagina, Riquadro } from "../componenti/ui";
import { DiffCommit } from "../registri/storia/DiffCommit";
import { useCaricamento } from "../stato/caricamento";

// The saved versions of the open project, newest first, and the field-by-field changes
// of the one picked. The list follows every write of the page (a version saved from the
// header appears at once); the changes are fetched only when the selection changes.

type Traduci = ReturnType<typeof useTraduzione>;

/** The badge of each state of a version: its text key and border colour. */
const BADGE_STATO: Readonly<Record<StatoVersione, { chiave: string; bordo: string }>> = {
  pull: { chiave: "versions.fromPull", bordo: "border-zona-accento" },
  inviata: { chiave: "versions.pushed", bordo: "" },
  locale: { chiave: "versions.local", bordo: "border-orange-500" },
  // Waiting for an administrator: nothing of it reaches the other workstations meanwhile.
  accantonata: { chiave: "versions.setAside", bordo: "border-semaforo-rosso" },
  // Its change travelled in the version that redid it.
  rifatta: { chiave: "versions.redone", bordo: "" },
  // Its change never travelled: the records went back to the hub's state.
  scartata: { chiave: "versions.dropped", bordo: "text-muted-foreground" },
};

/** The synchronisation badge of a version, by the state the back end gives it. */
function statoSincronizzazione(v: Pick<VersioneInfo, "stato">): { chiave: string; bordo: string } {
  return Object.prototype.hasOwnProperty.call(BADGE_STATO, v.stato) ? BADGE_STATO[v.stato] : BADGE_STATO.locale;
}

// One entry of the list; it renders again only when its version, its selection or the
// language changes, so selecting in a long list stays quick.
const VoceVersione = memo(function VoceVersione(p: {
  versione: VersioneInfo;
  selezionata: boolean;
  t: Traduci;
  onScegli: (versionUid: string) => void;
}) {
  const { versione: v, t } = p;
  const stato = statoSincronizzazione(v);
  return (
    <button
      type="button"
      data-versione={v.versionUid}
      data-selezionata={p.selezionata ? "" : undefined}
      aria-pressed={p.selezionata}
      onClick={() => p.onScegli(v.versionUid)}
      className={classi(
        "block w-full px-3 py-2 text-left hover:bg-accent/60 focus-visible:bg-accent/60 focus-visible:outline-none",
        p.selezionata && "bg-accent text-accent-foreground",
      )}
    >
      <span className="flex items-center justify-between gap-2">
        <span data-messaggio="" className="min-w-0 truncate text-sm font-medium">
          {v.messaggio || "—"}
        </span>
        <span data-stato={v.stato} className="inline-flex shrink-0">
          <Distintivo className={stato.bordo}>{t(stato.chiave)}</Distintivo>
        </span>
      </span>
      <span data-dettagli="" className="mt-0.5 block text-xs text-muted-foreground">
        {`${formattaData(v.creataIl)} · ${v.autore} · ${t("versions.changes")}: ${v.modifiche}`}
      </span>
    </button>
  );
});

export function SchermataVersioni() {
  const t = useTraduzione();
  const [selezionata, setSelezionata] = useState<string | null>(null);
  // A failed reload keeps the list as it was.
  const { dato: elenco, caricando } = useCaricamento("versioni", () => api.versioni());
  const versioni = Array.isArray(elenco) ? elenco : [];
  // A version's changes never change: they are fetched only when the selection does;
  // while they load, or when they cannot be read, the card is empty.
  const voci = useCaricamento(selezionata, () => api.versioneDettaglio(selezionata ?? ""), {
    dopoScritture: false,
  }).dato;

  const scegli = useCallback((versionUid: string) => setSelezionata(versionUid), []);
  // A selection that a reload no longer lists leaves the right pane empty.
  const scelta = selezionata === null ? undefined : versioni.find((v) => v.versionUid === selezionata);

  return (
    <div data-schermata-interna="versioni" className="flex h-full min-h-0 flex-col">
      <IntestazionePagina titolo={t("versions.title")} />
      <div className="flex min-h-0 flex-1 gap-4">
        <div className="w-[45%] min-w-[20rem] shrink-0 overflow-auto rounded-lg border bg-card text-card-foreground">
          {versioni.length === 0 ? (
            // Until the list has come it is not known to be empty.
            <p className="p-4 text-sm text-muted-foreground">
              {elenco === null ? (caricando ? t("common.loading") : "") : t("versions.noChanges")}
            </p>
          ) : (
            <div className="divide-y">
              {versioni.map((v) => (
                <VoceVersione
                  key={v.versionUid}
                  versione={v}
                  selezionata={v.versionUid === selezionata}
                  t={t}
                  onScegli={scegli}
                />
              ))}
            </div>
          )}
        </div>
        <div className="min-w-0 flex-1 overflow-auto">
          {scelta && (
            <Riquadro titolo={`${scelta.messaggio || "—"} — ${formattaData(scelta.creataIl)}`}>
              <DiffCommit commit={Array.isArray(voci) ? voci : []} mostraEntita />
            </Riquadro>
          )}
        </div>
      </div>
    </div>
  );
}
