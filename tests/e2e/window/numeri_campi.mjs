// End-to-end test of typed numbers in the real window, in English and Italian: an exponent
// field (λDU) and a plain field (operating years) of a device read a text alike, the texts a
// grouping mark makes mean two numbers a thousand apart are refused in both with the same
// question and nothing is saved, the plain decimal and exponent writings read as always;
// on a SIF's devices tab a β of 5 is refused naming the field and its range, and a β that
// reads two ways is refused before anything is sent.
import assert from "node:assert/strict";
import { eseguiProva } from "./banco.mjs";
import { nuovoProgetto, pagina } from "./registri_comune.mjs";

const LINGUE = {
  en: {
    salvato: "Saved",
    ambigui: [
      ["1,500", "“1,500” is ambiguous. Write “1500” for the thousands or “1.5” for the decimal number."],
      ["1,000", "“1,000” is ambiguous. Write “1000” for the thousands or “1” for the decimal number."],
    ],
    campi: ["λDU (FIT)", "Operating years"],
    beta: "Input β must be between 0 and 1.",
    betaAmbiguo: [
      "1,000",
      "Input β: “1,000” is ambiguous. Write “1000” for the thousands or “1” for the decimal number. Nothing has been saved.",
    ],
  },
  it: {
    salvato: "Salvato",
    ambigui: [
      ["1.500", "«1.500» è ambiguo. Scrivi «1500» per le migliaia o «1,5» per il numero decimale."],
      ["1.000", "«1.000» è ambiguo. Scrivi «1000» per le migliaia o «1» per il numero decimale."],
    ],
    campi: ["λDU (FIT)", "Anni di esercizio"],
    beta: "Il campo «β ingressi» deve essere compreso tra 0 e 1.",
    betaAmbiguo: [
      "1.000",
      "β ingressi: «1.000» è ambiguo. Scrivi «1000» per le migliaia o «1» per il numero decimale. Non è stato salvato nulla.",
    ],
  },
};

// Read alike in both languages and in both fields; no two neighbours hold the same value, so
// every save changes the row.
const CHIARI = [
  ["1.5", 1.5],
  ["1500", 1500],
  ["1,5", 1.5],
  ["120", 120],
  ["0.001", 0.001],
  ["1.5E-06", 1.5e-6],
  ["0,001", 0.001],
  ["1,5E-06", 1.5e-6],
];

await eseguiProva("real window: one reading of a typed number in every field, range refusals by name", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  await nuovoProgetto(b, s, p, "NUM-1");
  const crea = async (tabella, dati) => (await p.ok("entita_crea", { tabella, dati })).id;
  const dispositivo = await crea("device", {
    device_type: "input",
    manufacturer: "Acme",
    model: "PT-300",
    sil_capable: 2,
    lambda_du: 100,
    operational_years: 2,
  });
  const sif = await crea("sif", { sif_id: "SIF001", title: "High pressure trip", sil_target: 2 });
  await crea("sif_device", { sif_id: sif, device_id: dispositivo, subsystem: "input" });
  await p.ricarica();
  const letti = async () => {
    const r = await p.ok("entita_leggi", { tabella: "device", id: dispositivo });
    return [r.lambda_du, r.operational_years];
  };
  const erroreModulo = () =>
    b.attendi("the form's error", 20_000, async () =>
      (await p.script(`return document.querySelector('[data-modulo="device"] [data-errore]')?.textContent ?? null;`)) ?? undefined,
    );

  // ---- The device form: λDU in exponent form, the operating years plain.
  await p.vai("devices");
  await p.apriRiga("device", dispositivo);
  let salvati = [100, 2];
  for (const [lingua, c] of Object.entries(LINGUE)) {
    await p.clic(`select[name="lingua"] option[value="${lingua}"]`);
    await b.attendi(`the window in ${lingua}`, 20_000, async () =>
      (await p.script("return document.documentElement.lang;")) === lingua ? true : undefined,
    );
    for (const [testo, messaggio] of c.ambigui) {
      await p.scrivi("device", "lambda_du", testo);
      await p.scrivi("device", "operational_years", testo);
      await p.clicControllo("device", '[data-azione="salva"]');
      const errore = await erroreModulo();
      for (const campo of c.campi) assert.ok(errore.includes(`${campo}: ${messaggio}`), `${lingua}, ${campo}: ${errore}`);
      assert.deepEqual(await letti(), salvati, `${lingua}: nothing saved for ${testo}`);
      for (const col of ["lambda_du", "operational_years"]) {
        assert.equal(
          await p.script(
            `return document.querySelector('[data-modulo="device"] [data-campo="${col}"] input').getAttribute("aria-invalid");`,
          ),
          "true",
          `${lingua}: ${col} marked`,
        );
      }
    }
    for (const [testo, valore] of CHIARI) {
      await p.scrivi("device", "lambda_du", testo);
      await p.scrivi("device", "operational_years", testo);
      const n = (await p.avvisi()).length;
      await p.clicControllo("device", '[data-azione="salva"]');
      assert.equal(await p.avviso("ok", n), c.salvato, `${lingua}: ${testo}`);
      salvati = [valore, valore];
      assert.deepEqual(await letti(), salvati, `${lingua}: ${testo}`);
    }
  }

  // ---- The SIF's devices tab: β out of its range, and β that reads two ways.
  await p.clic('select[name="lingua"] option[value="en"]');
  await p.vai("sifs");
  await p.apriRiga("sif", sif);
  await p.attendiCss("the SIF's detail", "[data-dettaglio-sif]");
  await p.clic('[data-scheda="devices"]');
  await p.attendiCss("the input β", '[data-campo-beta="input"]');
  const beta = async (testo) => {
    await p.script("const e = document.querySelector(arguments[0]); e.focus(); e.select(); return null;", '[data-campo-beta="input"]');
    await b.digita(s, '[data-campo-beta="input"]', testo);
    const n = (await p.avvisi()).length;
    await p.clic('[data-pannello-sottosistema="input"] [data-azione="salva-architettura"]');
    return await p.avviso("errore", n);
  };
  for (const [lingua, c] of Object.entries(LINGUE)) {
    await p.clic(`select[name="lingua"] option[value="${lingua}"]`);
    await b.attendi(`the window in ${lingua}`, 20_000, async () =>
      (await p.script("return document.documentElement.lang;")) === lingua ? true : undefined,
    );
    assert.equal(await beta("5"), c.beta, lingua);
    assert.equal(await beta(c.betaAmbiguo[0]), c.betaAmbiguo[1], lingua);
    assert.equal((await p.ok("entita_leggi", { tabella: "sif", id: sif })).input_beta_factor, 0.05, `${lingua}: β kept`);
    // The stored β typed back: no edit is left to ask about when the language changes.
    await p.script("const e = document.querySelector(arguments[0]); e.focus(); e.select(); return null;", '[data-campo-beta="input"]');
    await b.digita(s, '[data-campo-beta="input"]', lingua === "en" ? "0.05" : "0,05");
  }
  await b.chiudiProgramma(s);
});
