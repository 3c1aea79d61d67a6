import "katex/dist/katex.min.css";
import "../tema/documento.css";
import { ArrowUp, FileQuestionMark } from "lucide-react";
import { useEffect, useMemo, type MouseEvent, type RefObject } from "react";
import type { Lingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Button } from "../componenti/ui";
import { apriIndirizzoEsterno, ascoltaEvento, nellaShell } from "../ponte";
import { EVENTO_AIUTO_VAI, apriAiuto, eDocumentoAiuto, vociAiuto, type DocumentoAiuto } from "./apriAiuto";
import { classificaCollegamento } from "./collegamenti";
import { IntestazioneAiuto, PannelloAiuto } from "./PannelliAiuto";
import { linguaValida, useDocumentoAiuto, useLinguaAiuto, useTemaAiuto } from "./useDocumentoAiuto";
import { useLetturaAiuto } from "./useLetturaAiuto";
import { useRicercaAiuto } from "./useRicercaAiuto";
import { VisualizzatoreArticolo } from "./VisualizzatoreArticolo";

// The page of a help window: one help document with its contents, search, language
// switch and printing. It runs in a page of its own and changes neither the
// application's language nor its preferences.

export type { VoceIndice } from "./useLetturaAiuto";

// Printing is always light: the theme shown is put back right after.
function stampa(): void {
  const radice = document.documentElement;
  const prima = radice.getAttribute("data-theme");
  radice.setAttribute("data-theme", "light");
  try {
    window.print();
  } finally {
    if (prima === null) radice.removeAttribute("data-theme");
    else radice.setAttribute("data-theme", prima);
  }
}

/**
 * The application steers an open help window with "aiuto:vai": an anchor in the language
 * shown is jumped to, another language loads and lands on the anchor.
 */
function useAiutoVai(
  documento: DocumentoAiuto | null,
  linguaAttuale: RefObject<Lingua>,
  scorriA: (ancora: string | null) => void,
  cambiaLingua: (lingua: Lingua, ancora: string | null) => void,
): void {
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
  }, [documento, linguaAttuale, scorriA, cambiaLingua]);
}

export function Visualizzatore({ doc, lingua: linguaRichiesta }: { doc: string; lingua?: string | null }) {
  const t = useTraduzione();
  const documento: DocumentoAiuto | null = eDocumentoAiuto(doc) ? doc : null;
  const { lingua, linguaAttuale, ancoraInAttesa, cambiaLingua } = useLinguaAiuto(linguaRichiesta);
  useTemaAiuto();
  const { testo, contatore } = useDocumentoAiuto(documento, lingua);
  const lettura = useLetturaAiuto(contatore, ancoraInAttesa);
  const { area, articolo, scorriA } = lettura;
  const ricerca = useRicercaAiuto(articolo, contatore, linguaAttuale);
  useAiutoVai(documento, linguaAttuale, scorriA, cambiaLingua);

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

  return (
    <div
      data-schermata="aiuto"
      data-documento={doc}
      data-lingua={lingua}
      className="doc-cornice flex h-screen flex-col bg-background text-foreground"
    >
      <IntestazioneAiuto
        titolo={voce ? t(voce.titoloDocumento) : doc}
        ricerca={ricerca}
        lingua={lingua}
        onLingua={(nuova) => cambiaLingua(nuova, null)}
        stampabile={caricato}
        onStampa={stampa}
      />

      <div className="flex min-h-0 flex-1">
        {caricato && (
          <PannelloAiuto
            pannello={lettura.pannello}
            ricerca={ricerca}
            voci={lettura.vociVisibili}
            attivo={lettura.attivo}
            onVoce={(id) => scorriA(id)}
          />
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

      {lettura.tornaSu && (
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
