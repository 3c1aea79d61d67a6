"""The cause and effect, SIF, SRS and safety-document prints through the real command
driver, on a project built with the program's own commands, in both languages."""
import base64
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, VlmCmd  # noqa: E402


class ReportSif(CaseWithFolder):
    def setUp(self):
        super().setUp()
        self.vlm.close()
        self.vlm = VlmCmd(self.config, env={"TZ": "Europe/Rome"})
        self.new_project()

    def create(self, table, data):
        return self.vlm.ok("entita_crea", {"tabella": table, "dati": data})["id"]

    def pdf_text(self, selection):
        answer = self.vlm.call("report_componi", {"selezione": selection})
        self.assertIn("byte", answer, answer)
        path = self.path("letto.pdf")
        with open(path, "wb") as f:
            f.write(base64.b64decode(answer["byte"]))
        return subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, text=True, check=True).stdout

    def test_design_prints_in_both_languages(self):
        hazard = self.create("hazard", {"hazard_id": "HZ001", "title": "Overpressure", "severity": 4, "likelihood": 2})
        matrices = [self.create("ce_matrix", {"matrix_id": code, "hazard_id": hazard, "sil_target": sil})
                    for code, sil in (("CE-01", 2), ("CE-02", 3))]
        for matrix in matrices:
            self.create("ce_io", {"matrix_id": matrix, "io_type": "output", "tag_number": "XV-101",
                                  "action_type": "close"})
        self.create("ce_io", {"matrix_id": matrices[0], "io_type": "output", "tag_number": "PT-2"})
        self.create("ce_io", {"matrix_id": matrices[0], "io_type": "output", "tag_number": "PT-10"})
        sif = self.create("sif", {"sif_id": "SIF001", "title": "High pressure trip", "sil_target": 2,
                                  "demand_mode": "low", "ce_matrix_id": matrices[0]})
        device = self.create("device", {"device_type": "input", "manufacturer": "Acme", "model": "PT3",
                                        "sil_capable": 2, "lambda_du": 100, "test_interval": 12})
        self.create("sif_device", {"sif_id": sif, "device_id": device, "subsystem": "input",
                                   "tag_numbers": "PT-101", "trip_condition": ">=", "trip_value": 12.5})
        self.create("srs", {"sif_id": sif, "document_number": "SRS-001", "title": "High pressure",
                            "sil_requirement": 2, "pfd_target": 0.005, "response_time_requirement": 2,
                            "proof_test_interval": 12})
        for lingua, words in (("en", ["Cause & Effect grid", "SIL 2", "SIL 3", "Architecture and calculation",
                                      "Inputs (SIF001)", "12.500", "Target met"]),
                              ("it", ["Griglia causa-effetto", "SIL 2", "SIL 3", "Architettura e calcolo",
                                      "Ingressi (SIF001)", "12,500"])):
            prints = {p["id"]: p["selezione"] for p in self.vlm.ok("report_stampe_standard", {"lingua": lingua})}
            text = "".join(self.pdf_text(prints[name]) for name in ("ce", "sif", "srs", "fsmp", "srs_document"))
            for word in words:
                self.assertIn(word, text, lingua)
            # The grid orders its effect columns by plain bytes: PT-10 before PT-2.
            grid = self.pdf_text({"sezioni": [{"id": "ce.grid"}], "opzioni": {"lingua": lingua, "copertina": False,
                                                                             "indice": False, "orizzontale": True}})
            self.assertLess(grid.index("PT-10"), grid.index("PT-2"), grid)
            self.assertLess(grid.index("PT-2"), grid.index("XV-101"), grid)


if __name__ == "__main__":
    unittest.main()
