// The memory of the real window over a long day of ordinary work: the example project
// opened, then the same round of screens again and again — the hazard register with a
// row's detail, a SIF's calculation tab, the project dossier previewed in the reports
// screen and scrolled to its end, the synchronisation screen, the versions, the users, the
// device library, the user manual in its help window (closed again) and a workbook
// exported through the save dialog — for the minutes asked. After each round the resident
// and proportional memory (RSS and PSS, from /proc/<pid>/smaps_rollup) of the program and
// of its web processes is read and printed; at the end, the slope in MB a minute over the
// first and the last half of the run, and whether the memory levels off (the last half's
// slope under LIVELLO_MB_MIN for the program and for the main web process). Informative:
// it fails only when a step fails.
//
//   node bench/memoria_finestra.mjs --app build/bin/velmaro --driver WebKitWebDriver \
//     --xvfb Xvfb --xdotool xdotool [--minuti 60] [--pausa 500] [--solo report,sif] [--prova]
//
// (`make bench-memoria` runs it on the build.) `--solo` runs only the steps named (their
// names are those of PASSI), to find which screen holds memory; `--prova` runs two rounds
// of every step, a check that the bench works, whose figures mean nothing.
//
// The window is driven by clicks at a point of the screen and by page scripts that give
// back plain values, never by the driver's element handles: the driver keeps every element
// it was asked for until the session ends, and the removed screens' elements would then
// stay in the web process for the whole run, as they never would for a user.
import fs from "node:fs";
import path from "node:path";
import { eseguiProva } from "../tests/e2e/window/banco.mjs";
import { PASSWORD_ADMIN } from "../tests/e2e/window/registri_comune.mjs";

function argomento(nome, predefinito) {
  const i = process.argv.indexOf(nome);
  if (i >= 0 && i + 1 < process.argv.length) return process.argv[i + 1];
  return predefinito;
}

const PROVA = process.argv.includes("--prova");
const MINUTI = Number(argomento("--minuti", "60"));
const PAUSA_MS = Number(argomento("--pausa", "500"));
const SOLO = argomento("--solo", null)?.split(",") ?? null;
// With `--gc` the JavaScript engine of every process logs its collections on the error
// output, and each round prints the JavaScript heap of the main web process after its
// last full collection: what the page's objects hold, apart from the engine's own memory.
const GC = process.argv.includes("--gc");
// `--pagina SCRIPT` runs a page script once the page is loaded, before the first round: a
// change of the page's own (a style, a global left out) whose effect on the memory is
// then measured.
const PAGINA = argomento("--pagina", null);
// With `--staccati` the page watches the elements taken away (each removed element and its
// tables, rows, buttons, fields, icons and elements with a role, through weak references)
// and, after each round, once its script heap has been made to collect by a burst of
// garbage, prints how many of them the page's objects still reach, by kind: a screen whose
// elements stay reachable from the script after it went is held by the interface's code;
// none reachable while the memory grows means the engine holds them.
const STACCATI = process.argv.includes("--staccati");
const SONDA_INSTALLA = `(() => {
  const refs = [];
  let tolti = 0;
  const nome = (n) => {
    const a = ["data-registro", "data-schermata", "data-schermata-interna", "data-dettaglio", "role"]
      .filter((k) => n.hasAttribute?.(k))
      .map((k) => k + "=" + n.getAttribute(k));
    return n.nodeName + (a.length ? "[" + a.join(",") + "]" : "");
  };
  new MutationObserver((voci) => {
    for (const v of voci)
      for (const n of v.removedNodes) {
        if (n.nodeType !== 1) continue;
        tolti++;
        // A property of the page's own keeps each element's script object as long as the
        // element is reachable at all, so a weak reference tells reachable from gone.
        for (const e of [n, ...n.querySelectorAll("table,tr,input,button,svg,[role]")]) {
          e.__sonda = 1;
          refs.push([new WeakRef(e), nome(n) + " > " + nome(e)]);
        }
      }
  }).observe(document.body, { childList: true, subtree: true });
  window.__staccati = () =>
    new Promise((fatto) => {
      const spreca = (n) => { let x = []; for (let i = 0; i < n; i++) { x = []; for (let k = 0; k < 200000; k++) x.push({ k }); } };
      spreca(60);
      setTimeout(() => {
        spreca(30);
        setTimeout(() => {
          const vivi = new Map();
          let n = 0;
          for (let i = refs.length - 1; i >= 0; i--) {
            const e = refs[i][0].deref();
            if (e === undefined) { refs.splice(i, 1); continue; }
            if (e.isConnected) continue;
            n++;
            vivi.set(refs[i][1], (vivi.get(refs[i][1]) ?? 0) + 1);
          }
          const primi = [...vivi].sort((a, b) => b[1] - a[1]).slice(0, 6).map(([k, v]) => v + " " + k).join(" | ");
          fatto("removed " + tolti + " elements so far; still reachable from the page: " + n + (n ? " (" + primi + ")" : ""));
        }, 0);
      }, 0);
    });
})()`;
if (GC) process.env.JSC_logGC = "1";
/** A half whose slope is under this many MB a minute has levelled off (12 MB an hour). */
const LIVELLO_MB_MIN = 0.2;
/** Steps that only tell one cause from another, run when `--solo` names them. */
const SOLO_A_RICHIESTA = new Set(["fermo", "elenco", "ordina", "registriPagina", "schermiPagina", "dettaglioPagina", "dom"]);

