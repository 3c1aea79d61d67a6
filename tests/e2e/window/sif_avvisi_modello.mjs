// End-to-end test of the results panel's model warnings in the real window: a high-demand
// 1oo2 whose PFH is below the standard's figure for its exposure time, and a 1oo2 whose
// devices carry detected failures, each with its warnings beside the figures on the
// Calculation tab (the subsystem's PFH against B.3.3.2, the SIF's SIL against the
// standard's, the extended model's figure), in English and Italian; the subsystem table
// names its column t.
import assert from "node:assert/strict";
import { eseguiProva } from "./banco.mjs";
import { nuovoProgetto, pagina } from "./registri_comune.mjs";

await eseguiProva(
  "real window: the Calculation tab warns where the simplified model leaves out what was entered",
  async (b) => {
    const s = await b.avviaProgramma();
    const p = pagina(b, s);
    await nuovoProgetto(b, s, p, "AVV-1");
    const crea = async (tabella, dati) =>
      (await p.ok("entita_crea", { tabella, dati })).id;
    // One sensor and one logic solver of 0.001 FIT and two final elements in 1oo2, β 2 %, T1
    // 12 months, MTTR 8 h; every device with the diagnostic interval t.
    const sif = async (codice, t, valvola) => {
      const id = await crea("sif", {
        sif_id: codice,
        title: codice,
        sil_target: 2,
        demand_mode: "high",
        proof_test_interval: 12,
        mttr_hours: 8,
        output_voting: "1oo2",
        output_beta_factor: 0.02,
        output_beta_d: 0.02,
      });
      for (const [tipo, quante, dati] of [
        ["input", 1, { pfh_value_hdm: 1e-12 }],
        ["logic", 1, { pfh_value_hdm: 1e-12 }],
        ["output", 2, valvola],
      ]) {
        const device = await crea("device", {
          device_type: tipo,
          manufacturer: "Acme",
          model: `${tipo}-${codice}`,
          sil_capable: 3,
          test_interval: 12,
          diagnostic_test_interval_hours_hdm: t,
          ...dati,
        });
        await crea("sif_device", {
          sif_id: id,
          device_id: device,
          subsystem: tipo,
          quantity: quante,
        });
      }
      return id;
    };
    // t = 8 h where the standard exposes undetected failures for T1/2 + MTTR = 4328 h.
    const breve = await sif("SIF001", 8, { pfh_value_hdm: 2.5e-6 });
    // Detected failures: λDU 5e-7 /h, λDD 4500 FIT, t = 4328 h.
    const rilevati = await sif("SIF002", 4328, {
      pfh_value_hdm: 5e-7,
      lambda_dd: 4500,
    });
    // Low demand, sensors in 2oo2 of unlike channels: A of 1,300 FIT every 24 months and B of
    // 10 FIT every 3 months, β 5 %, no SIF interval: the program's mean channel reads SIL 2,
    // the two channels in series SIL 1.
    const coppia = await crea("sif", {
      sif_id: "SIF003",
      title: "SIF003",
      sil_target: 2,
      demand_mode: "low",
      input_voting: "2oo2",
      input_beta_factor: 0.05,
    });
    for (const [tipo, modello, lambda_du, test_interval] of [
      ["input", "A", 1300, 24],
      ["input", "B", 10, 3],
      ["logic", "PLC", 0.001, 12],
      ["output", "XV", 0.001, 12],
    ]) {
      const device = await crea("device", {
        device_type: tipo,
        manufacturer: "Acme",
        model: `${modello}-SIF003`,
        sil_capable: 3,
        lambda_du,
        test_interval,
      });
      await crea("sif_device", { sif_id: coppia, device_id: device, subsystem: tipo });
    }
    await p.ricarica();

    const calcolo = async (id) => {
      // From a SIF's detail, back to the list first.
      if ((await b.testoDi(s, '[data-azione="indietro"]')) !== null) await p.clic('[data-azione="indietro"]');
      await p.vai("sifs");
      await p.apriRiga("sif", id);
      await p.clic('[data-scheda="calculation"]');
      await p.attendiCss(
        "the results panel",
        "[data-scheda-calcolo]:not([data-aggiornamento]) [data-pannello-risultati]",
      );
    };
    const voci = (css) =>
      p.script(
        `return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);`,
        [css],
      );

    await calcolo(breve);
    assert.deepEqual(await voci("[data-avviso-esposizione] li"), [
      "Final elements (1oo2): PFH 5.01E-08 1/h, SIL 3, with t = 8 h, the devices' \"Exposure time t = T1/2 + MTTR, " +
        'high demand (h)"; IEC 61508-6 B.3.3.2.2 gives 1.02E-07 1/h, SIL 2, for the same data (λDU 2.50E-06 1/h, ' +
        "λDD 0 1/h, β 0.02, βD 0.02), with each earlier failure down for t_CE = 4,328 h (T1 = 8,640 h, MRT = MTTR = " +
        "8 h; the j-th down time is (λDU/λD)·(T1/(j+1) + MRT) + (λDD/λD)·MTTR, λD = λDU + λDD). The PFH is " +
        "underestimated: enter t = 4328 h to get the standard's figure.",
    ]);
    // The SIF reads SIL 3 where the standard gives SIL 2: both figures, both SILs.
    assert.match(
      await b.testoDi(s, "[data-avviso-norma] [data-sif]"),
      /^PFH 5\.01E-08 1\/h, SIL 3 by probability; IEC 61508-6 Annex B gives 1\.02E-07 1\/h, SIL 2, for the same data\./,
    );
    assert.equal(await b.testoDi(s, "[data-avviso-ipotesi]"), null);
    // The subsystem table's column holds t, and says so.
    const intestazioni = await voci("[data-tabella-sottosistemi] th");
    assert.ok(
      intestazioni.includes("t, high demand (h)"),
      intestazioni.join(" | "),
    );
    assert.ok(!intestazioni.includes("MTTR (h)"));

    await calcolo(rilevati);
    assert.deepEqual(await voci("[data-avviso-ipotesi] li"), [
      "Final elements (1oo2): dangerous detected failures on redundant channels (Acme output-SIF002: λDD 4,500 FIT); " +
        "the simplified PFH assumes none and leaves out their common cause βD·λDD and their repair time.",
      "Extended model on the same SIF: PFH 1.02E-07 1/h, SIL 2 by probability (simplified model: 1.21E-08 1/h, SIL 3). " +
        "The figures stored and shown are the simplified model's.",
    ]);
    // The standard's figure counts the detected failures: t_CE = 0.1·4328 + 0.9·8 = 440 h.
    const [esposizione] = await voci("[data-avviso-esposizione] li");
    assert.match(esposizione, /PFH 1\.21E-08 1\/h, SIL 3, with t = 4,328 h/);
    assert.match(esposizione, /gives 1\.02E-07 1\/h, SIL 2, for the same data/);
    assert.match(esposizione, /t_CE = 440 h/);
    // The t that would reach the standard's figure lies beyond the proof-test interval: no t
    // is advised, and the warning says what to claim instead.
    assert.match(esposizione, /No t up to the proof-test interval \(T1 = 8,640 h\) brings this PFH up to the standard's/);
    assert.match(esposizione, /Claim the standard's figure, 1\.02E-07 1\/h, SIL 2, or use the extended model\./);
    assert.doesNotMatch(esposizione, /enter t =/);

    // A group that one failure defeats is compared as a series, each channel on its own.
    await calcolo(coppia);
    assert.match(
      await b.testoDi(s, "[data-avviso-norma] [data-sif]"),
      /^PFDavg 6\.21E-03, SIL 2 by probability; IEC 61508-6 Annex B gives 1\.13E-02, SIL 1, for the same data\./,
    );
    assert.equal(
      await b.testoDi(s, '[data-avviso-norma] [data-sottosistema="input"]'),
      "Input (2oo2): 6.21E-03 by the program, 1.13E-02 by IEC 61508-6 B.3.2.2.3. A 2oo2 group fails on one " +
        "channel, so the standard's figure sums its channels as a series, each with its own rates and proof-test " +
        "interval; the program's takes their mean rate and mean interval for every channel.",
    );
    await calcolo(rilevati);

    // In Italian, the same warning in the page's language.
    await p.clic('select[name="lingua"] option[value="it"]');
    await b.attendi("the page in Italian", 20_000, async () =>
      (await p.script("return document.documentElement.lang;")) === "it"
        ? true
        : undefined,
    );
    await b.attendi("the Italian warning", 20_000, async () => {
      const [prima] = await voci("[data-avviso-ipotesi] li");
      return prima?.startsWith(
        "Elementi finali (1oo2): guasti pericolosi rilevati",
      )
        ? true
        : undefined;
    });
    assert.match(
      await b.testoDi(s, "[data-avviso-ipotesi] [data-esteso]"),
      /^Modello esteso sulla stessa SIF: PFH 1,02E-07 1\/h, SIL 2 per probabilità/,
    );
    assert.match(
      await b.testoDi(s, "[data-avviso-norma] [data-sif]"),
      /^PFH 1,21E-08 1\/h, SIL 3 per probabilità; IEC 61508-6 Allegato B dà 1,02E-07 1\/h, SIL 2/,
    );
    assert.match(
      await b.testoDi(s, "[data-avviso-esposizione] li"),
      /Nessun t fino all'intervallo di proof test \(T1 = 8\.640 h\)/,
    );

    await calcolo(coppia);
    await b.attendi("the Italian comparison", 20_000, async () =>
      (await b.testoDi(s, '[data-avviso-norma] [data-sottosistema="input"]'))?.startsWith("Ingressi (2oo2)")
        ? true
        : undefined,
    );
    assert.match(
      await b.testoDi(s, '[data-avviso-norma] [data-sottosistema="input"]'),
      /Un gruppo 2oo2 si guasta su un solo canale, quindi il valore della norma ne somma i canali come una serie/,
    );

    await b.chiudiProgramma(s);
  },
);
