import "katex/dist/katex.min.css";
import "../tema/documento.css";
import { ArrowUp, ChevronDown, ChevronUp, FileQuestionMark, Printer, Search, X } from "lucide-react";
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type MouseEvent,
  type ReactNode,
} from "react";
import { api } from "../api";
import { localeDi, useLingua, type Lingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Button, SelettoreIntestazione, classi } from "../componenti/ui";
import { apriIndirizzoEsterno, ascoltaEvento, invocaComando, nellaShell } from "../ponte";
import { applicaTema } from "../tema/tema";
import { ancoraDaTesto } from "./ancore";
import {
  EVENTO_AIUTO_VAI,
  apriAiuto,
  eDocumentoAiuto,
  titoloFinestraAiuto,
  vociAiuto,
  type DocumentoAiuto,
} from "./apriAiuto";
import { classificaCollegamento, decodificaAncora } from "./collegamenti";
import { caricaDocumento } from "./documenti";
import {
  CLASSE_CORRENTE,
  cercaNelDocumento,
  querySiCerca,
  rimuoviEvidenziazioni,
  testoVisibile,
  type RisultatoRicerca,
} from "./ricerca";
import { VisualizzatoreArticolo } from "./VisualizzatoreArticolo";

// The page of a help window: one help document with its contents, search, language
// switch and printing. It runs in a page of its own and changes neither the
// application's language nor its preferences.

/** One entry of the contents: a level-2 or level-3 heading of the article. */
export interface VoceIndice {
  id: string;
  testo: string;
  livello: 2 | 3;
}

/** The text is not loaded yet (undefined), unavailable (null), or the Markdown. */
type Testo = string | null | undefined;

// The reading line: the active heading is the last one that reached this far below the
// top of the document area.
const LINEA_LETTURA = 90;
// Scrolled further than this, the back-to-top button shows.
const SOGLIA_TORNA_SU = 600;
// The query is searched after this pause in typing.
const PAUSA_RICERCA = 200;

function linguaValida(v: unknown): v is Lingua {
  return v === "it" || v === "en";
}

