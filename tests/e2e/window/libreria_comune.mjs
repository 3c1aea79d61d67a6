// Helpers of the device library's real-window tests: the library screen of a new project,
// paths typed into the system's file choosers, and the library's rows and notices.
import assert from "node:assert/strict";
import { nuovoProgetto, pagina } from "./registri_comune.mjs";

// The keys xdotool names for the characters a test's paths hold.
const TASTI = { "/": "slash", ".": "period", "-": "minus", _: "underscore", " ": "space" };

/** The xdotool keys that type this text (letters, digits and the characters above). */
export function tastiDi(testo) {
  return [...testo].map((c) => {
    if (/^[A-Za-z0-9]$/.test(c)) return c;
    if (!(c in TASTI)) throw new Error(`no key for ${JSON.stringify(c)}`);
    return TASTI[c];
  });
}

/**
 * The open dialog with this title (a pattern): the path typed into its location field,
 * then Enter once the field's completion has settled (an Enter typed with the path is
 * lost to it).
 */
export async function percorsoNelDialogo(b, titolo, percorso) {
  await b.campoPosizione(titolo);
  await b.tastiInFinestra(titolo, ...tastiDi(percorso));
  await b.tastiInFinestra(titolo, "Return");
}

/**
 * The library screen of a new project with the administrator signed in, and the helpers
 * of the register tests with a few of the library's own.
 */
export async function schermoLibreria(b, s) {
  const p = pagina(b, s);
  await nuovoProgetto(b, s, p, "LIB-1");
  await p.ricarica();
  await p.vai("library");
  await p.attendiCss("the library screen", '[data-schermata-interna="libreria"]');

  const apriNelDialogo = (titolo, percorso) => percorsoNelDialogo(b, titolo, percorso);
  /** The save dialog with this title: the proposed name replaced by this one (or kept). */
  const salvaNelDialogo = (titolo, nome) =>
    nome === undefined
      ? b.tastiInFinestra(titolo, "Return")
      : b.tastiInFinestra(titolo, "ctrl+a", ...tastiDi(nome), "Return");

  /** The rows of the library list: id, the cells' texts joined by spaces, whether ticked. */
  const righe = () =>
    p.script(`return [...document.querySelectorAll('[data-registro="library_device"] tr[data-riga]')].map((r) => ({
      id: Number(r.getAttribute("data-riga")),
      testo: [...r.querySelectorAll("td")].map((c) => c.textContent).join(" "),
      spuntata: r.querySelector("[data-spunta]")?.checked ?? false,
    }));`);
  const attendiRighe = (descrizione, prova) =>
    b.attendi(descrizione, 20_000, async () => {
      const r = await righe();
      return prova(r) ? r : undefined;
    });
  const sottotitolo = () => b.testoDi(s, "[data-sottotitolo]");
  const attendiSottotitolo = (atteso) =>
    b.attendi(`the subtitle ${atteso}`, 20_000, async () => ((await sottotitolo()) === atteso ? true : undefined));

  /** Opens the device of this manufacturer and model from the list, and waits for its detail. */
  const apriDispositivo = async (testo) => {
    await p.clicSu(
      `the row of ${testo}`,
      `return [...document.querySelectorAll('[data-registro="library_device"] tr[data-riga]')]
         .find((r) => [...r.querySelectorAll("td")].map((c) => c.textContent).join(" ").includes(arguments[0]))
         ?.querySelector("td") ?? null;`,
      testo,
    );
    await b.attendi(`the detail of ${testo}`, 20_000, async () =>
      (await b.testoDi(s, "[data-titolo-dettaglio]")) === testo ? true : undefined,
    );
  };

  /** A new device entered through the form: the fields typed, the save's notice awaited. */
  const nuovoDispositivo = async (campi, composito = false) => {
    await p.clic('[data-registro="library_device"] [data-azione="nuovo"]');
    await p.attendiCss("the new device's form", '[data-modulo="library_device"]');
    for (const [colonna, valore] of Object.entries(campi)) await p.scrivi("library_device", colonna, valore);
    if (composito) await p.clic('[data-modulo="library_device"] [data-campo="is_composite"] input');
    const n = (await p.avvisi()).length;
    await p.clic('[data-modulo="library_device"] [data-azione="salva"]');
    assert.equal(await p.avviso("ok", n), "Saved");
    const titolo = `${campi.manufacturer} ${campi.model}`;
    await b.attendi(`the detail of ${titolo}`, 20_000, async () =>
      (await b.testoDi(s, "[data-titolo-dettaglio]")) === titolo ? true : undefined,
    );
  };

  /** The notices from the `dopo`-th on, once `n` of them have shown. */
  const avvisiDa = (dopo, n) =>
    b.attendi(`${n} notices`, 20_000, async () => {
      const v = (await p.avvisi()).slice(dopo);
      return v.length >= n ? v : undefined;
    });

  return { ...p, apriNelDialogo, salvaNelDialogo, righe, attendiRighe, sottotitolo, attendiSottotitolo, apriDispositivo, nuovoDispositivo, avvisiDa };
}
