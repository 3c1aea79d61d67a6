import { ArrowDown, ArrowUp } from "lucide-react";
import { memo, useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { Riga } from "../api";
import { usaTraduzione } from "../catalogo/usaTraduzione";
import { classi, Input } from "../componenti/ui";
import { ValoreEntita } from "./campi";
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

/** A row's height in pixels until the first drawn row is measured (h-8 and its border). */
const ALTEZZA_RIGA = 33;
/** Rows drawn beyond each edge of the visible part, so that a quick scroll shows no gap. */
const RIGHE_IN_PIU = 12;
/** The height assumed for the visible part before the page has laid it out. */
const ALTEZZA_VISIBILE_IGNOTA = 800;

const NESSUNA_EXTRA: readonly ColonnaExtra[] = [];

// The search texts of a list of rows, built at its first search and kept while the list
// lives: a list reloaded after a write costs nothing more until someone searches it.
const testiPerRighe = new WeakMap<readonly Riga[], string[]>();
function testiDi(righe: readonly Riga[]): string[] {
  let testi = testiPerRighe.get(righe);
  if (!testi) {
    testi = testiRicerca(righe);
    testiPerRighe.set(righe, testi);
  }
  return testi;
}

interface Ordine {
  colonna: string;
  discendente: boolean;
}

const RigaTabella = memo(function RigaTabella(p: {
  tabella: string;
  riga: Riga;
  colonne: readonly ColonnaElenco[];
  evidenziata: boolean;
  onSeleziona?: (riga: Riga) => void;
}) {
  const { riga, onSeleziona } = p;
  return (
    <tr
      data-riga={String(riga.id)}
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
        "h-8 border-t",
        onSeleziona && "cursor-pointer hover:bg-accent/60 focus-visible:bg-accent/60 focus-visible:outline-none",
        p.evidenziata && "bg-primary/15",
      )}
    >
      {p.colonne.map((c) => (
        <td key={c.id} className="max-w-[24rem] truncate px-3 py-1">
          {c.tipo === "colonna" ? (
            <ValoreEntita tabella={p.tabella} colonna={c.id} valore={riga[c.id]} />
          ) : (
            c.extra.cella(riga)
          )}
        </td>
      ))}
    </tr>
  );
});

/**
 * The rows of a table as a list with a search box, sortable headers that stay in sight
 * while the body scrolls, and the highlighted row brought into view.
 */
