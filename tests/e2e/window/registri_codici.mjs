// End-to-end test of a register in the real window: two hazards numbered alike on two
// workstations (written into the closed file as a pull leaves them) are marked as sharing
// their code, in English and in Italian, while a third is not; an edit of one of them that
// leaves the code alone is saved, and once one gets a new code the marks are gone.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { eseguiProva } from "./banco.mjs";
import { nuovoProgetto, PASSWORD_ADMIN, pagina } from "./registri_comune.mjs";

// The sqlite3 shell: no command gives a second record a code another holds; a pull does.
const i = process.argv.indexOf("--sqlite3");
if (i < 0) throw new Error("missing --sqlite3");
const SQLITE3 = process.argv[i + 1];

const MARCA = {
  en: "Another record holds this code too (both were numbered on two workstations): give one of them a new code.",
  it: "Anche un altro record ha questo codice (numerati entrambi su due postazioni): assegnane uno nuovo a uno dei due.",
};

await eseguiProva("real window: rows sharing a code are marked, and an edit of one is saved", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  const percorso = await nuovoProgetto(b, s, p, "IMP-1");
  const crea = (hazard_id, title) =>
    p.ok("entita_crea", { tabella: "hazard", dati: { hazard_id, title, severity: 2, likelihood: 2 } });
  const uno = await crea("HZ001", "Overpressure");
  const due = await crea("HZ002", "Overfill");
  const tre = await crea("HZ003", "Toxic release");
  await p.ok("progetto_chiudi", {});
  const sql = spawnSync(SQLITE3, [percorso, `UPDATE hazard SET hazard_id = 'HZ001' WHERE id = ${due.id};`]);
  assert.equal(sql.status, 0, sql.stderr.toString());
  await p.ok("progetto_apri", { percorso });
  await p.ok("accedi", { uid: "admin", password: PASSWORD_ADMIN });
  await p.ricarica();

  await p.vai("hazards");
  await p.attendiRighe("hazard", (r) => r.length === 3);
  // The marked rows, and for each the text of its mark and the text of the cell it stands in.
  const marcati = () =>
    p.script(`
      return [...document.querySelectorAll('[data-registro="hazard"] tr[data-codice-condiviso]')].map((r) => {
        const m = r.querySelector("[data-marca-codice]");
        return [r.getAttribute("data-riga"), m?.getAttribute("aria-label") ?? null, m?.closest("td")?.textContent ?? null];
      }).sort();`);
  assert.deepEqual(await marcati(), [
    [String(uno.id), MARCA.en, "HZ001"],
    [String(due.id), MARCA.en, "HZ001"],
  ]);
  assert.equal(await p.presente(`[data-registro="hazard"] tr[data-riga="${tre.id}"] [data-marca-codice]`), false);
  // The mark is drawn in the theme's warning colour, not in the text's: a colour the theme
  // does not define leaves it in the text's colour.
  const colori = () =>
    p.script(`
      const m = document.querySelector('[data-registro="hazard"] [data-marca-codice]');
      const giallo = getComputedStyle(document.documentElement).getPropertyValue("--semaforo-giallo").trim();
      const prova = document.createElement("span");
      prova.style.color = "hsl(" + giallo.replace(/ /g, ", ") + ")";
      document.body.append(prova);
      const atteso = getComputedStyle(prova).color;
      prova.remove();
      return [getComputedStyle(m).color, atteso, getComputedStyle(m.closest("td")).color];`);
  const [marca, giallo, testo] = await colori();
  assert.equal(marca, giallo);
  assert.notEqual(marca, testo);

  // An edit that leaves the code alone is saved.
  await p.apriRiga("hazard", uno.id);
  await p.scrivi("hazard", "title", "Overpressure in the drum");
  const n = (await p.avvisi()).length;
  await p.clicControllo("hazard", '[data-azione="salva"]');
  assert.equal(await p.avviso("ok", n), "Saved");
  assert.equal((await p.ok("entita_leggi", { tabella: "hazard", id: uno.id })).title, "Overpressure in the drum");

  // The mark's text in Italian.
  await p.clic('select[name="lingua"] option[value="it"]');
  await b.attendi("the mark in Italian", 20_000, async () => {
    const m = await marcati();
    return m.length === 2 && m.every((x) => x[1] === MARCA.it) ? true : undefined;
  });
  // In the dark theme the mark takes that theme's warning colour.
  await p.clic('select[name="tema"] option[value="dark"]');
  await b.attendi("the dark theme", 20_000, async () => {
    const [m, g, x] = await colori();
    return m === g && m !== marca && m !== x ? true : undefined;
  });

  // Renumbered, the other one holds its own code: no mark is left.
  await p.ok("entita_aggiorna", { tabella: "hazard", id: due.id, dati: { hazard_id: "HZ004" } });
  await p.ricarica();
  await p.vai("hazards");
  await p.attendiRighe("hazard", (r) => r.length === 3);
  await b.attendi("no mark left", 20_000, async () => ((await marcati()).length === 0 ? true : undefined));
});
