// End-to-end test of the example-project dialog in the real window: the example created
// in English and in Italian through the start screen's dialog, the system's save dialog
// answered by keys, the result shown in the interface language, then the sign-in.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { eseguiProva } from "./banco.mjs";
import { tastiDi } from "./libreria_comune.mjs";
import { pagina } from "./registri_comune.mjs";

await eseguiProva(
  "real window: the example project created through its dialog in English and Italian",
  async (b) => {
    const s = await b.avviaProgramma();
    const p = pagina(b, s);
    const casi = [
      ["en", "Choose where to save the example project", "EX-EN.velmaro", /created: the example is the first saved version/, "Contents"],
      ["it", "Scegli dove salvare il progetto di esempio", "EX-IT.velmaro", /creato: l'esempio è la prima versione salvata/, "Contenuto"],
    ];
    for (const [lingua, titolo, nome, fatto, contenuto] of casi) {
      await p.ok("imposta_preferenze", { lingua });
      await p.ricarica();
      await b.attendiSchermata(s, "iniziale");
      await p.clic('[data-azione="esempio"]');
      await p.clic('[data-azione="crea-esempio"]');
      await b.tastiInFinestra(titolo, "ctrl+a", ...tastiDi(nome), "Return");
      await b.attendi("the example's result", 90_000, async () =>
        (await p.presente("[data-esito-esempio]")) ? true : undefined,
      );
      assert.match(await b.testoDi(s, "[data-testo=fatto]"), fatto);
      assert.ok((await b.testoDi(s, "[data-esito-esempio]")).includes(contenuto));
      assert.ok((await b.testoDi(s, "[data-utenti-senza-password]")).length > 0);
      const righe = await p.script("return document.querySelectorAll('[data-tabella]').length;");
      assert.ok(righe > 10, `${righe} count rows`);
      assert.ok(fs.existsSync(path.join(b.cartella, nome)), nome);
      await p.clic('[data-azione="vai-accesso"]');
      await b.attendiSchermata(s, "accesso");
      await p.ok("progetto_chiudi", {});
    }
    await p.ricarica();
    await b.attendiSchermata(s, "iniziale");
    await b.chiudiProgramma(s);
  },
  { limiteMs: 220_000 },
);
