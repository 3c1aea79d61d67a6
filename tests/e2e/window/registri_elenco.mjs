// End-to-end test of the register lists and forms in the real window, by clicks, typing
// and keys: sorting and searching by what the cells show (category names, the order of the
// risk scale, texts without regard to case and accents), "No matching rows", the code and
// status columns kept in sight with a sign of more columns, the split between list and
// form dragged and remembered, the keyboard (arrows, Enter, Escape, headers, Ctrl+S), and a
// long list drawing its first rows ahead of the rest, read in parts, saying "Loading…" and
// never "No items yet." until its rows are all there.
import assert from "node:assert/strict";
import { eseguiProva } from "./banco.mjs";
import { nuovoProgetto, pagina, semina } from "./registri_comune.mjs";

const TASTI = { Enter: "\uE007", Escape: "\uE00C", Giu: "\uE015", Su: "\uE013", Ctrl: "\uE009", Sinistra: "\uE012" };

await eseguiProva("real window: lists by shown labels, columns in sight, split, keyboard", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  await nuovoProgetto(b, s, p, "IMP-1");
  await semina(p);
  const categorie = await p.ok("entita_elenco", { tabella: "hazard_category", filtri: {} });
  // Four hazards of the same description: titles in mixed case and with an accent,
  // categories by id against their names, four risk levels.
  const perNome = [...categorie].sort((x, y) => x.name.localeCompare(y.name, "en-GB"));
  const piuAlta = [...categorie].sort((x, y) => y.id - x.id);
  const dati = [
    { hazard_id: "HZ101", title: "zeta leak", category_id: piuAlta[0].id, severity: 1, likelihood: 1 },
    { hazard_id: "HZ102", title: "Éclair burst", category_id: piuAlta[1].id, severity: 4, likelihood: 5 },
    { hazard_id: "HZ103", title: "apple spill", category_id: piuAlta[2].id, severity: 3, likelihood: 3 },
    { hazard_id: "HZ104", title: "Banana fire", category_id: piuAlta[3].id, severity: 5, likelihood: 4 },
  ];
  const pericoli = [];
  for (const d of dati) pericoli.push(await p.ok("entita_crea", { tabella: "hazard", dati: { ...d, description: "gruppo-elenco" } }));
  await p.ricarica();

  const premi = async (...tasti) => {
    const azioni = [...tasti.map((v) => ({ type: "keyDown", value: v })), ...[...tasti].reverse().map((v) => ({ type: "keyUp", value: v }))];
    await b.richiesta("POST", `/session/${s}/actions`, { actions: [{ type: "key", id: "tastiera", actions: azioni }] });
    await b.richiesta("DELETE", `/session/${s}/actions`);
  };
  const fuoco = (css) => p.script("document.querySelector(arguments[0]).focus(); return null;", css);
  const attivo = () => p.script("return document.activeElement?.getAttribute('data-riga') ?? document.activeElement?.tagName ?? null;");
  const codiciMostrati = async () => {
    const r = await p.righe("hazard");
    return r.map((x) => pericoli.find((h) => String(h.id) === x.id)?.hazard_id);
  };
  const ordina = async (colonna, verso) => {
    await p.clic(`[data-registro="hazard"] th[data-colonna="${colonna}"]`);
    await p.attendiCss(`the ${verso} sort by ${colonna}`, `[data-registro="hazard"] th[data-colonna="${colonna}"][data-ordine="${verso}"]`);
    return codiciMostrati();
  };

  // ---- Sort and search by what is shown.
  await p.vai("hazards");
  await p.cerca("hazard", "gruppo-elenco");
  await p.attendiRighe("hazard", (r) => r.length === 4);
  const perCategoria = perNome.map((c) => pericoli.find((h) => h.category_id === c.id)?.hazard_id).filter(Boolean);
  assert.deepEqual(await ordina("category_id", "asc"), perCategoria, "categories by name");
  const livelli = ["low", "medium", "high", "very_high"];
  const perRischio = [...pericoli].sort((x, y) => livelli.indexOf(x.risk_level) - livelli.indexOf(y.risk_level));
  assert.deepEqual(await ordina("risk_level", "asc"), perRischio.map((h) => h.hazard_id), "risk levels by their scale");
  assert.deepEqual(await ordina("title", "asc"), ["HZ103", "HZ104", "HZ102", "HZ101"], "titles without regard to case and accents");
  for (const [query, attese] of [
    ["Major", ["HZ102"]],
    [categorie.find((c) => c.id === pericoli[0].category_id).name.toUpperCase(), ["HZ101"]],
    ["eclair", ["HZ102"]],
  ]) {
    await p.cerca("hazard", query);
    const r = await p.attendiRighe("hazard", (x) => x.length === attese.length && x.length > 0, `the search for ${query}`);
    assert.deepEqual(r.map((x) => pericoli.find((h) => String(h.id) === x.id)?.hazard_id ?? x.id).filter((c) => attese.includes(c)), attese, query);
  }
  await p.cerca("hazard", "no-such-words");
  await b.attendi("No matching rows", 20_000, async () =>
    (await b.testoDi(s, '[data-registro="hazard"] [data-vuota]')) === "No matching rows" ? true : undefined,
  );
  await p.cerca("hazard", "gruppo-elenco");
  await p.attendiRighe("hazard", (r) => r.length === 4);

  // ---- Keyboard: arrows move, Enter opens, a header sorts, Escape leaves, Ctrl+S saves.
  const ordineOra = await codiciMostrati();
  await fuoco(`[data-registro="hazard"] tr[data-riga="${pericoli.find((h) => h.hazard_id === ordineOra[0]).id}"]`);
  await premi(TASTI.Giu);
  await premi(TASTI.Giu);
  await premi(TASTI.Su);
  const scelto = pericoli.find((h) => h.hazard_id === ordineOra[1]);
  await b.attendi("the focus on the second row", 20_000, async () => ((await attivo()) === String(scelto.id) ? true : undefined));
  await premi(TASTI.Enter);
  await p.attendiCss("the row opened by Enter", `[data-registro="hazard"] tr[data-riga="${scelto.id}"][data-selezionata]`);
  await fuoco('[data-registro="hazard"] th[data-colonna="hazard_id"]');
  await premi(TASTI.Enter);
  await p.attendiCss("the sort by the keyboard", '[data-registro="hazard"] th[data-colonna="hazard_id"][data-ordine="asc"]');
  assert.deepEqual(await codiciMostrati(), ["HZ101", "HZ102", "HZ103", "HZ104"]);
  await p.scrivi("hazard", "title", "Banana fire, revised");
  let n = (await p.avvisi()).length;
  await premi(TASTI.Ctrl, "s");
  assert.equal(await p.avviso("ok", n), "Saved");
  assert.equal((await p.ok("entita_leggi", { tabella: "hazard", id: scelto.id })).title, "Banana fire, revised");
  await fuoco('[data-modulo="hazard"] [data-campo="title"] input');
  await premi(TASTI.Escape);
  await p.attendiAssente("the form left by Escape", '[data-registro="hazard"] [data-dettaglio]');

  // ---- Code and status in sight beside the open form, a sign of more columns; the split.
  await p.apriRiga("hazard", scelto.id);
  const inVista = () =>
    p.script(`
      const r = document.querySelector('[data-registro="hazard"] tr[data-riga="${scelto.id}"]');
      const box = r.closest(".overflow-auto").getBoundingClientRect();
      const celle = [...r.children];
      const dentro = (c) => { const q = c.getBoundingClientRect(); return q.left >= box.left - 1 && q.right <= box.right + 1; };
      const intestazioni = [...document.querySelectorAll('[data-registro="hazard"] th')].map((t) => t.getAttribute("data-colonna"));
      return { codice: dentro(celle[0]), stato: dentro(celle[intestazioni.indexOf("status")]),
               altre: document.querySelector('[data-registro="hazard"] [data-altre-colonne]') !== null };`);
  assert.deepEqual(await inVista(), { codice: true, stato: true, altre: true });
  await p.clic('[data-registro="hazard"] [data-altre-colonne]');
  await b.attendi("the list scrolled sideways", 20_000, async () =>
    (await p.script("return document.querySelector('[data-registro=\"hazard\"] .overflow-auto').scrollLeft;")) > 0 ? true : undefined,
  );
  const dopo = await inVista();
  assert.deepEqual([dopo.codice, dopo.stato], [true, true], "code and status still in sight");

  const larghezza = () => p.script("return Math.round(document.querySelector('[data-registro=\"hazard\"] [data-dettaglio]').getBoundingClientRect().width);");
  const prima = await larghezza();
  const maniglia = await p.script(`
    const r = document.querySelector('[data-registro="hazard"] [data-divisore]').getBoundingClientRect();
    return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];`);
  await b.richiesta("POST", `/session/${s}/actions`, {
    actions: [
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [
          { type: "pointerMove", origin: "viewport", x: maniglia[0], y: maniglia[1] },
          { type: "pointerDown", button: 0 },
          { type: "pointerMove", origin: "viewport", x: maniglia[0] - 60, y: maniglia[1], duration: 100 },
          { type: "pointerMove", origin: "viewport", x: maniglia[0] - 120, y: maniglia[1], duration: 100 },
          { type: "pointerUp", button: 0 },
        ],
      },
    ],
  });
  await b.richiesta("DELETE", `/session/${s}/actions`);
  const trascinata = await larghezza();
  assert.ok(trascinata > prima + 80, `the form grew: ${prima} → ${trascinata}`);
  await fuoco('[data-registro="hazard"] [data-divisore]');
  await premi(TASTI.Sinistra);
  const conTasto = await larghezza();
  assert.ok(conTasto > trascinata, `and grew with the arrow key: ${trascinata} → ${conTasto}`);
  await p.ricarica();
  await p.vai("hazards");
  await p.apriRiga("hazard", scelto.id);
  const ricordata = await larghezza();
  assert.ok(Math.abs(ricordata - conTasto) <= 3, `the split is remembered: ${conTasto} → ${ricordata}`);

  // ---- A long list: its first rows drawn ahead of the rest, then every row there to
  // search and scroll to. The page's readings of list texts are recorded to see both.
  const lunga = 400;
  const testoLungo = "Loss of containment through the mechanical seal of the transfer pump. ".repeat(10);
  const lunghe = [];
  for (let i = 0; i < lunga; i += 50) {
    const lotto = [];
    for (let n = i + 1; n <= Math.min(lunga, i + 50); n++) {
      const dati = {
        hazard_id: `HZ${String(n).padStart(3, "0")}-B99`,
        title: `lunga-elenco ${n}`,
        description: testoLungo,
        category_id: piuAlta[0].id,
        severity: 1 + (n % 5),
        likelihood: 1,
      };
      lotto.push(p.ok("entita_crea", { tabella: "hazard", dati }));
    }
    lunghe.push(...(await Promise.all(lotto)));
  }
  await p.vai("dashboard");
  await p.script(`
    const leggi = JSON.parse;
    window.__letture = [];
    JSON.parse = function (t, ...resto) {
      if (typeof t === "string" && t.startsWith("[") && t.length > 10000) window.__letture.push(t.length);
      return leggi.call(this, t, ...resto);
    };
    return null;`);
  await p.vai("hazards");
  await p.cerca("hazard", `lunga-elenco ${lunga - 3}`);
  const trovata = await p.attendiRighe("hazard", (r) => r.length === 1, "the search through every row");
  assert.equal(trovata[0].id, String(lunghe[lunga - 4].id), "the row searched for");
  const letture = await p.script("return window.__letture;");
  // The first rows, then the rest in parts: never the whole answer in one reading.
  const intera = await p.script(
    "return JSON.stringify(arguments[0]).length;",
    await p.ok("entita_elenco", { tabella: "hazard", filtri: {} }),
  );
  assert.ok(letture.length >= 2, `the first rows, then the rest: ${JSON.stringify(letture)}`);
  assert.ok(Math.max(...letture) < intera * 0.75, `no reading of the whole list (${intera}): ${JSON.stringify(letture)}`);
  const lette = letture.reduce((a, n) => a + n, 0);
  assert.ok(Math.abs(lette - intera) < intera * 0.02, `the parts make the list (${intera}): ${JSON.stringify(letture)}`);
  await p.cerca("hazard", "");
  await p.script(
    "const s = document.querySelector('[data-registro=\"hazard\"] .overflow-auto'); s.scrollTop = s.scrollHeight; return null;",
  );
  await p.attendiRighe("hazard", (r) => r.some((x) => x.id === String(lunghe[lunga - 1].id)), "the last row, scrolled to");

  // ---- What the long list says while it arrives. The page records every text its empty
  // row shows, and types a search the moment the search box is there: before the first
  // answer and while only the first rows are in, the list says it is loading; "No items
  // yet." never shows; the search then finds its row among all of them.
  await p.vai("dashboard");
  await p.attendiAssente("the register left", '[data-registro="hazard"]');
  await p.script(
    `
    const cercata = arguments[0];
    window.__vuote = [];
    window.__occupata = false;
    let scritta = false;
    const osserva = new MutationObserver(() => {
      const registro = document.querySelector('[data-registro="hazard"]');
      if (!registro) return;
      if (registro.querySelector("[aria-busy]")) window.__occupata = true;
      const vuota = registro.querySelector("[data-vuota]");
      const testo = vuota ? vuota.textContent : null;
      if (testo !== null && window.__vuote[window.__vuote.length - 1] !== testo) window.__vuote.push(testo);
      const campo = registro.querySelector('input[name="ricerca"]');
      if (campo && !scritta) {
        scritta = true;
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(campo, cercata);
        campo.dispatchEvent(new Event("input", { bubbles: true }));
      }
      if (registro.querySelectorAll("[data-riga]").length === 1 && !registro.querySelector("[aria-busy]")) osserva.disconnect();
    });
    osserva.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
    return null;`,
    `lunga-elenco ${lunga - 7}`,
  );
  await p.vai("hazards");
  const cercataOra = await p.attendiRighe("hazard", (r) => r.length === 1, "the search typed before the list came");
  assert.equal(cercataOra[0].id, String(lunghe[lunga - 8].id), "the row searched for, typed before the list came");
  const vuote = await p.script("return window.__vuote;");
  assert.deepEqual(vuote, ["Loading…"], "what the empty list said while its rows arrived");
  assert.equal(await p.script("return window.__occupata;"), true, "the list said it was busy");
  assert.equal(await p.script("return document.querySelector('[data-registro=\"hazard\"] [aria-busy]');"), null);

  assert.deepEqual(await p.errori(), [], "no error notice");
  await b.chiudiProgramma(s);
});
