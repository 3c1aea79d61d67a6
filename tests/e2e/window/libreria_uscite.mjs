// End-to-end test of the device library's forms in the real window: what is typed into a
// new device (fifteen fields), into a stored device, into a document's dialog and into a
// component's dialog is asked about on every way out (the side menu, another row of the
// list, New, Cancel, the dialog's close button, Escape, sign-out, close project and the
// window's own close button). No keeps the screen and every typed value; Yes goes where
// the way out leads, without writing anything.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { eseguiProva } from "./banco.mjs";
import { schermoLibreria } from "./libreria_comune.mjs";

// The questions asked through the page's confirmation box, recorded on their way to the
// shell's native box (which answers as before), and how many answers reached the page.
const REGISTRA_DOMANDE = `
  if (!window.__domande) {
    window.__domande = [];
    window.__risposte = 0;
    const originale = window.confirm.bind(window);
    window.confirm = (testo, opzioni) => {
      window.__domande.push(String(testo));
      const risposta = originale(testo, opzioni);
      Promise.resolve(risposta).finally(() => { window.__risposte += 1; });
      return risposta;
    };
  }
  return null;`;

const DISCARD = "Discard the changes not yet saved?";
const TITOLO_FINESTRA = "Velmaro Demo";

// Fifteen fields of a new device, as typed.
const NUOVO = {
  manufacturer: "Tecno",
  model: "FT-900",
  description: "Flow transmitter, coriolis",
  part_number: "FT-900-A",
  firmware_version: "2.1",
  lambda_sd: "120",
  lambda_su: "80",
  lambda_dd: "400",
  lambda_du: "35",
  systematic_capability: "3",
  operational_years: "7",
  proof_test_coverage: "90",
  certification: "IEC 61508",
  certificate_number: "C-77",
  certification_body: "TUV",
};

