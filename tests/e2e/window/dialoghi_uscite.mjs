// End-to-end test in the real window of the dialogs whose typed text went without a
// question: the workflow steps of an SRS (record review, approve, mark implemented) and of
// the overall SRS document (record review, return to draft), found from the step buttons
// the window shows, and a number in exponent form and a date typed and not yet left, in
// the dialogs of the settings' LOPA targets and of an SRS's revisions, and a device chosen
// in "Assign device" left by its form's Cancel. On every way out
// (Escape, the dialog's close button, its Cancel, a click outside it, the window's close
// button) the window asks: No keeps the dialog and the typed text, Yes leaves and nothing
// is written.
import assert from "node:assert/strict";
import { eseguiProva } from "./banco.mjs";
import { nuovoProgetto, pagina } from "./registri_comune.mjs";

const TITOLO_FINESTRA = "Velmaro Demo";

await eseguiProva(
  "real window: the workflow step dialogs and a typed number or date ask before every way out",
  async (b) => {
    const s = await b.avviaProgramma();
    const p = pagina(b, s);
    await nuovoProgetto(b, s, p, "DLG-U");
    const sif = (
      await p.ok("entita_crea", {
        tabella: "sif",
        dati: { sif_id: "SIF001", title: "Trip", sil_target: 2 },
      })
    ).id;
    const srs = await p.ok("srs_crea_da_sif", {
      sifId: sif,
      lingua: "en",
      dati: null,
    });
    await p.ok("srs_transizione", {
      id: srs.id,
      azione: "submit_review",
      commenti: null,
    });
    await p.ok("docmd_transizione", {
      tipo: "srs_overall",
      azione: "submit_review",
      commenti: null,
    });
    await p.ricarica();

    const domande = () => p.script("return window.__domande?.length ?? 0;");
    // The questions asked through the page's confirmation box (again after each reload).
    const registraDomande = () =>
      p.script(`
        if (!window.__domande) {
          window.__domande = [];
          const originale = window.confirm.bind(window);
          window.confirm = (testo, opzioni) => { window.__domande.push(String(testo)); return originale(testo, opzioni); };
        }
        return null;`);
    await registraDomande();
    const tasto = async (valore) =>
      b.richiesta("POST", `/session/${s}/actions`, {
        actions: [
          {
            type: "key",
            id: "tastiera",
            actions: [
              { type: "keyDown", value: valore },
              { type: "keyUp", value: valore },
            ],
          },
        ],
      });
    const clicFuori = async () => {
      // A point of the dimming layer, away from the dialog's panel.
      await b.richiesta("POST", `/session/${s}/actions`, {
        actions: [
          {
            type: "pointer",
            id: "mouse",
            parameters: { pointerType: "mouse" },
            actions: [
              { type: "pointerMove", origin: "viewport", x: 8, y: 400 },
              { type: "pointerDown", button: 0 },
              { type: "pointerUp", button: 0 },
            ],
          },
        ],
      });
      await b.richiesta("DELETE", `/session/${s}/actions`);
    };
    const USCITE = [
      [
        "Escape",
        (box) =>
          p
            .script(
              "document.querySelector(arguments[0]).focus(); return null;",
              box,
            )
            .then(() => tasto("\uE00C")),
      ],
      [
        "the close button",
        () => p.clic('[data-dialogo] [data-azione="chiudi-dialogo"]'),
      ],
      [
        "Cancel",
        () =>
          p.clic(
            '[data-dialogo] :is([data-azione="annulla-dialogo"], [data-azione="annulla"])',
          ),
      ],
      ["a click outside", () => clicFuori()],
      ["the window's close button", () => b.pulsanteChiudi(TITOLO_FINESTRA)],
    ];
    const valore = (box) =>
      p.script(
        "return document.querySelector(arguments[0])?.value ?? null;",
        box,
      );
    // Types into the box through the keyboard, without leaving it.
    const digita = async (box, testo) => {
      await p.attendiCss(`the box ${box}`, box);
      // A dialog takes the focus once it has opened: keys sent before that go to it, not
      // to the box, as no user can type that fast.
      await b.attendi(
        `${box}: the dialog holding the focus`,
        20_000,
        async () =>
          (await p.script(
            "const d = document.querySelector('[data-dialogo]'); return !d || d.contains(document.activeElement);",
          ))
            ? true
            : undefined,
      );
      const el = await b.elemento(s, box);
      await b.richiesta("POST", `/session/${s}/element/${el}/value`, {
        text: testo,
      });
      // The driver can drop a key on a loaded machine: what was typed is typed again over
      // it, once, so that the ways out below meet the text they are to keep.
      if ((await valore(box)) !== testo) {
        await p.script(
          "const b = document.querySelector(arguments[0]); b.focus(); b.select(); return null;",
          box,
        );
        await b.richiesta("POST", `/session/${s}/element/${el}/value`, {
          text: testo,
        });
      }
      await p.attendiCss(
        `${box}: the edit known to the window`,
        "html[data-modifiche-in-finestra]",
      );
    };

    /**
     * Every way out of the open dialog, with `box` typed: No keeps it, Yes leaves (but the
     * window's). A way out that takes the focus from the box has it read: `letto` is how
     * the box then shows what was typed.
     */
    const provaUscite = async (
      nome,
      apri,
      box,
      testo,
      salvato,
      letto = testo,
    ) => {
      const prima = await salvato();
      for (const [uscita, via] of USCITE) {
        const dove = `${nome}, ${uscita}`;
        if (!(await p.presente("[data-dialogo]"))) await apri();
        if (![testo, letto].includes(await valore(box))) {
          if (await p.presente("[data-dialogo]"))
            await p.script(
              "const b = document.querySelector(arguments[0]); b.focus(); b.select(); return null;",
              box,
            );
          await digita(box, testo);
        }
        let finestre = b.finestreSistema();
        let n = await domande();
        await via(box);
        await p.rispondiConferma(finestre, false);
        await b.attendi(`${dove}: asked`, 20_000, async () =>
          (await domande()) === n + 1 ? true : undefined,
        );
        assert.ok(
          [testo, letto].includes(await valore(box)),
          `${dove}, No: the typed text stays (${await valore(box)})`,
        );
        assert.ok(
          await p.presente("[data-dialogo]"),
          `${dove}, No: the dialog stays`,
        );
        if (uscita === "the window's close button") continue;
        finestre = b.finestreSistema();
        n = await domande();
        await via(box);
        await p.rispondiConferma(finestre, true);
        await p.attendiAssente(
          `${dove}, Yes: the dialog closed`,
          "[data-dialogo]",
        );
        assert.equal(await domande(), n + 1, `${dove}: one question`);
      }
      // Left open by the window's close button: leave it for the next case.
      const finestre = b.finestreSistema();
      await p.clic('[data-dialogo] [data-azione="chiudi-dialogo"]');
      await p.rispondiConferma(finestre, true);
      await p.attendiAssente(`${nome}: closed`, "[data-dialogo]");
      assert.deepEqual(await salvato(), prima, `${nome}: nothing written`);
    };

    // The SRS's steps, found from the buttons of each status the window shows.
    const leggiSrs = async () => {
      const r = await p.ok("entita_leggi", { tabella: "srs", id: srs.id });
      return [
        r.status,
        r.review_comments,
        r.approval_comments,
        r.implementation_comments,
      ];
    };
    const passiSrs = [];
    await p.vai("srs");
    await p.apriRiga("srs", srs.id);
    for (const stato of ["review", "approved"]) {
      if (stato === "approved") {
        await p.ok("srs_transizione", {
          id: srs.id,
          azione: "approve",
          commenti: null,
        });
        await p.ricarica();
        await p.vai("srs");
        await p.apriRiga("srs", srs.id);
        // On the page loaded again.
        await registraDomande();
      }
      await p.attendiCss(
        `the SRS ${stato}`,
        `[data-dettaglio-srs] [data-stato-srs="${stato}"]`,
      );
      const azioni = await p.script(
        'return [...document.querySelectorAll("[data-azione-srs]")].map((b) => b.getAttribute("data-azione-srs"));',
      );
      assert.ok(azioni.length > 0, `${stato}: steps shown`);
      for (const a of azioni) {
        passiSrs.push(a);
        const apri = () => p.clic(`[data-azione-srs="${a}"]`);
        await provaUscite(
          `SRS ${stato}, ${a}`,
          apri,
          "[data-dialogo] [data-commenti-azione]",
          `Typed ${a}`,
          leggiSrs,
        );
      }
    }
    assert.deepEqual(
      passiSrs,
      ["review", "approve", "implement"],
      "the SRS steps with a comment",
    );

    // The overall SRS document's steps in review.
    const passiDoc = [];
    await p.vai("srsDocument");
    await p.attendiCss("the overall SRS in review", "[data-azione-documento]");
    const leggiDoc = async () =>
      JSON.stringify(await p.ok("docmd_leggi", { tipo: "srs_overall" }));
    const azioniDoc = await p.script(
      'return [...document.querySelectorAll("[data-azione-documento]")].map((b) => b.getAttribute("data-azione-documento"));',
    );
    for (const a of azioniDoc) {
      await p.clic(`[data-azione-documento="${a}"]`);
      await p.attendiCss(`the step ${a}`, "[data-dialogo]");
      const conCommento = await p.presente(
        "[data-dialogo] [data-commenti-azione]",
      );
      if (!conCommento) {
        await p.clic('[data-dialogo] [data-azione="annulla"]');
        await p.attendiAssente("closed without a question", "[data-dialogo]");
        continue;
      }
      passiDoc.push(a);
      const apri = () => p.clic(`[data-azione-documento="${a}"]`);
      await provaUscite(
        `overall SRS, ${a}`,
        apri,
        "[data-dialogo] [data-commenti-azione]",
        `Typed ${a}`,
        leggiDoc,
      );
    }
    assert.ok(
      passiDoc.includes("review") && passiDoc.includes("reject"),
      `record review and return to draft: ${passiDoc}`,
    );

    // A number in exponent form typed, not yet left: a new LOPA target frequency.
    await p.vai("settings");
    const nuovaFrequenza = async () => {
      if (!(await p.presente('[data-registro="lopa_target_frequency"]')))
        await p.clic('[data-scheda="lopa"]');
      await p.clic(
        '[data-registro="lopa_target_frequency"] [data-azione="nuovo"]',
      );
    };
    await nuovaFrequenza();
    const frequenza =
      '[data-dialogo] [data-modulo="lopa_target_frequency"] [data-campo="target_frequency"] input';
    const frequenze = async () =>
      (await p.ok("entita_elenco", { tabella: "lopa_target_frequency" }))
        .length;
    await provaUscite(
      "a new LOPA target, its frequency",
      nuovaFrequenza,
      frequenza,
      "2.5e-6",
      frequenze,
      "2.500E-06",
    );

    // A date typed, not yet left: a new revision of the SRS.
    const nuovaRevisione = async () => {
      if (!(await p.presente("[data-dettaglio-srs]"))) {
        await p.vai("srs");
        await p.apriRiga("srs", srs.id);
      }
      if (!(await p.presente('[data-registro="srs_revision"]')))
        await p.clic('[data-dettaglio-srs] [data-scheda="revisions"]');
      await p.clic('[data-registro="srs_revision"] [data-azione="nuovo"]');
    };
    await nuovaRevisione();
    const data =
      '[data-dialogo] [data-modulo="srs_revision"] [data-campo="revision_date"] input';
    const revisioni = async () =>
      (await p.ok("entita_elenco", { tabella: "srs_revision" })).length;
    await provaUscite(
      "a new SRS revision, its date",
      nuovaRevisione,
      data,
      "14/01/2026",
      revisioni,
    );

    // "Assign device": a device chosen above the row's form, then the form's Cancel. The
    // choice lies in the dialog, not in the form: leaving the form leaves the dialog, so
    // its Cancel asks as Escape and the close button do. No keeps the choice, Yes leaves.
    const sensore = await p.ok("entita_crea", {
      tabella: "device",
      dati: {
        device_type: "input",
        manufacturer: "Acme",
        model: "PT-1",
        sil_capable: 2,
        lambda_du: 100,
        test_interval: 12,
      },
    });
    const apriAssegna = async () => {
      if (!(await p.presente("[data-scheda-dispositivi]"))) {
        await p.vai("sifs");
        await p.apriRiga("sif", sif);
        await p.clic('[data-scheda="devices"]');
      }
      await p.clic(
        '[data-pannello-sottosistema="input"] [data-azione="aggiungi"]',
      );
      await p.attendiCss("the assign dialog", '[data-dialogo-assegna="input"]');
      await p.clicSu(
        "the sensor",
        `return document.querySelector('[data-campo-dispositivo] option[value="${sensore.id}"]');`,
      );
      await p.attendiCss(
        "the device row's form",
        '[data-dialogo] [data-modulo="sif_device"]',
      );
      await p.attendiCss(
        "the choice known to the window",
        "html[data-modifiche-in-finestra]",
      );
    };
    const righeDispositivi = async () =>
      (await p.ok("entita_elenco", { tabella: "sif_device" })).length;
    await apriAssegna();
    for (const risposta of [false, true]) {
      const dove = `Assign device, the form's Cancel, ${risposta ? "Yes" : "No"}`;
      const finestre = b.finestreSistema();
      const n = await domande();
      await p.clic(
        '[data-dialogo] [data-modulo="sif_device"] [data-azione="annulla"]',
      );
      await p.rispondiConferma(finestre, risposta);
      await b.attendi(`${dove}: asked`, 20_000, async () =>
        (await domande()) === n + 1 ? true : undefined,
      );
      if (risposta) {
        await p.attendiAssente(`${dove}: the dialog closed`, "[data-dialogo]");
      } else {
        assert.ok(
          await p.presente("[data-dialogo]"),
          `${dove}: the dialog stays`,
        );
        assert.equal(
          await valore("[data-campo-dispositivo]"),
          String(sensore.id),
          `${dove}: the choice stays`,
        );
      }
    }
    assert.equal(await righeDispositivi(), 0, "Assign device: nothing written");

    assert.deepEqual(
      new Set(await p.script("return window.__domande;")),
      new Set(["Discard the changes not yet saved?"]),
      "the one question",
    );
    assert.deepEqual(await p.errori(), [], "no error notice");
    await b.chiudiProgramma(s);
  },
  { limiteMs: 600_000 },
);
