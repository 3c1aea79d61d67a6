// End-to-end test of the help windows as a reader uses them, by clicks in the real
// window: the start screen's help button opens the manual's window once, however often
// it is clicked; a link of the manual to "guida-iec.en.md#58-lopa" opens the guide's
// window at that section and, clicked again after the reader scrolled away, steers the
// open window back there; the language selector reloads the guide in Italian from the top.
import assert from "node:assert/strict";
import { eseguiProva } from "./banco.mjs";

await eseguiProva("real window: help windows opened once, steered by links, language switch", async (b) => {
  const s = await b.avviaProgramma();
  await b.attendiSchermata(s, "iniziale");
  const principale = await b.richiesta("GET", `/session/${s}/window`);

  // The document area's scroll and where a heading stands in it (0 = at its top).
  const posizione = (ancora) =>
    b.script(
      s,
      `const zona = document.querySelector("main.doc-scorrimento");
       const h = document.getElementById(arguments[0]);
       return { scorrimento: zona.scrollTop,
                distanza: h ? h.getBoundingClientRect().top - zona.getBoundingClientRect().top : null,
                lingua: document.querySelector("[data-schermata='aiuto']").getAttribute("data-lingua"),
                titolo: document.title };`,
      [ancora],
    );
  const attendiDocumento = (documento, lingua) =>
    b.attendi(`the ${documento} in ${lingua}`, 20_000, async () =>
      (await b.script(
        s,
        `const v = document.querySelector("[data-schermata='aiuto']");
         return v !== null && v.getAttribute("data-documento") === arguments[0] &&
           v.getAttribute("data-lingua") === arguments[1] && document.querySelector("article.doc-corpo h1") !== null;`,
        [documento, lingua],
      ))
        ? true
        : undefined,
    );
  // A click on the manual's link to the guide's LOPA section, brought to the middle of the
  // document area first (the section lies far down the manual).
  const clicLopa = async () => {
    await b.script(
      s,
      'document.querySelector(\'article.doc-corpo a[href="guida-iec.en.md#58-lopa"]\').scrollIntoView({ block: "center" }); return null;',
    );
    await b.clic(s, 'article.doc-corpo a[href="guida-iec.en.md#58-lopa"]');
  };
  // The heading reached the top of the document area (headings keep a small margin).
  const attendiAncora = (ancora) =>
    b.attendi(`the heading ${ancora} at the top`, 20_000, async () => {
      const p = await posizione(ancora);
      return p.scorrimento > 0 && p.distanza !== null && Math.abs(p.distanza) < 40 ? p : undefined;
    });

  // The manual's button opens one window; a second click opens no other.
  await b.clic(s, '[data-schermata="iniziale"] [data-aiuto="manuale"]');
  const manuale = await b.attendiFinestraNuova(s, [principale]);
  await b.passaA(s, principale);
  await b.clic(s, '[data-schermata="iniziale"] [data-aiuto="manuale"]');
  await b.pausa(1500);
  assert.equal((await b.finestre(s)).length, 2, "one window for the manual");

  // In the manual (English, the interface's language), the link to the guide's LOPA
  // section opens the guide's window there.
  await b.passaA(s, manuale);
  await attendiDocumento("manuale", "en");
  assert.equal((await posizione("3-the-example-project")).titolo, "User manual — Velmaro");
  await clicLopa();
  const guida = await b.attendiFinestraNuova(s, [principale, manuale]);
  await b.passaA(s, guida);
  await attendiDocumento("guida-iec", "en");
  await attendiAncora("58-lopa");

  // The reader goes back to the top; the same link steers the open window to the section.
  await b.script(s, 'document.querySelector("main.doc-scorrimento").scrollTo(0, 0); return null;');
  await b.passaA(s, manuale);
  await clicLopa();
  await b.passaA(s, guida);
  await attendiAncora("58-lopa");
  assert.equal((await b.finestre(s)).length, 3, "one window per document");

  // The language selector reloads the guide in Italian and shows it from the top.
  await b.clic(s, 'select[name="lingua-aiuto"] option[value="it"]');
  await attendiDocumento("guida-iec", "it");
  const italiano = await b.attendi("the Italian guide at the top", 20_000, async () => {
    const p = await posizione("58-lopa");
    return p.scorrimento === 0 ? p : undefined;
  });
  assert.equal(italiano.titolo, "Guida IEC 61508 / 61511 — Velmaro");
  assert.match(await b.richiesta("GET", `/session/${s}/url`), /[?&]lang=it(&|#|$)/);

  await b.passaA(s, principale);
  await b.chiudiProgramma(s);
});
