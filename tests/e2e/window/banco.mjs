// The bench for end-to-end tests of the real application window: its own Xvfb and
// WebKitWebDriver, which runs the program in automation mode, a fresh configuration
// folder, the calls that drive the window, clean-up and a limit on the whole run.
//
// A test file is run as
//   node <file>.mjs --app <velmaro> --driver <WebKitWebDriver> --xvfb <Xvfb>
// and holds one call:
//
//   await eseguiProva("what was checked", async (b) => {
//     const s = await b.avviaProgramma();        // a driver session with the program
//     await b.attendiSchermata(s, "iniziale");
//     assert.deepEqual(await b.invoca(s, "versione", {}), { ok: "0.1.0" });
//     await b.chiudiProgramma(s);                // closes the main window, exit code 0
//   });
//
// `b` holds:
//   cartella, configurazione       the test's temporary folder and the program's empty
//                                  configuration folder (VLM_CONFIG_DIR) inside it
//   schermo()                      the X display of the run (":12")
//   avviaProgramma(configurazione?)  starts the program in a new driver session: its id;
//                                  with a folder, that one is its VLM_CONFIG_DIR
//   chiudiProgramma(s)             closes the current window (the main one) and checks
//                                  that the program ends with exit code 0
//   richiesta(metodo, percorso, corpo)  one WebDriver request: its "value"; an error
//                                  answer throws an Error carrying `risposta`
//   invoca(s, nome, args)          the page's bridge: {ok: result} or {err: rejection}
//   script(s, testo, args)         runs a script in the page, gives its return value
//   scriptAsincrono(s, testo, args)  the same, answering when it calls its last argument
//   elemento(s, css)               the driver's id of the first element matching `css`
//   clic(s, css), digita(s, css, testo)  a real click and real typing on that element
//   testoDi(s, css)                its text content, or null when there is none
//   attendi(descrizione, ms, prova)  repeats `prova` until it gives something other
//                                  than undefined, within `ms`; gives that value
//   attendiSchermata(s, nome)      waits for [data-schermata=nome] in the page
//   finestre(s)                    the handles of the open windows
//   attendiFinestraNuova(s, note)  waits for a window whose handle is not in `note`
//   passaA(s, handle)              makes that window current, once its page has its bridge
//   pausa(ms)
//   registri()                     what Xvfb, the driver and the program printed so far
//   erroriProgramma()              what the program (and its web processes) wrote on its
//                                  error output so far, every run of it in this test
//   finestreSistema()              the X ids of the visible windows; needs --xdotool
//   tastiInFinestra(titolo, ...tasti)  keys sent to a window of the system (a file
//                                  chooser) with that title, once it shows; given a list
//                                  of X ids instead of a title, to the first new window
//   campoPosizione(titolo)         opens the location field of the file chooser with
//                                  that title (Ctrl+L), once the field is drawn; needs
//                                  --python3
//   pulsanteChiudi(titolo)         the system's close request (the close button of the
//                                  title bar: WM_DELETE_WINDOW) sent to the window with
//                                  that title; needs --python3
// On a failure or past the limit the logs of Xvfb, the driver and the program are printed
// and the process exits with 1; every process the bench started ends with the test. A test
// whose program wrote a critical or error line of GTK, GDK or GLib on its error output
// fails, whatever its own checks said.
import { spawn, spawnSync } from "node:child_process";
import assert from "node:assert/strict";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

const CHIAVE_ELEMENTO = "element-6066-11e4-a52e-4f735466cecf";

function argomento(nome, facoltativo = false) {
  const i = process.argv.indexOf(nome);
  if (i < 0 || i + 1 >= process.argv.length) {
    if (facoltativo) return null;
    throw new Error(`missing ${nome}`);
  }
  return process.argv[i + 1];
}

function pausa(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

async function attendi(descrizione, ms, prova) {
  const fine = Date.now() + ms;
  let ultimoErrore = null;
  while (Date.now() < fine) {
    try {
      const v = await prova();
      if (v !== undefined) return v;
    } catch (e) {
      ultimoErrore = e;
    }
    await pausa(200);
  }
  throw new Error(
    `timed out waiting for ${descrizione}${ultimoErrore ? `: ${ultimoErrore.message}` : ""}`,
  );
}

function portaLibera() {
  return new Promise((risolvi, rifiuta) => {
    const s = net.createServer();
    s.on("error", rifiuta);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => risolvi(port));
    });
  });
}

