// End-to-end test of the import dialog in the real window: an export archive of the
// sibling web product, built here, chosen in the system's open dialog, previewed with its
// counts and warnings, imported to a file named in the save dialog, and the new file signed
// in. Both system dialogs are answered by keys.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { eseguiProva } from "./banco.mjs";
import { percorsoNelDialogo, tastiDi } from "./libreria_comune.mjs";
import { pagina, PASSWORD_ADMIN } from "./registri_comune.mjs";

const EXPORT = {
  format_version: 2,
  project: { name: "Plant north", project_code: "PN-7", client_code: "ACME", location: "Ravenna", safety_engineer: "bruno" },
  hazards: [
    { hazard_id: "HZ001", title: "Overpressure", severity: 3, likelihood: 2, created_by: "anna" },
    { hazard_id: "HZ001", title: "Overfilling", severity: 2, likelihood: 2 },
  ],
  cne_matrices: [{ matrix_id: "CE-1", input_voting_required: "3oo2", io_points: [{ io_type: "input", tag_number: "PT-1" }] }],
};

// The archive as the web product writes it: project_data.json in a ZIP.
function archivio(percorso) {
  const r = spawnSync(
    "python3",
    [
      "-c",
      "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n    z.writestr('project_data.json', sys.argv[2])",
      percorso,
      JSON.stringify(EXPORT),
    ],
    { encoding: "utf8" },
  );
  assert.equal(r.status, 0, r.stderr);
}

await eseguiProva(
  "real window: an export archive previewed and imported through the dialog, then signed in",
  async (b) => {
    const zip = path.join(b.cartella, "export.zip");
    archivio(zip);
    const s = await b.avviaProgramma();
    const p = pagina(b, s);
    await b.attendiSchermata(s, "iniziale");
    await p.clic('[data-azione="importa-quorvan"]');
    await p.clic('[data-azione="scegli-zip"]');
    // The title is matched as a pattern: its brackets are escaped.
    const titoloZip = "Quorvan export \\(ZIP\\)";
    await percorsoNelDialogo(b, titoloZip, zip);
    const letto = await b.attendi("the preview or an error", 60_000, async () =>
      (await p.presente("[data-anteprima-import]")) ? "preview" : (await b.testoDi(s, "[role=dialog] [data-errore]")) ?? undefined,
    );
    assert.equal(letto, "preview");
    assert.equal(await b.testoDi(s, "[data-campo=nome]"), "Plant north");
    assert.equal(await b.testoDi(s, "[data-campo=codice]"), "PN-7");
    assert.equal(await b.testoDi(s, "[data-campo=formato]"), "2");
    assert.equal(await b.testoDi(s, "[data-utenti]"), "anna, bruno");
    const problemi = await p.script("return [...document.querySelectorAll('[data-problemi] li')].map((l) => l.textContent);");
    assert.deepEqual(problemi, [
      "Hazards HZ001: the code is not valid or already used, imported as HZ002.",
      "Cause & Effect matrices CE-1: voting Input voting required “3oo2” is not valid, set to 1oo1. Check the configuration before recalculating.",
    ]);

    await p.clic('[data-azione="importa"]');
    await b.tastiInFinestra("Choose where to save the new project file", "ctrl+a", ...tastiDi("PN-7.velmaro"), "Return");
    await b.attendi("the outcome", 60_000, async () => ((await p.presente("[data-esito-import]")) ? true : undefined));
    assert.match(await b.testoDi(s, "[data-testo=fatto]"), /^Project PN-7 imported/);
    assert.equal(await b.testoDi(s, "[data-utenti-senza-password]"), "anna, bruno");
    const file = path.join(b.cartella, "PN-7.velmaro");
    assert.ok(fs.existsSync(file), "the new project file");
    await p.clic('[data-azione="vai-accesso"]');
    await b.attendiSchermata(s, "accesso");
    await p.accedi("admin", PASSWORD_ADMIN);
    const hazard = await p.ok("entita_elenco", { tabella: "hazard", filtri: null });
    assert.deepEqual(hazard.map((h) => [h.hazard_id, h.title]), [
      ["HZ001", "Overpressure"],
      ["HZ002", "Overfilling"],
    ]);
    assert.equal((await p.ok("sessione", {})).percorso, file);
    await b.chiudiProgramma(s);
  },
  { limiteMs: 200_000 },
);
