// End-to-end test of a long list crossing from the program to the page in parts: a few
// thousand hazards made through vlm-cmd, texts beyond ASCII in every row so that the cuts
// between parts fall inside characters. The register shows them all and finds a row of the
// last part by a search typed while the list arrives; the page's bridge gives the very text
// vlm-cmd writes, asking for each part once; a part asked for again, or of an id never
// given, is refused in words.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import path from "node:path";
import { eseguiProva } from "./banco.mjs";
import { PASSWORD_ADMIN, pagina } from "./registri_comune.mjs";

const i = process.argv.indexOf("--app");
const VLM_CMD = path.join(path.dirname(path.resolve(process.argv[i + 1])), "vlm-cmd");
const RIGHE = 2500;

// Every request's answer line, through one vlm-cmd run.
function comandi(configurazione, richieste) {
  const r = spawnSync(VLM_CMD, [], {
    input: richieste.map((x) => JSON.stringify(x)).join("\n") + "\n",
    env: { ...process.env, VLM_CONFIG_DIR: configurazione },
    maxBuffer: 256 * 1024 * 1024,
    encoding: "utf8",
  });
  assert.equal(r.status, 0, r.stderr);
  const righe = r.stdout.split("\n").filter((x) => x !== "");
  assert.equal(righe.length, richieste.length);
  for (const [n, riga] of righe.entries()) assert.ok(riga.startsWith('{"ok":'), `${richieste[n].cmd}: ${riga.slice(0, 300)}`);
  return righe;
}

const codice = (n) => `HZ${String(n % 1000).padStart(3, "0")}-B${String(Math.floor(n / 1000)).padStart(2, "0")}`;
// Mostly characters of two, three and four bytes: most cuts fall inside one.
const descrizione = "Perdita β≤10⁻³ — Überdruck ✓😀„Dichtung“ ≤≥✓😀😀—…βγδ ".repeat(8);