// The processes and logs of one run, and what ends them.
class Banco {
  constructor() {
    this.app = path.resolve(argomento("--app"));
    this.driverBin = argomento("--driver");
    this.xvfbBin = argomento("--xvfb");
    // xdotool types into the system's own dialogs (file choosers), which the driver cannot reach.
    this.xdotoolBin = argomento("--xdotool", true);
    // Sends the window manager's close request, which no tool of the bench sends otherwise.
    this.python3Bin = argomento("--python3", true);
    this.display = "";
    this.processi = [];
    this.registri = [];
    this.cartella = fs.mkdtempSync(path.join(os.tmpdir(), "velmaro-finestra-"));
    this.configurazione = path.join(this.cartella, "config");
    fs.mkdirSync(this.configurazione);
    this.fileCodice = path.join(this.cartella, "codice-uscita");
    this.filePid = path.join(this.cartella, "pid");
    // The program's error output, every start of it appended.
    this.fileErrori = path.join(this.cartella, "errori-programma");
    this.base = "";
  }

  avvia(bin, args, opzioni) {
    const p = spawn(bin, args, opzioni);
    const registro = { nome: path.basename(bin), testo: "" };
    for (const flusso of [p.stdout, p.stderr]) {
      flusso?.on("data", (d) => {
        registro.testo = (registro.testo + d.toString()).slice(-20000);
      });
    }
    p.on("error", (e) => {
      registro.testo += `\n[spawn error] ${e.message}`;
    });
    this.processi.push(p);
    this.registri.push(registro);
    return p;
  }

  // Xvfb chooses a free display itself and writes its number on descriptor 3.
  async avviaXvfb() {
    const p = this.avvia(
      this.xvfbBin,
      [
        "-displayfd",
        "3",
        "-screen",
        "0",
        "1600x1000x24",
        "-nolisten",
        "tcp",
        "-noreset",
        // No key repeats: a key the bench holds down stays one key press.
        "-r",
      ],
      {
        stdio: ["ignore", "pipe", "pipe", "pipe"],
      },
    );
    let numero = "";
    p.stdio[3].on("data", (d) => {
      numero += d.toString();
    });
    const display = await attendi("Xvfb", 20_000, () => {
      if (p.exitCode !== null)
        throw new Error(`Xvfb exited with ${p.exitCode}`);
      return numero.includes("\n") ? `:${numero.trim()}` : undefined;
    });
    p.stdio[3].destroy();
    return display;
  }

  async avviaDriver() {
    const display = await this.avviaXvfb();
    this.display = display;
    const porta = await portaLibera();
    this.base = `http://127.0.0.1:${porta}`;
    const ambiente = {
      ...process.env,
      DISPLAY: display,
      VLM_CONFIG_DIR: this.configurazione,
      HOME: this.cartella,
      XDG_RUNTIME_DIR: this.cartella,
      NO_AT_BRIDGE: "1",
      GTK_A11Y: "none",
      LIBGL_ALWAYS_SOFTWARE: "1",
      WEBKIT_DISABLE_COMPOSITING_MODE: "1",
      // The file chooser keeps its settings in memory: no desktop settings service here.
      GSETTINGS_BACKEND: "memory",
      VLM_E2E_CODICE: this.fileCodice,
      VLM_E2E_PID: this.filePid,
      VLM_E2E_ERRORI: this.fileErrori,
    };
    delete ambiente.WAYLAND_DISPLAY;
    delete ambiente.DBUS_SESSION_BUS_ADDRESS;
    this.avvia(this.driverBin, [`--port=${porta}`], {
      env: ambiente,
      stdio: ["ignore", "pipe", "pipe"],
    });
    await attendi("WebKitWebDriver", 20_000, async () =>
      (await this.richiesta("GET", "/status"))?.ready ? true : undefined,
    );
  }

  async richiesta(metodo, percorso, corpo) {
    const r = await fetch(this.base + percorso, {
      method: metodo,
      headers:
        corpo === undefined ? {} : { "Content-Type": "application/json" },
      body: corpo === undefined ? undefined : JSON.stringify(corpo),
      signal: AbortSignal.timeout(60_000),
    });
    const testo = await r.text();
    const json = testo ? JSON.parse(testo) : {};
    if (!r.ok) {
      const e = new Error(`${metodo} ${percorso}: ${r.status} ${testo}`);
      e.risposta = json;
      throw e;
    }
    return json.value;
  }

