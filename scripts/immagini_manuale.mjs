// The pictures of the user manual, taken from the real program under a virtual display on
// the example project, in English and in Italian, and written as WebP files beside the
// manual's texts (ui/docs/manuale/img/<name>.<language>.webp).
//
//   node scripts/immagini_manuale.mjs --app build/bin/velmaro \
//     --driver "$(command -v WebKitWebDriver)" --xvfb "$(command -v Xvfb)" \
//     [--cartella ui/docs/manuale/img] [--lingue en,it] [--solo home,accesso]
//
// (`make manual-pictures` runs it on the build.) The program runs in a fresh configuration
// folder with a window of 1280 × 800; each picture is the window's part of the virtual
// screen, read through GDK (python3-gi; the web view's own screenshot can hang), and turned
// into WebP by cwebp (Debian package "webp"). A picture whose screen cannot be reached
// stops the run with its name, so that a changed screen is noticed.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { eseguiProva } from "../tests/e2e/window/banco.mjs";
import { PASSWORD_ADMIN, pagina } from "../tests/e2e/window/registri_comune.mjs";

const radice = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

function argomento(nome, predefinito) {
  const i = process.argv.indexOf(nome);
  return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : predefinito;
}

const cartellaUscita = path.resolve(argomento("--cartella", path.join(radice, "ui/docs/manuale/img")));
const lingue = argomento("--lingue", "en,it").split(",");
const solo = argomento("--solo", "") ? new Set(argomento("--solo", "").split(",")) : null;
const schema = JSON.parse(fs.readFileSync(path.join(radice, "ui/src/catalogo/schema.gen.json"), "utf8")).tabelle;
const PROPRIE = new Set(["id", "global_uid", "created_at", "updated_at", "created_by", "updated_by"]);
// The columns of a project device that a library device may share: not identity,
// bookkeeping, references or the link to a library.
const colonneDispositivo = Object.keys(schema.device).filter((c) => !PROPRIE.has(c) && !c.startsWith("library") && !c.endsWith("_id"));
const LARGHEZZA = 1280;
const ALTEZZA = 800;

const cwebp = spawnSync("cwebp", ["-version"]);
if (cwebp.status !== 0) {
  console.error("cwebp is missing: install the Debian package webp (scripts/setup.sh does)");
  process.exit(1);
}

// Reads a rectangle of the X screen into a PNG file.
const LEGGI_SCHERMO = `
import sys
import gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk
x, y, w, h = (int(v) for v in sys.argv[2:6])
pb = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, w, h)
pb.savev(sys.argv[1], "png", [], [])
`;

/** Writes the rectangle {x, y, w, h} of the display as a WebP file, or as PNG for a ".png" name. */
function scriviWebp(schermo, rettangolo, file) {
  const png = file.endsWith(".png") ? file : path.join(os.tmpdir(), `velmaro-immagine-${process.pid}.png`);
  const { x, y, w, h } = rettangolo;
  const letto = spawnSync("/usr/bin/python3", ["-c", LEGGI_SCHERMO, png, ...[x, y, w, h].map((n) => String(Math.round(n)))], {
    env: { ...process.env, DISPLAY: schermo },
    encoding: "utf8",
  });
  if (letto.status !== 0) throw new Error(`reading the screen for ${file}: ${letto.stderr}`);
  if (png === file) return;
  const r = spawnSync("cwebp", ["-quiet", "-q", "85", "-m", "6", "-metadata", "none", png, "-o", file], { encoding: "utf8" });
  fs.rmSync(png, { force: true });
  if (r.status !== 0) throw new Error(`cwebp ${file}: ${r.stderr}`);
}

await eseguiProva(
  "manual pictures written",
  async (b) => {
    fs.mkdirSync(cartellaUscita, { recursive: true });
    for (const lingua of lingue) await immaginiIn(b, lingua);
  },
  { limiteMs: 30 * 60_000 },
);

