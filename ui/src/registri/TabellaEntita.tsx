import { ArrowDown, ArrowUp, ChevronsRight, CopyCheck } from "lucide-react";
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import type { Riga } from "../api";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { classi, Input } from "../componenti/ui";
import { mostraCellaIntera, mostraIntestazioneIntera } from "../componenti/cellaIntera";
import type { Lingua } from "../catalogo/lingua";
import { valoreMostrato, type MostraRiferimento } from "./campi/ValoreEntita";
import { tabellaRiferita, testiMostrati, valoreOrdinamento } from "./campi/mostrati";
import { useEtichetteRiferimenti } from "./campi/opzioni";
import { useCodiciCondivisi } from "./codiciCondivisi";
import type { StatoElenco } from "./elencoEntita";
import {
  normalizzaRicerca,
  ordinaPosizioni,
  ordineColonne,
  testiRicerca,
  type ColonnaElenco,
  type ColonnaExtra,
} from "./righe";

export type { ColonnaExtra } from "./righe";

export interface ProprietaTabella {
  tabella: string;
  righe: readonly Riga[];
  /**
   * Given while `righe` are only the list's first rows, ahead of the rest, with how many
   * rows the whole list is reckoned to hold: they show as they come, with room below for
   * the rest, but a search or a sort waits for all the rows.
   */
  parziali?: { totale: number } | false;
  /**
   * Whether `righe` are the whole list (default), still arriving, or unknown after a
   * failed load: an empty table says "No items yet." only for a whole list, and
   * "Loading…" while the rows are on their way.
   */
  stato?: StatoElenco;
  /** The schema columns shown, in order. */
  colonne: readonly string[];
  extra?: readonly ColonnaExtra[];
  /** Id of the highlighted row. */
  selezionata?: number | null;
  /** Called with a clicked row; rows look clickable only with it. */
  onSeleziona?: (riga: Riga) => void;
  /** Shows the search box (default true). */
  ricerca?: boolean;
}

// A long list draws only the rows in sight: every row has the same height, the rows
// above and below the window are two empty spacer rows of their height.

/** A row's height in pixels until the first drawn row is measured (h-8, its collapsed border within). */
const ALTEZZA_RIGA = 32;
/**
 * The height of a row as last measured in any list, the first guess of the next list: a
 * list whose guess holds is drawn once when its first rows arrive, not drawn again at once
 * with the measured height.
 */
let altezzaMisurata = ALTEZZA_RIGA;
/** Rows drawn beyond each edge of the visible part, so that a quick scroll shows no gap. */
const RIGHE_IN_PIU = 12;
/**
 * Rows added in each frame while the first rows of a long list come into an empty table:
 * styling and laying out a row costs about a millisecond, so all those in sight at once
 * would make one long frame; a few at a time, the first of them are on screen sooner and
 * the page keeps drawing its frames.
 */
const RIGHE_PER_FOTOGRAMMA = 10;
/** The height assumed for the visible part before the page has laid it out. */
const ALTEZZA_VISIBILE_IGNOTA = 800;

const NESSUNA_EXTRA: readonly ColonnaExtra[] = [];
const NESSUNA_RIGA: readonly Riga[] = [];

// The search texts of a list of rows, built at its first search and kept while the list
// lives and shows the same labels: a list reloaded after a write costs nothing more until
// someone searches it.
const testiPerRighe = new WeakMap<readonly Riga[], { contesto: unknown; testi: string[] }>();
function testiDi(righe: readonly Riga[], contesto: unknown, mostrati: (riga: Riga) => readonly string[]): string[] {
  const presenti = testiPerRighe.get(righe);
  if (presenti && presenti.contesto === contesto) return presenti.testi;
  const testi = testiRicerca(righe, mostrati);
  testiPerRighe.set(righe, { contesto, testi });
  return testi;
}

/**
 * The status column, kept in sight at the right edge while the list scrolls sideways: the
 * schema's "status", or a screen's own status column ("stato") drawn as a badge.
 */
const COLONNE_STATO = new Set(["status", "stato"]);