  // The program runs under a small wrapper that records its process id and exit code and
  // keeps its error output in a file of the test's folder. It starts in the test's folder,
  // where the save dialogs propose to write, with the test's configuration folder or, for
  // a second workstation, the one given.
  async avviaProgramma(configurazione = this.configurazione) {
    const involucro =
      'c=$1; shift; cd "$HOME" || exit 1; VLM_CONFIG_DIR="$c" "$0" "$@" 2>>"$VLM_E2E_ERRORI" & p=$!; echo $p > "$VLM_E2E_PID"; wait $p; echo $? > "$VLM_E2E_CODICE"';
    fs.rmSync(this.fileCodice, { force: true });
    const nuova = await this.richiesta("POST", "/session", {
      capabilities: {
        alwaysMatch: {
          "webkitgtk:browserOptions": {
            binary: "/bin/sh",
            args: ["-c", involucro, this.app, configurazione, "--automation"],
          },
        },
      },
    });
    return nuova.sessionId;
  }

  async chiudiProgramma(sessione) {
    try {
      await this.richiesta("DELETE", `/session/${sessione}/window`);
    } catch {
      // The program may be gone before the driver answers.
    }
    const codice = await attendi("the program to end", 30_000, () =>
      fs.existsSync(this.fileCodice) &&
      fs.readFileSync(this.fileCodice, "utf8").trim() !== ""
        ? fs.readFileSync(this.fileCodice, "utf8").trim()
        : undefined,
    );
    assert.equal(codice, "0", "the program's exit code");
    try {
      await this.richiesta("DELETE", `/session/${sessione}`);
    } catch {
      // Nothing left to close.
    }
  }

  async chiudiTutto() {
    // The program, if still running: only the process this run started.
    try {
      const pid = Number(fs.readFileSync(this.filePid, "utf8").trim());
      if (pid > 0) {
        process.kill(pid, "SIGKILL");
        // Its wrapper then writes the exit code into the test's folder: waited for, so
        // that the folder is not written again after it is removed.
        for (let i = 0; i < 50 && !fs.existsSync(this.fileCodice); ++i)
          await pausa(100);
      }
    } catch {
      // Already ended, or never started.
    }
    for (const p of this.processi.reverse()) {
      if (p.exitCode === null && p.signalCode === null) {
        const finito = new Promise((r) => p.once("exit", r));
        p.kill("SIGKILL");
        await Promise.race([finito, pausa(5000)]);
      }
    }
    try {
      fs.rmSync(this.cartella, {
        recursive: true,
        force: true,
        maxRetries: 5,
        retryDelay: 200,
      });
    } catch (e) {
      console.error(`cannot remove ${this.cartella}: ${e.message}`);
    }
  }

  stampaRegistri() {
    for (const r of this.registri) console.error(`--- ${r.nome}\n${r.testo}`);
    console.error(
      `--- the program's error output\n${this.erroriProgramma().slice(-20000)}`,
    );
  }

  erroriProgramma() {
    try {
      return fs.readFileSync(this.fileErrori, "utf8");
    } catch {
      return "";
    }
  }

  // The critical and error lines of the toolkit and its libraries the program printed:
  // "(velmaro:123): Gtk-CRITICAL **: …", "GLib-GObject-CRITICAL", "Gdk-ERROR" …
  criticiToolkit() {
    return this.erroriProgramma()
      .split("\n")
      .filter((riga) => RIGA_CRITICA.test(riga));
  }
}

// A GLib log line of level CRITICAL or ERROR from GTK, GDK, GLib or GObject.
export const RIGA_CRITICA =
  /\b(Gtk|Gdk|GLib|GLib-GObject|GLib-GIO)-(CRITICAL|ERROR) \*\*/;

// Runs xdotool on the bench's display: the lines it prints.
function xdotool(banco, args) {
  if (!banco.xdotoolBin) throw new Error("missing --xdotool");
  const r = spawnSync(banco.xdotoolBin, args, {
    env: { ...process.env, DISPLAY: banco.display },
  });
  // A search that finds nothing exits with 1 and prints nothing.
  if (r.status !== 0 && !(args[0] === "search" && r.status === 1)) {
    throw new Error(`xdotool ${args.join(" ")}: ${r.stderr.toString()}`);
  }
  return r.stdout.toString().split("\n").filter(Boolean);
}

// The window manager's close request (what the close button of a title bar sends; there
// is no window manager under Xvfb): a WM_DELETE_WINDOW message to the X window, through libX11.
const RICHIESTA_CHIUSURA = `
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class Messaggio(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Evento(ctypes.Union):
    _fields_ = [("xclient", Messaggio), ("pad", ctypes.c_long * 24)]
d = x.XOpenDisplay(None)
if not d:
    sys.exit("cannot open the display")
finestra = int(sys.argv[1])
e = Evento()
e.xclient.type = 33  # ClientMessage
e.xclient.window = finestra
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, finestra, 0, 0, ctypes.byref(e))
x.XFlush(d)
x.XCloseDisplay(d)
`;