async function immaginiIn(b, lingua) {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  await b.attendiSchermata(s, "iniziale");
  await b.richiesta("POST", `/session/${s}/window/rect`, { width: LARGHEZZA, height: ALTEZZA });
  await p.ok("imposta_preferenze", { lingua, tema: "light" });
  await p.ricarica();

  // The logo is one PNG for both languages; the screenshots are one WebP per language.
  const nome = (n) => path.join(cartellaUscita, n === "logo-velmaro" ? `${n}.png` : `${n}.${lingua}.webp`);
  const vuole = (n) => solo === null || solo.has(n);
  // The page settles: fonts, lists and pictures drawn, no loading indicator.
  const quiete = async () => {
    await b.attendi("the page at rest", 20_000, async () =>
      (await p.script(
        `return document.fonts.status === "loaded" &&
           document.querySelectorAll("[data-occupato], [aria-busy='true']").length === 0;`,
      ))
        ? true
        : undefined,
    );
    await b.pausa(700);
  };
  // The current window, or a part of it given in the page's coordinates.
  const scatta = async (n, parte) => {
    await quiete();
    const f = await b.richiesta("GET", `/session/${s}/window/rect`);
    // The page fills the window: its top left corner is the window's.
    const dentro = parte ?? { x: 0, y: 0, w: f.width, h: f.height };
    scriviWebp(b.schermo(), { x: f.x + dentro.x, y: f.y + dentro.y, w: dentro.w, h: dentro.h }, nome(n));
    console.log(path.basename(nome(n)));
  };
  /** A picture of one element of the page (its box in the window, kept inside it). */
  const scattaElemento = async (n, css, margine = 0) => {
    const r = await p.script(
      `const e = document.querySelector(arguments[0]); if (!e) return null;
       const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height };`,
      css,
    );
    if (!r) throw new Error(`${n}: no ${css}`);
    const x = Math.max(0, r.x - margine);
    const y = Math.max(0, r.y - margine);
    await scatta(n, {
      x,
      y,
      w: Math.min(LARGHEZZA - x, r.w + 2 * margine),
      h: Math.min(ALTEZZA - y, r.h + 2 * margine),
    });
  };

  // ---- Start screen, example dialog, sign-in.
  const percorso = path.join(b.cartella, `${lingua === "it" ? "esempio" : "example"}.velmaro`);
  await p.ok("progetto_crea_esempio", { percorso, lingua });
  await p.ok("progetto_chiudi", {});
  await p.ricarica();
  await b.attendiSchermata(s, "iniziale");
  if (vuole("home")) await scatta("home");
  // The product logo: the shield and the name at the top of the start screen.
  if (vuole("logo-velmaro") && lingua === lingue[0]) {
    const r = await p.script(
      `const h = document.querySelector('[data-schermata="iniziale"] h1');
       const icona = h.parentElement.parentElement.querySelector("svg");
       // The tagline, in the interface's language, stays out of the logo.
       h.nextElementSibling.style.visibility = "hidden";
       const testo = document.createRange();
       testo.selectNodeContents(h);
       const a = icona.getBoundingClientRect(), b = testo.getBoundingClientRect();
       const x = a.x - 12, y = Math.min(a.y, b.y) - 12;
       return { x, y, w: b.right - x + 12, h: Math.max(a.bottom, b.bottom) - y + 12 };`,
    );
    await scatta("logo-velmaro", r);
    await p.script('document.querySelector(\'[data-schermata="iniziale"] h1\').nextElementSibling.style.visibility = ""; return null;');
  }
  if (vuole("progetto-esempio")) {
    await p.clic('[data-azione="esempio"]');
    await p.attendiCss("the example dialog", "[data-dialogo]");
    await scatta("progetto-esempio");
    await p.chiudiDialoghi();
  }
  await p.ok("progetto_apri", { percorso });
  await p.ricarica();
  await b.attendiSchermata(s, "accesso");
  if (vuole("accesso")) {
    await b.digita(s, `input[name="uid"]`, "admin");
    await scatta("accesso");
  }
  await p.ok("accedi", { uid: "admin", password: PASSWORD_ADMIN });
  // The administrator changes the initial password first, as the window asks: the screens
  // are shown as in everyday work, without the header's warning of the initial password.
  await p.ok("cambia_password", { attuale: PASSWORD_ADMIN, nuova: "Manuale-2026" });
  await p.ricarica();
  await b.attendiSchermata(s, "guscio");

  const schermata = async (n, voce, dopo) => {
    if (!vuole(n)) return;
    await p.vai(voce);
    await b.attendi(`the screen ${voce}`, 20_000, async () =>
      (await p.script(`return document.querySelector('[data-voce="${voce}"][data-corrente]') !== null;`)) ? true : undefined,
    );
    if (dopo) await dopo();
    await scatta(n);
  };

  const elenco = (tabella) => p.ok("entita_elenco", { tabella });
  const primo = async (tabella, prova = () => true) => {
    const r = (await elenco(tabella)).find(prova);
    if (!r) throw new Error(`the example project has no row of ${tabella} for the pictures`);
    return r;
  };
  const apri = async (tabella, riga) => {
    await p.apriRiga(tabella, riga.id);
    await p.attendiCss(`the form of ${tabella}`, `[data-modulo="${tabella}"]`);
  };
  const scheda = async (id) => {
    await p.clic(`[data-scheda="${id}"]`);
    await b.attendi(`the tab ${id}`, 20_000, async () =>
      (await p.script(`return document.querySelector('[data-scheda="${id}"][aria-selected="true"]') !== null;`)) ? true : undefined,
    );
  };

  // ---- The help menu and the manual's window.
  if (vuole("menu-aiuto")) {
    // The side menu scrolled to its end; its last 420 pixels, the Help section at the bottom.
    const r = await p.script(
      `const m = document.querySelector('[data-schermata="guscio"] nav');
       m.scrollTop = m.scrollHeight;
       const b = m.getBoundingClientRect();
       const y = Math.max(b.top, b.bottom - 420);
       return { x: b.left, y, w: b.width, h: b.bottom - y };`,
    );
    await scatta("menu-aiuto", r);
  }

  await schermata("cruscotto", "dashboard", () => p.attendiCss("the counters", "[data-contatore]"));

  // ---- The Save version dialog over a change not yet saved.
  if (vuole("salva-versione")) {
    const h = await primo("hazard");
    await p.ok("entita_aggiorna", { tabella: "hazard", id: h.id, dati: { administrative_controls: lingua === "it" ? "Permesso di lavoro per gli interventi sul separatore" : "Permit to work for interventions on the separator" } });
    await p.ricarica();
    await p.clic('[data-azione="salva-versione"]');
    await p.attendiCss("the Save version dialog", '[data-azione="conferma-salva-versione"]');
    await b.digita(s, "[data-dialogo] textarea, [data-dialogo] input", lingua === "it" ? "Revisione dei pericoli dopo la riunione HAZOP" : "Hazard review after the HAZOP meeting");
    await scatta("salva-versione");
    await p.clic('[data-azione="conferma-salva-versione"]');
    await p.attendiAssente("the dialog closed", "[data-dialogo]");
  }

  // ---- Hazard analysis.
  const pericolo = await primo("hazard");
  await schermata("pericoli", "hazards", () => apri("hazard", pericolo));
  const studio = await primo("hazop_study");
  const nodo = await primo("hazop_node", (n) => n.study_id === studio.id);
  await schermata("hazop", "hazop", async () => {
    await p.apriRiga("hazop_study", studio.id);
    await p.attendiCss("the study's nodes", '[data-registro="hazop_node"]');
    await p.apriRiga("hazop_node", nodo.id);
    await p.attendiCss("the node's entries", '[data-registro="hazop_entry"] tr[data-riga]');
  });
  const scenario = await primo("lopa_scenario");
  await schermata("lopa", "lopa", async () => {
    await apri("lopa_scenario", scenario);
    // The results under the scenario's layers, at the bottom of the detail.
    await p.attendiCss("the LOPA results", "[data-voce-lopa]");
    await p.script(`document.querySelector("[data-risultati-lopa]").scrollIntoView({ block: "end" }); return null;`);
  });
  await schermata("matrice-rischio", "riskMatrix");
  await schermata("cybersecurity", "cybersecurity", async () => {
    await scheda("riepilogo");
    await p.attendiCss("the summary", "[data-riepilogo-cyber]");
  });

  // ---- Safety design.
  const matrice = await primo("ce_matrix");
  await schermata("causa-effetto", "ceMatrices", () => apri("ce_matrix", matrice));
  await schermata("sif-elenco", "sifs", () => p.attendiCss("the SIF list", '[data-registro="sif"] tr[data-riga]'));
  const sifs = await elenco("sif");
  const sif = sifs.find((x) => x.status === "operation") ?? sifs[0];
  const apriSif = async () => {
    await p.vai("sifs");
    // The screen keeps the SIF open while the menu entry is chosen again.
    if (!(await p.presente("[data-dettaglio-sif]"))) await p.apriRiga("sif", sif.id);
    await p.attendiCss("the SIF's detail", "[data-dettaglio-sif]");
  };
  for (const [n, id, attesa] of [
    ["sif-dati", "data", "[data-modulo]"],
    ["sif-dispositivi", "devices", "[data-pannello-sottosistema]"],
    ["sif-calcolo", "calculation", "[data-scheda-calcolo]:not([data-aggiornamento]) [data-pannello-risultati]"],
    ["sif-verifiche", "verifications", "[data-revisione]"],
  ]) {
    if (!vuole(n)) continue;
    await apriSif();
    await scheda(id);
    await p.attendiCss(`the tab ${id}`, attesa);
    await scatta(n);
  }
  if (vuole("sif-conformita")) {
    await apriSif();
    await scheda("calculation");
    await p.attendiCss("the compliance checks", "[data-conformita]");
    await p.script(`document.querySelector("[data-conformita]").scrollIntoView({ block: "start" }); return null;`);
    await scatta("sif-conformita");
  }
  const composito = await primo("device", (d) => Number(d.is_composite) === 1);
  await schermata("dispositivi-composito", "devices", () => apri("device", composito));
  if (vuole("dispositivi-componenti")) {
    await p.vai("devices");
    await apri("device", composito);
    await p.attendiCss("the components", "[data-componenti], [data-registro='device_component']");
    await p.script(`(document.querySelector("[data-componenti]") ?? document.querySelector("[data-registro='device_component']")).scrollIntoView({ block: "start" }); return null;`);
    await scatta("dispositivi-componenti");
  }
  const srs = await primo("srs");
  await schermata("srs", "srs", async () => {
    await p.apriRiga("srs", srs.id);
    await p.attendiCss("the SRS detail", "[data-dettaglio-srs]");
  });

  // The application program: the version in development, with its workflow, actions and linked SIFs.
  const programmi = await elenco("application_program");
  const programma = programmi.find((x) => x.status === "development") ?? programmi[0];
  await schermata("programma-applicativo", "applicationPrograms", async () => {
    await apri("application_program", programma);
    await p.attendiCss("the version's linked SIFs", '[data-box="sif-collegate"]');
    // The detail scrolled to its end: the actions, the workflow and the linked SIFs.
    await p.script(`document.querySelector('[data-box="sif-collegate"]').scrollIntoView({ block: "end" }); return null;`);
  });

  // ---- Lifecycle.
  await schermata("verifica-sil", "verifications", () => p.attendiCss("the lights", "[data-panoramica-verifiche] [data-luce]"));
  const validazioni = await elenco("sil_validation");
  const validazione = validazioni.find((x) => x.status === "in_progress") ?? validazioni[0];
  await schermata("validazione", "validations", async () => {
    await apri("sil_validation", validazione);
    await p.attendiCss("the validation's actions", '[data-azione="completa-validazione"], [data-azione="avvia-validazione"]');
    // The detail scrolled to its end: the last reviews and the buttons of the status.
    await p.script(
      `document.querySelector('[data-azione="completa-validazione"], [data-azione="avvia-validazione"]').scrollIntoView({ block: "end" }); return null;`,
    );
  });
  const prova = await primo("proof_test");
  await schermata("proof-test", "proofTests", () => apri("proof_test", prova));
  await schermata("esercizio", "operations", () =>
    p.attendiCss("the demands", '[data-registro="sif_demand"] tr[data-riga]'),
  );
  await schermata("esercizio-statistiche", "operations", async () => {
    await scheda("statistiche");
    await p.attendiCss("the statistics", "[data-tabella-statistiche]");
  });
  const documento = await primo("document", (d) => d.status === "active" && d.file_name);
  await schermata("documenti", "documents", async () => {
    await p.apriRiga("document", documento.id);
    await p.attendiCss("the document's detail", `[data-dettaglio-documento="${documento.id}"] [data-scheda]`);
  });

  // ---- Functional safety management.
  await schermata("fsmp", "fsmp", async () => {
    await p.attendiCss("the editor", "[data-documento-sicurezza] [data-anteprima-documento]");
    await b.attendi("the preview", 30_000, async () =>
      (await p.script("return document.querySelector('[data-anteprima-in-corso]') === null && document.querySelector('[data-anteprima-documento] h2, [data-anteprima-documento] table') !== null;"))
        ? true
        : undefined,
    );
  });
  await schermata("fsa", "fsAssessments", () => p.attendiCss("the stages", "[data-fase]"));
  await schermata("audit", "audits", () => p.attendiCss("the audits", '[data-registro="fs_audit"] tr[data-riga]'));
  await schermata("competenze", "competence", () => p.attendiCss("the records", '[data-registro="competence_record"] tr[data-riga]'));
  const richieste = await elenco("modification_request");
  const richiesta = richieste.find((x) => x.status === "analysis") ?? richieste[0];
  await schermata("modifiche", "modifications", async () => {
    await apri("modification_request", richiesta);
    await p.attendiCss("the request's workflow", '[data-box="flusso"] [data-flusso]');
    // The detail scrolled to its end: the approval, the actions and the workflow.
    await p.script(`document.querySelector('[data-box="flusso"]').scrollIntoView({ block: "end" }); return null;`);
  });

  // ---- Output.
  await schermata("report", "reports", async () => {
    await p.attendiCss("the report screen", '[data-schermata-interna="report"]');
    await p.clic('[data-stampa="project"] [data-azione="usa-stampa"]');
    // The list of prints back at its top, where the click scrolled it away from.
    await p.script(
      `let e = document.querySelector('[data-stampa="project"]');
       while (e && e.scrollHeight <= e.clientHeight) e = e.parentElement;
       if (e) e.scrollTop = 0;
       return null;`,
    );
    await b.attendi("the preview", 60_000, async () =>
      (await p.script("return document.querySelector('[data-pagina][data-disegnata]') !== null;")) ? true : undefined,
    );
  });
  await schermata("excel", "excel", () => p.attendiCss("the cards", '[data-export="audits"]'));
  await schermata("validazione-strumento", "toolValidation", () =>
    b.attendi("the cases", 60_000, async () =>
      (await p.script("return document.querySelectorAll('tr[data-caso], [data-caso]').length > 100;")) ? true : undefined,
    ),
  );

  // ---- Project.
  await schermata("dati-progetto", "projectInfo", () => p.attendiCss("the project form", '[data-modulo="project"]'));
  await schermata("versioni", "versions", async () => {
    await p.attendiCss("the versions", "tr[data-riga], [data-versione]");
    await p.clicSu("the last version", "return document.querySelector('tr[data-riga] td, [data-versione]');");
    await b.pausa(500);
  });
  await schermata("sincronizzazione", "sync");
  if (vuole("libreria")) {
    await p.ok("libreria_scegli", { percorso: path.join(b.cartella, "libreria.vlmlib") });
    for (const d of (await elenco("device")).filter((x) => Number(x.is_composite) !== 1).slice(0, 6)) {
      const dati = {};
      for (const c of colonneDispositivo) {
        if (d[c] !== undefined && d[c] !== null) dati[c] = d[c];
      }
      // A column the library's devices do not have is named by the refusal and left out.
      for (;;) {
        const r = await b.invoca(s, "libreria_crea", { dati });
        if ("ok" in r || r.err?.key === "validation.duplicate_device") break;
        const campo = r.err?.key === "db.unknown_field" ? r.err.params?.field : undefined;
        if (campo === undefined || !(campo in dati)) throw new Error(`libreria_crea: ${JSON.stringify(r)}`);
        delete dati[campo];
      }
    }
    await p.ricarica();
    await schermata("libreria", "library", () => p.attendiCss("the library's devices", '[data-registro="library_device"] tr[data-riga]'));
  }
  await schermata("utenti", "users", () => p.attendiCss("the users", "tr[data-riga], [data-utente-riga]"));
  await schermata("impostazioni", "settings");

  // ---- The manual's window, opened from the side menu.
  if (vuole("aiuto")) {
    const principale = await b.richiesta("GET", `/session/${s}/window`);
    await p.clic('[data-aiuto="manuale"]');
    const finestra = await b.attendiFinestraNuova(s, [principale]);
    await b.passaA(s, finestra);
    await b.attendi("the manual's text", 30_000, async () =>
      (await p.script("return document.querySelectorAll('article.doc-corpo h2').length > 0;")) ? true : undefined,
    );
    await scatta("aiuto");
    await b.richiesta("DELETE", `/session/${s}/window`).catch(() => {});
    await b.passaA(s, principale);
  }

  await b.richiesta("DELETE", `/session/${s}/window`).catch(() => {});
}
