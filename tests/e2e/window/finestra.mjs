// End-to-end test of the real application window, driven through WebKitWebDriver under
// its own Xvfb (the bench in banco.mjs).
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
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { eseguiProva } from "./banco.mjs";

// The theme the page shows, and the one the system's colour scheme asks for.
function temi(b, sessione) {
  return b.script(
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

await eseguiProva(
  "real window: start-up language and theme, root flow, rejection, help-window permissions and exit code checked",
  async (b) => {
    const s = await b.avviaProgramma();

    // With no preferences: the start screen in English, in the system's colour scheme.
    await b.attendiSchermata(s, "iniziale");
    assert.equal(await b.testoDi(s, "h1"), "Velmaro");
    assert.equal(await b.testoDi(s, '[data-azione="apri"]'), "Open project…");
    assert.equal(
      await b.testoDi(s, '[data-schermata="iniziale"] section p'),
      "No recent projects.",
    );
    const temaIniziale = await temi(b, s);
    assert.equal(temaIniziale.lingua, "en");
    assert.equal(temaIniziale.pagina, temaIniziale.sistema);
    assert.equal(leggiPreferenze(b.configurazione), null);
    assert.deepEqual(await b.invoca(s, "versione", {}), { ok: "0.1.0" });
    assert.equal(
      await b.richiesta("GET", `/session/${s}/title`),
      "Velmaro Demo",
    );
    assert.match(
      await b.richiesta("GET", `/session/${s}/url`),
      /^velmaro:\/\/app\//,
    );
    const principaleHandle = await b.richiesta("GET", `/session/${s}/window`);
    const rett = await b.richiesta("GET", `/session/${s}/window/rect`);
    assert.ok(
      rett.width >= 960 && rett.height >= 600,
      `window size ${JSON.stringify(rett)}`,
    );

    // Commands: a result, the shell's rejection of an unknown command, unreadable arguments.
    assert.deepEqual(await b.invoca(s, "versione", {}), { ok: "0.1.0" });
    assert.deepEqual(await b.invoca(s, "comando_inesistente", {}), {
      err: "Command comando_inesistente not found",
    });
    const argomentiErrati = await b.invoca(s, "versione", "testo");
    assert.equal(
      typeof argomentiErrati.err,
      "string",
      JSON.stringify(argomentiErrati),
    );

    // The root flow. A project created through the bridge (which also opens it) and closed
    // again is in the recent list; the page, loaded again, offers it on the start screen.
    const progetto = path.join(b.cartella, "impianto.velmaro");
    assert.deepEqual(
      await b.invoca(s, "progetto_crea", {
        percorso: progetto,
        dati: { name: "Impianto", projectCode: "IMP-1", lingua: "en" },
      }),
      { ok: null },
    );
    assert.deepEqual(await b.invoca(s, "progetto_chiudi", {}), { ok: null });
    try {
      await b.script(s, "setTimeout(() => location.reload(), 0); return null;");
    } catch {
      // The page may be going away while the driver answers.
    }
    await b.attendi("the recent project", 30_000, async () =>
      (await b.testoDi(s, "[data-recente] span")) === "impianto.velmaro"
        ? true
        : undefined,
    );
    await b.clic(s, "[data-recente]");
    await b.attendiSchermata(s, "accesso");
    assert.equal(await b.testoDi(s, "form h1"), "Sign in to the project");

    // A wrong password stays on the sign-in screen with its text.
    await b.digita(s, 'input[name="uid"]', "admin");
    await b.digita(s, 'input[name="password"]', "not-the-password");
    await b.clic(s, 'button[type="submit"]');
    assert.equal(
      await b.attendi(
        "the sign-in error",
        30_000,
        async () => (await b.testoDi(s, "[data-errore]")) ?? undefined,
      ),
      "Invalid user ID or password.",
    );

    // The installation's initial password signs the administrator in: the shell names the user.
    await b.richiesta(
      "POST",
      `/session/${s}/element/${await b.elemento(s, 'input[name="password"]')}/clear`,
      {},
    );
    await b.digita(
      s,
      'input[name="password"]',
      process.env.VLM_INITIAL_ADMIN_PASSWORD || "tuvel",
    );
    await b.clic(s, 'button[type="submit"]');
    await b.attendiSchermata(s, "guscio");
    // The initial password in use: the window asks at once for a new one; kept here.
    await b.attendi("the password dialog", 10_000, async () =>
      (await b.script(
        s,
        "return document.querySelector('[data-password-iniziale]') !== null;",
      ))
        ? true
        : undefined,
    );
    await b.clic(s, '[data-dialogo] [data-azione="chiudi-dialogo"]');
    await b.attendi("the password dialog closed", 10_000, async () =>
      (await b.script(
        s,
        "return document.querySelector('[data-dialogo]') === null;",
      ))
        ? true
        : undefined,
    );
    const sessione = await b.invoca(s, "sessione", {});
    assert.equal(sessione.ok?.attore?.uid, "admin", JSON.stringify(sessione));
    assert.equal(await b.testoDi(s, "[data-utente]"), sessione.ok.attore.nome);

    // A long answer (here 30 hazards of 12,000 characters each) reaches the page whole,
    // characters beyond ASCII included.
    const lunga = "Perdita di contenimento β ≤ 10⁻³ — überdruck. "
      .repeat(260)
      .slice(0, 12_000);
    for (let n = 0; n < 30; n++) {
      const r = await b.invoca(s, "entita_crea", {
        tabella: "hazard",
        dati: {
          hazard_id: `HZ${String(n + 1).padStart(3, "0")}`,
          title: `Scenario ${n}`,
          description: lunga,
          category_id: 1,
          severity: 2,
          likelihood: 3,
        },
      });
      assert.ok("ok" in r, JSON.stringify(r).slice(0, 300));
    }
    const elenco = await b.invoca(s, "entita_elenco", {
      tabella: "hazard",
      filtri: {},
    });
    assert.equal(elenco.ok?.length, 30, JSON.stringify(elenco).slice(0, 300));
    assert.ok(elenco.ok.every((r) => r.description === lunga));

    // Switching the theme sets data-theme at once and writes the preference file.
    for (const tema of ["dark", "light"]) {
      await b.clic(s, `select[name="tema"] option[value="${tema}"]`);
      await b.attendi(`data-theme ${tema}`, 10_000, async () =>
        (await temi(b, s)).pagina === tema ? true : undefined,
      );
      await b.attendi(`the theme ${tema} in the preference file`, 10_000, () =>
        leggiPreferenze(b.configurazione)?.tema === tema ? true : undefined,
      );
    }
    assert.equal(leggiPreferenze(b.configurazione).lingua, "en");

    // Signing out leads to the sign-in, closing the project to the start screen.
    await b.clic(s, '[data-azione="esci"]');
    await b.attendiSchermata(s, "accesso");
    await b.clic(s, '[data-azione="chiudi-progetto"]');
    await b.attendiSchermata(s, "iniziale");

    // The page's policy refuses inline scripts.
    const inline = await b.script(
      s,
      `const e = document.createElement('script'); e.textContent = 'window.__inline = 1;';
       document.head.appendChild(e); return window.__inline === undefined;`,
    );
    assert.equal(inline, true, "an inline script ran");

    // The application's scheme: the page comes with its policy, fallbacks and types.
    const serviti = await b.richiesta("POST", `/session/${s}/execute/async`, {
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
    const file = await b.invoca(s, "opener:apri_url", {
      url: "file:///etc/passwd",
    });
    assert.equal(typeof file.err, "string", JSON.stringify(file));

    // Navigation away from the application is refused: the driver's page load gives up
    // and the window still shows the application's page.
    await b.richiesta("POST", `/session/${s}/timeouts`, { pageLoad: 3000 });
    try {
      await b.richiesta("POST", `/session/${s}/url`, {
        url: "https://example.com/",
      });
    } catch {
      // The refused load ends in the driver's timeout.
    }
    assert.equal(
      await b.richiesta("GET", `/session/${s}/url`),
      "velmaro://app/index.html",
    );
    assert.equal(await b.testoDi(s, "h1"), "Velmaro");

    // Windows show only the application's pages, one window per label.
    for (const [args, atteso] of [
      [
        { etichetta: "manuale", indirizzo: "https://example.com/" },
        "the window address is not a page of the application",
      ],
      [
        { etichetta: "manuale", indirizzo: "//example.com/x" },
        "the window address is not a page of the application",
      ],
      [
        { etichetta: "main", indirizzo: "index.html" },
        "a window labelled main exists",
      ],
      [
        { etichetta: 5, indirizzo: "index.html", larghezza: "grande" },
        "invalid window label",
      ],
    ]) {
      assert.deepEqual(
        await b.invoca(s, "finestra:crea", args),
        { err: atteso },
        JSON.stringify(args),
      );
    }

    // A help window: application commands work, dialogs are refused.
    assert.deepEqual(
      await b.invoca(s, "finestra:crea", {
        etichetta: "manuale",
        indirizzo: "index.html?doc=manuale&lang=en",
      }),
      { ok: null },
    );
    const handles = await b.attendi("the help window", 20_000, async () => {
      const h = await b.richiesta("GET", `/session/${s}/window/handles`);
      return h.length === 2 ? h : undefined;
    });
    const aiuto = handles.find((h) => h !== principaleHandle);
    await b.richiesta("POST", `/session/${s}/window`, { handle: aiuto });
    await b.attendi("the help window's page", 20_000, async () =>
      (await b.script(s, "return typeof window.__vlm === 'object';"))
        ? true
        : undefined,
    );
    assert.deepEqual(await b.invoca(s, "versione", {}), { ok: "0.1.0" });
    for (const op of [
      "dialog:apri",
      "dialog:salva",
      "dialog:messaggio",
      "dialog:conferma",
    ]) {
      const rifiuto = await b.invoca(s, op, { options: {} });
      assert.equal(rifiuto.err, `${op} not allowed on window manuale`);
    }
    // The help window's confirm is a dialog too, and is refused.
    const conferma = await b.richiesta("POST", `/session/${s}/execute/async`, {
      script: `const fatto = arguments[0]; Promise.resolve(window.confirm('?')).then(
        (v) => fatto({ ok: v }), (e) => fatto({ err: String(e) }));`,
      args: [],
    });
    assert.equal(conferma.err, "dialog:conferma not allowed on window manuale");

    // Closing a help window leaves the application and its main window running.
    const rimaste = await b.richiesta("DELETE", `/session/${s}/window`);
    assert.deepEqual(rimaste, [principaleHandle]);
    await b.richiesta("POST", `/session/${s}/window`, {
      handle: principaleHandle,
    });
    assert.deepEqual(await b.invoca(s, "versione", {}), { ok: "0.1.0" });
    // The other help window stays open until the main window closes.
    assert.deepEqual(
      await b.invoca(s, "finestra:crea", {
        etichetta: "guida-iec",
        indirizzo: "index.html?doc=guida-iec",
      }),
      {
        ok: null,
      },
    );
    await b.attendi("the second help window", 20_000, async () =>
      (await b.richiesta("GET", `/session/${s}/window/handles`)).length === 2
        ? true
        : undefined,
    );

    // The main window may show dialogs: its confirmation box stays open, waiting for the
    // user, while a later command is answered (a refusal would have come first).
    const statoConferma = await b.richiesta(
      "POST",
      `/session/${s}/execute/async`,
      {
        script: `const fatto = arguments[0]; let stato = "in attesa";
        window.__vlm.invoca("dialog:conferma", { message: "?" }).then(() => { stato = "risposta"; }, (e) => { stato = String(e); });
        window.__vlm.invoca("versione", {}).then(() => fatto(stato), (e) => fatto(String(e)));`,
        args: [],
      },
    );
    assert.equal(statoConferma, "in attesa");

    // Closing the main window ends the program with code 0, the help window with it.
    await b.chiudiProgramma(s);

    // Started again with the language "it" and the theme "dark" stored: Italian, dark.
    fs.writeFileSync(
      path.join(b.configurazione, "preferenze.json"),
      JSON.stringify(
        { lingua: "it", libreria: null, recenti: [], tema: "dark" },
        null,
        2,
      ),
    );
    const s2 = await b.avviaProgramma();
    await b.attendiSchermata(s2, "iniziale");
    assert.equal(await b.testoDi(s2, '[data-azione="apri"]'), "Apri progetto…");
    assert.equal(
      await b.testoDi(s2, '[data-schermata="iniziale"] section p'),
      "Nessun progetto recente.",
    );
    const temaItaliano = await temi(b, s2);
    assert.equal(temaItaliano.lingua, "it");
    assert.equal(temaItaliano.pagina, "dark");
    await b.chiudiProgramma(s2);
  },
);