await eseguiProva(
  "real window: a long list crosses in parts, whole and right",
  async (b) => {
    const file = path.join(b.cartella, "lunga.velmaro");
    const richieste = [
      { cmd: "progetto_crea", args: { percorso: file, dati: { name: "Lista lunga", projectCode: "LUNGA" } } },
      { cmd: "accedi", args: { uid: "admin", password: PASSWORD_ADMIN } },
    ];
    for (let n = 1; n <= RIGHE; n++) {
      richieste.push({
        cmd: "entita_crea",
        args: {
          tabella: "hazard",
          dati: {
            hazard_id: codice(n),
            title: `parti-elenco ${n}`,
            description: `${n} ${descrizione}`,
            category_id: 1,
            severity: 1 + (n % 5),
            likelihood: 1,
          },
        },
      });
    }
    richieste.push({ cmd: "entita_elenco", args: { tabella: "hazard", filtri: {} } });
    const risposte = comandi(b.configurazione, richieste);
    const elencoRiga = risposte[risposte.length - 1];
    // The value's JSON text as vlm-cmd writes it, and its rows.
    const testoAtteso = elencoRiga.slice('{"ok":'.length, -1);
    const attese = JSON.parse(testoAtteso);
    assert.equal(attese.length, RIGHE);
    assert.ok(Buffer.byteLength(testoAtteso) > 2_000_000, `a list of ${Buffer.byteLength(testoAtteso)} bytes`);

    const s = await b.avviaProgramma();
    const p = pagina(b, s);
    await b.attendiSchermata(s, "iniziale");
    await p.ok("progetto_apri", { percorso: file });
    await p.ok("accedi", { uid: "admin", password: PASSWORD_ADMIN });
    await p.ricarica();

    // The page records the parts its bridge asks for (the bridge writes each request with
    // JSON.stringify) and types a search for a row of the last part the moment the search
    // box is there, while the list arrives.
    const ultima = attese.find((h) => h.title === `parti-elenco ${RIGHE - 2}`);
    await p.vai("dashboard");
    await p.script(
      `
      const cercata = arguments[0];
      window.__parti = [];
      window.__digitata = false;
      const scrivi = JSON.stringify;
      JSON.stringify = function (v, ...resto) {
        if (v && v.cmd === "risposta:parte") window.__parti.push(v.args);
        return scrivi.call(this, v, ...resto);
      };
      const osserva = new MutationObserver(() => {
        const registro = document.querySelector('[data-registro="hazard"]');
        const campo = registro && registro.querySelector('input[name="ricerca"]');
        if (!campo) return;
        osserva.disconnect();
        window.__digitata = true;
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(campo, cercata);
        campo.dispatchEvent(new Event("input", { bubbles: true }));
      });
      osserva.observe(document.body, { childList: true, subtree: true });
      return null;`,
      ultima.title,
    );
    await p.vai("hazards");
    const trovata = await p.attendiRighe("hazard", (r) => r.length === 1, "the search typed while the list arrived");
    assert.equal(trovata[0].id, String(ultima.id));
    await b.attendi("the whole list", 60_000, async () =>
      (await p.script("return document.querySelector('[data-registro=\"hazard\"] [aria-busy]') === null;")) ? true : undefined,
    );
    const parti = await p.script("return window.__parti;");
    // Parts of 512 KiB: the first comes with the answer, the page asks for the others.
    const minime = Math.ceil(Buffer.byteLength(testoAtteso) / (512 * 1024)) - 1;
    assert.ok(parti.length >= minime, `the list came in parts: ${parti.length} asked for, at least ${minime}`);
    assert.deepEqual(
      parti.map((x) => x.parte),
      Array.from({ length: parti.length }, (_, k) => k + 1),
      "each part asked for once, in order",
    );
    assert.ok(new Set(parti.map((x) => x.id)).size === 1);
    assert.equal(await p.script("return window.__digitata;"), true, "the search was typed as its box came");

    // Cleared, the search shows every row; the last one is reached by scrolling.
    await p.cerca("hazard", "");
    await p.script(
      "const s = document.querySelector('[data-registro=\"hazard\"] .overflow-auto'); s.scrollTop = s.scrollHeight; return null;",
    );
    const ultimaRiga = attese[attese.length - 1];
    await p.attendiRighe("hazard", (r) => r.some((x) => x.id === String(ultimaRiga.id)), "the last row, scrolled to");

    // Through the bridge: the very text vlm-cmd writes, and the same rows parsed.
    const testo = await b.scriptAsincrono(
      s,
      `const fatto = arguments[arguments.length - 1];
       window.__vlm.invoca("entita_elenco", { tabella: "hazard", filtri: {} }, { testo: true }).then(fatto, (e) => fatto({ errore: String(e) }));`,
    );
    assert.equal(typeof testo, "string", JSON.stringify(testo).slice(0, 300));
    assert.equal(testo.length, testoAtteso.length);
    assert.ok(testo === testoAtteso, "the text through the bridge is vlm-cmd's");
    const conteggio = await b.scriptAsincrono(
      s,
      `const fatto = arguments[arguments.length - 1];
       window.__vlm.invoca("entita_elenco", { tabella: "hazard", filtri: {} }).then(
         (r) => fatto({ n: r.length, ultima: r[r.length - 1] }), (e) => fatto({ errore: String(e) }));`,
    );
    assert.deepEqual(conteggio, { n: RIGHE, ultima: attese[attese.length - 1] });

    // An answer read to its end is no longer kept; an id never given has nothing.
    const id = parti[0].id;
    const rifiuto = await b.invoca(s, "risposta:parte", { id, parte: 1 });
    assert.deepEqual(rifiuto, { err: `no part 1 of an answer kept under the id ${id}` });
    assert.deepEqual(await b.invoca(s, "risposta:parte", { id: "nessuna", parte: 2 }), {
      err: "no part 2 of an answer kept under the id nessuna",
    });

    assert.deepEqual(await p.errori(), [], "no error notice");
    await b.chiudiProgramma(s);
  },
  { limiteMs: 230_000 },
);
