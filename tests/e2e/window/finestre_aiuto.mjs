// End-to-end test of the help windows through the real shell, with the pages' own bridge
// calls (the ones the help-window opener makes):
//
//   node finestre_aiuto.mjs --app <velmaro> --driver <WebKitWebDriver> --xvfb <Xvfb>
//
// Checks: the shell lists the open windows by label; a window is created with the
// opener's address, title, size and minimum size; an event sent from the main window
// reaches the listeners of the help window with its data intact (quotes, backslashes,
// "</script>", non-ASCII), a throwing listener does not stop the others and a stopped one
// gets nothing; events to an absent window, with a name that is not a plain short name,
// or to a window without grants are refused; restore and focus answer null; a help
// window creates and steers the other one; a window with another label is refused every
// shell operation but runs the application's commands; a closed window leaves the list.
import assert from "node:assert/strict";
import { eseguiProva } from "./banco.mjs";

// What a page's listeners have received, and the errors reported in it.
const REGISTRA_ASCOLTI = `
  window.__ricevuti = { eco: [], vai: [], errori: [] };
  window.addEventListener("error", (e) => { window.__ricevuti.errori.push(e.message); e.preventDefault(); });
  window.__vlm.ascolta("prova:eco", () => { throw new Error("listener fault"); });
  window.__smettiEco = window.__vlm.ascolta("prova:eco", (d) => window.__ricevuti.eco.push(d));
  window.__vlm.ascolta("aiuto:vai", (d) => window.__ricevuti.vai.push(d));
  return null;`;

const ricevuti = (b, s) => b.script(s, "return window.__ricevuti;");

// The options with which the opener creates a help window.
function opzioniAiuto(doc, lingua, titolo, ancora) {
  return {
    etichetta: doc,
    indirizzo: `index.html?doc=${doc}&lang=${lingua}${ancora === undefined ? "" : `#${encodeURIComponent(ancora)}`}`,
    titolo,
    larghezza: 1100,
    altezza: 800,
    larghezzaMinima: 640,
    altezzaMinima: 480,
    ridimensionabile: true,
  };
}

// A payload that would break a script if the shell spliced it into script source.
const DATI_DIFFICILI = {
  testo: 'virgolette " e \' apici ` barre \\ \\\\ \\u0041 </script><script>window.__iniettato = 1</script> ${x}',
  lingue: "è à ü ß Ωμέγα 日本語 🙂 \u2028\u2029 fine",
  controllo: "\n\r\t\u0000\u001f",
  numeri: [0, -1, 2.5, -3e-7, 12345678901234, 1e300],
  nulli: [null, true, false, "", {}, []],
  annidato: { a: { b: { c: ["d"] } } },
};

