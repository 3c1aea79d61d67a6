// End-to-end test of the SIF screen on the example project in the real window, in English
// and in Italian: the help of "Detected failures trip the process" opens on the pointer
// with its catalogue text; SIF001's results state which assumption on detected failures
// the comparison with IEC 61508-6 used, with the standard's figure under it; SIF005's
// results say that no t up to the proof-test interval reaches the standard's PFH, and
// advise no t beyond that interval.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { eseguiProva } from "./banco.mjs";
import { PASSWORD_ADMIN, pagina } from "./registri_comune.mjs";

const catalogo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../ui/src/catalogo");
const aiuto = (lingua) =>
  JSON.parse(fs.readFileSync(path.join(catalogo, lingua, "aiuto_campi.json"), "utf8"))["help.sif.detected_failures_trip"];

// The exponent form of the interface: mantissa with two decimals (a comma in Italian), E, sign, two digits.
function esponente(v, lingua) {
  const [m, e] = v.toExponential(2).split("e");
  const n = Number(e);
  return `${lingua === "it" ? m.replace(".", ",") : m}E${n < 0 ? "-" : "+"}${String(Math.abs(n)).padStart(2, "0")}`;
}

const CASI = [
  {
    lingua: "en",
    etichetta: "Help: Detected failures trip the process",
    ipotesi: (v, sil) =>
      `assumes that detected failures trip the process ("Detected failures trip the process": Yes), so their repair time does not expose the demand: the standard gives ${v}, SIL ${sil}.`,
    oltre: "No t up to the proof-test interval (T1 = 8,640 h) brings this PFH up to the standard's",
    dichiara: (v, sil) => `Claim the standard's figure, ${v} 1/h, SIL ${sil}, or use the extended model.`,
    consiglio: /enter t = ([0-9.,]+) h/g,
  },
  {
    lingua: "it",
    etichetta: "Aiuto: I guasti rilevati portano allo stato sicuro",
    ipotesi: (v, sil) =>
      `assume che i guasti rilevati portino il processo allo stato sicuro («I guasti rilevati portano allo stato sicuro»: Sì), quindi il loro tempo di riparazione non espone la domanda: la norma dà ${v}, SIL ${sil}.`,
    oltre: "Nessun t fino all'intervallo di proof test (T1 = 8.640 h) porta questa PFH al valore della norma",
    dichiara: (v, sil) => `Dichiara il valore della norma, ${v} 1/h, SIL ${sil}, oppure usa il modello esteso.`,
    consiglio: /inserisci t = ([0-9.,]+) h/g,
  },
];

