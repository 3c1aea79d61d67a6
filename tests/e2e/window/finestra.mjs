// End-to-end test of the real application window: starts its own Xvfb and
// WebKitWebDriver, which runs the program in automation mode, and drives the window.
//
//   node finestra.mjs --app <velmaro> --driver <WebKitWebDriver> --xvfb <Xvfb>
//
// Checks: the window "Velmaro Demo" shows the version that the back end answers;
// a failing command reaches the page as the shell's rejection; navigation away from
// the application is refused; a help window is refused a dialog but runs commands;
// closing the main window ends the program with exit code 0.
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
  const nuova = await richiesta("POST", "/session", {
    capabilities: {
      alwaysMatch: {
        "webkitgtk:browserOptions": { binary: "/bin/sh", args: ["-c", involucro, app, "--automation"] },
      },
    },
  });
  const s = nuova.sessionId;

  // The start page shows the version that the back end answered.
  const versione = await attendi("the version on the page", 60_000, async () => {
    const v = await script(s, "const e = document.getElementById('versione'); return e ? e.textContent : null;");
    return v === null ? undefined : v;
  });
  assert.equal(versione, "0.1.0");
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
  assert.equal(await script(s, "return document.getElementById('versione').textContent;"), "0.1.0");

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
  try {
    await richiesta("DELETE", `/session/${s}/window`);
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
    await richiesta("DELETE", `/session/${s}`);
  } catch {
    // Nothing left to close.
  }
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
  console.log("real window: version shown, rejection, help-window permissions and exit code checked");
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