/** The class of a cell's text box, cut with "…" at the end of the room it has. */
const CLASSE_TESTO = "registro-testo truncate";

/**
 * The style variable that holds, in pixels, how much of the `i`-th column lies under the
 * status column kept in sight at the right edge; unset where none does.
 */
function variabileTaglio(i: number): string {
  return `--registro-taglio-${i}`;
}

/** The least room, in pixels, in which a text cut before the status column still shows. */
const SPAZIO_MINIMO = 24;

/** The style of a text box narrowed by the part of its column under the status column. */
function stileTaglio(i: number) {
  return { maxWidth: `calc(100% - var(${variabileTaglio(i)}, 0px))` };
}

/**
 * Sets on the scrolling box `s` how much of each column lies under the status column kept
 * in sight at its right edge, so that no text runs beneath that column: a column partly
 * under it has its texts cut before it, one wholly under it shows none. `tagli` holds the
 * values set, so that a scroll that changes none of them restyles nothing.
 */
function tagliaSottoStato(s: HTMLElement, tagli: Map<number, number>): void {
  const stato = s.querySelector<HTMLElement>(":scope > table > thead > tr > th.registro-fissa-destra");
  const nuovi = new Map<number, number>();
  if (stato?.parentElement) {
    const bordo = stato.getBoundingClientRect().left;
    const intestazioni = stato.parentElement.children;
    // The first column too: kept in sight at the left edge, it meets the status column
    // when that one comes right after it, or when the box is narrow.
    for (let i = 0; i < intestazioni.length && intestazioni[i] !== stato; i++) {
      const r = intestazioni[i].getBoundingClientRect();
      let sotto = Math.ceil(r.right - bordo);
      if (sotto <= 0) continue;
      // Too little room left for a letter and the "…": the column shows no text at all,
      // rather than a sliver of one.
      const margini = 2 * parseFloat(getComputedStyle(intestazioni[i]).paddingLeft);
      if (bordo - r.left - margini < SPAZIO_MINIMO) sotto = Math.ceil(r.width);
      nuovi.set(i, sotto);
    }
  }
  for (const i of tagli.keys()) if (!nuovi.has(i)) s.style.removeProperty(variabileTaglio(i));
  for (const [i, sotto] of nuovi) if (tagli.get(i) !== sotto) s.style.setProperty(variabileTaglio(i), `${sotto}px`);
  tagli.clear();
  for (const [i, sotto] of nuovi) tagli.set(i, sotto);
}

interface Ordine {
  colonna: string;
  discendente: boolean;
}

type EtichetteRiferimenti = ReadonlyMap<string, ReadonlyMap<number, string>>;

/**
 * The label of a referenced row from the labels the list loaded for all its rows: "#" and
 * the id until they are loaded or when none has it, as `EtichettaRiferimento` shows it.
 */
function etichettaDa(riferimenti: EtichetteRiferimenti): MostraRiferimento {
  return (tabella, id) => <bdi>{riferimenti.get(tabella)?.get(id) ?? `#${id}`}</bdi>;
}

