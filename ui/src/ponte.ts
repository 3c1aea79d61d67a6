// The command bridge to the back end: a command name and one object of named
// arguments in, the command's result out. The shell's page script provides the
// transport (`window.__vlm.invoca`) and turns a raw-bytes answer into a Uint8Array.

/** The arguments of a command: one object of named values. */
export type Argomenti = Record<string, unknown>;

/** The error record of a failed command: `key` and `params`; its message is the key. */
export class ErroreComando extends Error {
  readonly key: string;
  readonly params: Record<string, unknown>;

  constructor(key: string, params?: Record<string, unknown>) {
    super(key);
    this.name = "ErroreComando";
    this.key = key;
    this.params = params ?? {};
  }
}

/**
 * A long answer as the shell hands it over, in parts: `parte()` gives the parts of the
 * value's JSON text in order, then null; `lunghezza` is the whole text's length in
 * characters, reckoned from its first part.
 */
export interface LetturaInParti {
  parte(): Promise<string | null>;
  lunghezza: number;
}

interface PonteShell {
  /**
   * With `{ testo: true }` a value's answer resolves as its JSON text, unparsed; with
   * `{ testo: true, parti: true }` a long one resolves as a `LetturaInParti`.
   */
  invoca(nome: string, argomenti: unknown, opzioni?: { testo?: boolean; parti?: boolean }): Promise<unknown>;
  /** Calls `ascoltatore` for every event of this name the shell delivers to this window. */
  ascolta(evento: string, ascoltatore: (dati: unknown) => void): () => void;
  /** Names the function that decides whether the window may close (true) or stays (false). */
  alChiudere?(decide: () => boolean | Promise<boolean>): void;
}

declare global {
  interface Window {
    __vlm?: PonteShell;
  }
}

