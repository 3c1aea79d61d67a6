// End-to-end test of a long session paced as a person works: the IEC guide read in its
// help window in English and, after a language switch, in Italian, section by section
// from its contents; then the example project created from the main window through the
// system's save dialog, left open a while as a person choosing a name would. The program
// must stay alive a minute after the save, both windows still answering.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { eseguiProva } from "./banco.mjs";
import { tastiDi } from "./libreria_comune.mjs";

// The sections read, in the order read, by their numbers.
const LETTURE = { en: ["2.6", "8.2", "9.2", "9.4", "5.7"], it: ["2.6", "9.15", "14.3", "3.3", "5.8"] };

await eseguiProva(
  "real window: the IEC guide read in two languages, then the example project created; alive a minute later",
  async (b) => {
    const s = await b.avviaProgramma();
    await b.attendiSchermata(s, "iniziale");
    const principale = await b.richiesta("GET", `/session/${s}/window`);
    const pidProgramma = Number(fs.readFileSync(path.join(b.cartella, "pid"), "utf8").trim());
    // A person's pause: reading, moving the pointer.
    const legge = (ms = 1500) => b.pausa(ms);

    await b.clic(s, '[data-schermata="iniziale"] [data-aiuto="guida-iec"]');
    const guida = await b.attendiFinestraNuova(s, [principale]);
    await b.passaA(s, guida);

    // The contents' anchor of a chapter or section whose number is `numero` ("9.15" has
    // the anchor "915-…", chapter "9" the anchor "9-…").
    const ancora = (numero) =>
      b.attendi(`${numero} in the contents`, 20_000, async () =>
        (await b.script(
          s,
          `const e = Array.from(document.querySelectorAll("nav [data-ancora]"))
             .find((x) => x.getAttribute("data-ancora").startsWith(arguments[0]));
           return e ? e.getAttribute("data-ancora") : null;`,
          [`${numero.replace(".", "")}-`],
        )) ?? undefined,
      );
    // Opens a section as a reader does: its chapter in the contents, then the section,
    // which comes to the top of the page.
    const apri = async (numero) => {
      await b.clic(s, `nav [data-ancora="${await ancora(numero.split(".")[0])}"]`);
      await legge(1000);
      const sezione = await ancora(numero);
      await b.clic(s, `nav [data-ancora="${sezione}"]`);
      await b.attendi(`${numero} at the top`, 20_000, async () => {
        const distanza = await b.script(
          s,
          `const zona = document.querySelector("main.doc-scorrimento");
           const h = document.getElementById(arguments[0]);
           return h ? h.getBoundingClientRect().top - zona.getBoundingClientRect().top : null;`,
          [sezione],
        );
        return distanza !== null && Math.abs(distanza) < 40 ? true : undefined;
      });
      await legge();
    };
    const lingua = (l) =>
      b.attendi(`the guide in ${l}`, 30_000, async () =>
        (await b.script(
          s,
          `const v = document.querySelector("[data-schermata='aiuto']");
           return v !== null && v.getAttribute("data-lingua") === arguments[0] &&
             document.querySelectorAll("article.doc-corpo h2").length === 18;`,
          [l],
        ))
          ? true
          : undefined,
      );

    await lingua("en");
    for (const numero of LETTURE.en) await apri(numero);
    await b.clic(s, 'select[name="lingua-aiuto"] option[value="it"]');
    await lingua("it");
    await legge(3000);
    for (const numero of LETTURE.it) await apri(numero);

    // Back to the main window: the example project, its save dialog left open a while.
    await b.passaA(s, principale);
    await legge();
    await b.clic(s, '[data-azione="esempio"]');
    await legge();
    await b.clic(s, '[data-azione="crea-esempio"]');
    const titolo = "Choose where to save the example project";
    await b.tastiInFinestra(titolo, "End");
    await b.pausa(15_000);
    const nome = "ESEMPIO.velmaro";
    for (const tasto of ["ctrl+a", ...tastiDi(nome)]) {
      await b.tastiInFinestra(titolo, tasto);
    }
    await legge();
    await b.tastiInFinestra(titolo, "Return");
    await b.attendi("the example's result", 90_000, async () =>
      (await b.script(s, "return document.querySelector('[data-esito-esempio]') !== null;")) ? true : undefined,
    );
    assert.ok(fs.existsSync(path.join(b.cartella, nome)), nome);

    // A minute later the program is alive and both windows answer.
    await b.pausa(60_000);
    assert.doesNotThrow(() => process.kill(pidProgramma, 0), "the program is alive");
    assert.deepEqual(await b.invoca(s, "versione", {}), { ok: "0.1.0" });
    await b.passaA(s, guida);
    assert.equal(await b.script(s, "return document.querySelector(\"[data-schermata='aiuto']\") !== null;"), true);
    await b.passaA(s, principale);
    await b.chiudiProgramma(s);
  },
  { limiteMs: 360_000 },
);