const RigaTabella = memo(function RigaTabella(p: {
  tabella: string;
  riga: Riga;
  posizione: number;
  colonne: readonly ColonnaElenco[];
  evidenziata: boolean;
  lingua: Lingua;
  riferimento: MostraRiferimento;
  /** The text of the mark of a row whose code another row holds too; none when it holds its own. */
  codiceCondiviso?: string;
  /** The column that shows the mark: the code's, else the first. */
  colonnaMarca: string | undefined;
  onSeleziona?: (riga: Riga) => void;
}) {
  const { riga, onSeleziona } = p;
  return (
    <tr
      data-riga={String(riga.id)}
      data-codice-condiviso={p.codiceCondiviso !== undefined ? "" : undefined}
      data-posizione={p.posizione}
      data-selezionata={p.evidenziata ? "" : undefined}
      aria-selected={onSeleziona ? p.evidenziata : undefined}
      tabIndex={onSeleziona ? 0 : undefined}
      onClick={onSeleziona ? () => onSeleziona(riga) : undefined}
      onKeyDown={
        onSeleziona
          ? (e) => {
              if (e.key === "Enter" || e.key === " ") {
                e.preventDefault();
                onSeleziona(riga);
              }
            }
          : undefined
      }
      className={classi(
        "registro-riga h-8 border-t",
        onSeleziona && "cursor-pointer hover:bg-accent/60 focus-visible:bg-accent/60 focus-visible:outline-none",
        p.evidenziata && "bg-primary/15",
      )}
    >
      {p.colonne.map((c, i) => {
        const valore =
          c.tipo === "colonna"
            ? valoreMostrato(p.tabella, c.id, riga[c.id], p.lingua, p.riferimento)
            : c.extra.cella(riga);
        const stato = COLONNE_STATO.has(c.id);
        const marca = p.codiceCondiviso !== undefined && c.id === (p.colonnaMarca ?? p.colonne[0]?.id) && (
          <span
            data-marca-codice=""
            role="img"
            aria-label={p.codiceCondiviso}
            title={p.codiceCondiviso}
            className="mr-1 inline-flex align-[-2px] text-semaforo-giallo"
          >
            <CopyCheck aria-hidden="true" className="h-3.5 w-3.5" />
          </span>
        );
        return (
          <td
            key={c.id}
            className={classi(
              "px-3 py-1",
              // A status badge is never cut; other texts are cut with "…" and whole on hover.
              stato ? "whitespace-nowrap" : "max-w-[24rem] truncate",
              i === 0 && "registro-fissa-sinistra",
              stato && i > 0 && "registro-fissa-destra",
            )}
          >
            {stato ? (
              valore
            ) : (
              // The text's own box, narrowed by the part of the column that lies under the
              // status column, so that its cut ("…") comes before that column.
              <div className={CLASSE_TESTO} style={stileTaglio(i)}>
                {marca}
                {valore}
              </div>
            )}
          </td>
        );
      })}
    </tr>
  );
});

/**
 * The positions of the rows to show, in order: those whose shown texts hold the search
 * `q` (all when it is empty), sorted by `ordine`. Computed again only when the rows, the
 * search, the sort, the labels or the extra columns change.
 */
function useRigheOrdinate(p: {
  tabella: string;
  righe: readonly Riga[];
  colonne: readonly string[];
  extra: readonly ColonnaExtra[];
  q: string;
  ordine: Ordine | null;
}): { ordinate: number[]; lingua: Lingua; riferimenti: EtichetteRiferimenti } {
  const { tabella, righe, colonne, extra, q, ordine } = p;
  const lingua = useLingua((s) => s.lingua);
  // The labels of the rows the shown references point to, for sorting and searching.
  const tabelleRiferite = useMemo(
    () => [...new Set(colonne.map((c) => tabellaRiferita(tabella, c)).filter((x): x is string => x !== undefined))],
    [tabella, colonne],
  );
  const riferimenti = useEtichetteRiferimenti(tabelleRiferite);
  const mostrati = useMemo(
    () => testiMostrati(tabella, colonne, lingua, riferimenti),
    [tabella, colonne, lingua, riferimenti],
  );

  // Search and sort run over all loaded rows, again only when the rows, the query, the
  // sort, the labels or the extra columns change.
  const trovate = useMemo(() => {
    const out: number[] = [];
    if (q === "") {
      for (let i = 0; i < righe.length; i++) out.push(i);
      return out;
    }
    const testi = testiDi(righe, mostrati, mostrati);
    for (let i = 0; i < righe.length; i++) if (testi[i].includes(q)) out.push(i);
    return out;
  }, [righe, q, mostrati]);
  const ordinate = useMemo(() => {
    if (!ordine) return trovate;
    const e = extra.find((x) => x.id === ordine.colonna);
    let valore: (r: Riga) => unknown;
    if (e?.ordina) valore = e.ordina;
    else {
      const mostrato = valoreOrdinamento(tabella, ordine.colonna, lingua, riferimenti);
      valore = (r: Riga) => mostrato(r[ordine.colonna]);
    }
    return ordinaPosizioni(righe, trovate, valore, ordine.discendente);
  }, [righe, trovate, ordine, extra, tabella, lingua, riferimenti]);
  return { ordinate, lingua, riferimenti };
}

