import {
  createContext,
  createElement,
  useCallback,
  useContext,
  useEffect,
  useId,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from "react";
import { traduci } from "../catalogo/catalogo";
import { conferma, invocaComando, nellaShell } from "../ponte";
import { creaStore } from "../creaStore";

// The unsaved-edits guard of the whole window. Every form that holds typed values not yet
// saved says so here; every way out that would throw them away (another menu entry,
// signing out, closing the project, the language, another row or revision, another tab
// of a detail, its Back button, New, Cancel, Escape, and the window's own close button)
// runs through `dopoConfermaScarto`, which asks "Discard the changes not yet saved?"
// first; the user may stay.
//
// How a screen takes part:
//   - a form reports its state with the hook:   useModificheNonSalvate(modificato, reimposta);
//     (ModuloEntita does it for every register; a screen with a form of its own calls it
//     with its own flag, and the flag drops when the form goes away). Once the user
//     agrees to discard, a form still on screen (a language switch keeps the screen)
//     runs `reimposta` to start again from what is stored; a form without it, or still
//     edited after it, counts as edited again;
//   - a way out wraps its action:                dopoConfermaScarto(() => vai("sifs"));
//     the action runs at once when no form is edited, else only when the user agrees;
//   - `ciSonoModifiche()` tells whether any form is edited now.
//   - a way out that throws away only part of the screen (a dialog's Cancel or its close
//     button, another row of a list beside its form, a form's own Cancel) asks only about
//     the forms inside it: the part is wrapped in <AmbitoModifiche id={ambito}> (a dialog
//     does it by itself) and its ways out call dopoConfermaScarto(azione, ambito). A form
//     is its own part too: useModificheNonSalvate gives its id. After "discard" only the
//     forms of that part start again; the edits elsewhere stay guarded.
// Navigation (`vai` of useNavigazione: the menu, links between screens), sign-out,
// close-project and the language already go through it; `collegaChiusuraFinestra`
// brings the window's close button under it.

interface StatoModifiche {
  /** The forms (by their own id) that hold unsaved edits now. */
  modificati: ReadonlySet<string>;
  /** How many times the user agreed to discard: the forms still on screen start again. */
  scarti: number;
  /** The part of the screen given up by the last discard; null for the whole window. */
  ambitoScarto?: string | null;
}

export const useModifiche = creaStore<StatoModifiche>(() => ({
  modificati: new Set<string>(),
  scarti: 0,
  ambitoScarto: null,
}));

// The parts of the screen each form lies in, its own id first, the outermost last.
const ambitiDi = new Map<string, readonly string[]>();

const ContestoAmbiti = createContext<readonly string[]>([]);

/** The parts of the screen the children lie in: this one inside those around it. */
export function AmbitoModifiche({ id, children }: { id: string; children?: ReactNode }) {
  const fuori = useContext(ContestoAmbiti);
  const dentro = useMemo(() => [id, ...fuori], [id, fuori]);
  return createElement(ContestoAmbiti.Provider, { value: dentro }, children);
}

/** The id of a part of the screen whose ways out ask only about its own forms. */
export function useAmbitoModifiche(): string {
  return useId();
}

/** Whether the form `id` lies in the part `ambito` (every form lies in the whole window). */
function nellAmbito(id: string, ambito: string | null | undefined): boolean {
  if (ambito === null || ambito === undefined) return true;
  return id === ambito || (ambitiDi.get(id)?.includes(ambito) ?? false);
}

/** Two values of a box show the same thing: empty ones are alike, a number and its text are alike. */
export function stessoValore(a: unknown, b: unknown): boolean {
  const va = a === null || a === undefined || a === "";
  const vb = b === null || b === undefined || b === "";
  if (va || vb) return va === vb;
  if (typeof a === "object" || typeof b === "object") return JSON.stringify(a) === JSON.stringify(b);
  return String(a) === String(b);
}

/** The members of `valori` whose value differs from the starting point `base`. */
export function campiModificati(valori: object, base: object): string[] {
  const v = valori as Record<string, unknown>;
  const b = base as Record<string, unknown>;
  return Object.keys(v).filter((k) => !stessoValore(v[k], b[k]));
}

/** Records whether the form `id` holds unsaved edits. */
export function segnaModificato(id: string, modificato: boolean): void {
  const attuali = useModifiche.leggi().modificati;
  if (attuali.has(id) === modificato) return;
  const nuovi = new Set(attuali);
  if (modificato) nuovi.add(id);
  else nuovi.delete(id);
  useModifiche.scrivi({ modificati: nuovi });
}

/** True when some form on screen (in the part `ambito` when given) holds edits not yet saved. */
export function ciSonoModifiche(ambito?: string): boolean {
  const { modificati } = useModifiche.leggi();
  if (ambito === undefined) return modificati.size > 0;
  return [...modificati].some((id) => nellAmbito(id, ambito));
}

/**
 * For a form: reports while it is mounted whether it holds unsaved edits. The report is
 * withdrawn when the form goes away. `reimposta` puts the stored values back once the
 * user agreed to discard while the form stays on screen. Gives the form's id: a way out
 * of this form alone (its Cancel) passes it to `dopoConfermaScarto`.
 */
export function useModificheNonSalvate(modificato: boolean, reimposta?: () => void): string {
  const id = useId();
  const ambiti = useContext(ContestoAmbiti);
  const scarti = useModifiche((s) => s.scarti);
  const visti = useRef(scarti);
  const perReimpostare = useRef(reimposta);
  perReimpostare.current = reimposta;
  useEffect(() => {
    ambitiDi.set(id, [id, ...ambiti]);
  }, [id, ambiti]);
  useEffect(() => {
    if (visti.current === scarti) return;
    visti.current = scarti;
    // Only the forms of the part given up start again.
    if (nellAmbito(id, useModifiche.leggi().ambitoScarto)) perReimpostare.current?.();
  }, [id, scarti]);
  // Said again after a discard: edits the form still holds are guarded as before.
  useEffect(() => {
    segnaModificato(id, modificato);
  }, [id, modificato, scarti]);
  useEffect(
    () => () => {
      segnaModificato(id, false);
      ambitiDi.delete(id);
    },
    [id],
  );
  return id;
}

/**
 * The values of a small form of its own (a few boxes over one stored row), guarded like
 * any form: what the user typed is kept over every later load. When the stored values
 * change (a reload after a write, another user's change through the hub), a box the user
 * edited keeps what was typed and every other box shows the new stored value; the edits
 * then count against the new stored values. `uguali` says when two values of a box read
 * the same (a β typed "0,05" is the stored 0.05). `attiva` is false where the user may
 * not write: nothing is then reported as edited.
 */
export function useValoriModificabili<T extends object>(
  salvati: T,
  opzioni: { attiva: boolean; uguali?: (campo: keyof T, a: unknown, b: unknown) => boolean },
): { valori: T; modificato: boolean; cambia: <K extends keyof T>(campo: K, valore: T[K]) => void } {
  const uguali = opzioni.uguali ?? ((_: keyof T, a: unknown, b: unknown) => Object.is(a, b));
  const chiave = JSON.stringify(salvati);
  const [stato, setStato] = useState(() => ({ chiave, base: salvati, valori: salvati }));
  let attuale = stato;
  if (stato.chiave !== chiave) {
    const valori: T = { ...salvati };
    for (const k of Object.keys(salvati) as (keyof T)[])
      if (!uguali(k, stato.valori[k], stato.base[k])) valori[k] = stato.valori[k];
    attuale = { chiave, base: salvati, valori };
    setStato(attuale);
  }
  const modificato = (Object.keys(attuale.base) as (keyof T)[]).some(
    (k) => !uguali(k, attuale.valori[k], attuale.base[k]),
  );
  useModificheNonSalvate(opzioni.attiva && modificato, () => setStato((s) => ({ ...s, valori: s.base })));
  const cambia = <K extends keyof T>(campo: K, valore: T[K]) =>
    setStato((s) => ({ ...s, valori: { ...s.valori, [campo]: valore } }));
  return { valori: attuale.valori, modificato, cambia };
}

/**
 * The values of a form of its own that starts from `iniziali` (taken when it first shows,
 * as a dialog's fields are): what the user changes is guarded like any form. `altre` is
 * an edit the values do not show (a typed number not yet read); `attiva` false (a dialog
 * that is closed, a user who may not write) reports nothing. `ricomincia` starts again
 * from new values (after a save); a discard the user agreed to goes back to the start.
 */
export function useValoriModulo<T extends object>(
  iniziali: T,
  opzioni: { attiva?: boolean; altre?: boolean } = {},
): {
  valori: T;
  modificato: boolean;
  imposta: <K extends keyof T>(campo: K, valore: T[K]) => void;
  ricomincia: (valori: T) => void;
  /** The form's id for a way out of this form alone. */
  id: string;
} {
  const [stato, setStato] = useState(() => ({ base: iniziali, valori: iniziali }));
  const modificato =
    (opzioni.attiva ?? true) && (campiModificati(stato.valori, stato.base).length > 0 || opzioni.altre === true);
  const id = useModificheNonSalvate(modificato, () => setStato((s) => ({ ...s, valori: s.base })));
  const imposta = useCallback(
    <K extends keyof T>(campo: K, valore: T[K]) =>
      setStato((s) => ({ ...s, valori: { ...s.valori, [campo]: valore } })),
    [],
  );
  const ricomincia = useCallback((valori: T) => setStato({ base: valori, valori }), []);
  return { valori: stato.valori, modificato, imposta, ricomincia, id };
}

// One question at a time: a second way out asked while the box is up waits for its answer.
let domandaAperta: Promise<boolean> | null = null;

/**
 * Runs `azione` once the unsaved edits may go: at once when no form holds any, else
 * after the user agrees in the confirmation box (which may answer later); nothing
 * happens when the user declines. Gives whether the action ran. With `ambito` only the
 * forms of that part of the screen (or that form) count, and only they are given up.
 */
export async function dopoConfermaScarto(azione: () => void | Promise<void>, ambito?: string): Promise<boolean> {
  if (!ciSonoModifiche(ambito)) {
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
  // count as unchanged from now on, and those that stay start again from what is stored.
  useModifiche.scrivi((s) => ({
    modificati: new Set([...s.modificati].filter((id) => !nellAmbito(id, ambito))),
    scarti: s.scarti + 1,
    ambitoScarto: ambito ?? null,
  }));
  await azione();
  return true;
}

/**
 * Brings the window's own close button under the guard: the shell is told whenever the
 * page starts or stops holding unsaved edits, and while it holds some the shell asks the
 * page before closing; the window closes only when the user agrees. Gives the function
 * that stops it. Outside the shell there is no such button and nothing is done.
 */
export function collegaChiusuraFinestra(): () => void {
  const ponte = window.__vlm;
  if (!nellaShell() || !ponte) return () => {};
  ponte.alChiudere?.(() => dopoConfermaScarto(() => {}));
  let detto = false;
  const di = () => {
    const presenti = ciSonoModifiche();
    if (presenti === detto) return;
    detto = presenti;
    invocaComando("finestra:modifiche", { presenti }).then(
      // Once the shell knows, the page says so on its root element: whoever checks the
      // window waits for that state before pressing the close button.
      () => {
        if (detto === presenti) document.documentElement.toggleAttribute("data-modifiche-in-finestra", presenti);
      },
      () => {
        // A window that cannot be told closes without the question, as before.
      },
    );
  };
  di();
  return useModifiche.osserva(di);
}