// --- Memory of the program's processes -------------------------------------------------

/** The processes under `radice` (its children, theirs, …): pid and short name. */
function discendenti(radice) {
  const figli = new Map();
  for (const voce of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(voce)) continue;
    try {
      const stato = fs.readFileSync(`/proc/${voce}/stat`, "utf8");
      const campi = stato.slice(stato.lastIndexOf(")") + 2).split(" ");
      const genitore = Number(campi[1]);
      if (!figli.has(genitore)) figli.set(genitore, []);
      figli.get(genitore).push(Number(voce));
    } catch {
      // A process that ended while the folder was read.
    }
  }
  const trovati = [];
  const daVedere = [...(figli.get(radice) ?? [])];
  while (daVedere.length > 0) {
    const pid = daVedere.shift();
    trovati.push(pid);
    daVedere.push(...(figli.get(pid) ?? []));
  }
  return trovati.map((pid) => ({ pid, nome: nomeDi(pid) })).filter((p) => p.nome !== null);
}

function nomeDi(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return null;
  }
}

/** RSS and PSS of a process in MB, or null when it is gone. */
function memoria(pid) {
  try {
    const testo = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    const kb = (campo) => Number(new RegExp(`^${campo}:\\s+(\\d+) kB`, "m").exec(testo)?.[1] ?? NaN);
    return { rss: kb("Rss") / 1024, pss: kb("Pss") / 1024 };
  } catch {
    return null;
  }
}

// WebKit names its helper processes WebKitWebProcess, WebKitNetworkProcess and so on; the
// kernel keeps 15 characters of a name.
const eWeb = (nome) => nome.startsWith("WebKitWebProces");

/**
 * One sample: the program's memory, the main web process's (the web process of the main
 * window, the first one seen that is still there: help windows come and go with their own)
 * and the sum over all the program's helper processes.
 */
function campione(programma, stato) {
  const sotto = discendenti(programma);
  const web = sotto.filter((p) => eWeb(p.nome));
  if (stato.principale === null || !web.some((p) => p.pid === stato.principale)) {
    // The largest web process is the main window's when the first sample is taken.
    const misure = web.map((p) => ({ pid: p.pid, m: memoria(p.pid) })).filter((x) => x.m !== null);
    misure.sort((a, b) => b.m.rss - a.m.rss);
    if (stato.principale !== null && misure.length > 0) stato.cambi++;
    stato.principale = misure[0]?.pid ?? null;
  }
  const aiutanti = { rss: 0, pss: 0 };
  for (const p of sotto) {
    const m = memoria(p.pid);
    if (m) {
      aiutanti.rss += m.rss;
      aiutanti.pss += m.pss;
    }
  }
  return {
    programma: memoria(programma) ?? { rss: NaN, pss: NaN },
    web: (stato.principale !== null && memoria(stato.principale)) || { rss: NaN, pss: NaN },
    processiWeb: web.length,
    aiutanti,
    carico: fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" "),
  };
}

/** The least-squares slope of y over x (MB a minute), NaN with fewer than two points. */
function pendenza(punti) {
  if (punti.length < 2) return NaN;
  const n = punti.length;
  const mx = punti.reduce((s, p) => s + p[0], 0) / n;
  const my = punti.reduce((s, p) => s + p[1], 0) / n;
  let num = 0;
  let den = 0;
  for (const [x, y] of punti) {
    num += (x - mx) * (y - my);
    den += (x - mx) ** 2;
  }
  return den === 0 ? NaN : num / den;
}

const mb = (v) => `${v.toFixed(1)}`.padStart(7);

/**
 * The JavaScript heaps of the program's processes, from the collections their engines log
 * (`JSC_logGC`) in the error output: for each heap, the size in MB after its last full
 * collection and after its last collection of any kind. Reads the file from where the
 * last call stopped.
 */