/** The header row: each column's title, sortable ones by click, Enter or Space. */
function IntestazioneTabella(p: {
  tabella: string;
  elenco: readonly ColonnaElenco[];
  ordine: Ordine | null;
  onOrdina: (colonna: string) => void;
}) {
  const t = useTraduzione();
  const { tabella, elenco, ordine } = p;
  const cambiaOrdine = p.onOrdina;
  return (
    <thead className="text-left text-xs" onMouseOver={mostraIntestazioneIntera}>
      <tr>
        {elenco.map((c, i) => {
          const ordinabile = c.tipo === "colonna" || c.extra.ordina !== undefined;
          const verso = ordine !== null && ordine.colonna === c.id ? (ordine.discendente ? "desc" : "asc") : undefined;
          return (
            <th
              key={c.id}
              data-colonna={c.id}
              data-ordine={verso}
              aria-sort={verso === "asc" ? "ascending" : verso === "desc" ? "descending" : undefined}
              // A hint names the column too: the tooltip never shows a hint without its column.
              title={
                c.tipo === "extra" && c.extra.suggerimento ? `${c.extra.titolo}\n${c.extra.suggerimento}` : undefined
              }
              tabIndex={ordinabile ? 0 : undefined}
              onClick={ordinabile ? () => cambiaOrdine(c.id) : undefined}
              onKeyDown={
                ordinabile
                  ? (e) => {
                      if (e.key === "Enter" || e.key === " ") {
                        e.preventDefault();
                        cambiaOrdine(c.id);
                      }
                    }
                  : undefined
              }
              className={classi(
                "sticky top-0 z-10 whitespace-nowrap bg-zona-schede px-3 py-2 font-medium",
                i === 0 && "registro-fissa-sinistra z-20",
                COLONNE_STATO.has(c.id) && i > 0 && "registro-fissa-destra z-20",
                ordinabile &&
                  "cursor-pointer select-none hover:text-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-inset focus-visible:ring-ring",
              )}
            >
              <span
                className="registro-testo flex items-center gap-1"
                style={COLONNE_STATO.has(c.id) ? undefined : stileTaglio(i)}
              >
                <span className="truncate">
                  {c.tipo === "colonna" ? t(`field.${tabella}.${c.id}`) : c.extra.titolo}
                </span>
                {verso === "asc" && <ArrowUp className="h-3 w-3 shrink-0" />}
                {verso === "desc" && <ArrowDown className="h-3 w-3 shrink-0" />}
              </span>
            </th>
          );
        })}
      </tr>
    </thead>
  );
}

/**
 * The one row of a table with no row to show. It says what is known: the rows are on
 * their way, none matches the search, or the list has none; nothing after a failed load,
 * whose notice says why.
 */
function RigaVuota(p: { colonne: number; stato: StatoElenco; cercata: boolean }) {
  const t = useTraduzione();
  const testo =
    p.stato === "inArrivo"
      ? t("common.loading")
      : p.stato === "ignoto"
        ? ""
        : p.cercata
          ? t("common.noMatches")
          : t("common.empty");
  return (
    <tr>
      <td
        colSpan={p.colonne}
        data-vuota=""
        data-caricamento={p.stato === "inArrivo" ? "" : undefined}
        className="px-3 py-6 text-center text-muted-foreground"
      >
        {testo}
      </td>
    </tr>
  );
}

/** The position the key moves to from `attuale`, of `n` rows with `pagina` of them in sight; null for other keys. */
function posizioneDopoTasto(tasto: string, attuale: number, n: number, pagina: number): number | null {
  switch (tasto) {
    case "ArrowDown":
      return Math.min(n - 1, attuale + 1);
    case "ArrowUp":
      return Math.max(0, attuale - 1);
    case "PageDown":
      return Math.min(n - 1, attuale + pagina);
    case "PageUp":
      return Math.max(0, attuale - pagina);
    case "Home":
      return 0;
    case "End":
      return n - 1;
    default:
      return null;
  }
}

