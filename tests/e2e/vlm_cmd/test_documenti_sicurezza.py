"""The safety documents (FSMP and overall SRS) through the real command driver: reading,
workflow, saving, template restore, the placeholder catalogue and the expanded preview."""
import os
import re
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, dump  # noqa: E402

RECORD_MEMBERS = ["id", "kind", "documentNumber", "title", "revision", "status", "language", "content",
                  "reviewedBy", "reviewDate", "reviewComments", "approvedBy", "approvalDate", "approvalComments",
                  "updatedAt", "updatedBy"]


def table_shape(text):
    """The number of cells of every Markdown table line, in order."""
    return [line.count("|") for line in text.split("\n") if line.startswith("|")]


class SafetyDocuments(CaseWithFolder):
    def create(self, table, data):
        return self.vlm.ok("entita_crea", {"tabella": table, "dati": data})["id"]

    def add_user(self, uid, roles):
        self.vlm.ok("utente_crea", {"dati": {"uid": uid, "nome": uid.upper(), "attivo": True, "ruoli": roles},
                                    "password": "pass1"})

    def test_catalogue_without_a_project_and_the_context_errors(self):
        v = self.vlm
        catalogue = v.ok("docmd_segnaposti")
        self.assertEqual(len(catalogue), 25)
        self.assertEqual(catalogue[0], {"nome": "project.name", "blocco": False})
        self.assertEqual([e["nome"] for e in catalogue if e["blocco"]],
                         ["users.roles", "hazards.summary", "sif.summary", "srs.register", "sif.requirements",
                          "fsa.register", "competence.register", "modifications.register", "documents.register"])
        self.assertEqual(v.err("docmd_leggi", {"tipo": "fsmp"}), {"key": "project.none_open"})
        self.assertEqual(v.err("docmd_espandi", {"tipo": "fsmp", "contenuto": "x"}), {"key": "project.none_open"})
        self.new_project(signed_in=False)
        self.assertEqual(v.err("docmd_espandi", {"tipo": "fsmp"}), {"key": "auth.not_logged_in"})
        self.assertEqual(v.ok("docmd_segnaposti", {"unrelated": 1}), catalogue)

    def test_expansion_of_text_and_of_the_stored_content(self):
        v = self.vlm
        self.new_project()
        text = "Plant: {{ project.name }} / {{Project.Name}} / {{ project.nothing }} / {{project.code}}"
        self.assertEqual(v.ok("docmd_espandi", {"tipo": "fsmp", "contenuto": text}),
                         "Plant: Impianto / {{Project.Name}} / {{ project.nothing }} / P-01")
        self.assertEqual(v.ok("docmd_espandi", {"tipo": "srs_overall", "contenuto": "{{hazards.summary}}"}),
                         "\n*No hazards recorded in the project.*\n")
        v.ok("docmd_salva", {"tipo": "fsmp", "dati": {"contenuto": "Stored {{document.number}}"}})
        self.assertEqual(v.ok("docmd_espandi", {"tipo": "fsmp"}), "Stored FSMP-P-01")
        self.assertEqual(v.ok("docmd_espandi", {"tipo": "fsmp", "contenuto": None}), "Stored FSMP-P-01")
        self.assertEqual(v.ok("docmd_espandi", {"tipo": "fsmp", "contenuto": "{{document.revision}}"}), "01")
        self.assertEqual(v.err("docmd_espandi", {"tipo": "plan"}),
                         {"key": "safety_document.unknown_kind", "params": {"kind": "plan"}})
        # A name that fits the syntax but a value that would break the table is cleaned.
        v.ok("entita_crea", {"tabella": "hazard", "dati": {"hazard_id": "HZ001", "title": "Leak | pump\nseal",
                                                           "severity": 4, "likelihood": 3}})
        table = v.ok("docmd_espandi", {"tipo": "srs_overall", "contenuto": "{{hazards.summary}}"})
        self.assertIn("| HZ001 | Leak / pump seal | 4 | 3 |", table)

    def test_workflow_save_and_reopening(self):
        v = self.vlm
        path = self.new_project()
        doc = v.ok("docmd_leggi", {"tipo": "fsmp"})
        self.assertEqual(list(doc), RECORD_MEMBERS)
        self.assertEqual((doc["revision"], doc["status"], doc["language"]), ("01", "draft", "en"))

        before = dump(path)
        self.assertEqual(v.err("docmd_transizione", {"tipo": "fsmp", "azione": "approve"}),
                         {"key": "workflow.invalid_transition", "params": {"action": "approve", "status": "draft"}})
        self.assertIn("unknown variant `publish`, expected one of `submit_review`, `review`, `reject`, `approve`",
                      v.err("docmd_transizione", {"tipo": "fsmp", "azione": "publish"}))
        self.assertEqual(v.err("docmd_salva", {"tipo": "fsmp", "dati": {"titolo": "   "}}),
                         {"key": "safety_document.title_required"})
        self.assertIn("invalid type", v.err("docmd_salva", {"tipo": "fsmp", "dati": {"numero": 7}}))
        self.assertEqual(dump(path), before)

        doc = v.ok("docmd_transizione", {"tipo": "fsmp", "azione": "submit_review"})
        self.assertEqual(doc["status"], "review")
        doc = v.ok("docmd_transizione", {"tipo": "fsmp", "azione": "review", "commenti": None})
        self.assertEqual((doc["reviewedBy"], doc["reviewComments"]), ("Administrator", ""))
        self.assertRegex(doc["reviewDate"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z$")
        doc = v.ok("docmd_transizione", {"tipo": "fsmp", "azione": "approve", "commenti": "Issued"})
        self.assertEqual((doc["status"], doc["approvedBy"], doc["approvalComments"]), ("approved", "Administrator",
                                                                                      "Issued"))
        # The same values again: nothing written, still approved.
        before = dump(path)
        same = v.ok("docmd_salva", {"tipo": "fsmp", "dati": {"titolo": doc["title"] + "  ", "numero": None}})
        self.assertEqual(same, doc)
        self.assertEqual(dump(path), before)

        doc = v.ok("docmd_salva", {"tipo": "fsmp", "dati": {"contenuto": "New text {{project.name}}"}})
        self.assertEqual((doc["status"], doc["revision"]), ("draft", "02"))
        self.assertEqual((doc["reviewedBy"], doc["reviewDate"], doc["approvedBy"], doc["approvalDate"]),
                         (None, None, None, None))
        self.assertEqual((doc["reviewComments"], doc["approvalComments"]), ("", ""))
        self.assertEqual(doc["content"], "New text {{project.name}}")
        self.assertEqual(v.ok("docmd_espandi", {"tipo": "fsmp"}), "New text Impianto")

    def test_roles_of_each_kind_and_of_the_restore(self):
        v = self.vlm
        path = self.new_project()
        self.add_user("pm", ["project_manager"])
        self.add_user("tm", ["team_member"])
        v.ok("accedi", {"uid": "pm", "password": "pass1"})
        self.assertEqual(v.ok("docmd_salva", {"tipo": "fsmp", "dati": {"numero": "FSMP-9"}})["updatedBy"], "PM")
        before = dump(path)
        self.assertEqual(v.err("docmd_salva", {"tipo": "srs_overall", "dati": {"numero": "X"}}),
                         {"key": "auth.forbidden", "params": {"roles": "amministratore, safety_engineer"}})
        self.assertEqual(v.err("docmd_ripristina_modello", {"tipo": "fsmp", "lingua": "EN"}),
                         {"key": "auth.forbidden", "params": {"roles": "amministratore"}})
        self.assertEqual(dump(path), before)
        v.ok("accedi", {"uid": "tm", "password": "pass1"})
        before = dump(path)
        self.assertEqual(v.err("docmd_transizione", {"tipo": "fsmp", "azione": "submit_review"}),
                         {"key": "auth.forbidden",
                          "params": {"roles": "amministratore, project_manager, safety_engineer"}})
        self.assertEqual(v.ok("docmd_leggi", {"tipo": "fsmp"})["documentNumber"], "FSMP-9")
        self.assertEqual(dump(path), before)

    def test_restore_and_every_template_expands_whole(self):
        v = self.vlm
        self.new_project()
        self.assertEqual(v.err("docmd_ripristina_modello", {"tipo": "fsmp", "lingua": "EN"}),
                         {"key": "safety_document.invalid_language", "params": {"language": "EN"}})
        self.assertEqual(v.err("docmd_ripristina_modello", {"tipo": "FSMP", "lingua": "en"}),
                         {"key": "safety_document.unknown_kind", "params": {"kind": "FSMP"}})
        # Some rows in every register, so that each block has a table.
        self.create("hazard", {"hazard_id": "HZ001", "title": "Overpressure", "severity": 4,
                                        "likelihood": 3})
        sif = self.create("sif", {"sif_id": "SIF001", "title": "High pressure trip", "sil_target": 2})
        self.create("fs_assessment", {"stage": 1, "title": "After the H&RA", "planned_date": "2025-03-01"})
        self.create("competence_record", {"person_name": "Anna", "lifecycle_role": "Verifier"})
        self.create("modification_request", {"request_number": "MOC-001", "title": "New alarm", "sif_id": sif})
        db = sqlite3.connect(self.path("impianto.velmaro"))
        try:
            db.execute("INSERT INTO srs (global_uid, sif_id, document_number, title, sil_requirement, pfd_target, "
                       "response_time_requirement, proof_test_interval, created_at, updated_at) VALUES "
                       "('s-1', ?, 'SRS-P-01-SIF001', 'SRS', 2, 0.001, 2, 12, '2025-01-01', '2025-01-01')", (sif,))
            db.commit()
        finally:
            db.close()

        for kind in ("fsmp", "srs_overall"):
            shapes = []
            for language in ("en", "it"):
                doc = v.ok("docmd_ripristina_modello", {"tipo": kind, "lingua": language})
                self.assertEqual(doc["language"], language)
                preview = v.ok("docmd_espandi", {"tipo": kind})
                self.assertNotIn("{{", preview, f"{kind} {language}")
                self.assertNotIn("}}", preview, f"{kind} {language}")
                self.assertIn("| Impianto |", preview)
                shapes.append(table_shape(preview))
            self.assertEqual(shapes[0], shapes[1], kind)
        preview = v.ok("docmd_espandi", {"tipo": "srs_overall"})
        self.assertIn("| SIF001 | SRS-P-01-SIF001 | 01 | Bozza | 2 | 0,001 |", preview)
        self.assertRegex(preview, r"\| Stampato il \| \d\d/\d\d/\d{4} \|")
        self.assertIn("### SIF001 — High pressure trip", preview)


if __name__ == "__main__":
    unittest.main(verbosity=2)
