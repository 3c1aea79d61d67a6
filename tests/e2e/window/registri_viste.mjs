// End-to-end test of the register screens in the real window: a project seeded through
// the page's bridge with a row for every register, then each of the 44 views reached
// through the menu by clicks (the screen, its tabs, the rows whose own registers open
// under them), shown with its rows and without an error notice.
import assert from "node:assert/strict";
import { eseguiProva } from "./banco.mjs";
import { nuovoProgetto, pagina, semina, SOTTOTIPI } from "./registri_comune.mjs";

// (menu entry, path of clicks, register shown). A step "#id" clicks the tab of that id;
// [table, name] opens the row of the seeded id of that name (the table's own by
// default) in that table's register.
const VISTE = [
  ["projectInfo", [], "project"],
  ["hazards", [], "hazard"],
  ["hazop", [], "hazop_study"],
  ["hazop", [["hazop_study"]], "hazop_node"],
  ["hazop", [["hazop_study"], ["hazop_node"]], "hazop_entry"],
  ["lopa", [], "lopa_scenario"],
  ["lopa", [["lopa_scenario"]], "lopa_layer"],
  ["riskMatrix", [], "risk_matrix"],
  ["cybersecurity", [], "cyber_zone"],
  ["cybersecurity", ["#rischi"], "cyber_risk"],
  ["ceMatrices", [], "ce_matrix"],
  ["ceMatrices", [["ce_matrix"]], "ce_io"],
  ["sifs", [], "sif"],
  ["devices", [], "device"],
  ["devices", [["device", "device_composito"]], "device_component"],
  ["srs", [], "srs"],
  ["srs", [["srs"], "#revisions"], "srs_revision"],
  ["srs", [["srs"], "#comments"], "srs_comment"],
  ["srs", [["srs"], "#attachments"], "srs_attachment"],
  ["srs", [["srs"], "#references"], "srs_cross_reference"],
  ["applicationPrograms", [], "application_program"],
  ["applicationPrograms", [["application_program"]], "application_program_sif"],
  ["verifications", [], "sil_verification"],
  ["validations", [], "sil_validation"],
  ["proofTests", [], "proof_test"],
  ["operations", ["#domande"], "sif_demand"],
  ["operations", ["#bypass"], "sif_bypass"],
  ["operations", ["#guasti"], "sif_failure"],
  ["documents", [], "document"],
  ["documents", [["document"], "#distribution"], "document_distribution"],
  ...Object.keys(SOTTOTIPI).map((tipo) => ["documents", [["document", `document_${tipo}`], "#details"], `document_${tipo}`]),
  ["fsAssessments", [], "fs_assessment"],
  ["audits", [], "fs_audit"],
  ["competence", [], "competence_record"],
  ["modifications", [], "modification_request"],
  ["settings", ["#cat"], "hazard_category"],
  ["settings", ["#doc"], "document_category"],
  ["settings", ["#lopa"], "lopa_target_frequency"],
  ["settings", ["#conf"], "setting"],
];

// Registers left empty: their rows come only from commands of their own (an
// attachment's file).
const VUOTI = new Set(["srs_attachment"]);
// Registers whose rows the project starts with.
const DI_SERIE = new Set(["lopa_target_frequency"]);

await eseguiProva("real window: all 44 register views reached through the menu, with their rows", async (b) => {
  const s = await b.avviaProgramma();
  const p = pagina(b, s);
  await nuovoProgetto(b, s, p, "IMP-1");
  const id = await semina(p);
  await p.ricarica();

  assert.equal(VISTE.length, 44);
  assert.equal(new Set(VISTE.map(([, , tabella]) => tabella)).size, 44, "each view once");
  for (const [voce, percorso, tabella] of VISTE) {
    const dove = `${voce} ${JSON.stringify(percorso)} → ${tabella}`;
    await p.vai(voce);
    for (const passo of percorso) {
      if (typeof passo === "string") {
        await p.clic(`[data-scheda="${passo.slice(1)}"]`);
      } else {
        const [registro, nome = registro] = passo;
        await p.apriRiga(registro, id[nome]);
      }
    }
    if (tabella === "project") {
      await p.attendiCss(dove, '[data-modulo="project"] [data-campo="name"]');
      assert.equal((await p.campo("project", "name")).valore, "Impianto nord", dove);
    } else if (tabella === "sil_verification") {
      // The verification screen lists the SIFs, the seeded one not yet verified.
      await p.attendiCss(dove, `[data-panoramica-verifiche] tr[data-riga="${id.sif}"] [data-luce="grigio"]`);
    } else if (VUOTI.has(tabella)) {
      await p.attendiCss(dove, `[data-registro="${tabella}"]`);
      assert.deepEqual(await p.righe(tabella), [], dove);
    } else if (tabella === "risk_matrix") {
      // The matrix's rows are the cells of its grid.
      await b.attendi(dove, 20_000, async () =>
        (await p.script("return document.querySelectorAll('[data-griglia-rischio] button[data-cella]:not(:disabled)').length;")) === 25
          ? true
          : undefined,
      );
    } else if (tabella === "application_program_sif") {
      // A version's links are listed in its own box, one entry per linked SIF.
      await p.attendiCss(dove, `[data-box="sif-collegate"] [data-collegamento="${id.sif}"]`);
    } else if (DI_SERIE.has(tabella)) {
      await p.attendiRighe(tabella, (r) => r.length === 5, dove);
    } else if (Object.keys(SOTTOTIPI).some((tipo) => tabella === `document_${tipo}`)) {
      // A document's own record: the section of its fields in the document's form.
      await p.attendiCss(dove, `[data-modulo="document"] [data-modulo="${tabella}"] [data-campo]`);
    } else {
      await p.attendiRighe(tabella, (r) => r.some((x) => x.id === String(id[tabella])), dove);
    }
    assert.deepEqual(await p.errori(), [], `no error notice: ${dove}`);
  }
  await b.chiudiProgramma(s);
});