/**
 * The scrolling box of the rows: the part in sight, the measured height of a row, and
 * whether columns lie beyond its left or right edge. Read on scrolling, on resizing and
 * whenever the number of rows shown changes (a shorter list moves the box back up).
 */
function useScatolaRighe(righeMostrate: number) {
  // The visible part of the scrolling box and the measured height of a row.
  const scatola = useRef<HTMLDivElement>(null);
  const corpo = useRef<HTMLTableSectionElement>(null);
  const [altezzaRiga, setAltezzaRiga] = useState(altezzaMisurata);
  // `spazio`: the most the box can show, its maximum height, so that rows arriving in a
  // box still showing the empty list are all drawn in one go, not a few and then the rest.
  const [visibile, setVisibile] = useState({ alto: 0, altezza: 0, spazio: 0 });
  // Whether columns lie beyond the left or the right edge of the box.
  const [oltre, setOltre] = useState({ sinistra: false, destra: false });
  // How much of each column lies under the status column, as set on the box.
  const tagli = useRef(new Map<number, number>());
  const leggiVisibile = useCallback(() => {
    const s = scatola.current;
    if (!s) return;
    const alto = s.scrollTop;
    const altezza = s.clientHeight;
    const massima = parseFloat(getComputedStyle(s).maxHeight);
    const spazio = Math.max(altezza, Number.isFinite(massima) ? Math.min(massima, window.innerHeight) : 0);
    setVisibile((v) =>
      v.alto === alto && v.altezza === altezza && v.spazio === spazio ? v : { alto, altezza, spazio },
    );
    const sinistra = s.scrollLeft > 1;
    const destra = s.scrollLeft + s.clientWidth < s.scrollWidth - 1;
    setOltre((o) => (o.sinistra === sinistra && o.destra === destra ? o : { sinistra, destra }));
    tagliaSottoStato(s, tagli.current);
  }, []);
  // The sizes are read when the page has laid out the box anyway, never by forcing a
  // layout in the middle of a render: the box and its table on resizing, the header cells
  // when rows drawn anew widen the columns (and move the status column), and the first
  // drawn row for the height of a row.
  const osservatore = useRef<ResizeObserver | null>(null);
  const osservati = useRef(new Set<Element>());
  const primaRiga = useRef<Element | null>(null);
  useLayoutEffect(() => {
    leggiVisibile();
    const s = scatola.current;
    if (!s || typeof ResizeObserver === "undefined") return;
    // What the sizes change (the box's style among it) is set at the next frame, never
    // while the observer delivers: set then, it would change sizes the observer watches in
    // the same frame, which the engine reports as an error of the page ("ResizeObserver
    // loop completed with undelivered notifications", at about every other visit of a
    // register).
    let fotogramma = 0;
    let rigaMisurata = false;
    const o = new ResizeObserver((voci) => {
      if (voci.some((v) => v.target === primaRiga.current)) rigaMisurata = true;
      cancelAnimationFrame(fotogramma);
      fotogramma = requestAnimationFrame(() => {
        const riga = rigaMisurata ? (primaRiga.current as HTMLElement | null) : null;
        rigaMisurata = false;
        const h = riga?.offsetHeight ?? 0;
        if (h > 0) {
          altezzaMisurata = h;
          setAltezzaRiga(h);
        }
        leggiVisibile();
      });
    });
    osservatore.current = o;
    o.observe(s);
    const tabellaEl = s.querySelector("table");
    if (tabellaEl) o.observe(tabellaEl);
    const visti = osservati.current;
    return () => {
      cancelAnimationFrame(fotogramma);
      o.disconnect();
      osservatore.current = null;
      visti.clear();
      primaRiga.current = null;
    };
  }, [leggiVisibile]);
  // A shorter list moves the box back up; read where it now stands.
  const righePrima = useRef(righeMostrate);
  useLayoutEffect(() => {
    if (righeMostrate < righePrima.current) leggiVisibile();
    righePrima.current = righeMostrate;
  }, [righeMostrate, leggiVisibile]);
  // After every render: rows and header cells drawn anew are watched.
  useLayoutEffect(() => {
    const o = osservatore.current;
    const s = scatola.current;
    if (!o || !s) return;
    const r = corpo.current?.querySelector("tr[data-riga]") ?? null;
    if (r !== primaRiga.current) {
      if (primaRiga.current) o.unobserve(primaRiga.current);
      primaRiga.current = r;
      if (r) o.observe(r);
    }
    const celle = s.querySelectorAll(":scope > table > thead > tr > th");
    const visti = osservati.current;
    if (celle.length !== visti.size || [...celle].some((c) => !visti.has(c))) {
      for (const c of visti) o.unobserve(c);
      visti.clear();
      for (const c of celle) {
        o.observe(c);
        visti.add(c);
      }
    }
  });
  return { scatola, corpo, altezzaRiga, visibile, oltre, leggiVisibile };
}