function lettoreHeap(file) {
  let letti = 0;
  let resto = "";
  const heap = new Map();
  return () => {
    let testo = "";
    try {
      const fd = fs.openSync(file, "r");
      const dim = fs.fstatSync(fd).size;
      if (dim > letti) {
        const buf = Buffer.alloc(dim - letti);
        fs.readSync(fd, buf, 0, buf.length, letti);
        letti = dim;
        testo = buf.toString("utf8");
      }
      fs.closeSync(fd);
    } catch {
      return heap;
    }
    const righe = (resto + testo).split("\n");
    resto = righe.pop();
    for (const riga of righe) {
      const m = /^\[GC<(0x[0-9a-f]+)>: (.*)$/.exec(riga);
      if (!m) continue;
      const h = heap.get(m[1]) ?? { completa: null, ultima: null, ambito: null, collezioni: 0 };
      heap.set(m[1], h);
      const inizio = /START \S+ \d+kb => (\w+)Collection/.exec(m[2]);
      if (inizio) h.ambito = inizio[1];
      const fine = / => (\d+)kb, p=/.exec(m[2]);
      if (fine && m[2].includes("END")) {
        h.ultima = Number(fine[1]) / 1024;
        h.collezioni++;
        if (h.ambito === "Full") h.completa = h.ultima;
      }
    }
    return heap;
  };
}

/** The main web process's heap: of the heaps seen, the one most often collected. */
function heapPrincipale(heap) {
  let scelto = null;
  for (const h of heap.values()) if (scelto === null || h.collezioni > scelto.collezioni) scelto = h;
  return scelto;
}

// --- The steps of one round -------------------------------------------------------------

// Page side: brings the element the script finds into view and gives the middle of its
// visible part in the window's coordinates, or null while there is none.
const punto = (trova) => `
  const e = (function () { ${trova} }).apply(null, arguments);
  if (!e) return null;
  e.scrollIntoView({ block: "center", inline: "nearest" });
  const r = e.getBoundingClientRect();
  if (r.width === 0 || r.height === 0) return null;
  for (const [fx, fy] of [[0.5, 0.5], [0.25, 0.5], [0.75, 0.5], [0.5, 0.25], [0.5, 0.75]]) {
    const x = r.x + r.width * fx, y = r.y + r.height * fy;
    const sopra = document.elementFromPoint(x, y);
    if (sopra && (sopra === e || e.contains(sopra))) return [Math.round(x), Math.round(y)];
  }
  return null;`;

function passi(b, s) {
  const script = (testo, ...args) => b.script(s, testo, args);
  const presente = (css) => script("return document.querySelector(arguments[0]) !== null;", css);
  const attendiCss = (descrizione, css, ms = 30_000) =>
    b.attendi(descrizione, ms, async () => ((await presente(css)) ? true : undefined));

  // A real click of the pointer at the element the page script `trova` gives (its body
  // ends with `return element`), tried again until the element is there and uncovered.
  const clicSu = async (descrizione, trova, ...args) => {
    const [x, y] = await b.attendi(descrizione, 30_000, async () =>
      (await script(punto(trova), ...args)) ?? undefined,
    );
    await b.richiesta("POST", `/session/${s}/actions`, {
      actions: [
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [
            { type: "pointerMove", origin: "viewport", x, y },
            { type: "pointerDown", button: 0 },
            { type: "pointerUp", button: 0 },
          ],
        },
      ],
    });
    await b.richiesta("DELETE", `/session/${s}/actions`);
  };
  const clic = (css) => clicSu(css, "return document.querySelector(arguments[0]);", css);
  const chiudiDialoghi = async () => {
    for (;;) {
      const n = await script("return document.querySelectorAll('[data-dialogo]').length;");
      if (n === 0) return;
      await clicSu(
        "the last dialog's close button",
        "const d = [...document.querySelectorAll('[data-dialogo]')]; return d[d.length - 1].querySelector('[data-azione=\"chiudi-dialogo\"]');",
      );
      await b.attendi("the dialog closed", 20_000, async () =>
        (await script("return document.querySelectorAll('[data-dialogo]').length;")) < n ? true : undefined,
      );
    }
  };
  const vai = async (voce) => {
    await chiudiDialoghi();
    await clic(`[data-voce="${voce}"]`);
  };
  // The first row of the last register of a table, opened.
  const apriPrimaRiga = (tabella) =>
    clicSu(
      `the first row of ${tabella}`,
      `const r = [...document.querySelectorAll('[data-registro="' + arguments[0] + '"]')].pop();
       return r?.querySelector("tr[data-riga] td") ?? null;`,
      tabella,
    );
  const notiziaOk = (dopo) =>
    b.attendi("the notice of success", 60_000, async () => {
      const v = await script(
        "return [...document.querySelectorAll('[data-avviso]')].map((a) => [a.getAttribute('data-avviso-id'), a.getAttribute('data-avviso')]);",
      );
      const nuovo = v.find(([id, tipo]) => !dopo.has(id) && (tipo === "ok" || tipo === "errore"));
      if (nuovo?.[1] === "errore") throw new Error("an error notice");
      return nuovo ? true : undefined;
    });
  const avvisiOra = async () =>
    new Set(await script("return [...document.querySelectorAll('[data-avviso]')].map((a) => a.getAttribute('data-avviso-id'));"));

  return {
    // No screen changes: as many page scripts and clicks as a round of screens asks of the
    // driver, on the header's file name. A control: what grows here is the driving's.
    fermo: async () => {
      for (let i = 0; i < 10; i++) {
        await clic("[data-file]");
        for (let k = 0; k < 5; k++) await presente('[data-schermata="guscio"]');
      }
    },
    // The hazard register and the detail of its first row; the devices register likewise.
    registri: async () => {
      for (const [voce, tabella] of [
        ["hazards", "hazard"],
        ["devices", "device"],
      ]) {
        await vai(voce);
        await attendiCss(`the rows of ${tabella}`, `[data-registro="${tabella}"] tr[data-riga]`);
        await apriPrimaRiga(tabella);
        await attendiCss(`the detail of ${tabella}`, "[data-dettaglio]");
      }
    },
    // The hazard and device lists asked of the back end ten times each from the page, as
    // the registers ask for them, without any screen changing: what grows here is the
    // bridge's and its answers', not the screens'.
    elenco: async () => {
      const r = await b.scriptAsincrono(
        s,
        `const fatto = arguments[arguments.length - 1];
        (async () => {
          let righe = 0;
          for (let i = 0; i < 10; i++)
            for (const tabella of ["hazard", "device"])
              righe += (await window.__vlm.invoca("entita_elenco", { tabella, filtri: {} })).length;
          return righe;
        })().then((n) => fatto({ ok: n }), (e) => fatto({ err: String(e?.message ?? e) }));`,
      );
      if (!("ok" in r)) throw new Error(`entita_elenco: ${r.err}`);
    },
    // The hazard register drawn again ten times with the rows it has (its order changed by
    // a click on a column's heading), no list asked again: what grows here is the drawing's.
    ordina: async () => {
      if (!(await presente('[data-registro="hazard"] tr[data-riga]'))) {
        await vai("hazards");
        await attendiCss("the rows of hazard", '[data-registro="hazard"] tr[data-riga]');
      }
      const r = await b.scriptAsincrono(
        s,
        `const fatto = arguments[arguments.length - 1];
        const attendi = async (f) => { for (;;) { const v = f(); if (v) return v; await new Promise((r) => setTimeout(r, 10)); } };
        (async () => {
          for (let i = 0; i < 10; i++) {
            const th = document.querySelector('[data-registro="hazard"] th[tabindex="0"]');
            const prima = th.getAttribute("data-ordine");
            th.click();
            await attendi(() => document.querySelector('[data-registro="hazard"] th[tabindex="0"]')?.getAttribute("data-ordine") !== prima);
            await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
          }
          return true;
        })().then((v) => fatto({ ok: v }), (e) => fatto({ err: String(e?.message ?? e) }));`,
      );
      if (!("ok" in r)) throw new Error(`sorting the hazards: ${r.err}`);
    },
    // The registers' round five times over, driven by the page's own script (its clicks
    // the elements' click()), the driver asked only once: against \`registri\`, what grows
    // there through the driver's pointer and scripts.
    registriPagina: async () => {
      await chiudiDialoghi();
      const r = await b.scriptAsincrono(
        s,
        `const fatto = arguments[arguments.length - 1];
        const attendi = async (f) => {
          const fine = Date.now() + 30000;
          for (;;) {
            const v = f();
            if (v) return v;
            if (Date.now() > fine) throw new Error("waited too long for " + f);
            await new Promise((r) => setTimeout(r, 10));
          }
        };
        (async () => {
          for (let i = 0; i < 5; i++)
            for (const [voce, tabella] of [["hazards", "hazard"], ["devices", "device"]]) {
              document.querySelector('[data-voce="' + voce + '"]').click();
              const cella = await attendi(() => [...document.querySelectorAll('[data-registro="' + tabella + '"]')].pop()?.querySelector("tr[data-riga] td"));
              cella.click();
              await attendi(() => document.querySelector("[data-dettaglio]"));
              await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
            }
          return true;
        })().then((v) => fatto({ ok: v }), (e) => fatto({ err: String(e?.message ?? e) }));`,
      );
      if (!("ok" in r)) throw new Error(`the registers from the page: ${r.err}`);
    },
    // The hazard and device registers shown in turn ten times by the page's own script,
    // no row opened: against \`registriPagina\`, what the registers' tables hold.
    schermiPagina: async () => {
      await chiudiDialoghi();
      const r = await b.scriptAsincrono(
        s,
        `const fatto = arguments[arguments.length - 1];
        const attendi = async (f) => {
          const fine = Date.now() + 30000;
          for (;;) {
            const v = f();
            if (v) return v;
            if (Date.now() > fine) throw new Error("waited too long for " + f);
            await new Promise((r) => setTimeout(r, 10));
          }
        };
        (async () => {
          for (let i = 0; i < 5; i++)
            for (const [voce, tabella] of [["hazards", "hazard"], ["devices", "device"]]) {
              document.querySelector('[data-voce="' + voce + '"]').click();
              await attendi(() => [...document.querySelectorAll('[data-registro="' + tabella + '"]')].pop()?.querySelector("tr[data-riga] td"));
              await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
            }
          return true;
        })().then((v) => fatto({ ok: v }), (e) => fatto({ err: String(e?.message ?? e) }));`,
      );
      if (!("ok" in r)) throw new Error(`the registers from the page: ${r.err}`);
    },
    // In the hazard register, the first and the second row's detail opened in turn ten
    // times by the page's own script, the register itself never left: what the detail holds.
    dettaglioPagina: async () => {
      if (!(await presente('[data-registro="hazard"] tr[data-riga]'))) {
        await vai("hazards");
        await attendiCss("the rows of hazard", '[data-registro="hazard"] tr[data-riga]');
      }
      const r = await b.scriptAsincrono(
        s,
        `const fatto = arguments[arguments.length - 1];
        const attendi = async (f) => {
          const fine = Date.now() + 30000;
          for (;;) {
            const v = f();
            if (v) return v;
            if (Date.now() > fine) throw new Error("waited too long for " + f);
            await new Promise((r) => setTimeout(r, 10));
          }
        };
        (async () => {
          for (let i = 0; i < 10; i++) {
            const righe = [...document.querySelectorAll('[data-registro="hazard"]')].pop().querySelectorAll("tr[data-riga]");
            const riga = righe[i % 2];
            riga.querySelector("td").click();
            await attendi(() => riga.getAttribute("aria-selected") === "true" || riga.hasAttribute("data-scelta") || document.querySelector("[data-dettaglio]"));
            await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50)));
          }
          return true;
        })().then((v) => fatto({ ok: v }), (e) => fatto({ err: String(e?.message ?? e) }));`,
      );
      if (!("ok" in r)) throw new Error(`the details from the page: ${r.err}`);
    },
    // A table like a register's built by the page's plain script (no framework) ten times,
    // laid out and drawn, then taken away: what the engine itself keeps of removed elements.
    dom: async () => {
      const r = await b.scriptAsincrono(
        s,
        `const fatto = arguments[arguments.length - 1];
        (async () => {
          // \`window.__come\` (set with --pagina) lists, by name, what the interface's elements
          // carry that plain ones do not, added one at a time to tell what makes a removed
          // table stay in the engine: "tabindex" (focusable rows, aria-selected), "ascolto"
          // (listeners of their own), "proprieta" (script properties on every element,
          // pointing back at it), "cancella" (those properties deleted once removed, as the
          // framework does), "stile" (inline style), "titolo" (tooltips), "osservatore" (a
          // size observer on the box, the table and the first row, disconnected before the
          // removal); "nobottone", "nocampo" and "novalore" leave out the row's button, its
          // field or the field's value.
          const come = window.__come ?? "";
          for (let i = 0; i < 10; i++) {
            const box = document.createElement("div");
            box.style.cssText = "position:fixed;inset:0;overflow:auto;background:white;z-index:99";
            const t = document.createElement("table");
            for (let r = 0; r < 40; r++) {
              const tr = document.createElement("tr");
              tr.className = "registro-riga";
              for (let c = 0; c < 15; c++) {
                const td = document.createElement("td");
                td.className = "px-3 py-2 whitespace-nowrap";
                td.textContent = "Cell " + r + "." + c + " " + i;
                tr.appendChild(td);
              }
              const b = document.createElement("button");
              b.textContent = "Go";
              const inp = document.createElement("input");
              if (!come.includes("novalore")) inp.value = "x" + r;
              // \`window.__conNome\` (set with --pagina) names the field, as the registers' search.
              if (window.__conNome) {
                inp.name = "ricerca";
                inp.placeholder = "Search";
              }
              // \`window.__conSvg\` (set with --pagina) adds an icon drawn in SVG to each row.
              if (window.__conSvg) {
                const NS = "http://www.w3.org/2000/svg";
                const svg = document.createElementNS(NS, "svg");
                svg.setAttribute("width", "16");
                svg.setAttribute("height", "16");
                svg.setAttribute("viewBox", "0 0 24 24");
                svg.setAttribute("stroke", "currentColor");
                svg.setAttribute("fill", "none");
                const path = document.createElementNS(NS, "path");
                path.setAttribute("d", "M5 12h14M12 5l7 7-7 7");
                svg.appendChild(path);
                const td = document.createElement("td");
                td.appendChild(svg);
                tr.appendChild(td);
              }
              // \`window.__senzaControlli\` (set with --pagina) leaves the form controls out.
              if (!window.__senzaControlli) {
                if (!come.includes("nobottone")) tr.appendChild(b);
                if (!come.includes("nocampo")) tr.appendChild(inp);
              }
              if (come.includes("tabindex")) {
                tr.tabIndex = 0;
                tr.setAttribute("aria-selected", "false");
              }
              if (come.includes("ascolto")) {
                tr.onclick = () => {};
                tr.addEventListener("keydown", () => {});
              }
              if (come.includes("proprieta"))
                for (const e of [tr, ...tr.children]) {
                  e.__fibra = { nodo: e, testo: "x" + r };
                  e.__props = { onClick: () => e };
                }
              if (come.includes("stile")) tr.style.height = "32px";
              if (come.includes("titolo")) tr.firstChild.title = "Cell " + r;
              t.appendChild(tr);
            }
            box.appendChild(t);
            document.body.appendChild(box);
            let osservatore = null;
            if (come.includes("osservatore")) {
              osservatore = new ResizeObserver(() => {});
              osservatore.observe(box);
              osservatore.observe(t);
              osservatore.observe(t.querySelector("tr"));
              for (const td of t.querySelector("tr").children) osservatore.observe(td);
            }
            await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
            osservatore?.disconnect();
            box.remove();
            if (come.includes("cancella"))
              for (const e of box.querySelectorAll("*")) {
                delete e.__fibra;
                delete e.__props;
              }
            await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
          }
          return true;
        })().then((v) => fatto({ ok: v }), (e) => fatto({ err: String(e?.message ?? e) }));`,
      );
      if (!("ok" in r)) throw new Error(`the plain table: ${r.err}`);
    },
    // The first SIF's calculation tab, its results drawn.
    sif: async () => {
      await vai("sifs");
      if (await presente("[data-dettaglio-sif]")) {
        await clic('[data-azione="indietro"]');
        await b.attendi("the SIF list", 30_000, async () => ((await presente("[data-dettaglio-sif]")) ? undefined : true));
      }
      await attendiCss("the SIFs", '[data-registro="sif"] tr[data-riga]');
      await apriPrimaRiga("sif");
      await attendiCss("the SIF's detail", "[data-dettaglio-sif]");
      await clic('[data-scheda="calculation"]');
      await attendiCss("the results", "[data-scheda-calcolo]:not([data-aggiornamento]) [data-pannello-risultati]", 60_000);
    },
    // The project print previewed, scrolled to its last page and back to the first.
    report: async () => {
      await vai("reports");
      const usa = () =>
        clicSu(
          "the project print's Use button",
          'return document.querySelector(\'[data-stampa="project"] [data-azione="usa-stampa"]\');',
        );
      await usa();
      // On a loaded machine the screen may still be moving while the click lands (the
      // catalogue drawn beside the prints): the print is chosen again until it shows.
      await b.attendi("the project print chosen", 60_000, async () => {
        if ((await script("return document.querySelectorAll('[data-sezione-scelta]').length;")) > 0) return true;
        await usa();
        return undefined;
      });
      const pagine = await b.attendi("the preview's pages", 120_000, async () => {
        const v = await script(
          `const errore = document.querySelector("[data-errore-anteprima], [data-errore-report]");
           if (errore) return errore.textContent;
           const c = document.querySelector("[data-pagine]");
           return c && document.querySelector("[data-pagina][data-disegnata]") ? Number(c.getAttribute("data-pagine")) : null;`,
        );
        if (typeof v === "string") throw new Error(`the preview failed: ${v}`);
        return v ?? undefined;
      });
      await script("const a = document.querySelector('[data-anteprima-pdf]'); a.scrollTop = a.scrollHeight; return null;");
      await attendiCss("the last page drawn", `[data-pagina="${pagine}"][data-disegnata]`, 60_000);
      await script("const a = document.querySelector('[data-anteprima-pdf]'); a.scrollTop = 0; return null;");
      await attendiCss("the first page drawn", '[data-pagina="1"][data-disegnata]', 60_000);
    },
    sync: async () => {
      await vai("sync");
      await attendiCss("the hub's state", '[data-schermata="sync"] [data-cartella-hub]');
    },
    versioni: async () => {
      await vai("versions");
      await attendiCss("the versions", '[data-schermata-interna="versioni"] [data-versione]');
    },
    utenti: async () => {
      await vai("users");
      await attendiCss("the users", "[data-utente-riga]");
    },
    libreria: async () => {
      await vai("library");
      await attendiCss("the library screen", '[data-schermata-interna="libreria"]');
    },
    // The user manual in its help window, read to its end, then closed.
    aiuto: async () => {
      const principale = await b.richiesta("GET", `/session/${s}/window`);
      await chiudiDialoghi();
      await clic('[data-aiuto="manuale"]');
      const manuale = await b.attendiFinestraNuova(s, [principale]);
      await b.passaA(s, manuale);
      await attendiCss("the manual", "article.doc-corpo h2");
      await script("document.scrollingElement.scrollTop = document.scrollingElement.scrollHeight; return null;");
      await b.pausa(PAUSA_MS);
      await b.richiesta("DELETE", `/session/${s}/window`);
      await b.richiesta("POST", `/session/${s}/window`, { handle: principale });
      await b.attendi("the manual's window closed", 30_000, async () =>
        (await b.finestre(s)).length === 1 ? true : undefined,
      );
    },
    // The hazards workbook exported through the save dialog under the proposed name, then
    // removed, so that the next round's dialog finds no file to replace.
    excel: async () => {
      await vai("excel");
      await attendiCss("the export cards", '[data-export="hazards"]');
      const titolo = await b.testoDi(s, '[data-export="hazards"] h2');
      const prima = await avvisiOra();
      await clic('[data-export="hazards"] [data-azione="esporta"]');
      await b.tastiInFinestra(titolo, "Return");
      await notiziaOk(prima);
      for (const f of fs.readdirSync(b.cartella)) if (/^Hazards_\d{8}\.xlsx$/.test(f)) fs.rmSync(path.join(b.cartella, f));
    },
  };
}