await eseguiProva(
  "help windows: list, create with the opener's options, events with intact data between windows, restore and focus, refusals checked",
  async (b) => {
    const s = await b.avviaProgramma();
    await b.attendiSchermata(s, "iniziale");
    const principale = await b.richiesta("GET", `/session/${s}/window`);

    // Only the main window is open; nothing can be steered that is not there.
    assert.deepEqual(await b.invoca(s, "finestra:elenco", {}), { ok: ["main"] });
    for (const [op, args] of [
      ["finestra:emetti", { etichetta: "manuale", evento: "aiuto:vai", dati: { lingua: "en" } }],
      ["finestra:ripristina", { etichetta: "manuale" }],
      ["finestra:fuoco", { etichetta: "manuale" }],
      ["finestra:fuoco", {}],
    ]) {
      const atteso = `no window labelled ${args.etichetta ?? ""}`;
      assert.deepEqual(await b.invoca(s, op, args), { err: atteso }, `${op} ${JSON.stringify(args)}`);
    }

    // The manual's window, as the opener creates it.
    const ancora = "5.1 Dati & più";
    assert.deepEqual(
      await b.invoca(s, "finestra:crea", opzioniAiuto("manuale", "en", "User manual — Velmaro", ancora)),
      { ok: null },
    );
    assert.deepEqual(await b.invoca(s, "finestra:elenco", {}), { ok: ["main", "manuale"] });
    const manuale = await b.attendiFinestraNuova(s, [principale]);
    await b.passaA(s, manuale);
    assert.equal(
      await b.richiesta("GET", `/session/${s}/url`),
      "velmaro://app/index.html?doc=manuale&lang=en#5.1%20Dati%20%26%20pi%C3%B9",
    );
    const rett = await b.richiesta("GET", `/session/${s}/window/rect`);
    assert.ok(rett.width >= 1100 && rett.height >= 800, `window size ${JSON.stringify(rett)}`);
    // Its minimum size holds against a smaller one.
    try {
      await b.richiesta("POST", `/session/${s}/window/rect`, { width: 300, height: 200 });
    } catch {
      // The driver may answer before the window has its new size.
    }
    const ridotta = await b.attendi("the resized window", 10_000, async () => {
      const r = await b.richiesta("GET", `/session/${s}/window/rect`);
      return r.width < 1100 || r.height < 800 ? r : undefined;
    });
    assert.ok(ridotta.width >= 640 && ridotta.height >= 480, `window size ${JSON.stringify(ridotta)}`);

    // The bridge object cannot be replaced or changed by the page.
    assert.deepEqual(
      await b.script(
        s,
        `const prima = window.__vlm; try { window.__vlm = {}; } catch {}
         try { prima.consegna = null; } catch {}
         return [window.__vlm === prima, Object.isFrozen(prima), typeof prima.consegna,
           Object.getOwnPropertyDescriptor(window, "__vlm").configurable];`,
      ),
      [true, true, "function", false],
    );
    await b.script(s, REGISTRA_ASCOLTI);

    // From the main window: the events reach the help window's listeners.
    await b.passaA(s, principale);
    assert.deepEqual(
      await b.invoca(s, "finestra:emetti", { etichetta: "manuale", evento: "prova:eco", dati: DATI_DIFFICILI }),
      { ok: null },
    );
    assert.deepEqual(
      await b.invoca(s, "finestra:emetti", { etichetta: "manuale", evento: "aiuto:vai", dati: { lingua: "en" } }),
      { ok: null },
    );
    // Without data the listeners get null.
    assert.deepEqual(await b.invoca(s, "finestra:emetti", { etichetta: "manuale", evento: "prova:eco" }), { ok: null });
    assert.deepEqual(await b.invoca(s, "finestra:ripristina", { etichetta: "manuale" }), { ok: null });
    assert.deepEqual(await b.invoca(s, "finestra:fuoco", { etichetta: "manuale" }), { ok: null });
    for (const evento of ["", "con spazio", "a".repeat(65), "x');alert(1);('", "è", 5, null]) {
      assert.deepEqual(
        await b.invoca(s, "finestra:emetti", { etichetta: "manuale", evento, dati: 1 }),
        { err: "invalid event name" },
        JSON.stringify(evento),
      );
    }

    await b.passaA(s, manuale);
    const primi = await b.attendi("the events in the help window", 10_000, async () => {
      const r = await ricevuti(b, s);
      return r.eco.length === 2 && r.errori.length === 2 ? r : undefined;
    });
    assert.deepEqual(primi.eco, [DATI_DIFFICILI, null]);
    assert.deepEqual(primi.vai, [{ lingua: "en" }]);
    assert.equal(primi.errori.length, 2, JSON.stringify(primi.errori));
    for (const e of primi.errori) assert.match(e, /listener fault/);
    assert.equal(await b.script(s, "return window.__iniettato === undefined;"), true);
    // A stopped listener gets nothing more; the others still do.
    await b.script(s, "window.__smettiEco(); return null;");

    // A help window steers the other one: it creates it and sends it events.
    assert.deepEqual(await b.invoca(s, "finestra:elenco", {}), { ok: ["main", "manuale"] });
    assert.deepEqual(
      await b.invoca(s, "finestra:crea", opzioniAiuto("guida-iec", "en", "IEC 61508 / 61511 guide — Velmaro")),
      { ok: null },
    );
    const guida = await b.attendiFinestraNuova(s, [principale, manuale]);
    await b.passaA(s, guida);
    assert.equal(await b.richiesta("GET", `/session/${s}/url`), "velmaro://app/index.html?doc=guida-iec&lang=en");
    await b.script(s, REGISTRA_ASCOLTI);
    await b.passaA(s, manuale);
    assert.deepEqual(await b.invoca(s, "finestra:elenco", {}), { ok: ["guida-iec", "main", "manuale"] });
    const vai = { lingua: "en", ancora: "58-lopa" };
    assert.deepEqual(await b.invoca(s, "finestra:emetti", { etichetta: "guida-iec", evento: "aiuto:vai", dati: vai }), {
      ok: null,
    });
    assert.deepEqual(await b.invoca(s, "finestra:ripristina", { etichetta: "guida-iec" }), { ok: null });
    assert.deepEqual(await b.invoca(s, "finestra:fuoco", { etichetta: "guida-iec" }), { ok: null });
    // And it may send events to itself and to the main window.
    assert.deepEqual(await b.invoca(s, "finestra:emetti", { etichetta: "manuale", evento: "prova:eco", dati: 2 }), {
      ok: null,
    });
    assert.deepEqual(await b.invoca(s, "finestra:emetti", { etichetta: "main", evento: "prova:eco", dati: 3 }), {
      ok: null,
    });
    const dopo = await ricevuti(b, s);
    assert.deepEqual(dopo.eco, [DATI_DIFFICILI, null]);
    assert.equal(dopo.errori.length, 3);
    await b.passaA(s, guida);
    assert.deepEqual(
      await b.attendi("the event in the guide's window", 10_000, async () => {
        const r = await ricevuti(b, s);
        return r.vai.length > 0 ? r.vai : undefined;
      }),
      [vai],
    );

    // A window with another label: no shell operation at all, but the application's commands.
    await b.passaA(s, principale);
    assert.deepEqual(await b.invoca(s, "finestra:crea", { etichetta: "altra", indirizzo: "index.html?doc=manuale" }), {
      ok: null,
    });
    const altra = await b.attendiFinestraNuova(s, [principale, manuale, guida]);
    assert.deepEqual(
      await b.invoca(s, "finestra:emetti", { etichetta: "altra", evento: "aiuto:vai", dati: { lingua: "en" } }),
      { err: "window altra receives no events" },
    );
    await b.passaA(s, altra);
    for (const [op, args] of [
      ["finestra:elenco", {}],
      ["finestra:emetti", { etichetta: "main", evento: "prova:eco", dati: 1 }],
      ["finestra:ripristina", { etichetta: "main" }],
      ["finestra:fuoco", { etichetta: "main" }],
      ["finestra:crea", { etichetta: "altra2", indirizzo: "index.html" }],
      ["finestra:titolo", { titolo: "x" }],
      ["opener:apri_url", { url: "https://example.com/" }],
      ["dialog:messaggio", { message: "x" }],
    ]) {
      assert.deepEqual(await b.invoca(s, op, args), { err: `${op} not allowed on window altra` }, op);
    }
    assert.deepEqual(await b.invoca(s, "versione", {}), { ok: "0.1.0" });

    // A closed window leaves the list and can no longer be steered.
    await b.richiesta("DELETE", `/session/${s}/window`);
    await b.passaA(s, manuale);
    await b.richiesta("DELETE", `/session/${s}/window`);
    await b.passaA(s, principale);
    assert.deepEqual(await b.invoca(s, "finestra:elenco", {}), { ok: ["guida-iec", "main"] });
    assert.deepEqual(
      await b.invoca(s, "finestra:emetti", { etichetta: "manuale", evento: "aiuto:vai", dati: { lingua: "en" } }),
      { err: "no window labelled manuale" },
    );
    assert.deepEqual(await b.invoca(s, "finestra:fuoco", { etichetta: "guida-iec" }), { ok: null });

    await b.chiudiProgramma(s);
  },
);