await eseguiProva(
  "real window: the example's SIFs state the detected-failure assumption and no advised t beyond T1, with the field's help",
  async (b) => {
    const s = await b.avviaProgramma();
    const p = pagina(b, s);
    await b.attendiSchermata(s, "iniziale");
    for (const caso of CASI) {
      const { lingua } = caso;
      const percorso = path.join(b.cartella, `esempio-${lingua}.velmaro`);
      await p.ok("imposta_preferenze", { lingua });
      await p.ok("progetto_crea_esempio", { percorso, lingua });
      await p.ok("progetto_chiudi", {});
      await p.ok("progetto_apri", { percorso });
      await p.ok("accedi", { uid: "admin", password: PASSWORD_ADMIN });
      await p.ok("cambia_password", { attuale: PASSWORD_ADMIN, nuova: "Esempio-sif-7" });
      await p.ricarica();
      await b.attendiSchermata(s, "guscio");
      const sifs = await p.ok("entita_elenco", { tabella: "sif" });
      const sif = (codice) => sifs.find((x) => x.sif_id === codice);
      const apriScheda = async (codice, scheda, attesa) => {
        await p.vai("sifs");
        if (await p.presente("[data-dettaglio-sif]")) {
          await p.clic('[data-azione="indietro"]');
          await p.attendiAssente("the SIF list", "[data-dettaglio-sif]");
        }
        await p.apriRiga("sif", sif(codice).id);
        await p.attendiCss(`the detail of ${codice}`, `[data-dettaglio-sif="${sif(codice).id}"]`);
        await p.clic(`[data-scheda="${scheda}"]`);
        await p.attendiCss(`the tab ${scheda}`, attesa);
      };
      const risultati = "[data-scheda-calcolo]:not([data-aggiornamento]) [data-pannello-risultati]";

      // The field's help: the pointer rests on its button and the text shows.
      await apriScheda("SIF001", "data", '[data-modulo="sif"]');
      // The pointer is moved off and back onto the button at each look: on a busy machine
      // the form may still move under it after the first move, and a pointer that stays
      // put sends no new hover.
      const punto = () =>
        p.script(
          `const b = [...document.querySelectorAll('[data-modulo="sif"] [data-azione="aiuto-campo"]')]
             .find((e) => e.getAttribute("aria-label") === arguments[0]);
           if (!b) return null;
           b.scrollIntoView({ block: "center" });
           const r = b.getBoundingClientRect();
           return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];`,
          caso.etichetta,
        );
      assert.ok(await punto(), `the help button "${caso.etichetta}"`);
      const testoAiuto = await b.attendi("the help's text", 20_000, async () => {
        const mostrato = await p.script('const t = document.querySelector("[role=tooltip]"); return t ? t.textContent : null;');
        if (mostrato) return mostrato;
        const [x, y] = await punto();
        await b.richiesta("POST", `/session/${s}/actions`, {
          actions: [
            {
              type: "pointer",
              id: "mouse",
              parameters: { pointerType: "mouse" },
              actions: [
                { type: "pointerMove", origin: "viewport", x: 5, y: 5 },
                { type: "pointerMove", origin: "viewport", x, y },
              ],
            },
          ],
        });
        return undefined;
      });
      assert.equal(testoAiuto, aiuto(lingua));
      await b.richiesta("POST", `/session/${s}/actions`, {
        actions: [
          {
            type: "pointer",
            id: "mouse",
            parameters: { pointerType: "mouse" },
            actions: [{ type: "pointerMove", origin: "viewport", x: 5, y: 5 }],
          },
        ],
      });
      await b.richiesta("DELETE", `/session/${s}/actions`);

      // SIF001, low demand with detected failures: the assumption and the standard's figure.
      const rilevati = (await p.ok("sif_anteprima_calcolo", { sifId: sif("SIF001").id })).valutazione.avvisiModello
        .rilevati;
      assert.equal(rilevati.contati, false);
      await apriScheda("SIF001", "calculation", `${risultati} [data-ipotesi-rilevati]`);
      const ipotesi = await b.testoDi(s, "[data-ipotesi-rilevati] p");
      assert.ok(
        ipotesi.includes(caso.ipotesi(esponente(rilevati.valoreNormaIntervento, lingua), rilevati.silNormaIntervento)),
        ipotesi,
      );

      // SIF005, high demand: the group beyond T1 gets no t, only what to claim; any t still
      // advised lies within the proof-test interval.
      const esposizioni = (await p.ok("sif_anteprima_calcolo", { sifId: sif("SIF005").id })).valutazione.avvisiModello
        .esposizioni;
      const oltre = esposizioni.find((e) => e.motivo === "oltre_intervallo");
      assert.ok(oltre, JSON.stringify(esposizioni));
      await apriScheda("SIF005", "calculation", `${risultati} [data-avviso-esposizione]`);
      const riga = await b.testoDi(s, `[data-avviso-esposizione] li[data-sottosistema="${oltre.sottosistema}"]`);
      assert.ok(riga.includes(caso.oltre), riga);
      assert.ok(riga.endsWith(caso.dichiara(esponente(oltre.pfhStandard, lingua), oltre.silStandard)), riga);
      assert.deepEqual([...riga.matchAll(caso.consiglio)], [], riga);
      const avviso = await b.testoDi(s, "[data-avviso-esposizione]");
      for (const [, ore] of avviso.matchAll(caso.consiglio)) {
        assert.ok(Number(ore.replace(",", ".")) <= oltre.intervalloTestOre, avviso);
      }
      assert.deepEqual(await p.errori(), [], "no error notice");
      await p.ok("progetto_chiudi", {});
      await p.ricarica();
      await b.attendiSchermata(s, "iniziale");
    }
    await b.chiudiProgramma(s);
  },
  { limiteMs: 220_000 },
);
