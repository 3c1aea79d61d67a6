// End-to-end test of the real application window: starts its own Xvfb and
// WebKitWebDriver, which runs the program in automation mode, and drives the window.
//
//   node finestra.mjs --app <velmaro> --driver <WebKitWebDriver> --xvfb <Xvfb>
//
// Checks: with no preferences the window "Velmaro Demo" starts in English on the start
// screen, in the system's colour scheme; a failing command reaches the page as the
// shell's rejection; the root flow goes from the start screen (a project created
// through the bridge, then opened from the recent list) to the sign-in and to the shell
// naming the signed-in user; switching the theme sets data-theme and writes the
// preference file; navigation away from the application is refused; a help window is
// refused a dialog but runs commands; closing the main window ends the program with
// exit code 0; started again with the language "it" stored, the interface is Italian.
import { spawn } from "node:child_process";
import assert from "node:assert/strict";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

const LIMITE_TOTALE_MS = 200_000;

function argomento(nome) {
  const i = process.argv.indexOf(nome);
  if (i < 0 || i + 1 >= process.argv.length) throw new Error(`missing ${nome}`);
  return process.argv[i + 1];
}

const app = path.resolve(argomento("--app"));
const driverBin = argomento("--driver");
const xvfbBin = argomento("--xvfb");

const processi = [];
const registri = [];
let cartella = null;

function pausa(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

// Repeats `prova` until it gives a value other than undefined, within `ms`.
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
  throw new Error(`timed out waiting for ${descrizione}${ultimoErrore ? `: ${ultimoErrore.message}` : ""}`);
}

function avvia(bin, args, opzioni) {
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
  processi.push(p);
  registri.push(registro);
  return p;
}

// Xvfb chooses a free display itself and writes its number on descriptor 3.
async function avviaXvfb() {
  const p = avvia(xvfbBin, ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"], {
    stdio: ["ignore", "pipe", "pipe", "pipe"],
  });
  let numero = "";
  p.stdio[3].on("data", (d) => {
    numero += d.toString();
  });
  const display = await attendi("Xvfb", 20_000, () => {
    if (p.exitCode !== null) throw new Error(`Xvfb exited with ${p.exitCode}`);
    return numero.includes("\n") ? `:${numero.trim()}` : undefined;
  });
  p.stdio[3].destroy();
  return display;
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

let base = "";

