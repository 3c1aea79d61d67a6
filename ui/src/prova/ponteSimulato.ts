// A stand-in for the program's side of the command bridge, for the unit tests.
// It installs the shell's real page script (read from the shell's sources) over a
// fake native message handler: the page then calls `window.__vlm.invoca` exactly as
// in the window, and each test chooses the answer text the handler returns. Events
// reach the page's listeners (`window.__vlm.ascolta`) through the shell's own delivery
// script, as when another window sends one.
//
// Before a test's answer, every command is held to the back end's command table
// (comandi.gen.json, written from the dispatcher's own table): a command the table does
// not hold, an argument key its command does not declare, or a member of a record
// argument the command does not take is answered with the back end's rejection text, and
// never reaches the test's answer. Each such message is also kept: the tests' common
// set-up fails a test that sent one (`messaggiFuoriContratto` takes them for a test that
// sends one on purpose).
import sorgenteScriptPagina from "../../../libs/shell/src/script_pagina.cpp?raw";
import contratto from "../comandi.gen.json";

/** One message as the page posted it to the native handler. */
export interface Messaggio {
  cmd: string;
  args: unknown;
}

/** The handler's reply: the answer text ({"ok"…}, {"err"…}, {"byte"…}) or a refusal of the reply itself. */
export type Risposta = string | Error;

/** The answer to one message, or a promise of it for an answer that comes later. */
type Risponditore = (m: Messaggio) => Risposta | Promise<Risposta>;

const inviati: Messaggio[] = [];
let risponditore: Risponditore = () => JSON.stringify({ ok: null });
let installato = false;

const chiaviComandi: Readonly<Record<string, readonly string[]>> = contratto.comandi;
const membriComandi: Readonly<Record<string, Readonly<Record<string, readonly string[]>>>> = contratto.membri;
const fuoriContratto: { messaggio: Messaggio; rifiuto: string }[] = [];

function eOggetto(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

function ha(oggetto: object, chiave: string): boolean {
  return Object.prototype.hasOwnProperty.call(oggetto, chiave);
}

/**
 * The first member of a record (or of a record of the list) that `ammessi` lacks, as the
 * back end words it. The back end reads an object's members in the order of their names.
 */
function membroSconosciuto(valore: unknown, ammessi: readonly string[]): string | null {
  for (const record of Array.isArray(valore) ? valore : [valore]) {
    if (!eOggetto(record)) continue;
    for (const nome of Object.keys(record).sort()) {
      if (ammessi.includes(nome)) continue;
      if (ammessi.length === 0) return `unknown field \`${nome}\`, there are no fields`;
      return `unknown field \`${nome}\`, expected one of ${ammessi.map((a) => `\`${a}\``).join(", ")}`;
    }
  }
  return null;
}

/**
 * The back end's rejection of a command message, or null when its table takes it: a name
 * it does not hold ("Command x not found"); arguments that are no object; a member of a
 * record argument its command does not take, reading the declared keys in their order as
 * the dispatcher does. A key the command does not declare is refused too, with the words
 * the back end uses when a command reads past its keys: the back end would leave it unread,
 * and the screen's value would be lost without a word. The shell's own operations (names
 * with ":") are not commands of the table.
 */
export function rifiutoDelContratto(m: Messaggio): string | null {
  if (m.cmd.includes(":")) return null;
  if (!ha(chiaviComandi, m.cmd)) return `Command ${m.cmd} not found`;
  const args = m.args === null || m.args === undefined ? {} : m.args;
  if (!eOggetto(args)) return `invalid args for command ${m.cmd}: expected an object`;
  const chiavi = chiaviComandi[m.cmd];
  const membri = ha(membriComandi, m.cmd) ? membriComandi[m.cmd] : {};
  for (const chiave of chiavi) {
    if (!ha(args, chiave) || !ha(membri, chiave)) continue;
    const d = membroSconosciuto(args[chiave], membri[chiave]);
    if (d) return `invalid args \`${chiave}\` for command \`${m.cmd}\`: ${d}`;
  }
  for (const chiave of Object.keys(args).sort()) {
    if (!chiavi.includes(chiave))
      return `invalid args \`${chiave}\` for command \`${m.cmd}\`: command ${m.cmd} does not declare key ${chiave}`;
  }
  return null;
}