// --- The run ---------------------------------------------------------------------------

await eseguiProva(
  PROVA ? "memory bench: two rounds of every step (check)" : `memory over ${MINUTI} minutes of ordinary work measured`,
  async (b) => {
    const s = await b.avviaProgramma();
    // The steps driven from the page's own script may take a while on a loaded machine.
    await b.richiesta("POST", `/session/${s}/timeouts`, { script: 300_000 });
    // The example project, published to a hub so that the synchronisation screen shows its
    // state; the administrator signed in; the page loaded again on it.
    await b.attendiSchermata(s, "iniziale");
    const ok = async (nome, args) => {
      const r = await b.invoca(s, nome, args);
      if (!("ok" in r)) throw new Error(`${nome}: ${JSON.stringify(r)}`);
      return r.ok;
    };
    await ok("progetto_crea_esempio", { percorso: path.join(b.cartella, "esempio.velmaro"), lingua: "en" });
    await ok("accedi", { uid: "admin", password: PASSWORD_ADMIN });
    await ok("cambia_password", { attuale: PASSWORD_ADMIN, nuova: "Memoria-prova-42" });
    await ok("sync_pubblica", { cartella: path.join(b.cartella, "hub") });
    await b.script(s, "window.__vecchia = true; setTimeout(() => location.reload(), 0); return null;");
    await b.attendi("the page loaded again", 30_000, async () =>
      (await b.script(s, "return window.__vecchia === undefined && document.querySelector('[data-schermata=\"guscio\"]') !== null;"))
        ? true
        : undefined,
    );
    if (PAGINA !== null) await b.script(s, `${PAGINA}; return null;`);
    if (STACCATI) await b.script(s, `${SONDA_INSTALLA}; return null;`);
    const programma = Number(fs.readFileSync(path.join(b.cartella, "pid"), "utf8").trim());
    const tutti = passi(b, s);
    const nomi = SOLO ?? Object.keys(tutti).filter((n) => !SOLO_A_RICHIESTA.has(n));
    for (const n of nomi) if (!(n in tutti)) throw new Error(`no step ${n}; the steps: ${Object.keys(tutti).join(", ")}`);

    console.log(
      `\nMemory of the program (pid ${programma}) and of its main web process, MB, after each round of: ${nomi.join(", ")}`,
    );
    console.log(
      `${"round".padStart(5)} ${"min".padStart(6)} ${"prog RSS".padStart(9)} ${"prog PSS".padStart(9)} ${"web RSS".padStart(8)} ${"web PSS".padStart(8)} ${"webs".padStart(5)} ${"all PSS".padStart(8)}${GC ? `${"JS full".padStart(8)}${"JS last".padStart(8)}` : ""}  load`,
    );
    const stato = { principale: null, cambi: 0 };
    const leggiHeap = lettoreHeap(path.join(b.cartella, "errori-programma"));
    const righe = [];
    const inizio = Date.now();
    const fine = inizio + MINUTI * 60_000;
    for (let giro = 1; PROVA ? giro <= 2 : Date.now() < fine; giro++) {
      for (const n of nomi) {
        await tutti[n]();
        await b.pausa(PAUSA_MS);
      }
      const c = campione(programma, stato);
      const h = GC ? heapPrincipale(leggiHeap()) : null;
      c.js = { completa: h?.completa ?? NaN, ultima: h?.ultima ?? NaN };
      // After the round's sample: the burst of garbage is not counted in it.
      if (STACCATI)
        console.log(`        ${await b.scriptAsincrono(s, "window.__staccati().then(arguments[arguments.length - 1]);")}`);
      const minuti = (Date.now() - inizio) / 60_000;
      righe.push({ giro, minuti, ...c });
      console.log(
        `${String(giro).padStart(5)} ${minuti.toFixed(1).padStart(6)}  ${mb(c.programma.rss)}   ${mb(c.programma.pss)}  ${mb(c.web.rss)}  ${mb(c.web.pss)} ${String(c.processiWeb).padStart(5)}  ${mb(c.aiutanti.pss)}${GC ? ` ${mb(c.js.completa)} ${mb(c.js.ultima)}` : ""}  ${c.carico}`,
      );
    }

    // The slopes of each half (by time), over the samples of that half.
    const meta = righe.length > 0 ? righe[righe.length - 1].minuti / 2 : 0;
    const prima = righe.filter((r) => r.minuti <= meta);
    const seconda = righe.filter((r) => r.minuti > meta);
    const serie = {
      "program RSS": (r) => r.programma.rss,
      "program PSS": (r) => r.programma.pss,
      "main web process RSS": (r) => r.web.rss,
      "main web process PSS": (r) => r.web.pss,
      "all helper processes PSS": (r) => r.aiutanti.pss,
      ...(GC ? { "JS heap after full GC": (r) => r.js.completa } : {}),
    };
    const primo = righe[0];
    const ultimo = righe[righe.length - 1];
    console.log(
      `\n${righe.length} rounds in ${ultimo.minuti.toFixed(1)} min; slopes in MB/min (and MB a round) by least squares over each half's rounds`,
    );
    const livello = {};
    for (const [nome, f] of Object.entries(serie)) {
      const punti = (rr, x) => rr.map((r) => [x(r), f(r)]).filter(([, y]) => Number.isFinite(y));
      const p1 = pendenza(punti(prima, (r) => r.minuti));
      const p2 = pendenza(punti(seconda, (r) => r.minuti));
      // The same slopes a round, the figure to compare between runs of different speeds.
      const g1 = pendenza(punti(prima, (r) => r.giro));
      const g2 = pendenza(punti(seconda, (r) => r.giro));
      livello[nome] = p2 < LIVELLO_MB_MIN;
      console.log(
        `  ${nome.padEnd(26)} first ${mb(f(primo))} MB, last ${mb(f(ultimo))} MB; slope first half ${p1.toFixed(2).padStart(6)}, last half ${p2.toFixed(2).padStart(6)} (a round ${g1.toFixed(3)}, ${g2.toFixed(3)})`,
      );
    }
    if (stato.cambi > 0) console.log(`  the main web process changed ${stato.cambi} time(s) during the run`);
    const sì = livello["program PSS"] && livello["main web process PSS"];
    console.log(
      `  levels off (last half under ${LIVELLO_MB_MIN} MB/min for the program's and the main web process's PSS): ${PROVA ? "not judged in the check" : sì ? "yes" : "NO"}`,
    );
    console.log(`  load at the end: ${fs.readFileSync("/proc/loadavg", "utf8").trim()}\n`);
    await b.chiudiProgramma(s);
  },
  { limiteMs: PROVA ? 600_000 : (MINUTI + 15) * 60_000 },
);
