"""Around the SRS through the real command driver: the review and approval workflow, comment
resolution, attachments kept in the project file, the fields still to complete and the SIF data."""
import os
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder  # noqa: E402

FORBIDDEN = {"key": "auth.forbidden", "params": {"roles": "amministratore, safety_engineer"}}


class SrsFlusso(CaseWithFolder):
    def setUp(self):
        super().setUp()
        self.file = self.new_project()

    def create(self, table, data):
        return self.vlm.ok("entita_crea", {"tabella": table, "dati": data})["id"]

    def srs(self, code="SIF001", **data):
        sif = self.create("sif", dict({"sif_id": code, "title": "Trip " + code, "sil_target": 1}, **data))
        return self.vlm.ok("srs_crea_da_sif", {"sifId": sif})["id"]

    def team_member(self):
        self.vlm.ok("utente_crea", {"dati": {"uid": "tm", "nome": "TM", "attivo": True, "ruoli": ["team_member"]},
                                    "password": "pass1"})

    def write(self, name, content=b"content"):
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(content)
        return path

    def sql(self, query):
        db = sqlite3.connect(self.file)
        try:
            rows = db.execute(query).fetchall()
            db.commit()
            return rows
        finally:
            db.close()

    def test_workflow_table(self):
        v = self.vlm
        srs = self.srs()
        step = lambda action, **extra: v.call("srs_transizione", dict({"id": srs, "azione": action}, **extra))
        refused = lambda status, action: {"err": {"key": "workflow.invalid_transition",
                                                  "params": {"action": action, "status": status}}}
        self.assertEqual(step("approve"), refused("draft", "approve"))
        self.assertEqual(step("review"), refused("draft", "review"))
        self.assertEqual(step("implement"), refused("draft", "implement"))
        self.assertEqual(step("submit_review")["ok"]["status"], "review")
        self.assertEqual(step("submit_review"), refused("review", "submit_review"))
        first = step("review", commenti="Check the trip")["ok"]
        second = step("review", commenti=None)["ok"]
        self.assertEqual((second["status"], second["review_comments"]), ("review", ""))
        self.assertGreaterEqual(second["review_date"], first["review_date"])
        self.assertEqual(step("implement"), refused("review", "implement"))

        rejected = v.err("srs_transizione", {"id": srs, "azione": "reject"})
        self.assertIn("unknown variant `reject`, expected one of `submit_review`, `review`, `approve`, `implement`",
                      rejected)
        self.assertEqual(v.ok("entita_leggi", {"tabella": "srs", "id": srs})["status"], "review")

        approved = step("approve", commenti="Fine")["ok"]
        self.assertEqual((approved["status"], approved["approval_comments"]), ("approved", "Fine"))
        admin = approved["approved_by"]
        self.assertIsInstance(admin, int)
        self.assertEqual(approved["reviewed_by"], admin)  # the reviewer may approve
        self.assertRegex(approved["approval_date"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z$")
        self.assertEqual(v.err("srs_aggiorna", {"id": srs, "dati": {"title": "x"}}),
                         {"key": "srs.not_editable", "params": {"status": "approved"}})
        self.assertEqual(v.err("srs_completa", {"id": srs, "lingua": "en", "campi": []}),
                         {"key": "srs.not_editable", "params": {"status": "approved"}})
        done = step("implement")["ok"]
        self.assertEqual((done["status"], done["implementation_notes"], done["implemented_by"]),
                         ("implemented", "", admin))
        self.assertEqual(step("implement"), refused("implemented", "implement"))
        self.assertEqual(v.err("srs_transizione", {"id": 999, "azione": "review"}),
                         {"key": "db.not_found", "params": {"entity": "srs", "id": 999}})
        self.assertEqual(self.sql("SELECT COUNT(*) FROM srs_revision"), [(0,)])

    def test_comments(self):
        v = self.vlm
        srs = self.srs()
        comment = self.create("srs_comment", {"srs_id": srs, "comment": "Trip value?"})
        done = v.ok("srs_risolvi_commento", {"id": comment, "statoCommento": "resolved", "risoluzione": "Set"})
        self.assertEqual((done["status"], done["resolution"]), ("resolved", "Set"))
        self.assertIsNotNone(done["resolved_by"])
        self.assertIsNotNone(done["resolved_date"])
        reopened = v.ok("srs_risolvi_commento", {"id": comment, "statoCommento": "open"})
        self.assertEqual((reopened["status"], reopened["resolution"], reopened["resolved_by"],
                          reopened["resolved_date"]), ("open", "", None, None))
        self.assertEqual(v.err("srs_risolvi_commento", {"id": comment, "statoCommento": "Resolved"}),
                         {"key": "db.invalid_value", "params": {"field": "status", "value": "Resolved"}})
        self.team_member()
        v.ok("accedi", {"uid": "tm", "password": "pass1"})
        self.create("srs_comment", {"srs_id": srs, "comment": "Mine"})
        self.assertEqual(v.err("srs_risolvi_commento", {"id": comment, "statoCommento": "resolved"}), FORBIDDEN)

    def test_attachments(self):
        v = self.vlm
        srs = self.srs()
        other = self.srs("SIF002")
        v.ok("srs_transizione", {"id": srs, "azione": "submit_review"})
        v.ok("srs_transizione", {"id": srs, "azione": "approve"})
        drawing = self.write("P&ID.PDF", b"%PDF drawing")
        first = v.ok("srs_allegato_crea", {"srsId": srs, "percorso": drawing,
                                           "dati": {"attachment_type": "drawing", "title": " ", "version": "A",
                                                    "file_size": 1, "srs_id": other}})
        self.assertEqual((first["title"], first["file_name"], first["file_size"], first["srs_id"], first["version"]),
                         ("P&ID.PDF", "P&ID.PDF", 12, srs, "A"))
        second = v.ok("srs_allegato_crea", {"srsId": other, "percorso": drawing,
                                            "dati": {"attachment_type": "other", "title": "Copy", "version": "B"}})
        self.assertEqual(second["file_sha256"], first["file_sha256"])
        self.assertEqual(self.sql("SELECT COUNT(*) FROM blob"), [(1,)])

        replaced = v.ok("srs_allegato_sostituisci", {"id": second["id"], "percorso": self.write("calc.xlsx", b"xl")})
        self.assertEqual((replaced["title"], replaced["version"], replaced["file_name"], replaced["file_size"]),
                         ("Copy", "B", "calc.xlsx", 2))
        self.assertNotEqual(replaced["file_sha256"], first["file_sha256"])
        self.assertEqual(self.sql("SELECT COUNT(*) FROM blob"), [(2,)])  # the first row still uses the old one

        # Saving a copy: into place over an existing file, and a failed save keeps the folder as it was.
        target = self.write("copy.pdf", b"old")
        self.assertIsNone(v.ok("srs_allegato_esporta", {"id": first["id"], "destinazione": target}))
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"%PDF drawing")
        self.assertEqual(v.err("srs_allegato_esporta", {"id": first["id"],
                                                        "destinazione": self.path("none/copy.pdf")})["key"],
                         "io.error")
        os.mkdir(self.path("adir"))
        self.assertEqual(v.err("srs_allegato_esporta", {"id": first["id"], "destinazione": self.path("adir")})["key"],
                         "io.error")
        self.assertEqual(os.listdir(self.path("adir")), [])
        self.assertEqual(sorted(n for n in os.listdir(self.dir) if "copy" in n or "adir" in n), ["adir", "copy.pdf"])
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"%PDF drawing")

        big = self.path("big.pdf")
        with open(big, "wb") as f:
            f.truncate(209715201)  # sparse: refused from its size, never read
        fifo = self.path("pipe.pdf")
        os.mkfifo(fifo)
        cases = [
            ({"srsId": srs, "percorso": big, "dati": {"attachment_type": "other"}},
             {"key": "file.too_large", "params": {"max": 209715200}}),
            ({"srsId": srs, "percorso": self.write("run.exe"), "dati": {"attachment_type": "other"}},
             {"key": "file.extension_not_allowed", "params": {"name": "run.exe"}}),
            ({"srsId": srs, "percorso": drawing, "dati": [1]}, {"key": "json.object_expected"}),
            ({"srsId": 999, "percorso": drawing, "dati": {"attachment_type": "other"}},
             {"key": "db.not_found", "params": {"entity": "srs", "id": 999}}),
            ({"srsId": srs, "percorso": self.dir + "/.."}, {"key": "file.invalid_path"}),
        ]
        for args, error in cases:
            self.assertEqual(v.err("srs_allegato_crea", args), error, args)
        for path in (self.path("missing.pdf"), fifo, self.dir):
            self.assertEqual(v.err("srs_allegato_crea", {"srsId": srs, "percorso": path})["key"], "io.error", path)
        self.assertEqual(v.err("srs_allegato_crea", {"srsId": srs, "percorso": drawing})["key"], "validation.required")
        self.assertEqual(self.sql("SELECT COUNT(*) FROM srs_attachment"), [(2,)])
        self.assertEqual(self.sql("SELECT COUNT(*) FROM blob"), [(2,)])

        self.sql("DELETE FROM blob WHERE sha256 = '%s'" % first["file_sha256"])
        missing = {"key": "file.content_missing", "params": {"sha256": first["file_sha256"]}}
        self.assertEqual(v.err("srs_allegato_esporta", {"id": first["id"], "destinazione": target}), missing)
        self.assertEqual(v.err("srs_allegato_apri", {"id": first["id"]}), missing)
        self.assertEqual(v.err("srs_allegato_apri", {"id": 999}),
                         {"key": "db.not_found", "params": {"entity": "srs_attachment", "id": 999}})

        self.team_member()
        v.ok("accedi", {"uid": "tm", "password": "pass1"})
        self.assertEqual(v.err("srs_allegato_sostituisci", {"id": second["id"], "percorso": drawing}), FORBIDDEN)
        self.assertIsNone(v.ok("srs_allegato_esporta", {"id": second["id"], "destinazione": target}))

    def test_fields_to_complete_and_sif_data(self):
        v = self.vlm
        sif = self.create("sif", {"sif_id": "SIF001", "title": "Trip", "sil_target": 2, "demand_mode": "high"})
        srs = v.ok("srs_crea_da_sif", {"sifId": sif})["id"]
        v.ok("srs_aggiorna", {"id": srs, "dati": {"safety_function_description": " ", "operating_modes": ""}})
        fields = v.ok("srs_campi_da_completare", {"id": srs, "lingua": "en"})
        names = [f["campo"] for f in fields]
        self.assertEqual(names, sorted(names, key=lambda n: n.encode()))
        self.assertIn("safety_function_description", names)
        self.assertEqual(v.ok("srs_completa", {"id": srs, "lingua": "en", "campi": ["nope"]})["revision"], "02")
        done = v.ok("srs_completa", {"id": srs, "lingua": "en", "campi": ["safety_function_description"]})
        self.assertEqual((done["safety_function_description"], done["revision"]), ("Trip", "03"))

        device = self.create("device", {"device_type": "input", "manufacturer": "Acme", "model": "PT3",
                                        "description": "", "sil_capable": 2})
        self.create("sif_device", {"sif_id": sif, "device_id": device, "subsystem": "input",
                                   "tag_numbers": "PT-1, PT-2,", "trip_condition": ">=", "trip_value": 5})
        data = v.ok("srs_dati_sif", {"id": srs})
        self.assertEqual(list(data), ["sifId", "codiceSif", "titoloSif", "demandMode", "metrica", "unita", "sil",
                                      "target", "targetTesto", "intervalloTesto", "bersagli", "input", "output",
                                      "matriceCe", "hazard"])
        self.assertEqual((data["metrica"], data["unita"], data["sil"], data["target"]), ("PFH", "1/h", 2, 1e-6))
        self.assertTrue(data["targetTesto"].startswith("< "))
        self.assertEqual(data["bersagli"], [{"sil": 1, "target": 1e-5}, {"sil": 2, "target": 1e-6},
                                            {"sil": 3, "target": 1e-7}, {"sil": 4, "target": 1e-8}])
        self.assertEqual(data["input"], [
            {"tag": t, "descrizione": "Acme PT3", "statoSicuro": "", "condizioneTrip": ">=", "valoreTrip": 5.0}
            for t in ("PT-1", "PT-2")])
        self.assertEqual((data["output"], data["matriceCe"], data["hazard"]), ([], None, None))
        self.assertEqual(v.err("srs_dati_sif", {"id": 999}),
                         {"key": "db.not_found", "params": {"entity": "srs", "id": 999}})

        self.team_member()
        v.ok("accedi", {"uid": "tm", "password": "pass1"})
        self.assertEqual(v.ok("srs_dati_sif", {"id": srs})["codiceSif"], "SIF001")
        self.assertIsInstance(v.ok("srs_campi_da_completare", {"id": srs, "lingua": "it"}), list)
        self.assertEqual(v.err("srs_completa", {"id": srs, "lingua": "en", "campi": []}), FORBIDDEN)
        v.ok("esci")
        self.assertEqual(v.err("srs_dati_sif", {"id": srs}), {"key": "auth.not_logged_in"})


if __name__ == "__main__":
    unittest.main(verbosity=2)
