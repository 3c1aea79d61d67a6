import { Plus } from "lucide-react";
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type Dispatch,
  type KeyboardEvent,
  type PointerEvent,
  type ReactNode,
  type RefObject,
  type SetStateAction,
} from "react";
import { api, type Riga } from "../api";
import { conferma } from "../ponte";
import { useTraduzione } from "../catalogo/useTraduzione";
import { PulsantiDettaglio } from "../componenti/Dettaglio";
import { Button, Dialogo } from "../componenti/ui";
import { useApp } from "../stato/app";
import { avvisaOk, FALLITO, tentaComando } from "../stato/avvisi";
import { AmbitoModifiche, ciSonoModifiche, dopoConfermaScarto, useAmbitoModifiche } from "../stato/modifiche";
import { useNavigazione } from "../stato/navigazione";
import { haRuolo } from "../stato/ruoli";
import { useElencoEntita } from "./elencoEntita";
import { ModuloEntita, type ProprietaControllo } from "./ModuloEntita";
import type { ColonnaExtra } from "./righe";
import { StoriaEntita } from "./storia/StoriaEntita";
import { TabellaEntita } from "./TabellaEntita";
import type { TipoWidget } from "./tipi";
import { vistaDi } from "./viste";

export interface ProprietaRegistro {
  tabella: string;
  /** Fixed values: the list shows only rows holding them, the form writes them. */
  vincoli?: Riga;
  /** List columns; the view's by default. */
  colonne?: readonly string[];
  /** Computed list columns. */
  extra?: readonly ColonnaExtra[];
  /** Content under the form of an open row. */
  dettaglio?: (riga: Riga) => ReactNode;
  /** Content above the form of an open row (a warning that must not sit under a long form). */
  avvisoDettaglio?: (riga: Riga) => ReactNode;
  /** Buttons after Save and Cancel in the form of an open row. */
  azioniDettaglio?: (riga: Riga) => ReactNode;
  /** Initial values of a new row. */
  predefiniti?: Riga;
  /** No search box, and the detail in a dialog. */
  compatto?: boolean;
  /** Opens the row that navigation asks for, once it is among the loaded rows. */
  apriDaNavigazione?: boolean;
  /** A locked row cannot be deleted and its form is read-only. */
  bloccata?: (riga: Riga) => boolean;
  /**
   * No New button and no create form: the rows of the table are made elsewhere (the risk
   * matrix's cells at project creation, verifications by the calculation).
   */
  senzaNuovo?: boolean;
  /** Custom controls of the form by column (as `ModuloEntita` takes them). */
  controlli?: Readonly<Record<string, (p: ProprietaControllo & { riga: Riga | null }) => ReactNode>>;
  /** Widget kinds of the form by column, before the view's. */
  widget?: Readonly<Partial<Record<string, TipoWidget>>>;
}

/** Where the split between list and form of each register is kept (the form's share of the width). */
export const CHIAVE_DIVISIONI = "vlm.registri.divisioni";
/** The form's share of the width until the user moves the split. */
const DIVISIONE_PREDEFINITA = 0.48;
const DIVISIONE_MINIMA = 0.25;
const DIVISIONE_MASSIMA = 0.75;

function leggiDivisioni(): Record<string, number> {
  try {
    const v: unknown = JSON.parse(localStorage.getItem(CHIAVE_DIVISIONI) ?? "{}");
    return typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Record<string, number>) : {};
  } catch {
    return {};
  }
}

function limitaDivisione(d: number): number {
  return Math.min(DIVISIONE_MASSIMA, Math.max(DIVISIONE_MINIMA, d));
}

/** The form's share of a register's width as the user left it, or the default one. */
function divisioneDi(tabella: string): number {
  const d = leggiDivisioni()[tabella];
  return typeof d === "number" && Number.isFinite(d) ? limitaDivisione(d) : DIVISIONE_PREDEFINITA;
}

function salvaDivisione(tabella: string, d: number): void {
  try {
    localStorage.setItem(CHIAVE_DIVISIONI, JSON.stringify({ ...leggiDivisioni(), [tabella]: d }));
  } catch {
    // Not kept: the split still holds while the register stays on screen.
  }
}