// The pixels of a window on the screen, as a digest: a change shows that the window has
// drawn something new.
const IMPRONTA_FINESTRA = `
import ctypes, hashlib, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
x.XGetImage.restype = ctypes.c_void_p
x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class Immagine(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int)]
d = x.XOpenDisplay(None)
if not d:
    sys.exit("cannot open the display")
finestra = int(sys.argv[1])
radice, xx, yy, bordo, profondita = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int(), ctypes.c_uint(), ctypes.c_uint()
w, h = ctypes.c_uint(), ctypes.c_uint()
if not x.XGetGeometry(d, finestra, ctypes.byref(radice), ctypes.byref(xx), ctypes.byref(yy), ctypes.byref(w),
                      ctypes.byref(h), ctypes.byref(bordo), ctypes.byref(profondita)):
    sys.exit("no such window")
p = x.XGetImage(d, finestra, 0, 0, w.value, h.value, 0xFFFFFFFF, 2)  # ZPixmap
if not p:
    sys.exit("the window's pixels cannot be read")
i = Immagine.from_address(p)
print(hashlib.sha1(ctypes.string_at(i.data, i.bytes_per_line * i.height)).hexdigest())
x.XCloseDisplay(d)
`;

function improntaFinestra(banco, id) {
  if (!banco.python3Bin) throw new Error("missing --python3");
  const r = spawnSync(banco.python3Bin, ["-c", IMPRONTA_FINESTRA, id], {
    env: { ...process.env, DISPLAY: banco.display },
  });
  if (r.status !== 0) throw new Error(`the window's pixels: ${r.stderr.toString()}`);
  return r.stdout.toString().trim();
}

function pulsanteChiudi(banco, titolo) {
  if (!banco.python3Bin) throw new Error("missing --python3");
  const trovate = xdotool(banco, [
    "search",
    "--onlyvisible",
    "--name",
    `^${titolo}$`,
  ]);
  if (trovate.length !== 1)
    throw new Error(`${trovate.length} windows titled ${titolo}`);
  const r = spawnSync(
    banco.python3Bin,
    ["-c", RICHIESTA_CHIUSURA, trovate[0]],
    {
      env: { ...process.env, DISPLAY: banco.display },
    },
  );
  if (r.status !== 0)
    throw new Error(`the close request: ${r.stderr.toString()}`);
}