// The anchor the page's address points at: its fragment, percent-decoded.
function ancoraDellaPagina(): string | null {
  const frammento = decodificaAncora(window.location.hash.replace(/^#/, ""));
  return frammento === "" ? null : frammento;
}

// The address keeps the language shown, so that a reload shows the same one.
function sostituisciLinguaNellIndirizzo(lingua: Lingua): void {
  const url = new URL(window.location.href);
  url.searchParams.set("lang", lingua);
  window.history.replaceState(window.history.state, "", `${url.pathname}${url.search}${url.hash}`);
}

// The theme from the preferences: "system" when they cannot be read.
function aggiornaTema(vivo: () => boolean): void {
  api.preferenze().then(
    (p) => vivo() && applicaTema(p?.tema),
    () => vivo() && applicaTema("system"),
  );
}

export function Visualizzatore({ doc, lingua: linguaRichiesta }: { doc: string; lingua?: string | null }) {
  const t = useTraduzione();
  const documento: DocumentoAiuto | null = eDocumentoAiuto(doc) ? doc : null;
  const [lingua, setLingua] = useState<Lingua>(() =>
    linguaValida(linguaRichiesta) ? linguaRichiesta : useLingua.leggi().lingua,
  );
  const [testo, setTesto] = useState<Testo>(undefined);
  const [contatore, setContatore] = useState(0);
  const [indice, setIndice] = useState<VoceIndice[]>([]);
  const [attivo, setAttivo] = useState<string | null>(null);
  const [digitata, setDigitata] = useState("");
  const [query, setQuery] = useState("");
  const [risultati, setRisultati] = useState<RisultatoRicerca[]>([]);
  const [corrente, setCorrente] = useState(0);
  const [tornaSu, setTornaSu] = useState(false);

  const area = useRef<HTMLElement>(null);
  const articolo = useRef<HTMLElement>(null);
  const pannello = useRef<HTMLElement>(null);
  const campoRicerca = useRef<HTMLInputElement>(null);
  // The anchor to show after the next load.
  const ancoraInAttesa = useRef<string | null>(ancoraDellaPagina());
  const linguaAttuale = useRef(lingua);
  // Raised at every load started: a load that finishes after a newer one started is dropped.
  const generazione = useRef(0);

  // Every text of the page in the language shown.
  useLayoutEffect(() => {
    linguaAttuale.current = lingua;
    useLingua.leggi().imposta(lingua);
    document.documentElement.lang = lingua;
  }, [lingua]);

  // Theme: now, whenever the window gains the focus, and when the system's scheme changes.
  useEffect(() => {
    let vivo = true;
    const aggiorna = () => aggiornaTema(() => vivo);
    aggiorna();
    window.addEventListener("focus", aggiorna);
    const schema = typeof window.matchMedia === "function" ? window.matchMedia("(prefers-color-scheme: dark)") : null;
    schema?.addEventListener("change", aggiorna);
    return () => {
      vivo = false;
      window.removeEventListener("focus", aggiorna);
      schema?.removeEventListener("change", aggiorna);
    };
  }, []);

  // Loading the text whenever the language changes.
  useEffect(() => {
    if (!documento) return;
    const questa = ++generazione.current;
    const titolo = titoloFinestraAiuto(documento, lingua);
    document.title = titolo;
    if (nellaShell()) invocaComando("finestra:titolo", { titolo }).catch(() => {});
    sostituisciLinguaNellIndirizzo(lingua);
    void caricaDocumento(documento, lingua).then((caricato) => {
      if (questa !== generazione.current) return;
      if (articolo.current) rimuoviEvidenziazioni(articolo.current);
      setTesto(caricato);
      setContatore((c) => c + 1);
    });
    return () => {
      // eslint-disable-next-line react-hooks/exhaustive-deps -- a load counter, not a node: moving it on discards this load
      generazione.current++;
    };
  }, [documento, lingua]);

  // Notes the place being read (set by the effect that keeps it while the article grows).
  const segnaLuogo = useRef<() => void>(() => {});

  // Jumps are instant: a smooth scroll down a long document brings lazy pictures into view,
  // the article grows under it and keeping the place interrupts the animation halfway. An
  // instant jump notes the heading as the place at once, and growth above keeps it there.
  const scorriA = useCallback((obiettivo: string | null, comportamento: ScrollBehavior = "instant") => {
    if (!obiettivo) {
      area.current?.scrollTo?.({ top: 0, behavior: comportamento });
      if (comportamento !== "smooth") segnaLuogo.current();
      return;
    }
    const conId = Array.from(articolo.current?.querySelectorAll<HTMLElement>("[id]") ?? []);
    const trovato = conId.find((e) => e.id === obiettivo) ?? conId.find((e) => e.id === ancoraDaTesto(obiettivo));
    if (!trovato) return;
    trovato.scrollIntoView?.({ block: "start", behavior: comportamento });
    if (comportamento !== "smooth") segnaLuogo.current();
    const { pathname, search } = window.location;
    window.history.replaceState(window.history.state, "", `${pathname}${search}#${encodeURIComponent(trovato.id)}`);
  }, []);

  // After every load: the contents from the article's headings, then the waiting anchor (or the top).
  useLayoutEffect(() => {
    if (contatore === 0) return;
    const titoli = Array.from(articolo.current?.querySelectorAll<HTMLElement>("h2[id], h3[id]") ?? []);
    setIndice(titoli.map((h) => ({ id: h.id, testo: testoVisibile(h), livello: h.tagName === "H2" ? 2 : 3 })));
    const quadro = requestAnimationFrame(() => {
      const ancora = ancoraInAttesa.current;
      ancoraInAttesa.current = null;
      scorriA(ancora, "instant");
    });
    return () => cancelAnimationFrame(quadro);
  }, [contatore, scorriA]);

  // Pictures (loaded lazily) and the formulas' fonts make the article grow after it is shown,
  // often above the place being read, which would slide away from the heading just jumped
  // to. The place is kept: the block at the top of the document area stays where it was
  // whenever the article changes size.
  useEffect(() => {
    const zona = area.current;
    const corpo = articolo.current;
    if (!zona || !corpo || typeof ResizeObserver === "undefined") return;
    let segno: { blocco: Element; distanza: number; posizione: number } | null = null;
    const misura = () => {
      segno = null;
      if (zona.scrollTop <= 0) return;
      const cima = zona.getBoundingClientRect().top;
      const blocchi = corpo.children;
      // The first block whose bottom is below the top of the area (blocks are in page order).
      let basso = 0;
      let alto = blocchi.length - 1;
      while (basso < alto) {
        const mezzo = (basso + alto) >> 1;
        if (blocchi[mezzo].getBoundingClientRect().bottom > cima) alto = mezzo;
        else basso = mezzo + 1;
      }
      const blocco = blocchi[basso];
      if (blocco) segno = { blocco, distanza: blocco.getBoundingClientRect().top - cima, posizione: zona.scrollTop };
    };
    const mantieni = () => {
      if (segno?.blocco.isConnected) {
        const scarto = segno.blocco.getBoundingClientRect().top - zona.getBoundingClientRect().top - segno.distanza;
        if (Math.abs(scarto) >= 1) zona.scrollTop += scarto;
      }
      misura();
    };
    // A scroll event that reports no movement (the one that follows a jump can come after
    // the pictures it brought into view have already grown the article) keeps the place.
    const suScorrimento = () => {
      if (segno === null || zona.scrollTop !== segno.posizione) misura();
    };
    zona.addEventListener("scroll", suScorrimento, { passive: true });
    segnaLuogo.current = misura;
    misura();
    const osservatore = new ResizeObserver(mantieni);
    osservatore.observe(corpo);
    return () => {
      zona.removeEventListener("scroll", suScorrimento);
      segnaLuogo.current = () => {};
      osservatore.disconnect();
    };
  }, [contatore]);

  // Reading position: at most once per frame while scrolling, and whenever the contents change.
  useEffect(() => {
    const zona = area.current;
    if (!zona) return;
    let quadro = 0;
    const valuta = () => {
      quadro = 0;
      setTornaSu(zona.scrollTop > SOGLIA_TORNA_SU);
      const linea = zona.getBoundingClientRect().top + LINEA_LETTURA;
      let raggiunto: string | null = null;
      for (const h of Array.from(articolo.current?.querySelectorAll<HTMLElement>("h2[id], h3[id]") ?? [])) {
        if (h.getBoundingClientRect().top <= linea) raggiunto = h.id;
      }
      setAttivo(raggiunto);
    };
    const suScorrimento = () => {
      if (quadro === 0) quadro = requestAnimationFrame(valuta);
    };
    zona.addEventListener("scroll", suScorrimento, { passive: true });
    valuta();
    return () => {
      zona.removeEventListener("scroll", suScorrimento);
      if (quadro !== 0) cancelAnimationFrame(quadro);
    };
  }, [indice]);

  // The contents show every level-2 entry and the level-3 entries of the active section.
  const vociVisibili = useMemo(() => {
    let sezione: string | null = null;
    let sezioneAttiva: string | null = null;
    for (const v of indice) {
      if (v.livello === 2) sezione = v.id;
      if (v.id === attivo) sezioneAttiva = sezione;
    }
    sezione = null;
    return indice.filter((v) => {
      if (v.livello === 2) sezione = v.id;
      return v.livello === 2 || (sezioneAttiva !== null && sezione === sezioneAttiva);
    });
  }, [indice, attivo]);

  useEffect(() => {
    if (attivo === null) return;
    const voce = Array.from(pannello.current?.querySelectorAll<HTMLElement>("[data-ancora]") ?? []).find(
      (e) => e.dataset.ancora === attivo,
    );
    voce?.scrollIntoView?.({ block: "nearest" });
  }, [attivo]);

  // Search: the query settles after a pause; every settled query and every load searches afresh.
  useEffect(() => {
    const attesa = window.setTimeout(() => setQuery(digitata.trim()), PAUSA_RICERCA);
    return () => window.clearTimeout(attesa);
  }, [digitata]);

  useEffect(() => {
    const art = articolo.current;
    if (art) rimuoviEvidenziazioni(art);
    if (!art || !querySiCerca(query)) {
      setRisultati([]);
      setCorrente(0);
      return;
    }
    setRisultati(cercaNelDocumento(art, query, localeDi(linguaAttuale.current)).risultati);
    setCorrente(0);
  }, [query, contatore]);

  useEffect(() => {
    for (const m of Array.from(articolo.current?.querySelectorAll(`.${CLASSE_CORRENTE}`) ?? [])) {
      m.classList.remove(CLASSE_CORRENTE);
    }
    const mark = risultati[corrente]?.mark;
    if (!mark) return;
    mark.classList.add(CLASSE_CORRENTE);
    mark.scrollIntoView?.({ block: "center", behavior: "smooth" });
  }, [risultati, corrente]);

  const spostaRisultato = useCallback(
    (passo: number) => {
      if (risultati.length === 0) return;
      setCorrente((c) => (c + passo + risultati.length) % risultati.length);
    },
    [risultati.length],
  );

  const cancellaRicerca = () => {
    setDigitata("");
    setQuery("");
  };

  // Ctrl+F (Cmd+F) anywhere in the window goes to the search field.
  useEffect(() => {
    const suTasto = (e: globalThis.KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "f") {
        e.preventDefault();
        campoRicerca.current?.focus();
        campoRicerca.current?.select();
      }
    };
    window.addEventListener("keydown", suTasto);
    return () => window.removeEventListener("keydown", suTasto);
  }, []);

  const tastoRicerca = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      spostaRisultato(e.shiftKey ? -1 : 1);
    } else if (e.key === "Escape") {
      e.preventDefault();
      cancellaRicerca();
    }
  };

  // A language switch that should land on an anchor (or at the top).
  const cambiaLingua = useCallback((nuova: Lingua, ancora: string | null) => {
    ancoraInAttesa.current = ancora;
    setLingua(nuova);
  }, []);

  // The application steers an open help window with "aiuto:vai".
  useEffect(() => {
    if (!documento || !nellaShell()) return;
    return ascoltaEvento(EVENTO_AIUTO_VAI, (dati) => {
      if (typeof dati !== "object" || dati === null) return;
      const { lingua: nuova, ancora } = dati as Record<string, unknown>;
      if (!linguaValida(nuova)) return;
      const meta = typeof ancora === "string" ? ancora : null;
      if (nuova === linguaAttuale.current) {
        if (meta !== null) scorriA(meta);
      } else {
        cambiaLingua(nuova, meta);
      }
    });
  }, [documento, scorriA, cambiaLingua]);

  // Links of the article: anchors, the help documents, outside addresses.
  const clicArticolo = (e: MouseEvent<HTMLElement>) => {
    const link = (e.target as Element).closest?.("a");
    if (!link) return;
    // Whatever the link, the help page stays: a link without an address (an unsafe
    // one is emptied by the renderer) or of another kind does nothing.
    e.preventDefault();
    const c = classificaCollegamento(link.getAttribute("href") ?? "");
    switch (c.tipo) {
      case "ancora":
        scorriA(c.ancora === "" ? null : c.ancora);
        return;
      case "documento":
        if (c.doc !== documento) {
          apriAiuto(c.doc, { lingua: c.lingua ?? lingua, ancora: c.ancora }).catch(() => {});
        } else if (c.lingua !== undefined && c.lingua !== lingua) {
          cambiaLingua(c.lingua, c.ancora ?? null);
        } else {
          scorriA(c.ancora ?? null);
        }
        return;
      case "esterno":
        apriIndirizzoEsterno(c.indirizzo);
        return;
      case "altro":
        return;
    }
  };

  // Printing is always light: the theme shown is put back right after.
  const stampa = () => {
    const radice = document.documentElement;
    const prima = radice.getAttribute("data-theme");
    radice.setAttribute("data-theme", "light");
    try {
      window.print();
    } finally {
      if (prima === null) radice.removeAttribute("data-theme");
      else radice.setAttribute("data-theme", prima);
    }
  };

  // The article is rebuilt from scratch for every load, and only then: the counter
  // changes together with the text, and the search's highlights live in the elements
  // built here, which must not be rendered again in between.
  const contenuto = useMemo(
    () => (documento && typeof testo === "string" ? <VisualizzatoreArticolo doc={documento} testo={testo} /> : null),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- rebuilt on the counter alone (above)
    [contatore],
  );

  const voce = vociAiuto.find((v) => v.id === documento);
  const caricato = documento !== null && typeof testo === "string";
  const nonDisponibile = documento === null || testo === null;
  const cercando = querySiCerca(query);

  return (
    <div
      data-schermata="aiuto"
      data-documento={doc}
      data-lingua={lingua}
      className="doc-cornice flex h-screen flex-col bg-background text-foreground"
    >
      <header className="doc-no-stampa flex h-12 shrink-0 items-center gap-3 bg-zona-menu px-3 text-zona-menu-foreground">
        <img src="/favicon.png" alt="" className="h-7 w-7 shrink-0" />
        <div className="min-w-0 flex-1 leading-tight">
          <div data-titolo-documento="" className="truncate text-sm font-bold">
            {voce ? t(voce.titoloDocumento) : doc}
          </div>
          <div className="text-xs opacity-60">Velmaro</div>
        </div>
        <div className="relative w-64 shrink-0">
          <Search className="pointer-events-none absolute left-2 top-1/2 h-4 w-4 -translate-y-1/2 opacity-60" />
          <input
            ref={campoRicerca}
            name="ricerca"
            type="text"
            value={digitata}
            placeholder={t("help.search")}
            aria-label={t("help.search")}
            onChange={(e) => setDigitata(e.target.value)}
            onKeyDown={tastoRicerca}
            className="h-8 w-full rounded-md border border-white/20 bg-white/10 pl-8 pr-2 text-sm text-zona-menu-foreground [color-scheme:dark] placeholder:text-zona-menu-foreground/60 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
          />
        </div>
        {cercando && (
          <div className="flex shrink-0 items-center gap-1">
            <span data-posizione-ricerca="" className="whitespace-nowrap text-xs tabular-num opacity-80">
              {risultati.length > 0
                ? t("help.searchPosition", { current: corrente + 1, count: risultati.length })
                : t("help.searchNone")}
            </span>
            <PulsanteIntestazione
              azione="precedente"
              titolo={t("help.searchPrevious")}
              onClick={() => spostaRisultato(-1)}
            >
              <ChevronUp />
            </PulsanteIntestazione>
            <PulsanteIntestazione azione="successivo" titolo={t("help.searchNext")} onClick={() => spostaRisultato(1)}>
              <ChevronDown />
            </PulsanteIntestazione>
            <PulsanteIntestazione azione="cancella-ricerca" titolo={t("help.searchClear")} onClick={cancellaRicerca}>
              <X />
            </PulsanteIntestazione>
          </div>
        )}
        <SelettoreIntestazione
          name="lingua-aiuto"
          aria-label={t("help.language")}
          value={lingua}
          onChange={(e) => linguaValida(e.target.value) && cambiaLingua(e.target.value, null)}
        >
          <option value="it">IT</option>
          <option value="en">EN</option>
        </SelettoreIntestazione>
        <PulsanteIntestazione azione="stampa" titolo={t("help.print")} onClick={stampa} disabled={!caricato}>
          <Printer />
        </PulsanteIntestazione>
      </header>

      <div className="flex min-h-0 flex-1">
        {caricato && (
          <aside
            ref={pannello}
            data-pannello-aiuto=""
            className="doc-no-stampa w-72 shrink-0 overflow-y-auto border-r bg-zona-navigazione p-3"
          >
            {cercando ? (
              <>
                <h2 className="mb-2 px-2 text-xs font-semibold uppercase tracking-wide text-muted-foreground">
                  {risultati.length > 0 ? t("help.searchResults", { count: risultati.length }) : t("help.searchNone")}
                </h2>
                <ul className="space-y-0.5">
                  {risultati.map((r, i) => (
                    <li key={i}>
                      <button
                        type="button"
                        data-risultato={i}
                        aria-current={i === corrente ? "true" : undefined}
                        onClick={() => setCorrente(i)}
                        className={classi(
                          "w-full rounded-md px-2 py-1.5 text-left hover:bg-accent",
                          i === corrente && "bg-accent ring-1 ring-zona-accento",
                        )}
                      >
                        {r.sezione && <span className="block truncate text-xs text-muted-foreground">{r.sezione}</span>}
                        <span className="line-clamp-2 text-sm">
                          {r.estratto.prima}
                          <mark className="rounded-sm bg-semaforo-giallo/50 text-foreground">{r.estratto.trovato}</mark>
                          {r.estratto.dopo}
                        </span>
                      </button>
                    </li>
                  ))}
                </ul>
              </>
            ) : (
              <nav aria-label={t("help.contents")}>
                <h2 className="mb-2 px-2 text-xs font-semibold uppercase tracking-wide text-muted-foreground">
                  {t("help.contents")}
                </h2>
                <ul className="space-y-0.5">
                  {vociVisibili.map((v) => (
                    <li key={v.id}>
                      <button
                        type="button"
                        data-ancora={v.id}
                        data-livello={v.livello}
                        title={v.testo}
                        aria-current={v.id === attivo ? "location" : undefined}
                        onClick={() => scorriA(v.id)}
                        className={classi(
                          "block w-full truncate rounded-md py-1 pr-2 text-left hover:bg-accent",
                          v.livello === 2 ? "pl-2 text-sm font-medium" : "pl-6 text-xs text-muted-foreground",
                          v.id === attivo && "bg-accent text-primary",
                        )}
                      >
                        {v.testo}
                      </button>
                    </li>
                  ))}
                </ul>
              </nav>
            )}
          </aside>
        )}

        <main ref={area} className="doc-scorrimento min-w-0 flex-1 overflow-y-auto">
          {nonDisponibile ? (
            <div
              data-avviso="non-disponibile"
              className="flex h-full flex-col items-center justify-center gap-3 p-8 text-center"
            >
              <FileQuestionMark className="h-12 w-12 text-muted-foreground" />
              <p className="text-base font-medium">{t("help.notAvailable")}</p>
              <p className="text-xs text-muted-foreground">{t("help.notAvailableHint", { doc, lang: lingua })}</p>
            </div>
          ) : (
            <article key={contatore} ref={articolo} onClick={clicArticolo} className="doc-corpo mx-auto max-w-4xl p-8">
              {contenuto}
            </article>
          )}
        </main>
      </div>

      {tornaSu && (
        <Button
          variant="secondary"
          data-azione="torna-su"
          title={t("help.backToTop")}
          onClick={() => area.current?.scrollTo?.({ top: 0, behavior: "smooth" })}
          className="doc-no-stampa fixed bottom-4 right-4 shadow-md"
        >
          <ArrowUp /> {t("help.backToTop")}
        </Button>
      )}
    </div>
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