/** The width of the compact register's dialog and of the history dialog (max-w-4xl). */
const LARGHEZZA_DIALOGO = "56rem";

/** The history of the open row, in its dialog. */
function DialogoStoria(p: { tabella: string; riga: Riga | null; aperto: boolean; onChiudi: () => void }) {
  const t = useTraduzione();
  if (!p.riga) return null;
  return (
    <Dialogo aperto={p.aperto} onChiudi={p.onChiudi} titolo={t("common.history")} larghezza={LARGHEZZA_DIALOGO}>
      <StoriaEntita tabella={p.tabella} id={Number(p.riga.id)} />
    </Dialogo>
  );
}

/**
 * Which row of a register is open (or whether a new one is being made) and whether its
 * history shows. Before the form's unsaved changes would be thrown away (another row,
 * New, Cancel, closing) the user is asked. With `apriDaNavigazione` the row navigation
 * asks for opens once it is among the rows.
 */
function useRegistroAperto(righe: readonly Riga[], apriDaNavigazione: boolean) {
  const apriId = useNavigazione((s) => s.apriId);
  const [aperta, setAperta] = useState<Riga | null>(null);
  const [creando, setCreando] = useState(false);
  const [storia, setStoria] = useState(false);

  // The register is a part of the window's unsaved-edits guard of its own: its ways out
  // (another row, New, Cancel, closing) ask about its forms alone, nested ones included,
  // at once when none holds edits, else once the user agrees (the box may answer later).
  const ambito = useAmbitoModifiche();
  const dopoScarto = useCallback(
    (azione: () => void) => {
      void dopoConfermaScarto(azione, ambito);
    },
    [ambito],
  );

  // New rows (after any write, or a filter change) replace the open row by its fresh
  // copy, or close it when it is gone; a navigation request opens its row once loaded.
  useEffect(() => {
    if (apriDaNavigazione && apriId !== null) {
      const chiesta = righe.find((r) => r.id === apriId);
      if (chiesta) {
        useNavigazione.scrivi({ apriId: null });
        const subito = !ciSonoModifiche(ambito);
        dopoScarto(() => {
          setCreando(false);
          setAperta(chiesta);
        });
        if (subito) return;
      }
    }
    setAperta((a) => (a ? (righe.find((r) => r.id === a.id) ?? null) : null));
  }, [righe, apriId, apriDaNavigazione, dopoScarto, ambito]);

  const chiudi = useCallback(() => {
    setCreando(false);
    setAperta(null);
    setStoria(false);
  }, []);

  const nuovo = () => {
    if (creando) return;
    dopoScarto(() => {
      setAperta(null);
      setStoria(false);
      setCreando(true);
    });
  };

  // Another row (or a row while creating) replaces the form only once the user agrees
  // to drop its unsaved changes. The handler stays the same from render to render, so
  // the list's rows are not drawn again when the open row changes.
  const corrente = useRef({ aperta, creando });
  corrente.current = { aperta, creando };
  const apriRiga = useCallback(
    (r: Riga) => {
      const { aperta: a, creando: c } = corrente.current;
      if (!c && a !== null && a.id === r.id) return;
      dopoScarto(() => {
        setStoria(false);
        setCreando(false);
        setAperta(r);
      });
    },
    [dopoScarto],
  );

  const salvata = useCallback((r: Riga) => {
    setCreando(false);
    setAperta(r);
  }, []);

  return { ambito, aperta, creando, storia, setStoria, dopoScarto, chiudi, nuovo, apriRiga, salvata };
}

