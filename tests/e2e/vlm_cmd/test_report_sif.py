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

    def pdf_text(self, selection, layout=True):
        answer = self.vlm.call("report_componi", {"selezione": selection})
        self.assertIn("byte", answer, answer)
        path = self.path("letto.pdf")
        with open(path, "wb") as f:
            f.write(base64.b64decode(answer["byte"]))
        text = subprocess.run(["pdftotext"] + (["-layout"] if layout else []) + [path, "-"], capture_output=True,
                              text=True, check=True).stdout
        return text if layout else " ".join(text.split())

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

    def test_an_incomplete_sif_claims_no_figure_of_its_own(self):
        # A transmitter alone, verified: the revision stores a SIL by probability and by
        # architecture, a PFDavg and an RRF of the input subsystem alone.
        sif = self.create("sif", {"sif_id": "SIF009", "title": "Transmitter only", "sil_target": 1,
                                  "demand_mode": "low"})
        device = self.create("device", {"device_type": "input", "manufacturer": "Acme", "model": "PT9",
                                        "sil_capable": 2, "arch_type": "A", "sff_hft0": 0.9, "lambda_du": 300,
                                        "test_interval": 12})
        self.create("sif_device", {"sif_id": sif, "device_id": device, "subsystem": "input"})
        self.vlm.ok("sif_calcola_verifica", {"sifId": sif})
        stored = self.vlm.ok("entita_leggi", {"tabella": "sif", "id": sif})
        [revision] = self.vlm.ok("entita_elenco", {"tabella": "sil_verification", "filtri": {"sif_id": sif}})
        self.assertGreater(revision["sil_by_probability"], 0)
        self.assertIsNotNone(revision["sil_architecture"])
        self.assertGreater(stored["rrf_achieved"], 1)
        for lingua, incomplete, achieved, pfd, rrf in (
                ("en", "Incomplete", "SIL achieved", "PFDavg", "RRF achieved"),
                ("it", "Incompleta", "SIL raggiunto", "PFDavg", "RRF raggiunto")):
            selection = {"sezioni": [{"id": "sif.report", "params": {"sif": sif}}],
                         "opzioni": {"lingua": lingua, "copertina": False, "indice": False}}
            # The stored results: no SIL, and neither the metric nor the RRF of the input alone.
            words = self.pdf_text(selection, layout=False)
            self.assertRegex(words, achieved + r" \([^)]*1\) " + incomplete, lingua)
            self.assertRegex(words, pfd + r" \([^)]*1\) —", lingua)
            self.assertRegex(words, rrf + r" \([^)]*1\) —", lingua)
            text = self.pdf_text(selection)
            # The results of the calculation made for the print: no metric of the SIF, no SIL
            # by probability, by architecture or for the loop, no governing constraint.
            row = [line for line in text.splitlines() if line.count(incomplete) == 3]
            self.assertEqual(len(row), 1, text)
            self.assertRegex(row[0], r"^\s*— .* {0} +{0} +{0} +— +\S+$".format(incomplete), lingua)
            self.assertNotRegex(row[0], r"SIL \d", lingua)


class ExampleSifReport(CaseWithFolder):
    def test_compliance_figures_print_in_the_report_language(self):
        # SIF005 of the example: high demand, PFH target 1e-06 in the SIL 2 band, an
        # estimated spurious trip rate of 0.0301 /yr against 0.05 /yr allowed.
        v = self.vlm
        v.close()
        v = self.vlm = VlmCmd(self.config, {"VLM_INITIAL_ADMIN_PASSWORD": "Avvio-esempio-7"})
        cases = {"en": ["PFH target 1.00E-06, within the SIL 2 band (1.00E-07 – 1.00E-06).",
                        "Estimated spurious trip rate 0.0301 /yr, within the 0.05 /yr allowed by the SRS.",
                        "Demand rate 4 /yr,"],
                 "it": ["PFH target 1,00E-06, nella banda di SIL 2 (1,00E-07 – 1,00E-06).",
                        "Frequenza di intervento spurio stimata 0,0301 /anno, entro i 0,05 /anno ammessi dalla SRS.",
                        "Frequenza di domanda 4 /anno,"]}
        for lingua, sentences in cases.items():
            with self.subTest(lingua=lingua):
                v.ok("progetto_crea_esempio", {"percorso": self.path(f"esempio-{lingua}.velmaro"), "lingua": lingua})
                v.ok("accedi", {"uid": "admin", "password": "Avvio-esempio-7"})
                [sif] = v.ok("entita_elenco", {"tabella": "sif", "filtri": {"sif_id": "SIF005"}})
                out = self.path(f"sif-{lingua}.pdf")
                self.assertIsNone(v.ok("report_salva", {"selezione": {
                    "sezioni": [{"id": "sif.report", "params": {"sif": sif["id"]}}],
                    "opzioni": {"lingua": lingua, "copertina": False, "indice": False}}, "percorso": out}))
                text = " ".join(subprocess.run(["pdftotext", out, "-"], capture_output=True, text=True,
                                               check=True).stdout.split())
                for sentence in sentences:
                    self.assertIn(sentence, text)
                v.ok("progetto_chiudi")


if __name__ == "__main__":
    unittest.main()