/**
 * Where the drawn rows end, from `primo` up to `ultimo`: while the first rows of a long
 * list come into an empty table (`inArrivo` when the table gets rows), a few more rows
 * each frame, so that no frame styles and lays out all of them; else `ultimo`.
 */
function useRigheInCrescita(inArrivo: boolean, conRighe: boolean, primo: number, ultimo: number): number {
  // How many rows are drawn so far while they come in; null once all those in sight are.
  const [crescita, setCrescita] = useState<number | null>(null);
  const [avevaRighe, setAvevaRighe] = useState(conRighe);
  if (avevaRighe !== conRighe) {
    setAvevaRighe(conRighe);
    setCrescita(inArrivo ? RIGHE_PER_FOTOGRAMMA : null);
  }
  useEffect(() => {
    if (crescita === null) return;
    if (primo + crescita >= ultimo || typeof requestAnimationFrame !== "function") {
      setCrescita(null);
      return;
    }
    const fotogramma = requestAnimationFrame(() => setCrescita((c) => (c === null ? null : c + RIGHE_PER_FOTOGRAMMA)));
    return () => cancelAnimationFrame(fotogramma);
  }, [crescita, primo, ultimo]);
  return crescita === null ? ultimo : Math.min(ultimo, primo + crescita);
}

/** Above the list: the search box, and the sign that more columns lie to the right. */
function BarraTabella(p: {
  ricerca: { query: string; onQuery: (q: string) => void } | null;
  oltreDestra: boolean;
  onAltreColonne: () => void;
}) {
  const t = useTraduzione();
  if (!p.ricerca && !p.oltreDestra) return null;
  return (
    <div className="flex min-h-8 items-center gap-2">
      {p.ricerca && (
        <Input
          name="ricerca"
          data-filtro=""
          value={p.ricerca.query}
          onChange={(e) => p.ricerca?.onQuery(e.target.value)}
          placeholder={t("common.search")}
          aria-label={t("common.search")}
          className="max-w-xs"
        />
      )}
      {p.oltreDestra && (
        <button
          type="button"
          data-altre-colonne=""
          onClick={p.onAltreColonne}
          className="ml-auto inline-flex shrink-0 items-center gap-1 rounded-md px-1.5 py-0.5 text-xs text-muted-foreground hover:bg-accent hover:text-accent-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
        >
          {t("common.moreColumns")}
          <ChevronsRight className="h-3.5 w-3.5" />
        </button>
      )}
    </div>
  );
}

/**
 * The rows of a table as a list with a search box, sortable headers that stay in sight
 * while the body scrolls, and the highlighted row brought into view. Sorting and search
 * go by what the cells show (labels of list words and references, dates in the
 * language's form), texts without regard to case and accents. The first column, and the
 * status column, stay in sight when the list scrolls sideways, and a sign shows that more
 * columns lie beyond the edge. Arrow keys move through the rows, Enter opens one; the
 * headers sort with Enter or Space.
 */
