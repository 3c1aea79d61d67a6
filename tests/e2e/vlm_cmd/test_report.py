"""The report commands through the real command driver: the catalogue and the standard prints,
composition to bytes, saving to a file, and the logo."""
import base64
import os
import sqlite3
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, VlmCmd  # noqa: E402

SIGNATURES = {"sezioni": [{"id": "signatures"}], "opzioni": {"copertina": False, "indice": False}}


class Report(CaseWithFolder):
    def setUp(self):
        super().setUp()
        # Timestamps print in local time: the zone is pinned.
        self.vlm.close()
        self.vlm = VlmCmd(self.config, env={"TZ": "Europe/Rome"})

    def pdf_text(self, data):
        path = self.path("letto.pdf")
        with open(path, "wb") as f:
            f.write(data)
        return subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, text=True, check=True).stdout

    def test_standard_prints_without_a_project(self):
        prints = self.vlm.ok("report_stampe_standard", {"lingua": "it"})
        self.assertEqual([p["id"] for p in prints],
                         ["hazards", "ce", "sif", "srs", "fsmp", "srs_document", "cybersecurity",
                          "application_programs", "audits", "tool_validation", "project"])
        self.assertEqual(prints[2]["titolo"], "Rapporto SIF")
        self.assertEqual(prints[2]["selezione"], {
            "sezioni": [{"id": "sif.report", "params": {}}, {"id": "signatures", "params": {}}],
            "opzioni": {"titolo": "Rapporto SIF", "sottotitolo": "", "copertina": True, "indice": True,
                        "filigrana": None, "orizzontale": False, "lingua": "it"}})
        self.assertEqual(prints[0]["parametro"], {"nome": "hazard", "etichetta": "Pericolo (tutti se vuoto)",
                                                  "tabella": "hazard", "obbligatorio": False})
        self.assertEqual(len(prints[10]["selezione"]["sezioni"]), 24)
        self.assertTrue(prints[1]["selezione"]["opzioni"]["orizzontale"])
        for code in ("EN", "fr"):
            english = self.vlm.ok("report_stampe_standard", {"lingua": code})
            self.assertEqual(english[2]["titolo"], "SIF report")
            self.assertEqual(english[2]["selezione"]["opzioni"]["lingua"], "en")

    def test_sections_compose_and_save(self):
        v = self.vlm
        self.assertEqual(v.err("report_sezioni", {"lingua": "en"}), {"key": "project.none_open"})
        target = self.new_project()
        sections = v.ok("report_sezioni", {"lingua": "en"})
        self.assertEqual(len(sections), 24)
        self.assertEqual(sections[4], {"id": "hazop.worksheet", "titolo": "HAZOP worksheet", "gruppo": "Hazard analysis",
                                       "parametri": [{"nome": "study", "etichetta": "HAZOP study (all if empty)",
                                                      "tabella": "hazop_study", "obbligatorio": False}],
                                       "orizzontale": True, "consentita": True})
        self.assertEqual(v.ok("report_sezioni", {"lingua": "it"})[23]["titolo"], "Firme")

        self.assertEqual(v.err("report_componi", {"selezione": {}}), {"key": "report.empty"})
        self.assertEqual(v.err("report_componi", {"selezione": {"sezioni": [{"id": "x"}]}}),
                         {"key": "report.unknown_section", "params": {"id": "x"}})
        # Strict reading: a number is no boolean, null no title, a member named twice is refused.
        for bad in ({"opzioni": {"copertina": 1}}, {"opzioni": {"titolo": None}}):
            self.assertIn("invalid args `selezione` for command `report_componi`",
                          v.call("report_componi", {"selezione": bad})["err"])
        twice = v.call_raw('{"cmd":"report_componi","args":{"selezione":{"sezioni":[],"sezioni":[]}}}')
        self.assertIn("duplicate field `sezioni`", twice["err"])

        answer = v.call("report_componi", {"selezione": {"sezioni": [{"id": "signatures"}]}})
        data = base64.b64decode(answer["byte"])
        self.assertTrue(data.startswith(b"%PDF-"))
        text = self.pdf_text(data)
        self.assertIn("Signatures", text)
        self.assertIn("Impianto", text)

        out = self.path("report.pdf")
        self.assertIsNone(v.ok("report_salva", {"selezione": SIGNATURES, "percorso": out}))
        with open(out, "rb") as f:
            saved = f.read()
        self.assertIn("Page 1 of 1", self.pdf_text(saved))
        # A failing composition leaves the file as it was; a missing folder creates nothing.
        self.assertEqual(v.err("report_salva", {"selezione": {}, "percorso": out}), {"key": "report.empty"})
        with open(out, "rb") as f:
            self.assertEqual(f.read(), saved)
        missing = self.path("nessuna/report.pdf")
        self.assertEqual(v.err("report_salva", {"selezione": SIGNATURES, "percorso": missing})["key"], "io.error")
        self.assertFalse(os.path.exists(self.path("nessuna")))
        self.assertTrue(os.path.exists(target))

    def test_logo(self):
        v = self.vlm
        self.new_project()
        text = self.path("logo.png")
        with open(text, "w") as f:
            f.write("not an image")
        self.assertEqual(v.err("report_imposta_logo", {"percorso": text}),
                         {"key": "report.invalid_logo", "params": {"detail": "pdf.logo.invalid_format"}})
        big = self.path("big.png")
        with open(big, "wb") as f:
            f.write(b"\0" * 3145729)
        self.assertEqual(v.err("report_imposta_logo", {"percorso": big}),
                         {"key": "report.invalid_logo", "params": {"detail": "pdf.logo.too_large"}})
        self.assertIsNone(v.ok("report_imposta_logo", {"percorso": None}))
        setting = v.ok("entita_elenco", {"tabella": "setting", "filtri": {"key": "logo_sha256"}})
        self.assertEqual([(s["value"], s["is_active"]) for s in setting], [("", 1)])

    def test_preset_owner_is_the_signed_in_user(self):
        v = self.vlm
        path = self.new_project()
        preset = v.ok("entita_crea", {"tabella": "pdf_preset",
                                      "dati": {"name": "Mine", "owner_id": 9999, "selection": "{}"}})
        owner = preset["owner_id"]
        self.assertNotEqual(owner, 9999)
        db = sqlite3.connect(path)
        try:
            admin = db.execute("SELECT id FROM user_profile WHERE user_uid = 'admin'").fetchone()[0]
        finally:
            db.close()
        self.assertEqual(owner, admin)
        changed = v.ok("entita_aggiorna", {"tabella": "pdf_preset", "id": preset["id"],
                                           "dati": {"name": "Renamed", "owner_id": 9999}})
        self.assertEqual((changed["name"], changed["owner_id"]), ("Renamed", owner))


if __name__ == "__main__":
    unittest.main()