// The helpers a test receives, bound to one bench.
function aiutanti(banco) {
  const richiesta = (metodo, percorso, corpo) =>
    banco.richiesta(metodo, percorso, corpo);
  const script = (s, testo, args = []) =>
    richiesta("POST", `/session/${s}/execute/sync`, { script: testo, args });
  const scriptAsincrono = (s, testo, args = []) =>
    richiesta("POST", `/session/${s}/execute/async`, { script: testo, args });
  const invoca = (s, nome, args) =>
    scriptAsincrono(
      s,
      `const fatto = arguments[arguments.length - 1];
      window.__vlm.invoca(arguments[0], arguments[1]).then(
        (v) => fatto({ ok: v === undefined ? null : v }),
        (e) => fatto({ err: e instanceof Error ? "Error: " + e.message : e }));`,
      [nome, args],
    );
  const elemento = async (s, css) =>
    (
      await richiesta("POST", `/session/${s}/element`, {
        using: "css selector",
        value: css,
      })
    )[CHIAVE_ELEMENTO];
  const finestre = (s) => richiesta("GET", `/session/${s}/window/handles`);
  // Waits for a window of the system (a file chooser) and gives it the keyboard: its X id.
  // The window is the one with this title or, given a list of windows instead, the first
  // one not in it (a dialog without a title, such as a question over a file chooser).
  const finestraAFuoco = async (titoloOPrima) => {
    const id = await attendi("a window of the system", 20_000, () => {
      const trovate =
        typeof titoloOPrima === "string"
          ? xdotool(banco, ["search", "--onlyvisible", "--name", `^${titoloOPrima}$`])
          : xdotool(banco, ["search", "--onlyvisible", "--name", ""]).filter((w) => !titoloOPrima.includes(w));
      return trovate.length > 0 ? trovate[trovate.length - 1] : undefined;
    });
    // There is no window manager under Xvfb: a titled window is given the focus
    // directly; a new untitled one is a modal question, which takes it by itself.
    if (typeof titoloOPrima === "string") xdotool(banco, ["windowfocus", "--sync", id]);
    await pausa(500);
    return id;
  };
  return {
    cartella: banco.cartella,
    configurazione: banco.configurazione,
    avviaProgramma: (configurazione) => banco.avviaProgramma(configurazione),
    schermo: () => banco.display,
    chiudiProgramma: (s) => banco.chiudiProgramma(s),
    richiesta,
    invoca,
    script,
    scriptAsincrono,
    elemento,
    clic: async (s, css) => {
      await richiesta(
        "POST",
        `/session/${s}/element/${await elemento(s, css)}/click`,
        {},
      );
    },
    digita: async (s, css, testo) => {
      await richiesta(
        "POST",
        `/session/${s}/element/${await elemento(s, css)}/value`,
        { text: testo },
      );
    },
    testoDi: (s, css) =>
      script(
        s,
        "const e = document.querySelector(arguments[0]); return e ? e.textContent : null;",
        [css],
      ),
    attendi,
    attendiSchermata: (s, nome) =>
      attendi(`the screen ${nome}`, 30_000, async () =>
        (await script(
          s,
          `return document.querySelector('[data-schermata="${nome}"]') !== null;`,
        ))
          ? true
          : undefined,
      ),
    finestre,
    attendiFinestraNuova: (s, note) =>
      attendi("a new window", 20_000, async () =>
        (await finestre(s)).find((h) => !note.includes(h)),
      ),
    passaA: async (s, handle) => {
      await richiesta("POST", `/session/${s}/window`, { handle });
      await attendi("the window's page", 20_000, async () =>
        (await script(
          s,
          "return typeof window.__vlm === 'object' && document.readyState === 'complete';",
        ))
          ? true
          : undefined,
      );
    },
    pausa,
    // What Xvfb, the driver and the program have printed so far (the last 20,000
    // characters of each).
    registri: () => banco.registri.map((r) => r.testo).join("\n"),
    erroriProgramma: () => banco.erroriProgramma(),
    // The system's visible windows (the program's and its dialogs), by X id.
    finestreSistema: () =>
      xdotool(banco, ["search", "--onlyvisible", "--name", ""]),
    pulsanteChiudi: (titolo) => pulsanteChiudi(banco, titolo),
    // Waits for a window of the system and sends it keys, each argument one key or chord
    // as xdotool names them ("Return", "ctrl+a").
    tastiInFinestra: async (titoloOPrima, ...tasti) => {
      await finestraAFuoco(titoloOPrima);
      xdotool(banco, ["key", "--clearmodifiers", ...tasti]);
    },
    // Opens the location field of the file chooser with this title (Ctrl+L), holding the
    // keys down until the chooser has drawn the field. GTK gives the field the focus
    // before the field is on screen; a key reaching it in that moment (xdotool's release,
    // far quicker than a person's) makes GTK print a critical.
    campoPosizione: async (titolo) => {
      const id = await finestraAFuoco(titolo);
      // The chooser at rest first (its focus and its folder drawn), so that a change
      // after the keys is the field's: two pictures a try apart alike.
      let ultima = null;
      const prima = await attendi("the chooser at rest", 20_000, () => {
        const ora = improntaFinestra(banco, id);
        if (ora === ultima) return ora;
        ultima = ora;
        return undefined;
      });
      xdotool(banco, ["keydown", "--clearmodifiers", "ctrl+l"]);
      try {
        await attendi("the chooser's location field", 20_000, () =>
          improntaFinestra(banco, id) !== prima ? true : undefined,
        );
      } finally {
        xdotool(banco, ["keyup", "ctrl+l"]);
      }
    },
  };
}

/**
 * Runs one end-to-end test: starts Xvfb and the driver, gives `corpo` the helpers, and
 * ends the process with 0 (printing `descrizione`) or 1 (printing the failure and the
 * logs). The whole run, start-up included, has `limiteMs` milliseconds.
 */
export async function eseguiProva(
  descrizione,
  corpo,
  { limiteMs = 200_000 } = {},
) {
  const banco = new Banco();
  const limite = setTimeout(async () => {
    console.error(`the test took longer than ${limiteMs / 1000} s`);
    banco.stampaRegistri();
    await banco.chiudiTutto();
    process.exit(1);
  }, limiteMs);
  try {
    await banco.avviaDriver();
    await corpo(aiutanti(banco));
    const critici = banco.criticiToolkit();
    if (critici.length > 0)
      throw new Error(
        `the program printed ${critici.length} toolkit critical line(s):\n${critici.join("\n")}`,
      );
    console.log(descrizione);
    clearTimeout(limite);
    await banco.chiudiTutto();
    process.exit(0);
  } catch (e) {
    console.error(e.stack || String(e));
    banco.stampaRegistri();
    clearTimeout(limite);
    await banco.chiudiTutto();
    process.exit(1);
  }
}