export function TabellaEntita({
  tabella,
  righe: tutte,
  parziali = false,
  stato = "completo",
  colonne,
  extra = NESSUNA_EXTRA,
  selezionata = null,
  onSeleziona,
  ricerca = true,
}: ProprietaTabella) {
  const [query, setQuery] = useState("");
  const [ordine, setOrdine] = useState<Ordine | null>(null);

  const elenco = useMemo(() => ordineColonne(colonne, extra), [colonne, extra]);
  const q = ricerca ? normalizzaRicerca(query) : "";
  // The first rows of a list are its first rows only in its own order and unfiltered.
  const attendeTutte = parziali && (q !== "" || ordine !== null);
  const righe = attendeTutte ? NESSUNA_RIGA : tutte;
  // What the table knows of the rows it shows: a search or sort over the first rows
  // waits for the rest.
  const statoMostrato: StatoElenco = attendeTutte ? "inArrivo" : stato;
  const attese = parziali && righe.length > 0 ? Math.max(righe.length, parziali.totale) : 0;
  const { ordinate, lingua, riferimenti } = useRigheOrdinate({ tabella, righe, colonne, extra, q, ordine });
  // The reference cells' labels, from the one map of labels the list loads for all its rows.
  const riferimento = useMemo(() => etichettaDa(riferimenti), [riferimenti]);
  // Rows numbered alike on two workstations are marked until one gets a new code.
  const t = useTraduzione();
  const codici = useCodiciCondivisi(tabella, righe);
  const colonnaMarca = codici.colonna !== undefined && colonne.includes(codici.colonna) ? codici.colonna : undefined;

  const cambiaOrdine = useCallback((colonna: string) => {
    setOrdine((o) =>
      o && o.colonna === colonna ? { colonna, discendente: !o.discendente } : { colonna, discendente: false },
    );
  }, []);

  const { scatola, corpo, altezzaRiga, visibile, oltre, leggiVisibile } = useScatolaRighe(ordinate.length);
  const n = ordinate.length;
  // The rows the space below stands for: those not drawn, and those still to come.
  const fondo = Math.max(n, attese);
  const altezza = visibile.altezza > 0 ? visibile.altezza : ALTEZZA_VISIBILE_IGNOTA;
  const alto = Math.max(0, Math.min(visibile.alto, fondo * altezzaRiga - altezza));
  const primo = Math.max(0, Math.floor(alto / altezzaRiga) - RIGHE_IN_PIU);
  const ultimo = Math.min(n, Math.ceil((alto + Math.max(altezza, visibile.spazio)) / altezzaRiga) + RIGHE_IN_PIU);
  const disegnate = useRigheInCrescita(n > 0 && parziali !== false, n > 0, primo, ultimo);

  // Brings the row at position `pos` (of the shown order) into view, below the header.
  const mostraPosizione = useCallback(
    (pos: number) => {
      const s = scatola.current;
      if (!s) return;
      const inizio = pos * altezzaRiga;
      const spazio = s.clientHeight > 0 ? s.clientHeight : ALTEZZA_VISIBILE_IGNOTA;
      if (inizio < s.scrollTop || inizio + 2 * altezzaRiga > s.scrollTop + spazio) {
        s.scrollTop = Math.max(0, inizio - (spazio - altezzaRiga) / 2);
        leggiVisibile();
      }
    },
    [altezzaRiga, leggiVisibile, scatola],
  );

  // The highlighted row is brought into view once each time it becomes the highlighted
  // one (or first appears in the list), not again while the user scrolls away from it.
  const posizioneSelezionata = useMemo(
    () => (selezionata === null ? -1 : ordinate.findIndex((i) => righe[i].id === selezionata)),
    [ordinate, righe, selezionata],
  );
  const mostrata = useRef<number | null>(null);
  useLayoutEffect(() => {
    if (selezionata === null) {
      mostrata.current = null;
      return;
    }
    if (posizioneSelezionata < 0 || mostrata.current === selezionata || !scatola.current) return;
    mostrata.current = selezionata;
    mostraPosizione(posizioneSelezionata);
  }, [selezionata, posizioneSelezionata, mostraPosizione, scatola]);

  // Keyboard: the row to take the focus once drawn (the list draws only rows in sight).
  const [daFocalizzare, setDaFocalizzare] = useState<number | null>(null);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- after every render: the row may be drawn only by a later one
  useLayoutEffect(() => {
    if (daFocalizzare === null) return;
    const r = corpo.current?.querySelector<HTMLElement>(`tr[data-posizione="${daFocalizzare}"]`);
    if (r) {
      r.focus({ preventScroll: true });
      setDaFocalizzare(null);
    }
  });
  const tastiCorpo = (e: KeyboardEvent<HTMLTableSectionElement>) => {
    if (!onSeleziona || n === 0 || e.altKey || e.ctrlKey || e.metaKey) return;
    const riga = (e.target as HTMLElement).closest<HTMLElement>("tr[data-posizione]");
    const attuale = riga ? Number(riga.dataset.posizione) : -1;
    const pagina = Math.max(
      1,
      Math.floor((scatola.current?.clientHeight ?? ALTEZZA_VISIBILE_IGNOTA) / altezzaRiga) - 1,
    );
    const prossima = posizioneDopoTasto(e.key, attuale, n, pagina);
    if (prossima === null) return;
    e.preventDefault();
    mostraPosizione(prossima);
    setDaFocalizzare(prossima);
  };

  const altreColonne = () => {
    const s = scatola.current;
    if (s) s.scrollBy({ left: Math.max(120, s.clientWidth * 0.6), behavior: "smooth" });
  };

  const colonneCount = Math.max(1, elenco.length);
  return (
    <div className="flex min-h-0 min-w-0 flex-col gap-2">
      <BarraTabella
        ricerca={ricerca ? { query, onQuery: setQuery } : null}
        oltreDestra={oltre.destra}
        onAltreColonne={altreColonne}
      />
      <div
        ref={scatola}
        onScroll={leggiVisibile}
        aria-busy={statoMostrato === "inArrivo" || undefined}
        data-oltre-sinistra={oltre.sinistra ? "" : undefined}
        data-oltre-destra={oltre.destra ? "" : undefined}
        className="registro-scorrimento max-h-[calc(100vh-11rem)] min-h-0 overflow-auto rounded-lg border bg-card text-card-foreground"
      >
        <table className="w-full text-sm">
          <IntestazioneTabella tabella={tabella} elenco={elenco} ordine={ordine} onOrdina={cambiaOrdine} />
          <tbody ref={corpo} onKeyDown={tastiCorpo} onMouseOver={mostraCellaIntera}>
            {n === 0 ? (
              <RigaVuota colonne={colonneCount} stato={statoMostrato} cercata={q !== "" && righe.length > 0} />
            ) : (
              <>
                {primo > 0 && (
                  <tr aria-hidden="true" data-spazio="" style={{ height: primo * altezzaRiga }}>
                    <td colSpan={colonneCount} className="p-0" />
                  </tr>
                )}
                {ordinate.slice(primo, disegnate).map((i, k) => {
                  const riga = righe[i];
                  return (
                    <RigaTabella
                      key={typeof riga.id === "number" || typeof riga.id === "string" ? riga.id : `#${i}`}
                      tabella={tabella}
                      riga={riga}
                      posizione={primo + k}
                      colonne={elenco}
                      evidenziata={selezionata !== null && riga.id === selezionata}
                      lingua={lingua}
                      riferimento={riferimento}
                      codiceCondiviso={codici.condivise.has(riga.id) ? t("registers.sharedCode") : undefined}
                      colonnaMarca={colonnaMarca}
                      onSeleziona={onSeleziona}
                    />
                  );
                })}
                {disegnate < fondo && (
                  <tr aria-hidden="true" data-spazio="" style={{ height: (fondo - disegnate) * altezzaRiga }}>
                    <td colSpan={colonneCount} className="p-0" />
                  </tr>
                )}
              </>
            )}
          </tbody>
        </table>
      </div>
    </div>
  );
}