export function TabellaEntita({
  tabella,
  righe,
  colonne,
  extra = NESSUNA_EXTRA,
  selezionata = null,
  onSeleziona,
  ricerca = true,
}: ProprietaTabella) {
  const t = usaTraduzione();
  const [query, setQuery] = useState("");
  const [ordine, setOrdine] = useState<Ordine | null>(null);

  const elenco = useMemo(() => ordineColonne(colonne, extra), [colonne, extra]);

  // Search and sort run over all loaded rows, again only when the rows, the query, the
  // sort or the extra columns change.
  const q = ricerca ? normalizzaRicerca(query) : "";
  const trovate = useMemo(() => {
    const out: number[] = [];
    if (q === "") {
      for (let i = 0; i < righe.length; i++) out.push(i);
      return out;
    }
    const testi = testiDi(righe);
    for (let i = 0; i < righe.length; i++) if (testi[i].includes(q)) out.push(i);
    return out;
  }, [righe, q]);
  const ordinate = useMemo(() => {
    if (!ordine) return trovate;
    const e = extra.find((x) => x.id === ordine.colonna);
    const valore = e?.ordina ?? ((r: Riga) => r[ordine.colonna]);
    return ordinaPosizioni(righe, trovate, valore, ordine.discendente);
  }, [righe, trovate, ordine, extra]);

  const cambiaOrdine = useCallback((colonna: string) => {
    setOrdine((o) =>
      o && o.colonna === colonna ? { colonna, discendente: !o.discendente } : { colonna, discendente: false },
    );
  }, []);

  // The visible part of the scrolling box and the measured height of a row.
  const scatola = useRef<HTMLDivElement>(null);
  const corpo = useRef<HTMLTableSectionElement>(null);
  const [altezzaRiga, setAltezzaRiga] = useState(ALTEZZA_RIGA);
  const [visibile, setVisibile] = useState({ alto: 0, altezza: 0 });
  const leggiVisibile = useCallback(() => {
    const s = scatola.current;
    if (!s) return;
    const alto = s.scrollTop;
    const altezza = s.clientHeight;
    setVisibile((v) => (v.alto === alto && v.altezza === altezza ? v : { alto, altezza }));
  }, []);
  useLayoutEffect(() => {
    leggiVisibile();
    const s = scatola.current;
    if (!s || typeof ResizeObserver === "undefined") return;
    const osservatore = new ResizeObserver(leggiVisibile);
    osservatore.observe(s);
    return () => osservatore.disconnect();
  }, [leggiVisibile]);
  // A shorter list moves the box back up; read where it now stands.
  useLayoutEffect(leggiVisibile, [ordinate.length, leggiVisibile]);
  useLayoutEffect(() => {
    const r = corpo.current?.querySelector<HTMLElement>("tr[data-riga]");
    if (r && r.offsetHeight > 0 && r.offsetHeight !== altezzaRiga) setAltezzaRiga(r.offsetHeight);
  });

  const n = ordinate.length;
  const altezza = visibile.altezza > 0 ? visibile.altezza : ALTEZZA_VISIBILE_IGNOTA;
  const alto = Math.max(0, Math.min(visibile.alto, n * altezzaRiga - altezza));
  const primo = Math.max(0, Math.floor(alto / altezzaRiga) - RIGHE_IN_PIU);
  const ultimo = Math.min(n, Math.ceil((alto + altezza) / altezzaRiga) + RIGHE_IN_PIU);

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
    const s = scatola.current;
    if (posizioneSelezionata < 0 || mostrata.current === selezionata || !s) return;
    mostrata.current = selezionata;
    const inizio = posizioneSelezionata * altezzaRiga;
    const spazio = s.clientHeight > 0 ? s.clientHeight : ALTEZZA_VISIBILE_IGNOTA;
    // The sticky header covers the first row's height at the top of the box.
    if (inizio < s.scrollTop || inizio + 2 * altezzaRiga > s.scrollTop + spazio) {
      s.scrollTop = Math.max(0, inizio - (spazio - altezzaRiga) / 2);
      leggiVisibile();
    }
  }, [selezionata, posizioneSelezionata, altezzaRiga, leggiVisibile]);

  const colonneCount = Math.max(1, elenco.length);
  return (
    <div className="flex min-h-0 min-w-0 flex-col gap-2">
      {ricerca && (
        <Input
          name="ricerca"
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          placeholder={t("common.search")}
          aria-label={t("common.search")}
          className="max-w-xs"
        />
      )}
      <div
        ref={scatola}
        onScroll={leggiVisibile}
        className="max-h-[calc(100vh-11rem)] min-h-0 overflow-auto rounded-lg border bg-card text-card-foreground"
      >
        <table className="w-full text-sm">
          <thead className="text-left text-xs">
            <tr>
              {elenco.map((c) => {
                const ordinabile = c.tipo === "colonna" || c.extra.ordina !== undefined;
                const verso = ordine?.colonna === c.id ? (ordine.discendente ? "desc" : "asc") : undefined;
                return (
                  <th
                    key={c.id}
                    data-colonna={c.id}
                    data-ordine={verso}
                    aria-sort={verso === "asc" ? "ascending" : verso === "desc" ? "descending" : undefined}
                    title={c.tipo === "extra" ? c.extra.suggerimento : undefined}
                    onClick={ordinabile ? () => cambiaOrdine(c.id) : undefined}
                    className={classi(
                      "sticky top-0 z-10 whitespace-nowrap bg-zona-schede px-3 py-2 font-medium",
                      ordinabile && "cursor-pointer select-none hover:text-foreground",
                    )}
                  >
                    <span className="inline-flex items-center gap-1">
                      {c.tipo === "colonna" ? t(`field.${tabella}.${c.id}`) : c.extra.titolo}
                      {verso === "asc" && <ArrowUp className="h-3 w-3" />}
                      {verso === "desc" && <ArrowDown className="h-3 w-3" />}
                    </span>
                  </th>
                );
              })}
            </tr>
          </thead>
          <tbody ref={corpo}>
            {n === 0 ? (
              <tr>
                <td colSpan={colonneCount} className="px-3 py-6 text-center text-muted-foreground">
                  {t("common.empty")}
                </td>
              </tr>
            ) : (
              <>
                {primo > 0 && (
                  <tr aria-hidden="true" data-spazio="" style={{ height: primo * altezzaRiga }}>
                    <td colSpan={colonneCount} className="p-0" />
                  </tr>
                )}
                {ordinate.slice(primo, ultimo).map((i) => {
                  const riga = righe[i];
                  return (
                    <RigaTabella
                      key={typeof riga.id === "number" || typeof riga.id === "string" ? riga.id : `#${i}`}
                      tabella={tabella}
                      riga={riga}
                      colonne={elenco}
                      evidenziata={selezionata !== null && riga.id === selezionata}
                      onSeleziona={onSeleziona}
                    />
                  );
                })}
                {ultimo < n && (
                  <tr aria-hidden="true" data-spazio="" style={{ height: (n - ultimo) * altezzaRiga }}>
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
