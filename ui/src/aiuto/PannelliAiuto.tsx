import { ChevronDown, ChevronUp, Printer, Search, X } from "lucide-react";
import type { ReactNode, RefObject } from "react";
import type { Lingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Button, SelettoreIntestazione, classi } from "../componenti/ui";
import { linguaValida } from "./useDocumentoAiuto";
import type { VoceIndice } from "./useLetturaAiuto";
import type { RicercaAiuto } from "./useRicercaAiuto";

// The pieces of the help page around the article: the header bar (title, search,
// language, printing) and the side panel (contents, or the search's results).

/**
 * The dark header bar: the document's title, the search field with the position among
 * the occurrences and its buttons, the language switch and printing.
 */
export function IntestazioneAiuto(p: {
  titolo: string;
  ricerca: RicercaAiuto;
  lingua: Lingua;
  onLingua: (lingua: Lingua) => void;
  /** Printing waits for a loaded text. */
  stampabile: boolean;
  onStampa: () => void;
}) {
  const t = useTraduzione();
  const { ricerca: r } = p;
  return (
    <header className="doc-no-stampa flex h-12 shrink-0 items-center gap-3 bg-zona-menu px-3 text-zona-menu-foreground">
      <img src="/favicon.png" alt="" className="h-7 w-7 shrink-0" />
      <div className="min-w-0 flex-1 leading-tight">
        <div data-titolo-documento="" className="truncate text-sm font-bold">
          {p.titolo}
        </div>
        <div className="text-xs opacity-60">Velmaro</div>
      </div>
      <div className="relative w-64 shrink-0">
        <Search className="pointer-events-none absolute left-2 top-1/2 h-4 w-4 -translate-y-1/2 opacity-60" />
        <input
          ref={r.campo}
          name="ricerca"
          type="text"
          value={r.digitata}
          placeholder={t("help.search")}
          aria-label={t("help.search")}
          onChange={(e) => r.setDigitata(e.target.value)}
          onKeyDown={r.tasto}
          className="h-8 w-full rounded-md border border-white/20 bg-white/10 pl-8 pr-2 text-sm text-zona-menu-foreground [color-scheme:dark] placeholder:text-zona-menu-foreground/60 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
        />
      </div>
      {r.cercando && (
        <div className="flex shrink-0 items-center gap-1">
          <span data-posizione-ricerca="" className="whitespace-nowrap text-xs tabular-num opacity-80">
            {r.risultati.length > 0
              ? t("help.searchPosition", { current: r.corrente + 1, count: r.conteggio })
              : t("help.searchNone")}
          </span>
          <PulsanteIntestazione azione="precedente" titolo={t("help.searchPrevious")} onClick={() => r.sposta(-1)}>
            <ChevronUp />
          </PulsanteIntestazione>
          <PulsanteIntestazione azione="successivo" titolo={t("help.searchNext")} onClick={() => r.sposta(1)}>
            <ChevronDown />
          </PulsanteIntestazione>
          <PulsanteIntestazione azione="cancella-ricerca" titolo={t("help.searchClear")} onClick={r.cancella}>
            <X />
          </PulsanteIntestazione>
        </div>
      )}
      <SelettoreIntestazione
        name="lingua-aiuto"
        aria-label={t("help.language")}
        value={p.lingua}
        onChange={(e) => linguaValida(e.target.value) && p.onLingua(e.target.value)}
      >
        <option value="it">IT</option>
        <option value="en">EN</option>
      </SelettoreIntestazione>
      <PulsanteIntestazione azione="stampa" titolo={t("help.print")} onClick={p.onStampa} disabled={!p.stampabile}>
        <Printer />
      </PulsanteIntestazione>
    </header>
  );
}

/** The side panel: the search's results while searching, the contents otherwise. */
export function PannelloAiuto(p: {
  pannello: RefObject<HTMLElement | null>;
  ricerca: RicercaAiuto;
  voci: readonly VoceIndice[];
  attivo: string | null;
  onVoce: (id: string) => void;
}) {
  return (
    <aside
      ref={p.pannello}
      data-pannello-aiuto=""
      className="doc-no-stampa w-72 shrink-0 overflow-y-auto border-r bg-zona-navigazione p-3"
    >
      {p.ricerca.cercando ? (
        <RisultatiRicerca ricerca={p.ricerca} />
      ) : (
        <Indice voci={p.voci} attivo={p.attivo} onVoce={p.onVoce} />
      )}
    </aside>
  );
}

const CLASSE_TITOLO_PANNELLO = "mb-2 px-2 text-xs font-semibold uppercase tracking-wide text-muted-foreground";

/** The occurrences found, each with its section and an excerpt; a click makes one current. */
function RisultatiRicerca({ ricerca: r }: { ricerca: RicercaAiuto }) {
  const t = useTraduzione();
  return (
    <>
      <h2 className={CLASSE_TITOLO_PANNELLO}>
        {r.risultati.length > 0 ? t("help.searchResults", { count: r.conteggio }) : t("help.searchNone")}
      </h2>
      <ul className="space-y-0.5">
        {r.risultati.map((risultato, i) => (
          <li key={i}>
            <button
              type="button"
              data-risultato={i}
              aria-current={i === r.corrente ? "true" : undefined}
              onClick={() => r.setCorrente(i)}
              className={classi(
                "w-full rounded-md px-2 py-1.5 text-left hover:bg-accent",
                i === r.corrente && "bg-accent ring-1 ring-zona-accento",
              )}
            >
              {risultato.sezione && (
                <span className="block truncate text-xs text-muted-foreground">{risultato.sezione}</span>
              )}
              <span className="line-clamp-2 text-sm">
                {risultato.estratto.prima}
                <mark className="rounded-sm bg-semaforo-giallo/50 text-foreground">{risultato.estratto.trovato}</mark>
                {risultato.estratto.dopo}
              </span>
            </button>
          </li>
        ))}
      </ul>
    </>
  );
}

/** The contents: the headings shown, the one being read marked; a click jumps to it. */
function Indice(p: { voci: readonly VoceIndice[]; attivo: string | null; onVoce: (id: string) => void }) {
  const t = useTraduzione();
  return (
    <nav aria-label={t("help.contents")}>
      <h2 className={CLASSE_TITOLO_PANNELLO}>{t("help.contents")}</h2>
      <ul className="space-y-0.5">
        {p.voci.map((v) => (
          <li key={v.id}>
            <button
              type="button"
              data-ancora={v.id}
              data-livello={v.livello}
              title={v.testo}
              aria-current={v.id === p.attivo ? "location" : undefined}
              onClick={() => p.onVoce(v.id)}
              className={classi(
                "block w-full truncate rounded-md py-1 pr-2 text-left hover:bg-accent",
                v.livello === 2 ? "pl-2 text-sm font-medium" : "pl-6 text-xs text-muted-foreground",
                v.id === p.attivo && "bg-accent text-primary",
              )}
            >
              {v.testo}
            </button>
          </li>
        ))}
      </ul>
    </nav>
  );
}

// An icon button of the dark header bar, its tooltip also its accessible name.
function PulsanteIntestazione(p: {
  azione: string;
  titolo: string;
  onClick: () => void;
  disabled?: boolean;
  children: ReactNode;
}) {
  return (
    <Button
      variant="ghost"
      size="icon"
      data-azione={p.azione}
      title={p.titolo}
      aria-label={p.titolo}
      disabled={p.disabled}
      onClick={p.onClick}
      className="text-zona-menu-foreground hover:bg-white/10 hover:text-zona-menu-foreground"
    >
      {p.children}
    </Button>
  );
}