/** The messages the command table refused since the last call, with the rejection each got; forgets them. */
export function messaggiFuoriContratto(): { messaggio: Messaggio; rifiuto: string }[] {
  return fuoriContratto.splice(0, fuoriContratto.length);
}

function scriptShell(nome: string): string {
  const trovato = new RegExp(`${nome} = R"JS\\(([\\s\\S]*?)\\)JS";`).exec(sorgenteScriptPagina);
  if (!trovato) throw new Error(`${nome} not found in the shell's page scripts`);
  return trovato[1];
}

/** Installs the page script once per test file; later calls do nothing. */
export function installaPonte(): void {
  if (installato) return;
  const gestore = {
    postMessage(testo: string): Promise<string> {
      const m = JSON.parse(testo) as Messaggio;
      inviati.push(m);
      const rifiuto = rifiutoDelContratto(m);
      if (rifiuto !== null) fuoriContratto.push({ messaggio: m, rifiuto });
      return Promise.resolve()
        .then(() => (rifiuto !== null ? JSON.stringify({ err: rifiuto }) : risponditore(m)))
        .then((r) => {
          // The shell answers with the reply's plain text, which the page receives as
          // the message of the settled promise's error, as WebKit hands it over.
          throw r instanceof Error ? r : new Error(r);
        });
    },
  };
  (window as unknown as { webkit: unknown }).webkit = { messageHandlers: { vlm: gestore } };
  new Function(scriptShell("SCRIPT_PONTE"))();
  installato = true;
}

/** Every later message gets the answer that `f` gives for it. */
export function rispondi(f: Risponditore): void {
  risponditore = f;
}

/** Every later message gets this answer. */
export function rispondiSempre(r: Risposta): void {
  risponditore = () => r;
}

/**
 * Every later command gets its answer as the shell hands over a long one: the value's
 * JSON text `valore` cut at `tagli` (where each part but the last ends), the first part in
 * the reply and each other one asked for by the page's bridge ("risposta:parte"). A part
 * the shell does not hold, or one of the `rifiutate`, is refused as the shell refuses it.
 * With `trattieni`, each part's answer waits until the promise it gives for that part
 * settles: the test chooses the order in which outstanding parts come back.
 */
export function rispondiInParti(
  valore: string,
  tagli: readonly number[],
  rifiutate: readonly number[] = [],
  trattieni?: (parte: number) => Promise<void>,
): void {
  const confini = [0, ...tagli, valore.length];
  const parti = confini.slice(1).map((fine, i) => valore.slice(confini[i], fine));
  const byte = (t: string) => new TextEncoder().encode(t).length;
  risponditore = (m) => {
    if (m.cmd !== "risposta:parte") {
      return `{"parti":${parti.length},"id":"r-1","lunghezza":${byte(valore)},"prima":${byte(parti[0])}}\n${parti[0]}`;
    }
    const { id, parte } = m.args as { id: string; parte: number };
    const risposta =
      id !== "r-1" || !(parte >= 1 && parte < parti.length) || rifiutate.includes(parte)
        ? `no part ${parte} of an answer kept under the id ${id}`
        : `{"parte":${parte}}\n${parti[parte]}`;
    return trattieni ? trattieni(parte).then(() => risposta) : risposta;
  };
}

/** The messages posted since the last call, and forgets them. */
export function messaggiInviati(): Messaggio[] {
  return inviati.splice(0, inviati.length);
}

/**
 * Sends an event to the page as the shell does: the data written as JSON text and handed,
 * with the name, to the shell's delivery script. Throws what the delivery throws.
 */
export function consegnaEvento(evento: string, dati: unknown = null): void {
  const testo = JSON.stringify(dati) ?? "null";
  new Function("evento", "dati", scriptShell("SCRIPT_CONSEGNA_EVENTO"))(evento, testo);
}

/**
 * The window's close button as the shell handles it: the shell's own script asks the
 * page, and its answer says whether the window closes (true) or stays (false).
 */
export function richiestaChiusura(): Promise<unknown> {
  return Promise.resolve(new Function(scriptShell("SCRIPT_RICHIESTA_CHIUSURA"))());
}
