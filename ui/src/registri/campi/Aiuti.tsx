import * as Tooltip from "@radix-ui/react-tooltip";
import { Info, X } from "lucide-react";
import { useEffect, useId, useRef, useState } from "react";
import { haTesto } from "../../catalogo/catalogo";
import { useTraduzione } from "../../catalogo/useTraduzione";
import type { SezioneVista } from "../tipi";

// The help beside a form: a section's explanation, which the user may collapse (the
// choice is kept in the web view's storage for every project and after a restart), and
// the information button of a field with its tooltip.

/** Where the collapsed section helps are kept: a JSON array of their catalogue keys. */
export const CHIAVE_SEZIONI_CHIUSE = "vlm.aiuti.sezioniChiuse";

/** The keys of the collapsed section helps; anything unreadable counts as none. */
export function leggiSezioniChiuse(): string[] {
  try {
    const testo = localStorage.getItem(CHIAVE_SEZIONI_CHIUSE);
    if (testo === null) return [];
    const valore: unknown = JSON.parse(testo);
    return Array.isArray(valore) ? valore.filter((k): k is string => typeof k === "string") : [];
  } catch {
    return [];
  }
}

function scriviSezioniChiuse(chiavi: string[]): void {
  try {
    localStorage.setItem(CHIAVE_SEZIONI_CHIUSE, JSON.stringify(chiavi));
  } catch {
    // Without storage the choice lasts as long as the form.
  }
}

/** A form section's heading and, when the catalogue has its text, its help. */
export function AiutoSezione({ sezione }: { sezione: SezioneVista }) {
  const t = useTraduzione();
  const chiave = sezione.aiuto !== undefined && haTesto(sezione.aiuto) ? sezione.aiuto : undefined;
  const [chiusa, impostaChiusa] = useState(() => chiave !== undefined && leggiSezioniChiuse().includes(chiave));
  const idTesto = useId();
  if (!sezione.titolo && chiave === undefined) return null;

  const cambia = (ora: boolean) => {
    impostaChiusa(ora);
    if (chiave === undefined) return;
    const altre = leggiSezioniChiuse().filter((k) => k !== chiave);
    scriviSezioniChiuse(ora ? [...altre, chiave] : altre);
  };

  return (
    <div className="col-span-full space-y-1.5">
      {sezione.titolo && (
        <h3 className="text-xs font-semibold uppercase tracking-wide text-muted-foreground">{t(sezione.titolo)}</h3>
      )}
      {chiave !== undefined && chiusa && (
        <button
          type="button"
          data-azione="mostra-aiuto-sezione"
          aria-expanded={false}
          aria-controls={idTesto}
          className="inline-flex items-center gap-1 text-xs text-primary hover:underline"
          onClick={() => cambia(false)}
        >
          <Info className="h-3.5 w-3.5" />
          {t("help.showSection")}
        </button>
      )}
      {chiave !== undefined && (
        <div
          id={idTesto}
          hidden={chiusa}
          data-aiuto-sezione=""
          className="flex items-start gap-2 rounded-md border-l-4 border-primary bg-muted/50 px-3 py-2 text-sm"
        >
          <Info className="mt-0.5 h-4 w-4 shrink-0 text-primary" />
          <p className="min-w-0 flex-1 whitespace-pre-line">{t(chiave)}</p>
          <button
            type="button"
            data-azione="nascondi-aiuto-sezione"
            aria-expanded={true}
            aria-controls={idTesto}
            aria-label={t("help.hideSection")}
            title={t("help.hideSection")}
            className="shrink-0 rounded p-0.5 text-muted-foreground hover:bg-accent hover:text-accent-foreground"
            onClick={() => cambia(true)}
          >
            <X className="h-3.5 w-3.5" />
          </button>
        </div>
      )}
    </div>
  );
}

/** How long the pointer or the focus rests on a field's help button before its text shows. */
const RITARDO_AIUTO_MS = 150;

/**
 * The information button of a field: its help text shows in a tooltip after a short
 * rest of the pointer or the focus. A click does nothing, so that beside a checkbox it
 * never toggles it.
 */
export function AiutoCampo(p: { chiave: string; etichetta: string }) {
  const t = useTraduzione();
  const [aperto, impostaAperto] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const annulla = () => clearTimeout(timer.current);
  const apriTraPoco = () => {
    annulla();
    timer.current = setTimeout(() => impostaAperto(true), RITARDO_AIUTO_MS);
  };
  useEffect(() => annulla, []);

  return (
    <Tooltip.Provider delayDuration={RITARDO_AIUTO_MS}>
      {/* Opening is timed here, for focus as for the pointer; closing follows the tooltip. */}
      <Tooltip.Root
        open={aperto}
        onOpenChange={(ora) => {
          if (ora) return;
          annulla();
          impostaAperto(false);
        }}
      >
        <Tooltip.Trigger asChild>
          <button
            type="button"
            data-azione="aiuto-campo"
            aria-label={t("help.fieldHelp", { field: p.etichetta })}
            className="inline-flex h-4 w-4 shrink-0 items-center justify-center rounded-full text-muted-foreground hover:text-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
            onPointerEnter={apriTraPoco}
            onFocus={apriTraPoco}
            onPointerLeave={annulla}
            onBlur={annulla}
            onClick={(e) => {
              e.preventDefault();
              e.stopPropagation();
            }}
          >
            <Info className="h-3.5 w-3.5" />
          </button>
        </Tooltip.Trigger>
        <Tooltip.Portal>
          <Tooltip.Content
            side="top"
            align="start"
            sideOffset={4}
            collisionPadding={8}
            className="z-50 max-w-xs whitespace-pre-line rounded-md border bg-popover px-2.5 py-1.5 text-xs text-popover-foreground shadow-md"
          >
            {t(p.chiave)}
            <Tooltip.Arrow className="fill-popover" />
          </Tooltip.Content>
        </Tooltip.Portal>
      </Tooltip.Root>
    </Tooltip.Provider>
  );
}