function eOggetto(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

function eRecordErrore(v: unknown): v is { key: string; params?: unknown } {
  return eOggetto(v) && typeof v.key === "string";
}

// Commands of the back end still waiting for their answer. The shell's own operations
// (names with a colon: dialogs, windows) wait for the user, not for work, and are not counted.
let inAttesa = 0;
const osservatoriAttesa = new Set<() => void>();

function cambiaAttesa(delta: number): void {
  inAttesa += delta;
  for (const o of [...osservatoriAttesa]) o();
}

/** How many commands of the back end are waiting for their answer now. */
export function comandiInAttesa(): number {
  return inAttesa;
}

/** Calls `osservatore` whenever that number changes; returns the function that stops it. */
export function osservaComandiInAttesa(osservatore: () => void): () => void {
  osservatoriAttesa.add(osservatore);
  return () => {
    osservatoriAttesa.delete(osservatore);
  };
}

/**
 * Calls a command of the back end. A rejection with an error record becomes an
 * `ErroreComando` (with empty `params` when the record has none or they are not an
 * object); any other rejection (the shell's own plain text) is passed on unchanged.
 */
export async function invocaComando<T = unknown>(nome: string, argomenti: Argomenti = {}): Promise<T> {
  return chiama<T>(nome, argomenti);
}

async function chiama<T>(nome: string, argomenti: Argomenti, opzioni?: { testo: boolean; parti: boolean }): Promise<T> {
  const ponte = window.__vlm;
  if (!ponte) throw "command bridge unavailable";
  const conta = !nome.includes(":");
  if (conta) cambiaAttesa(1);
  try {
    return (await ponte.invoca(nome, argomenti, opzioni)) as T;
  } catch (rifiuto) {
    if (eRecordErrore(rifiuto)) {
      throw new ErroreComando(rifiuto.key, eOggetto(rifiuto.params) ? rifiuto.params : {});
    }
    throw rifiuto;
  } finally {
    if (conta) cambiaAttesa(-1);
  }
}

/** Answers longer than this (in characters) give their first rows ahead of the rest. */
export const SOGLIA_ANTICIPO = 256 * 1024;
/** How many rows a long answer gives ahead: more than any list shows at once. */
export const RIGHE_ANTICIPATE = 200;
/**
 * How many rows of a long answer are read at a time after its first rows, the page free
 * to draw its frames between two parts: a few milliseconds of reading each.
 */
export const RIGHE_PER_PARTE = 100;
// Between two objects of a list, as JSON.stringify writes it.
const FRA_OGGETTI = "},{";
/** How long (ms) the page reads parts of a long answer before it lets a frame be drawn. */
const MS_PER_COMPITO = 8;

/**
 * Where the next `n` elements of a JSON array's text end, reading from `da`, a place
 * inside the array itself (just after its "[" or after a comma between two of its
 * elements): the index of the comma after the n-th element, or of the array's closing
 * "]" when fewer are left, or -1 when the text ends first. Only the part up to there is
 * read; whether it is valid JSON is left to the parser.
 */
export function tagliaElementi(testo: string, da: number, n: number): number {
  let profondita = 1;
  let contati = 0;
  for (let i = da; i < testo.length; i++) {
    const c = testo.charCodeAt(i);
    if (c === 0x22 /* " */) {
      // Past the string: its closing quote is the first one after an even number of
      // backslashes. Texts are most of a list, so they are passed by the string's own
      // search, not a character at a time.
      for (;;) {
        const q = testo.indexOf('"', i + 1);
        if (q < 0) return -1;
        let b = q - 1;
        while (testo.charCodeAt(b) === 0x5c /* backslash */) b--;
        i = q;
        if ((q - 1 - b) % 2 === 0) break;
      }
    } else if (c === 0x5b || c === 0x7b /* [ { */) {
      profondita++;
    } else if (c === 0x5d || c === 0x7d /* ] } */) {
      profondita--;
      if (profondita === 0) return i;
    } else if (c === 0x2c /* , */ && profondita === 1 && ++contati === n) {
      return i;
    }
  }
  return -1;
}

/**
 * Where the first `n` elements of a JSON array's text end: the index just after the
 * n-th element, or -1 when the text is not an array of more than `n` elements as far as
 * read. Only the part up to there is read; whether it is valid JSON is left to the parser.
 */
export function fineElementi(testo: string, n: number): number {
  if (n <= 0 || testo.charCodeAt(0) !== 0x5b /* [ */) return -1;
  const fine = tagliaElementi(testo, 1, n);
  return fine > 0 && testo.charCodeAt(fine) === 0x2c /* , */ ? fine : -1;
}

// Settles in a task of its own, right after the tasks already waiting (the page's frame
// among them), without the delay the page adds to timers set from timers.
function cediIlPasso(): Promise<void> {
  if (typeof MessageChannel !== "function") return new Promise((r) => setTimeout(r, 0));
  return new Promise((risolvi) => {
    const canale = new MessageChannel();
    canale.port1.onmessage = () => {
      canale.port1.close();
      risolvi();
    };
    canale.port2.postMessage(null);
  });
}

function eLettura(v: unknown): v is LetturaInParti {
  return eOggetto(v) && typeof v.parte === "function" && typeof v.lunghezza === "number";
}

// The rows of a list whose JSON text arrives in parts: `primo` first, then what `seguente`
// gives until null. The first rows go to `anticipa` as soon as their text is in; once what
// it returns has settled, the rest is read a part of rows at a time, the page free to draw
// a frame whenever the parts read in one task have taken a few milliseconds. A text that
// is not a list of more rows than those read ahead, or that is no valid list, is read
// whole once all of it is in: the list, or the error of reading it whole.
async function leggiElenco<T>(
  primo: string,
  seguente: () => Promise<string | null>,
  lunghezza: number,
  anticipa: (primi: T[], stimaTotale: number) => Promise<void> | void,
): Promise<T[]> {
  const parti = [primo];
  let finite = false;
  const prendi = async (): Promise<string | null> => {
    if (finite) return null;
    const p = await seguente();
    if (p === null) finite = true;
    else parti.push(p);
    return p;
  };
  const intera = async (): Promise<T[]> => {
    while (!finite) await prendi();
    return JSON.parse(parti.join("")) as T[];
  };

  let testo = primo;
  if (testo.charCodeAt(0) !== 0x5b /* [ */) return intera();
  let fine = tagliaElementi(testo, 1, RIGHE_ANTICIPATE);
  while (fine < 0) {
    const p = await prendi();
    if (p === null) return intera();
    testo += p;
    fine = tagliaElementi(testo, 1, RIGHE_ANTICIPATE);
  }
  if (testo.charCodeAt(fine) !== 0x2c /* , */) return intera();
  let primi: T[];
  try {
    primi = JSON.parse(`${testo.slice(0, fine)}]`) as T[];
  } catch {
    return intera();
  }
  await anticipa(primi, Math.max(primi.length + 1, Math.round((primi.length * lunghezza) / fine)));

  const righe = [...primi];
  // Reads the rows of `s` from `a` to `b` (the text between a part's separators) into
  // `righe`; false when they are no valid rows, the whole text then read for its error.
  const leggiGruppo = (s: string, a: number, b: number): boolean => {
    const gruppo = s.slice(a, b);
    // "[a,]" is no array, though its two pieces "[a" and "]" read as one.
    if (gruppo.trim() === "") return false;
    let elementi: T[];
    try {
      elementi = JSON.parse(`[${gruppo}]`) as T[];
    } catch {
      return false;
    }
    for (const e of elementi) righe.push(e);
    return true;
  };
  // The text of a part of rows is about this long: where a part of the answer ends within
  // one, its end is first looked for in this much of the next part.
  const caratteriGruppo = Math.ceil((fine / primi.length) * RIGHE_PER_PARTE);
  // Each part of the answer is read where it lies; only the text of the rows that run
  // from one part into the next is joined, never the rest of a part with the next.
  let da = fine + 1;
  // Where the last "},{" and the last "]" of the text in hand were tried as the end of the
  // rows before them.
  let provata = -1;
  let chiusaProvata = -1;
  let inizioCompito = -Infinity;
  for (;;) {
    if (performance.now() - inizioCompito >= MS_PER_COMPITO) {
      await cediIlPasso();
      inizioCompito = performance.now();
    }
    // A list of objects: the last "},{" within about a part of rows ends a row when the
    // text up to it reads as rows, which are then read in one go. When it does not (it lies
    // in a text or a nested list, or the rows are faulty), the rows are found by their
    // separators.
    // The list's closing bracket, when it ends the text in hand within a part of rows and a
    // tenth, is tried first: the last few rows are then read with the ones before them.
    const chiusa = testo.lastIndexOf("]");
    if (
      chiusa > da &&
      chiusa !== chiusaProvata &&
      chiusa <= da + Math.ceil(caratteriGruppo * 1.1) &&
      testo.slice(chiusa + 1).trim() === ""
    ) {
      chiusaProvata = chiusa;
      if (leggiGruppo(testo, da, chiusa)) {
        let coda = "";
        for (let p = await prendi(); p !== null; p = await prendi()) coda += p;
        return coda.trim() === "" ? righe : intera();
      }
    }
    const ultima = testo.lastIndexOf(FRA_OGGETTI, da + caratteriGruppo);
    if (ultima > da && ultima !== provata) {
      provata = ultima;
      if (leggiGruppo(testo, da, ultima + 1)) {
        da = ultima + 2;
        continue;
      }
    }
    let fineParte = tagliaElementi(testo, da, RIGHE_PER_PARTE);
    if (fineParte >= 0) {
      if (!leggiGruppo(testo, da, fineParte)) return intera();
    } else {
      // The part's rows go on in the text still to come: the rows left here and the next
      // part's beginning, as far as the part of rows ends.
      const p = await prendi();
      if (p === null) return intera();
      const resto = testo.slice(da);
      provata = -1;
      chiusaProvata = -1;
      // The row that runs into the next part likewise ends, as a rule, at its first "},{".
      const prima = p.indexOf(FRA_OGGETTI);
      if (prima >= 0 && leggiGruppo(`${resto}${p.slice(0, prima + 1)}`, 0, resto.length + prima + 1)) {
        testo = p;
        da = prima + 2;
        continue;
      }
      let giunto: string;
      for (let quanto = Math.min(p.length, 2 * caratteriGruppo); ; quanto = Math.min(p.length, 2 * quanto)) {
        giunto = resto + p.slice(0, quanto);
        fineParte = tagliaElementi(giunto, 0, RIGHE_PER_PARTE);
        if (fineParte >= 0 || quanto === p.length) break;
      }
      if (fineParte < 0) {
        // The part of rows goes on past this part of the answer too.
        testo = giunto;
        da = 0;
        continue;
      }
      if (!leggiGruppo(giunto, 0, fineParte)) return intera();
      // Where that part of rows ends in the next part: the part of the answer read from now on.
      testo = p;
      fineParte -= resto.length;
    }
    if (testo.charCodeAt(fineParte) === 0x5d /* ] */) {
      let coda = testo.slice(fineParte + 1);
      for (let p = await prendi(); p !== null; p = await prendi()) coda += p;
      return coda.trim() === "" ? righe : intera();
    }
    da = fineParte + 1;
  }
}

/**
 * Calls a command whose answer is a list. A long answer gives its first rows to
 * `anticipa` as soon as they arrive, with the number of rows the whole list is reckoned
 * to hold (by its length); once what `anticipa` returns has settled, the rest is read a
 * part at a time as it arrives, each in a task of its own, so that the page keeps drawing
 * its frames while a long list arrives. A short answer, or one that is not a list, is
 * read in one go; an answer that is no valid list fails as reading it whole does.
 */
export async function invocaElenco<T>(
  nome: string,
  argomenti: Argomenti,
  anticipa: (primi: T[], stimaTotale: number) => Promise<void> | void,
): Promise<T[]> {
  const risposta = await chiama<unknown>(nome, argomenti, { testo: true, parti: true });
  if (eLettura(risposta)) {
    const primo = await risposta.parte();
    return leggiElenco(primo ?? "", () => risposta.parte(), risposta.lunghezza, anticipa);
  }
  if (typeof risposta !== "string") return risposta as T[];
  if (risposta.length <= SOGLIA_ANTICIPO) return JSON.parse(risposta) as T[];
  return leggiElenco(risposta, () => Promise.resolve(null), risposta.length, anticipa);
}

/**
 * The catalogue's lookup: the text of a key in the current language, else in
 * English, else the key itself, with the parameters filled in.
 */
export type Traduttore = (chiave: string, params?: Record<string, unknown>) => string;

// Until the page installs the catalogue's lookup, every key reads as itself.
let traduttorePagina: Traduttore = (chiave) => chiave;

/** Installs the lookup that `testoErrore` uses when it is not given one. */
export function impostaTraduttore(traduci: Traduttore): void {
  traduttorePagina = traduci;
}

/** The label of a column (and its table, when known) as messages name it. */
export type EtichettaCampo = (colonna: string, tabella?: string) => string;

// Until the page installs the catalogue's labels, a field reads as its column name.
let etichettaCampoPagina: EtichettaCampo = (colonna) => colonna;

/** Installs the field labels that `testoErrore` puts in place of column names. */
export function impostaEtichettaCampo(etichetta: EtichettaCampo): void {
  etichettaCampoPagina = etichetta;
}

/** A bound of a column's allowed range as messages show it (the column and its table, when known). */
export type LimiteCampo = (valore: number, colonna: string, tabella?: string) => string;

// Until the page installs its number form, a bound reads as the number's plain text.
let limiteCampoPagina: LimiteCampo = (valore) => String(valore);

/** Installs the number form in which `testoErrore` shows the bounds of a range ("min", "max"). */
export function impostaLimiteCampo(limite: LimiteCampo): void {
  limiteCampoPagina = limite;
}

/** The parameters that name columns: the field of the error and the one it must follow. */
const PARAMETRI_CAMPO = ["field", "after"] as const;
/** The parameters that hold the bounds of the field's allowed range. */
const PARAMETRI_LIMITE = ["min", "max"] as const;

// The params of an error with its column names replaced by their labels and the bounds of
// its field's range in the interface's number form: the table is the one given (the
// form's), else the error's own "entity".
function conEtichette(params: Record<string, unknown>, tabella?: string): Record<string, unknown> {
  const entita = typeof params.entity === "string" ? params.entity : undefined;
  const campo = typeof params.field === "string" ? params.field : "";
  let out = params;
  for (const p of PARAMETRI_CAMPO) {
    const v = params[p];
    if (typeof v !== "string" || v === "") continue;
    if (out === params) out = { ...params };
    out[p] = etichettaCampoPagina(v, tabella ?? entita);
  }
  for (const p of PARAMETRI_LIMITE) {
    const v = params[p];
    if (typeof v !== "number" || !Number.isFinite(v)) continue;
    if (out === params) out = { ...params };
    out[p] = limiteCampoPagina(v, campo, tabella ?? entita);
  }
  return out;
}

// A SIF's subsystem travels as its word ("input", "logic", "output") and is shown by its label.
const SOTTOSISTEMI_ERRORE = ["input", "logic", "output"];

function conSottosistema(params: Record<string, unknown>, traduci: Traduttore): Record<string, unknown> {
  const v = params.subsystem;
  if (typeof v !== "string" || !SOTTOSISTEMI_ERRORE.includes(v)) return params;
  return { ...params, subsystem: traduci(`sif.subsystem.${v}`) };
}

function testoSemplice(v: unknown): string {
  try {
    return String(v);
  } catch {
    return Object.prototype.toString.call(v);
  }
}

// The text form of a value that is neither a command's error nor an error object:
// objects and arrays as JSON, so a malformed answer shows what it held.
function testoDi(v: unknown): string {
  if (typeof v === "object" && v !== null) {
    try {
      const json = JSON.stringify(v);
      if (json !== undefined) return json;
    } catch {
      // Cyclic or otherwise not writable as JSON: the plain conversion below.
    }
  }
  return testoSemplice(v);
}

function dettaglioDi(errore: unknown): string {
  if (errore instanceof ErroreComando) {
    const d = errore.params.detail;
    const dettaglio = d === undefined || d === null ? "" : testoDi(d);
    return dettaglio === "" ? errore.key : `${errore.key}: ${dettaglio}`;
  }
  if (errore instanceof Error) return errore.message || testoSemplice(errore);
  return testoDi(errore);
}

/**
 * The text the interface shows for a failure. A command's error reads as the
 * catalogue text of "error." + its key with its params filled in; a key without a
 * text, a rejection of the shell and anything else read as "error.generic" with the
 * key (and its `detail` param), the message or the value's text as `detail`.
 * Params that name a column ("field", "after") read as the column's label in the
 * interface language, of `tabella` when given (a form's table); the bounds of a range
 * ("min", "max") in the interface language's number form, as the field shows its value.
 * Never throws: whatever the failure holds, the result is a text.
 */
export function testoErrore(errore: unknown, traduci: Traduttore = traduttorePagina, tabella?: string): string {
  try {
    if (errore instanceof ErroreComando) {
      const chiave = `error.${errore.key}`;
      const testo = traduci(chiave, conSottosistema(conEtichette(errore.params, tabella), traduci));
      if (testo !== chiave) return testo;
    }
    return traduci("error.generic", { detail: dettaglioDi(errore) });
  } catch {
    try {
      return dettaglioDi(errore);
    } catch {
      return "error.generic";
    }
  }
}

/** A filter of a file dialog: the name shown and the extensions without the dot. */
export interface FiltroFile {
  name: string;
  extensions: string[];
}

/** Options of the open-file dialog; the interface always picks one file, never a folder. */
export interface OpzioniApriFile {
  /** The chooser's own title; the system's word for the action when missing. */
  title?: string;
  multiple?: false;
  directory?: false;
  filters?: FiltroFile[];
}

/** Options of the save-file dialog; `defaultPath` is a proposed file name. */
export interface OpzioniSalvaFile {
  title?: string;
  defaultPath?: string;
  filters?: FiltroFile[];
}

/** Shows the open-file dialog: the chosen path, or null when the user cancels. */
export async function scegliFile(opzioni: OpzioniApriFile = {}): Promise<string | null> {
  const scelta = await invocaComando("dialog:apri", { options: opzioni });
  return typeof scelta === "string" ? scelta : null;
}

/** Shows the folder dialog with a title: the chosen folder, or null when the user cancels. */
export async function scegliCartella(titolo: string): Promise<string | null> {
  const scelta = await invocaComando("dialog:apri", { options: { title: titolo, directory: true, multiple: false } });
  return typeof scelta === "string" ? scelta : null;
}

/** Shows the save-file dialog: the chosen path, or null when the user cancels. */
export async function scegliDestinazione(opzioni: OpzioniSalvaFile = {}): Promise<string | null> {
  const scelta = await invocaComando("dialog:salva", { options: opzioni });
  return typeof scelta === "string" ? scelta : null;
}

/** What the desktop shell's confirmation box takes beside its text: its buttons' texts and its theme. */
export interface OpzioniConferma {
  okLabel: string;
  cancelLabel: string;
  theme: "light" | "dark";
}

/** The confirmation box's buttons in the window's language and the page's theme. */
export function opzioniConferma(): OpzioniConferma {
  return {
    okLabel: traduttorePagina("common.ok"),
    cancelLabel: traduttorePagina("common.cancel"),
    theme: document.documentElement.getAttribute("data-theme") === "dark" ? "dark" : "light",
  };
}

/**
 * Asks a question with the page's confirmation box: true when the user agrees (OK). In
 * the desktop shell the box is a native one, given the buttons' texts and the theme, and
 * `confirm` answers later, with a promise; a browser ignores the second argument.
 */
export async function conferma(testo: string): Promise<boolean> {
  const pagina = window as unknown as { confirm(testo: string, opzioni: OpzioniConferma): boolean | Promise<boolean> };
  const risposta: unknown = await pagina.confirm(testo, opzioniConferma());
  return risposta === true;
}

/** True when the page runs inside the desktop shell, which marks the page with its bridge. */
export function nellaShell(): boolean {
  return window.__vlm !== undefined;
}

/**
 * Calls `ascoltatore` with the data of every event of this name that another window
 * sends to this one through the shell. Returns the function that stops listening;
 * outside the shell there are no such events and nothing is listened to.
 */
export function ascoltaEvento(evento: string, ascoltatore: (dati: unknown) => void): () => void {
  const ponte = window.__vlm;
  if (!ponte || typeof ponte.ascolta !== "function") return () => {};
  return ponte.ascolta(evento, ascoltatore);
}

/**
 * Opens a web or mail address outside the application: with the system's handler in the
 * desktop shell, in a new browser window otherwise. A failure to open is not reported.
 */
export function apriIndirizzoEsterno(indirizzo: string): void {
  if (nellaShell()) invocaComando("opener:apri_url", { url: indirizzo }).catch(() => {});
  else window.open(indirizzo, "_blank", "noopener,noreferrer");
}