/** The split between list and form: dragged, or moved with the arrow keys, and kept. */
function Divisore(p: {
  tabella: string;
  radice: RefObject<HTMLDivElement | null>;
  divisione: number;
  onDivisione: Dispatch<SetStateAction<number>>;
}) {
  const t = useTraduzione();
  const { tabella, radice, divisione } = p;
  const setDivisione = p.onDivisione;
  const trascinamento = useRef(false);
  const spostaA = (x: number) => {
    const r = radice.current?.getBoundingClientRect();
    if (!r || r.width <= 0) return;
    setDivisione(limitaDivisione((r.right - x) / r.width));
  };
  const inizioTrascina = (e: PointerEvent<HTMLDivElement>) => {
    e.preventDefault();
    trascinamento.current = true;
    e.currentTarget.setPointerCapture(e.pointerId);
  };
  const trascina = (e: PointerEvent<HTMLDivElement>) => {
    if (trascinamento.current) spostaA(e.clientX);
  };
  const fineTrascina = (e: PointerEvent<HTMLDivElement>) => {
    if (!trascinamento.current) return;
    trascinamento.current = false;
    e.currentTarget.releasePointerCapture(e.pointerId);
    setDivisione((d) => {
      salvaDivisione(tabella, d);
      return d;
    });
  };
  const tastiDivisore = (e: KeyboardEvent<HTMLDivElement>) => {
    const passo = e.key === "ArrowLeft" ? 0.02 : e.key === "ArrowRight" ? -0.02 : 0;
    if (passo === 0) return;
    e.preventDefault();
    const d = limitaDivisione(divisione + passo);
    setDivisione(d);
    salvaDivisione(tabella, d);
  };

  return (
    <div
      role="separator"
      aria-orientation="vertical"
      aria-label={t("common.resizeSplit")}
      aria-valuenow={Math.round((1 - divisione) * 100)}
      aria-valuemin={Math.round((1 - DIVISIONE_MASSIMA) * 100)}
      aria-valuemax={Math.round((1 - DIVISIONE_MINIMA) * 100)}
      title={t("common.resizeSplit")}
      tabIndex={0}
      data-divisore=""
      onPointerDown={inizioTrascina}
      onPointerMove={trascina}
      onPointerUp={fineTrascina}
      onPointerCancel={fineTrascina}
      onKeyDown={tastiDivisore}
      className="registro-divisore group flex w-4 shrink-0 items-stretch justify-center focus-visible:outline-none"
    >
      <span className="my-2 w-1 rounded-full bg-border group-hover:bg-primary/60 group-focus-visible:bg-ring" />
    </div>
  );
}

/**
 * The rows of one table beside (or, compact, above) the form of the row picked, with
 * New, Delete and History. Before the form's unsaved changes would be thrown away (another
 * row, New, Cancel, closing the dialog) the user is asked.
 */