await eseguiProva(
  "real window: the library's forms asked about on every way out",
  async (b) => {
    const s = await b.avviaProgramma();
    const L = await schermoLibreria(b, s);
    const crea = async (dati) => (await L.ok("libreria_crea", { dati })).id;
    const pt1 = await crea({ device_type: "input", manufacturer: "Acme", model: "PT-1", sil_capable: 2 });
    const pt2 = await crea({ device_type: "input", manufacturer: "Acme", model: "PT-2", sil_capable: 2 });
    const asm = await crea({ device_type: "output", manufacturer: "Valvco", model: "ASM", is_composite: 1 });
    const componente = (
      await L.ok("libreria_componente_crea", { dati: { parent_id: asm, device_id: pt1, quantity: 1, voting: "1oo1" } })
    ).id;
    const file = path.join(b.cartella, "certificate.txt");
    fs.writeFileSync(file, "certificate\n");
    const documento = (
      await L.ok("libreria_documento_carica", {
        deviceId: pt1,
        percorso: file,
        dati: { document_type: "certificate", title: "SIL certificate" },
      })
    ).id;
    // The list shows the devices made through the bridge once the screen is drawn again.
    await L.vai("dashboard");
    await L.vai("library");
    await L.attendiRighe("three devices", (r) => r.length === 3);
    await L.script(REGISTRA_DOMANDE);

    const valore = (css) => L.script("return document.querySelector(arguments[0])?.value ?? null;", css);
    const titolo = () => b.testoDi(s, "[data-titolo-dettaglio]");
    const dettaglio = () => L.presente("[data-dettaglio-libreria]");
    const schermata = () =>
      L.script("return document.querySelector('[data-voce][data-corrente]')?.getAttribute('data-voce') ?? null;");
    const campiModulo = () =>
      L.script(
        `const m = document.querySelector('[data-modulo="library_device"]');
         return m && Object.fromEntries(arguments[0].map((c) => [c, m.querySelector('[data-campo="' + c + '"] :is(input, textarea, select)')?.value ?? null]));`,
        Object.keys(NUOVO),
      );
    const sostituisci = async (css, testo) => {
      const el = await b.attendi(css, 20_000, async () => (await L.script("return document.querySelector(arguments[0]);", css)) ?? undefined);
      await L.script("arguments[0].focus(); arguments[0].select(); return null;", el);
      await b.richiesta("POST", `/session/${s}/element/${Object.values(el)[0]}/value`, { text: testo });
    };
    const escape = async (css) => {
      await L.script("document.querySelector(arguments[0]).focus(); return null;", css);
      await b.richiesta("POST", `/session/${s}/actions`, {
        actions: [{ type: "key", id: "tastiera", actions: [{ type: "keyDown", value: "\uE00C" }, { type: "keyUp", value: "\uE00C" }] }],
      });
    };
    const apriDispositivo = async (modello) => {
      const nome = `${modello === "ASM" ? "Valvco" : "Acme"} ${modello}`;
      if ((await titolo()) !== nome) await L.apriDispositivo(nome);
    };

    let chieste = 0;
    // One more question asked and its answer arrived in the page.
    const risposta = async (dove) => {
      chieste += 1;
      await b.attendi(`${dove}: the answer`, 20_000, async () =>
        (await L.script("return [window.__domande.length, window.__risposte];")).every((n) => n === chieste)
          ? true
          : undefined,
      );
    };
    // The way out taken, the question answered.
    const esci = async (dove, uscita, si) => {
      await L.attendiCss(`${dove}: the edit known to the window`, "html[data-modifiche-in-finestra]");
      const finestre = b.finestreSistema();
      await uscita.via();
      await L.rispondiConferma(finestre, si);
      await risposta(`${dove}, ${si ? "Yes" : "No"}`);
    };

    // The ways out, each a click or key that would leave what was typed, and what Yes shows.
    const USCITE = {
      "the side menu": {
        via: () => L.clic('[data-voce="dashboard"]'),
        dopo: async () => {
          await b.attendi("the dashboard", 20_000, async () => ((await schermata()) === "dashboard" ? true : undefined));
          await L.vai("library");
          await L.attendiRighe("the devices again", (r) => r.length === 3);
          assert.equal(await dettaglio(), false, "the library opens again without the form");
        },
      },
      "another row": {
        via: () => L.clic(`[data-registro="library_device"] tr[data-riga="${pt2}"] td`),
        dopo: async () => {
          await b.attendi("the other device", 20_000, async () => ((await titolo()) === "Acme PT-2" ? true : undefined));
          assert.deepEqual(
            Object.values(await campiModulo()).filter((v) => v === "Typed, not saved" || v === NUOVO.description),
            [],
            "the other device shows its own values",
          );
        },
      },
      New: {
        via: () => L.clic('[data-registro="library_device"] [data-azione="nuovo"]'),
        dopo: async () => {
          await b.attendi("the new device's form", 20_000, async () => ((await titolo()) === "New library device" ? true : undefined));
          assert.equal((await campiModulo()).description, "", "the new form is empty");
        },
      },
      Cancel: {
        via: () => L.clic('[data-modulo="library_device"] [data-azione="annulla"]'),
        dopo: () => L.attendiAssente("the detail closed", "[data-dettaglio-libreria]"),
      },
      "sign-out": { via: () => L.clic('[data-azione="esci"]') },
      "close project": { via: () => L.clic('[data-azione="chiudi-progetto"]') },
      "the window's close button": { via: async () => b.pulsanteChiudi(TITOLO_FINESTRA) },
      "the dialog's close button": {
        via: () => L.clic('[data-dialogo] [data-azione="chiudi-dialogo"]'),
        dopo: () => L.attendiAssente("the dialog closed", "[data-dialogo]"),
      },
      Escape: {
        via: () => escape("[data-dialogo] input:not([type=hidden])"),
        dopo: () => L.attendiAssente("the dialog closed", "[data-dialogo]"),
      },
      "the dialog's Cancel": {
        via: () => L.clic('[data-dialogo] [data-azione^="annulla"]'),
        dopo: () => L.attendiAssente("the dialog closed", "[data-dialogo]"),
      },
    };
    const GLOBALI = ["sign-out", "close project", "the window's close button"];
    const DEL_DIALOGO = ["the dialog's close button", "Escape", "the dialog's Cancel"];

    const libreriaPrima = JSON.stringify(await L.ok("libreria_elenco", { filtro: null }));
    const CASI = [
      {
        nome: "A new device with fifteen fields typed",
        uscite: [...GLOBALI, "the side menu", "another row", "Cancel"],
        apri: async () => {
          if ((await titolo()) !== "New library device") {
            await L.clic('[data-registro="library_device"] [data-azione="nuovo"]');
            await L.attendiCss("the new device's form", '[data-modulo="library_device"]');
          }
          for (const [colonna, testo] of Object.entries(NUOVO)) await L.scrivi("library_device", colonna, testo);
          await b.digita(s, '[data-modulo="library_device"] [data-campo="certification_body"] input', "\uE004");
        },
        scritto: campiModulo,
      },
      {
        nome: "A stored device with a Description typed",
        uscite: [...GLOBALI, "another row", "New", "Cancel", "the side menu"],
        apri: async () => {
          await apriDispositivo("PT-1");
          await L.scrivi("library_device", "description", "Typed, not saved");
        },
        scritto: async () => (await campiModulo()).description,
      },
      {
        nome: "A document's title typed in its dialog",
        uscite: DEL_DIALOGO,
        apri: async () => {
          await apriDispositivo("PT-1");
          await L.clic(`[data-documento="${documento}"] [data-azione="modifica-documento"]`);
          await sostituisci('[data-dialogo-documento] input[name="title"]', "Renamed, not saved");
        },
        scritto: () => valore('[data-dialogo-documento] input[name="title"]'),
      },
      {
        nome: "A component's voting typed in its dialog",
        uscite: DEL_DIALOGO,
        apri: async () => {
          await apriDispositivo("ASM");
          await L.clic(`[data-componente="${componente}"] [data-azione="modifica-componente"]`);
          await sostituisci('[data-dialogo-componente] input[name="voting"]', "2oo3");
        },
        scritto: () => valore('[data-dialogo-componente] input[name="voting"]'),
      },
    ];

    // The ways that leave the screen with the window come first: each case ends on a way
    // out that Yes takes, so the next case starts with nothing typed.
    for (const caso of CASI) {
      for (const nome of caso.uscite) {
        const uscita = USCITE[nome];
        const dove = `${caso.nome}, ${nome}`;
        await caso.apri();
        const scritto = await caso.scritto();
        await esci(dove, uscita, false);
        assert.deepEqual(await caso.scritto(), scritto, `${dove}, No: every typed value stays`);
        assert.equal(await schermata(), "library", `${dove}, No: the screen stays`);
        if (!uscita.dopo) continue;
        await esci(dove, uscita, true);
        await uscita.dopo();
      }
    }
    assert.equal(JSON.stringify(await L.ok("libreria_elenco", { filtro: null })), libreriaPrima, "nothing was written");
    const doc = (await L.ok("libreria_documenti", { deviceId: pt1 }))[0];
    assert.equal(doc.title, "SIL certificate", "the document's title as stored");
    assert.equal((await L.ok("libreria_componenti", { padre: asm }))[0].voting, "1oo1", "the component as stored");
    assert.deepEqual(new Set(await L.script("return window.__domande;")), new Set([DISCARD]), "the one question");

    // Without edits nothing is asked on the way out.
    await apriDispositivo("PT-1");
    await L.clic(`[data-registro="library_device"] tr[data-riga="${pt2}"] td`);
    await b.attendi("the other device", 20_000, async () => ((await titolo()) === "Acme PT-2" ? true : undefined));
    await L.clic('[data-voce="dashboard"]');
    await b.attendi("the dashboard", 20_000, async () => ((await schermata()) === "dashboard" ? true : undefined));
    assert.equal((await L.script("return window.__domande;")).length, chieste, "no question without edits");
    assert.deepEqual(await L.errori(), [], "no error notice");
    await b.chiudiProgramma(s);
  },
  { limiteMs: 400_000 },
);