async function richiesta(metodo, percorso, corpo) {
  const r = await fetch(base + percorso, {
    method: metodo,
    headers: corpo === undefined ? {} : { "Content-Type": "application/json" },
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

// Calls the page's bridge in the current window and gives {ok} or {err}.
function invoca(sessione, nome, args) {
  return richiesta("POST", `/session/${sessione}/execute/async`, {
    script: `const fatto = arguments[arguments.length - 1];
      window.__vlm.invoca(arguments[0], arguments[1]).then(
        (v) => fatto({ ok: v === undefined ? null : v }),
        (e) => fatto({ err: e instanceof Error ? "Error: " + e.message : e }));`,
    args: [nome, args],
  });
}

function script(sessione, testo, args = []) {
  return richiesta("POST", `/session/${sessione}/execute/sync`, { script: testo, args });
}

const CHIAVE_ELEMENTO = "element-6066-11e4-a52e-4f735466cecf";

async function elemento(sessione, css) {
  const e = await richiesta("POST", `/session/${sessione}/element`, { using: "css selector", value: css });
  return e[CHIAVE_ELEMENTO];
}

// A real click and real typing through the driver, as a user would do them.
async function clic(sessione, css) {
  await richiesta("POST", `/session/${sessione}/element/${await elemento(sessione, css)}/click`, {});
}

async function digita(sessione, css, testo) {
  await richiesta("POST", `/session/${sessione}/element/${await elemento(sessione, css)}/value`, { text: testo });
}

// The root state the page shows: "caricamento", "iniziale", "accesso" or "guscio".
async function attendiSchermata(sessione, nome) {
  await attendi(`the screen ${nome}`, 30_000, async () =>
    (await script(sessione, `return document.querySelector('[data-schermata="${nome}"]') !== null;`)) ? true : undefined,
  );
}

function testoDi(sessione, css) {
  return script(sessione, "const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", [css]);
}

// The theme the page shows, and the one the system's colour scheme asks for.
function temi(sessione) {
  return script(
    sessione,
    `return { pagina: document.documentElement.getAttribute("data-theme"),
      sistema: matchMedia("(prefers-color-scheme: dark)").matches ? "dark" : "light",
      lingua: document.documentElement.lang };`,
  );
}

function leggiPreferenze(configurazione) {
  const f = path.join(configurazione, "preferenze.json");
  return fs.existsSync(f) ? JSON.parse(fs.readFileSync(f, "utf8")) : null;
}

async function principale() {
  cartella = fs.mkdtempSync(path.join(os.tmpdir(), "velmaro-finestra-"));
  const fileCodice = path.join(cartella, "codice-uscita");
  const filePid = path.join(cartella, "pid");
  const configurazione = path.join(cartella, "config");
  fs.mkdirSync(configurazione);

  const display = await avviaXvfb();
  const porta = await portaLibera();
  base = `http://127.0.0.1:${porta}`;
  const ambiente = {
    ...process.env,
    DISPLAY: display,
    VLM_CONFIG_DIR: configurazione,
    HOME: cartella,
    XDG_RUNTIME_DIR: cartella,
    NO_AT_BRIDGE: "1",
    GTK_A11Y: "none",
    LIBGL_ALWAYS_SOFTWARE: "1",
    WEBKIT_DISABLE_COMPOSITING_MODE: "1",
    VLM_E2E_CODICE: fileCodice,
    VLM_E2E_PID: filePid,
  };
  delete ambiente.WAYLAND_DISPLAY;
  delete ambiente.DBUS_SESSION_BUS_ADDRESS;
  avvia(driverBin, [`--port=${porta}`], { env: ambiente, stdio: ["ignore", "pipe", "pipe"] });
  await attendi("WebKitWebDriver", 20_000, async () => ((await richiesta("GET", "/status"))?.ready ? true : undefined));

  // The program runs under a small wrapper that records its process id and exit code.
  const involucro = '"$0" "$@" & p=$!; echo $p > "$VLM_E2E_PID"; wait $p; echo $? > "$VLM_E2E_CODICE"';
  const avviaProgramma = async () => {
    fs.rmSync(fileCodice, { force: true });
    const nuova = await richiesta("POST", "/session", {
      capabilities: {
        alwaysMatch: {
          "webkitgtk:browserOptions": { binary: "/bin/sh", args: ["-c", involucro, app, "--automation"] },
        },
      },
    });
    return nuova.sessionId;
  };
  // Closing the main window ends the program with code 0.
  const chiudiProgramma = async (sessione) => {
    try {
      await richiesta("DELETE", `/session/${sessione}/window`);
    } catch {
      // The program may be gone before the driver answers.
    }
    const codice = await attendi("the program to end", 30_000, () =>
      fs.existsSync(fileCodice) && fs.readFileSync(fileCodice, "utf8").trim() !== ""
        ? fs.readFileSync(fileCodice, "utf8").trim()
        : undefined,
    );
    assert.equal(codice, "0");
    try {
      await richiesta("DELETE", `/session/${sessione}`);
    } catch {
      // Nothing left to close.
    }
  };

  const s = await avviaProgramma();

  // With no preferences: the start screen in English, in the system's colour scheme.
  await attendiSchermata(s, "iniziale");
  assert.equal(await testoDi(s, "h1"), "Velmaro");
  assert.equal(await testoDi(s, '[data-azione="apri"]'), "Open project…");
  assert.equal(await testoDi(s, '[data-schermata="iniziale"] section p'), "No recent projects.");
  const temaIniziale = await temi(s);
  assert.equal(temaIniziale.lingua, "en");
  assert.equal(temaIniziale.pagina, temaIniziale.sistema);
  assert.equal(leggiPreferenze(configurazione), null);
  assert.deepEqual(await invoca(s, "versione", {}), { ok: "0.1.0" });
  assert.equal(await richiesta("GET", `/session/${s}/title`), "Velmaro Demo");
  assert.match(await richiesta("GET", `/session/${s}/url`), /^velmaro:\/\/app\//);
  const principaleHandle = await richiesta("GET", `/session/${s}/window`);
  const rett = await richiesta("GET", `/session/${s}/window/rect`);
  assert.ok(rett.width >= 960 && rett.height >= 600, `window size ${JSON.stringify(rett)}`);

  // Commands: a result, the shell's rejection of an unknown command, unreadable arguments.
  assert.deepEqual(await invoca(s, "versione", {}), { ok: "0.1.0" });
  assert.deepEqual(await invoca(s, "comando_inesistente", {}), { err: "Command comando_inesistente not found" });
  const argomentiErrati = await invoca(s, "versione", "testo");
  assert.equal(typeof argomentiErrati.err, "string", JSON.stringify(argomentiErrati));

  // The root flow. A project created through the bridge (which also opens it) and closed
  // again is in the recent list; the page, loaded again, offers it on the start screen.
  const progetto = path.join(cartella, "impianto.velmaro");
  assert.deepEqual(
    await invoca(s, "progetto_crea", { percorso: progetto, dati: { name: "Impianto", projectCode: "IMP-1", lingua: "en" } }),
    { ok: null },
  );
  assert.deepEqual(await invoca(s, "progetto_chiudi", {}), { ok: null });
  try {
    await script(s, "setTimeout(() => location.reload(), 0); return null;");
  } catch {
    // The page may be going away while the driver answers.
  }
  await attendi("the recent project", 30_000, async () =>
    (await testoDi(s, "[data-recente] span")) === "impianto.velmaro" ? true : undefined,
  );
  await clic(s, "[data-recente]");
  await attendiSchermata(s, "accesso");
  assert.equal(await testoDi(s, "form h1"), "Sign in to the project");

  // A wrong password stays on the sign-in screen with its text.
  await digita(s, 'input[name="uid"]', "admin");
  await digita(s, 'input[name="password"]', "not-the-password");
  await clic(s, 'button[type="submit"]');
  assert.equal(
    await attendi("the sign-in error", 30_000, async () => (await testoDi(s, "[data-errore]")) ?? undefined),
    "Invalid user ID or password.",
  );

  // The installation's initial password signs the administrator in: the shell names the user.
  await richiesta("POST", `/session/${s}/element/${await elemento(s, 'input[name="password"]')}/clear`, {});
  await digita(s, 'input[name="password"]', process.env.VLM_INITIAL_ADMIN_PASSWORD || "tuvel");
  await clic(s, 'button[type="submit"]');
  await attendiSchermata(s, "guscio");
  const sessione = await invoca(s, "sessione", {});
  assert.equal(sessione.ok?.attore?.uid, "admin", JSON.stringify(sessione));
  assert.equal(await testoDi(s, "[data-utente]"), sessione.ok.attore.nome);

  // Switching the theme sets data-theme at once and writes the preference file.
  for (const tema of ["dark", "light"]) {
    await clic(s, `select[name="tema"] option[value="${tema}"]`);
    await attendi(`data-theme ${tema}`, 10_000, async () => ((await temi(s)).pagina === tema ? true : undefined));
    await attendi(`the theme ${tema} in the preference file`, 10_000, () =>
      leggiPreferenze(configurazione)?.tema === tema ? true : undefined,
    );
  }
  assert.equal(leggiPreferenze(configurazione).lingua, "en");

  // Signing out leads to the sign-in, closing the project to the start screen.
  await clic(s, '[data-azione="esci"]');
  await attendiSchermata(s, "accesso");
  await clic(s, '[data-azione="chiudi-progetto"]');
  await attendiSchermata(s, "iniziale");

  // The page's policy refuses inline scripts.
  const inline = await script(
    s,
    `const e = document.createElement('script'); e.textContent = 'window.__inline = 1;';
     document.head.appendChild(e); return window.__inline === undefined;`,
  );
  assert.equal(inline, true, "an inline script ran");

  // The application's scheme: the page comes with its policy, fallbacks and types.
  const serviti = await richiesta("POST", `/session/${s}/execute/async`, {
    script: `const fatto = arguments[0];
      const leggi = (p) => fetch(p).then(async (r) => ({
        tipo: r.headers.get("content-type"), csp: r.headers.get("content-security-policy"), testo: await r.text() }));
      Promise.all(["/", "/assets/manca-12345678.js", "/%69ndex.html", "/favicon.png"].map(leggi)).then(fatto, (e) => fatto(String(e)));`,
    args: [],
  });
  assert.ok(Array.isArray(serviti), JSON.stringify(serviti));
  const [radice, mancante, codificato, icona] = serviti;
  assert.match(radice.tipo, /^text\/html/);
  assert.match(radice.csp ?? "", /script-src 'self'/);
  assert.match(radice.testo, /<div id="root"><\/div>/);
  assert.match(mancante.tipo, /^text\/javascript/);
  assert.equal(mancante.testo, radice.testo);
  assert.equal(codificato.testo, radice.testo);
  assert.match(icona.tipo, /^image\/png/);

  // The opener's scope: a file address is refused.
  const file = await invoca(s, "opener:apri_url", { url: "file:///etc/passwd" });
  assert.equal(typeof file.err, "string", JSON.stringify(file));

  // Navigation away from the application is refused: the driver's page load gives up
  // and the window still shows the application's page.
  await richiesta("POST", `/session/${s}/timeouts`, { pageLoad: 3000 });
  try {
    await richiesta("POST", `/session/${s}/url`, { url: "https://example.com/" });
  } catch {
    // The refused load ends in the driver's timeout.
  }
  assert.equal(await richiesta("GET", `/session/${s}/url`), "velmaro://app/index.html");
  assert.equal(await testoDi(s, "h1"), "Velmaro");

  // Windows show only the application's pages, one window per label.
  for (const [args, atteso] of [
    [{ etichetta: "manuale", indirizzo: "https://example.com/" }, "the window address is not a page of the application"],
    [{ etichetta: "manuale", indirizzo: "//example.com/x" }, "the window address is not a page of the application"],
    [{ etichetta: "main", indirizzo: "index.html" }, "a window labelled main exists"],
    [{ etichetta: 5, indirizzo: "index.html", larghezza: "grande" }, "invalid window label"],
  ]) {
    assert.deepEqual(await invoca(s, "finestra:crea", args), { err: atteso }, JSON.stringify(args));
  }

  // A help window: application commands work, dialogs are refused.
  assert.deepEqual(
    await invoca(s, "finestra:crea", { etichetta: "manuale", indirizzo: "index.html?doc=manuale&lang=en" }),
    { ok: null },
  );
  const handles = await attendi("the help window", 20_000, async () => {
    const h = await richiesta("GET", `/session/${s}/window/handles`);
    return h.length === 2 ? h : undefined;
  });
  const aiuto = handles.find((h) => h !== principaleHandle);
  await richiesta("POST", `/session/${s}/window`, { handle: aiuto });
  await attendi("the help window's page", 20_000, async () =>
    (await script(s, "return typeof window.__vlm === 'object';")) ? true : undefined,
  );
  assert.deepEqual(await invoca(s, "versione", {}), { ok: "0.1.0" });
  for (const op of ["dialog:apri", "dialog:salva", "dialog:messaggio", "dialog:conferma"]) {
    const rifiuto = await invoca(s, op, { options: {} });
    assert.equal(rifiuto.err, `${op} not allowed on window manuale`);
  }
  // The help window's confirm is a dialog too, and is refused.
  const conferma = await richiesta("POST", `/session/${s}/execute/async`, {
    script: `const fatto = arguments[0]; Promise.resolve(window.confirm('?')).then(
      (v) => fatto({ ok: v }), (e) => fatto({ err: String(e) }));`,
    args: [],
  });
  assert.equal(conferma.err, "dialog:conferma not allowed on window manuale");

  // Closing a help window leaves the application and its main window running.
  const rimaste = await richiesta("DELETE", `/session/${s}/window`);
  assert.deepEqual(rimaste, [principaleHandle]);
  await richiesta("POST", `/session/${s}/window`, { handle: principaleHandle });
  assert.deepEqual(await invoca(s, "versione", {}), { ok: "0.1.0" });
  // The other help window stays open until the main window closes.
  assert.deepEqual(await invoca(s, "finestra:crea", { etichetta: "guida-iec", indirizzo: "index.html?doc=guida-iec" }), {
    ok: null,
  });
  await attendi("the second help window", 20_000, async () =>
    (await richiesta("GET", `/session/${s}/window/handles`)).length === 2 ? true : undefined,
  );

  // The main window may show dialogs: its confirmation box stays open, waiting for the
  // user, while a later command is answered (a refusal would have come first).
  const statoConferma = await richiesta("POST", `/session/${s}/execute/async`, {
    script: `const fatto = arguments[0]; let stato = "in attesa";
      window.__vlm.invoca("dialog:conferma", { message: "?" }).then(() => { stato = "risposta"; }, (e) => { stato = String(e); });
      window.__vlm.invoca("versione", {}).then(() => fatto(stato), (e) => fatto(String(e)));`,
    args: [],
  });
  assert.equal(statoConferma, "in attesa");

  // Closing the main window ends the program with code 0, the help window with it.
  await chiudiProgramma(s);

  // Started again with the language "it" and the theme "dark" stored: Italian, dark.
  fs.writeFileSync(
    path.join(configurazione, "preferenze.json"),
    JSON.stringify({ lingua: "it", libreria: null, recenti: [], tema: "dark" }, null, 2),
  );
  const s2 = await avviaProgramma();
  await attendiSchermata(s2, "iniziale");
  assert.equal(await testoDi(s2, '[data-azione="apri"]'), "Apri progetto…");
  assert.equal(await testoDi(s2, '[data-schermata="iniziale"] section p'), "Nessun progetto recente.");
  const temaItaliano = await temi(s2);
  assert.equal(temaItaliano.lingua, "it");
  assert.equal(temaItaliano.pagina, "dark");
  await chiudiProgramma(s2);
}

async function chiudiTutto() {
  // The program, if still running: only the process this test started.
  if (cartella) {
    try {
      const pid = Number(fs.readFileSync(path.join(cartella, "pid"), "utf8").trim());
      if (pid > 0) process.kill(pid, "SIGKILL");
    } catch {
      // Already ended.
    }
  }
  for (const p of processi.reverse()) {
    if (p.exitCode === null && p.signalCode === null) {
      const finito = new Promise((r) => p.once("exit", r));
      p.kill("SIGKILL");
      await Promise.race([finito, pausa(5000)]);
    }
  }
  if (cartella) {
    try {
      fs.rmSync(cartella, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
    } catch (e) {
      console.error(`cannot remove ${cartella}: ${e.message}`);
    }
  }
}

const limite = setTimeout(async () => {
  console.error(`the test took longer than ${LIMITE_TOTALE_MS / 1000} s`);
  for (const r of registri) console.error(`--- ${r.nome}\n${r.testo}`);
  await chiudiTutto();
  process.exit(1);
}, LIMITE_TOTALE_MS);

try {
  await principale();
  console.log("real window: start-up language and theme, root flow, rejection, help-window permissions and exit code checked");
  clearTimeout(limite);
  await chiudiTutto();
  process.exit(0);
} catch (e) {
  console.error(e.stack || String(e));
  for (const r of registri) console.error(`--- ${r.nome}\n${r.testo}`);
  clearTimeout(limite);
  await chiudiTutto();
  process.exit(1);
}