export function RegistroEntita({
  tabella,
  vincoli,
  colonne,
  extra,
  dettaglio,
  avvisoDettaglio,
  azioniDettaglio,
  predefiniti,
  compatto = false,
  apriDaNavigazione = false,
  bloccata,
  senzaNuovo = false,
  controlli,
  widget,
}: ProprietaRegistro) {
  const t = useTraduzione();
  const vista = vistaDi(tabella);
  const attore = useApp((s) => s.attore);
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const puoScrivere = haRuolo(attore, vista.ruoli);
  const puoCreare = puoScrivere && !senzaNuovo;
  const { righe, parziali, totale, stato } = useElencoEntita(tabella, vincoli, true);

  const { ambito, aperta, creando, storia, setStoria, dopoScarto, chiudi, nuovo, apriRiga, salvata } =
    useRegistroAperto(righe, apriDaNavigazione);

  const chiudiDialogo = () => dopoScarto(chiudi);

  async function elimina() {
    if (!aperta) return;
    // The question names the row, by its label (or the table's title when it has none).
    const nome = vista.etichetta(aperta);
    const domanda = nome ? t("common.confirmDeleteNamed", { name: nome }) : t("common.confirmDelete");
    if (!(await conferma(domanda))) return;
    const esito = await tentaComando(() => api.elimina(tabella, Number(aperta.id)));
    if (esito === FALLITO) return;
    chiudi();
    dopoScrittura();
    avvisaOk(t("common.deleted"));
  }

  // Escape leaves the form (asking first when it holds unsaved edits). Keys pressed in a
  // dialog of a nested register or of the history are that dialog's own.
  const radice = useRef<HTMLDivElement>(null);
  const [divisione, setDivisione] = useState(() => divisioneDi(tabella));
  const tasti = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key !== "Escape" || e.defaultPrevented || compatto || !mostraDettaglio) return;
    if (!(e.target instanceof Node) || !radice.current?.contains(e.target)) return;
    e.preventDefault();
    dopoScarto(chiudi);
  };

  const bloccataAperta = aperta !== null && bloccata !== undefined && bloccata(aperta);
  // A table whose rows are made elsewhere shows no create form, even when asked.
  const mostraDettaglio = aperta !== null || (creando && !senzaNuovo);
  // The custom controls also receive the open row (the row the form edits).
  const controlliModulo = controlli
    ? Object.fromEntries(
        Object.entries(controlli).map(([c, f]) => [c, (p: ProprietaControllo) => f({ ...p, riga: aperta })]),
      )
    : undefined;

  const pulsanteNuovo = puoCreare && (
    <div>
      <Button size="sm" data-azione="nuovo" onClick={nuovo}>
        <Plus />
        {t("common.new")}
      </Button>
    </div>
  );

  const tabellaElenco = (
    <TabellaEntita
      tabella={tabella}
      righe={righe}
      parziali={parziali && { totale }}
      stato={stato}
      colonne={colonne ?? vista.colonne}
      extra={extra}
      selezionata={aperta && typeof aperta.id === "number" ? aperta.id : null}
      onSeleziona={apriRiga}
      ricerca={!compatto}
    />
  );

  const contenutoDettaglio = mostraDettaglio && (
    <div className="flex flex-col gap-4">
      <div className="flex items-center gap-1">
        <h2 className="mr-2 min-w-0 truncate text-base font-semibold">
          {aperta ? vista.etichetta(aperta) || t(vista.titolo) : t("common.new")}
        </h2>
        {aperta && (
          <PulsantiDettaglio
            onStoria={() => setStoria(true)}
            onElimina={puoScrivere && !bloccataAperta ? () => void elimina() : undefined}
          />
        )}
      </div>
      {aperta && avvisoDettaglio?.(aperta)}
      <ModuloEntita
        tabella={tabella}
        riga={aperta}
        vincoli={vincoli}
        predefiniti={predefiniti}
        onSalvato={salvata}
        onAnnulla={chiudi}
        azioniExtra={aperta && azioniDettaglio ? azioniDettaglio(aperta) : undefined}
        solaLettura={bloccataAperta}
        controlli={controlliModulo}
        widget={widget}
      />
      {aperta && dettaglio?.(aperta)}
    </div>
  );

  const dialogoStoria = (
    <DialogoStoria tabella={tabella} riga={aperta} aperto={storia} onChiudi={() => setStoria(false)} />
  );

  if (compatto) {
    return (
      <AmbitoModifiche id={ambito}>
        <div data-registro={tabella} className="flex min-w-0 flex-col gap-2">
          {pulsanteNuovo}
          {tabellaElenco}
          <Dialogo
            aperto={mostraDettaglio}
            onChiudi={chiudiDialogo}
            titolo={t(vista.titolo)}
            larghezza={LARGHEZZA_DIALOGO}
          >
            {contenutoDettaglio}
          </Dialogo>
          {dialogoStoria}
        </div>
      </AmbitoModifiche>
    );
  }

  return (
    <AmbitoModifiche id={ambito}>
      <div ref={radice} data-registro={tabella} onKeyDown={tasti} className="flex h-full min-h-0 min-w-0">
        <div className="flex min-h-0 min-w-[16rem] flex-1 flex-col gap-2">
          {pulsanteNuovo}
          {tabellaElenco}
        </div>
        {mostraDettaglio && (
          <>
            <Divisore tabella={tabella} radice={radice} divisione={divisione} onDivisione={setDivisione} />
            <div
              data-dettaglio=""
              style={{ width: `${(divisione * 100).toFixed(2)}%` }}
              className="max-h-full min-w-[20rem] shrink-0 overflow-auto rounded-lg border bg-zona-dettaglio p-4"
            >
              {contenutoDettaglio}
            </div>
          </>
        )}
        {dialogoStoria}
      </div>
    </AmbitoModifiche>
  );
}
