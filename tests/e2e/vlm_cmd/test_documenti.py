"""The controlled documents through the real command driver: numbering, the subtype row that
follows the type, the SIF links (a pair linked once), the workflow, the document file and the access log."""
import os
import re
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder  # noqa: E402


class Documenti(CaseWithFolder):
    def setUp(self):
        super().setUp()
        self.file = self.new_project()

    def rows(self, sql):
        db = sqlite3.connect(self.file)
        try:
            return db.execute(sql).fetchall()
        finally:
            db.close()

    def accesses(self, kind):
        return self.rows(f"SELECT COUNT(*) FROM document_access WHERE access_type = '{kind}'")[0][0]

    def sif(self, code):
        return self.vlm.ok("entita_crea", {"tabella": "sif", "dati": {"sif_id": code, "title": "T", "sil_target": 1}})["id"]

    def test_numbers_subtype_rows_and_links(self):
        v = self.vlm
        sifs = [self.sif("SIF001"), self.sif("SIF002")]
        pid = v.ok("documento_crea", {"dati": {"documento": {"title": "Unit 100", "document_type": "p_id",
                                                             "status": "approved"},
                                               "sif": [sifs[1], sifs[0], sifs[1]]}})
        self.assertRegex(pid["document_number"], r"^PID-[A-Z0-9]{15}$")
        self.assertEqual((pid["status"], pid["author_id"], pid["owner_id"]), ("draft", 1, 1))
        detail = v.ok("documento_dettaglio", {"id": pid["id"]})
        self.assertEqual(list(detail), ["documento", "tabellaSottotipo", "sottotipo", "sif", "hazard"])
        self.assertEqual((detail["tabellaSottotipo"], detail["sottotipo"]), (None, None))
        self.assertEqual((detail["sif"], detail["hazard"]), (sorted(sifs), []))

        proc = v.ok("documento_crea", {"dati": {"documento": {"title": "Start-up", "document_type": "procedure"},
                                                "sottotipo": {"purpose": "Start the unit"}}})
        detail = v.ok("documento_dettaglio", {"id": proc["id"], "registraVista": True})
        self.assertEqual(detail["tabellaSottotipo"], "document_procedure")
        self.assertEqual((detail["sottotipo"]["procedure_type"], detail["sottotipo"]["purpose"]),
                         ("operating", "Start the unit"))
        # A type change replaces the subtype row; the number given blank is generated for the new type.
        after = v.ok("documento_aggiorna", {"id": proc["id"], "dati": {
            "documento": {"document_type": "drawing", "document_number": ""}, "sottotipo": {"sheet_size": "A1"}}})
        self.assertRegex(after["document_number"], r"^DRAWG-")
        detail = v.ok("documento_dettaglio", {"id": proc["id"]})
        self.assertEqual((detail["sottotipo"]["drawing_type"], detail["sottotipo"]["sheet_size"]), ("pid", "A1"))
        self.assertEqual(self.rows("SELECT COUNT(*) FROM document_procedure"), [(0,)])
        self.assertEqual(self.accesses("view"), 1)
        self.assertEqual(self.accesses("edit"), 1)

        self.assertIsNone(v.ok("documento_imposta_sif", {"id": pid["id"], "ids": [sifs[0]]}))
        self.assertEqual(v.ok("documento_dettaglio", {"id": pid["id"]})["sif"], [sifs[0]])
        self.assertEqual(v.err("documento_imposta_hazard", {"id": 999, "ids": []}),
                         {"key": "db.not_found", "params": {"entity": "document", "id": 999}})
        self.assertEqual(v.err("documento_crea", {"dati": {"documento": {"title": "x"}}}),
                         {"key": "validation.required", "params": {"field": "document_type"}})
        self.assertIn("invalid args `dati`", v.err("documento_crea", {"dati": {"documento": None}}))
        self.assertIn("invalid args `dati`", v.err("documento_crea", {"dati": {"sif": ["1"]}}))
        # The generic update cannot move a document through its workflow.
        v.ok("entita_aggiorna", {"tabella": "document", "id": pid["id"], "dati": {"status": "approved"}})
        self.assertEqual(v.ok("documento_dettaglio", {"id": pid["id"]})["documento"]["status"], "draft")

    def test_a_link_onto_a_pair_another_link_holds_is_refused_by_name(self):
        """Made or moved onto the document and SIF (hazard) that another link already pairs,
        a link is refused naming the document, the record and the field: no bare
        constraint, and the links stay as they were."""
        v = self.vlm
        hazards = [v.ok("entita_crea", {"tabella": "hazard", "dati": {
            "hazard_id": f"HZ00{i}", "title": f"Pericolo {i}", "severity": 3, "likelihood": 3}})["id"] for i in (1, 2)]
        sifs = [v.ok("entita_crea", {"tabella": "sif", "dati": {
            "sif_id": f"SIF00{i}", "title": f"Funzione {i}", "sil_target": 1}})["id"] for i in (1, 2)]
        docs = [v.ok("entita_crea", {"tabella": "document", "dati": {
            "document_number": f"DOC-00{i}", "title": f"Documento {i}", "document_type": "other"}})["id"]
            for i in (1, 2)]
        for table, column, linked, label in (("document_sif", "sif_id", sifs, "SIF002 \u2014 Funzione 2"),
                                             ("document_hazard", "hazard_id", hazards, "HZ002 \u2014 Pericolo 2")):
            with self.subTest(table=table):
                first = v.ok("entita_crea", {"tabella": table, "dati": {"document_id": docs[0], column: linked[0]}})
                v.ok("entita_crea", {"tabella": table, "dati": {"document_id": docs[1], column: linked[1]}})
                before = self.rows(f"SELECT id, document_id, {column} FROM {table} ORDER BY id")
                expected = {"key": "document.already_linked", "params": {
                    "document": "DOC-002 \u2014 Documento 2", "entity": table, "field": column, "label": label}}
                self.assertEqual(v.err("entita_crea", {"tabella": table, "dati": {
                    "document_id": docs[1], column: linked[1]}}), expected)
                self.assertEqual(v.err("entita_aggiorna", {"tabella": table, "id": first["id"], "dati": {
                    "document_id": docs[1], column: linked[1]}}), expected)
                self.assertEqual(self.rows(f"SELECT id, document_id, {column} FROM {table} ORDER BY id"), before)
                # Moved onto a pair no link holds, it goes through.
                v.ok("entita_aggiorna", {"tabella": table, "id": first["id"], "dati": {"document_id": docs[1]}})

    def test_workflow_and_access_log(self):
        v = self.vlm
        doc = v.ok("documento_crea", {"dati": {"documento": {"title": "Report", "document_type": "report"}}})
        step = lambda action, **extra: v.ok("documento_transizione", dict({"id": doc["id"], "azione": action}, **extra))
        self.assertEqual(step("submit_review")["status"], "review")
        self.assertEqual(v.err("documento_transizione", {"id": doc["id"], "azione": "submit_review"}),
                         {"key": "workflow.invalid_transition", "params": {"action": "submit_review", "status": "review"}})
        approved = step("approve", commenti="OK")
        self.assertEqual((approved["status"], approved["approval_comments"], approved["approved_by"]),
                         ("approved", "OK", 1))
        self.assertEqual(step("activate")["status"], "active")
        self.assertEqual(step("archive")["status"], "archived")
        self.assertEqual(step("obsolete")["status"], "obsolete")
        self.assertEqual(v.err("documento_transizione", {"id": doc["id"], "azione": "new_revision"}),
                         {"key": "workflow.invalid_transition", "params": {"action": "new_revision", "status": "obsolete"}})
        self.assertIn("unknown variant `print`", v.err("documento_transizione", {"id": doc["id"], "azione": "print"}))

        for _ in range(3):
            v.ok("documento_dettaglio", {"id": doc["id"], "registraVista": True})
        log = v.ok("documento_accessi", {"id": doc["id"]})
        self.assertEqual([a["tipo"] for a in log], ["view", "view", "view", "approve"])
        self.assertEqual(list(log[0]), ["utente", "tipo", "data"])
        self.assertEqual(log[0]["utente"], "admin")
        self.assertTrue(re.match(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z$", log[0]["data"]))
        self.assertEqual(v.ok("documento_accessi", {"id": doc["id"], "limite": 1}), log[:1])
        self.assertEqual(v.ok("documento_accessi", {"id": doc["id"], "limite": 0}), [])
        self.assertEqual(len(v.ok("documento_accessi", {"id": doc["id"], "limite": -1})), 4)
        self.assertEqual(v.ok("documento_accessi", {"id": 999}), [])

    def test_document_file_upload_export_and_download_record(self):
        v = self.vlm
        source = self.path("Datasheet.PDF")
        with open(source, "wb") as f:
            f.write(b"%PDF-1.4 datasheet")
        with_file = v.ok("documento_crea", {"dati": {"documento": {"title": "DS", "document_type": "datasheet"}},
                                            "percorsoFile": source})
        self.assertEqual((with_file["file_name"], with_file["file_size"]), ("Datasheet.PDF", 18))
        without = v.ok("documento_crea", {"dati": {"documento": {"title": "Empty", "document_type": "other"}}})

        # Export of a document without file: document.no_file, no access row.
        target = self.path("out.pdf")
        self.assertEqual(v.err("documento_esporta_file", {"id": without["id"], "destinazione": target}),
                         {"key": "document.no_file"})
        self.assertEqual(v.err("documento_apri_file", {"id": without["id"]}), {"key": "document.no_file"})
        # A failed export writes no access row either.
        bad = v.err("documento_esporta_file", {"id": with_file["id"], "destinazione": self.path("none/out.pdf")})
        self.assertEqual(bad["key"], "io.error")
        self.assertEqual(self.accesses("download"), 0)
        self.assertIsNone(v.ok("documento_esporta_file", {"id": with_file["id"], "destinazione": target}))
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"%PDF-1.4 datasheet")
        self.assertEqual(self.accesses("download"), 1)
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith("out.pdf")], ["out.pdf"])

        # Upload: too large refused before reading, nothing written; a good one keeps the status.
        big = self.path("big.pdf")
        with open(big, "wb") as f:
            f.truncate(209715201)
        self.assertEqual(v.err("documento_carica_file", {"id": without["id"], "percorso": big}),
                         {"key": "file.too_large", "params": {"max": 209715200}})
        self.assertEqual(v.err("documento_crea", {"dati": {"documento": {"title": "B", "document_type": "other"}},
                                                  "percorsoFile": big}),
                         {"key": "file.too_large", "params": {"max": 209715200}})
        self.assertEqual(self.accesses("edit"), 0)
        v.ok("documento_transizione", {"id": without["id"], "azione": "submit_review"})
        v.ok("documento_transizione", {"id": without["id"], "azione": "approve"})
        loaded = v.ok("documento_carica_file", {"id": without["id"], "percorso": source})
        self.assertEqual((loaded["status"], loaded["file_sha256"]), ("approved", with_file["file_sha256"]))
        self.assertEqual(self.accesses("edit"), 1)
        self.assertEqual(self.rows("SELECT COUNT(*) FROM blob"), [(1,)])
        zipped = self.path("a.zip")
        open(zipped, "wb").close()
        self.assertEqual(v.err("documento_carica_file", {"id": without["id"], "percorso": zipped}),
                         {"key": "file.extension_not_allowed", "params": {"name": "a.zip"}})
        self.assertEqual(self.accesses("edit"), 1)


if __name__ == "__main__":
    unittest.main()
