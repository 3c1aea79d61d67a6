import { useEffect, useId } from "react";
import { traduci } from "../catalogo/catalogo";
import { conferma } from "../ponte";
import { creaStore } from "../creaStore";

// The unsaved-edits guard of the whole window. Every form that holds typed values not yet
// saved says so here; every way out that would throw them away (another menu entry,
// signing out, closing the project, another row, New, Cancel, Escape) runs through
// `dopoConfermaScarto`, which asks "Discard the changes not yet saved?" first.
//
// How a screen takes part:
//   - a form reports its state with the hook:   useModificheNonSalvate(modificato);
//     (ModuloEntita does it for every register; a screen with a form of its own calls it
//     with its own flag, and the flag drops when the form goes away);
//   - a way out wraps its action:                dopoConfermaScarto(() => vai("sifs"));
//     the action runs at once when no form is edited, else only when the user agrees;
//   - `ciSonoModifiche()` tells whether any form is edited now.
// Navigation (`vai` of useNavigazione: the menu, links between screens), sign-out and
// close-project already go through it.

interface StatoModifiche {
  /** The forms (by their own id) that hold unsaved edits now. */
  modificati: ReadonlySet<string>;
}

export const useModifiche = creaStore<StatoModifiche>(() => ({ modificati: new Set<string>() }));

/** Records whether the form `id` holds unsaved edits. */
export function segnaModificato(id: string, modificato: boolean): void {
  const attuali = useModifiche.leggi().modificati;
  if (attuali.has(id) === modificato) return;
  const nuovi = new Set(attuali);
  if (modificato) nuovi.add(id);
  else nuovi.delete(id);
  useModifiche.scrivi({ modificati: nuovi });
}

/** True when some form on screen holds edits not yet saved. */
export function ciSonoModifiche(): boolean {
  return useModifiche.leggi().modificati.size > 0;
}

/**
 * For a form: reports while it is mounted whether it holds unsaved edits. The report is
 * withdrawn when the form goes away.
 */
export function useModificheNonSalvate(modificato: boolean): void {
  const id = useId();
  useEffect(() => {
    segnaModificato(id, modificato);
  }, [id, modificato]);
  useEffect(() => () => segnaModificato(id, false), [id]);
}

// One question at a time: a second way out asked while the box is up waits for its answer.
let domandaAperta: Promise<boolean> | null = null;

/**
 * Runs `azione` once the unsaved edits may go: at once when no form holds any, else
 * after the user agrees in the confirmation box (which may answer later); nothing
 * happens when the user declines. Gives whether the action ran.
 */
export async function dopoConfermaScarto(azione: () => void | Promise<void>): Promise<boolean> {
  if (!ciSonoModifiche()) {
    await azione();
    return true;
  }
  if (domandaAperta === null) {
    domandaAperta = conferma(traduci("common.confirmDiscard")).finally(() => {
      domandaAperta = null;
    });
  }
  const si = await domandaAperta;
  if (!si) return false;
  // The edits are given up: the forms still on screen until the action removes them
  // count as unchanged from now on.
  useModifiche.scrivi({ modificati: new Set<string>() });
  await azione();
  return true;
}
