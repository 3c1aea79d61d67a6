"""What the SIF report and the SIF workbook say about their figures, through the real command
driver: those of the current verification revision against those of the current data, a SIF
changed since its verification, and a SIF with an empty subsystem, which claims no SIL."""
import base64
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder  # noqa: E402

try:
    import openpyxl
except ImportError:  # the system's package, when another interpreter runs the tests
    sys.path.append("/usr/lib/python3/dist-packages")
    import openpyxl


class FiguresOfASif(CaseWithFolder):
    def create(self, table, data):
        return self.vlm.ok("entita_crea", {"tabella": table, "dati": data})["id"]

    def sif(self, code, subsystems):
        sif = self.create("sif", {"sif_id": code, "title": "Trip " + code, "sil_target": 1, "demand_mode": "low",
                                  "input_voting": "1oo2", "input_beta_factor": 0.1})
        for kind in subsystems:
            device = self.create("device", {"device_type": kind, "manufacturer": "Acme", "model": kind + code,
                                            "sil_capable": 2, "arch_type": "A", "sff_hft0": 0.9, "lambda_du": 300,
                                            "test_interval": 12})
            self.create("sif_device", {"sif_id": sif, "device_id": device, "subsystem": kind,
                                       "quantity": 2 if kind == "input" else 1})
        return sif

    def pdf_text(self, lingua, sif, layout=False):
        answer = self.vlm.call("report_componi", {"selezione": {
            "sezioni": [{"id": "sif.report", "params": {"sif": sif}}],
            "opzioni": {"lingua": lingua, "copertina": False, "indice": False}}})
        self.assertIn("byte", answer, answer)
        path = self.path("sif.pdf")
        with open(path, "wb") as f:
            f.write(base64.b64decode(answer["byte"]))
        text = subprocess.run(["pdftotext"] + (["-layout"] if layout else []) + [path, "-"], capture_output=True,
                              text=True, check=True).stdout
        return text if layout else " ".join(text.split())

    def sheet(self, lingua, code):
        path = self.path("sif.xlsx")
        self.assertIsNone(self.vlm.ok("excel_esporta", {"tipo": "sif", "lingua": lingua, "percorso": path}))
        book = openpyxl.load_workbook(path)
        return book["SIF List"], {r[0]: r[1] for r in book[code].iter_rows(values_only=True)}

    def test_verified_and_current_figures_are_labelled(self):
        self.new_project()
        whole = self.sif("SIF001", ["input", "logic", "output"])
        verified = self.vlm.ok("sif_calcola_verifica", {"sifId": whole})["valutazione"]["valoreMetrica"]
        self.vlm.ok("entita_aggiorna", {"tabella": "sif", "id": whole, "dati": {"input_beta_factor": 0.2}})
        current = self.vlm.ok("sif_anteprima_calcolo", {"sifId": whole})["valutazione"]["valoreMetrica"]
        self.assertGreater(current, verified)

        text = self.pdf_text("en", whole)
        self.assertIn("PFDavg (verified, revision 1)", text)
        self.assertEqual(text.count(f"{verified:.2E}"), 1)
        self.assertIn(f"PFDavg (current data) {current:.2E}", text)
        self.assertIn("The current data differ from verification revision 1", text)
        text = self.pdf_text("it", whole)
        self.assertIn("PFDavg (verificato, revisione 1)", text)
        self.assertIn("PFDavg (dati attuali) " + f"{current:.2E}".replace(".", ","), text)
        self.assertIn("I dati attuali differiscono dalla revisione di verifica 1", text)

        listing, cells = self.sheet("en", "SIF001")
        self.assertIn("PFDavg (verified)", [c.value for c in listing[1]])
        self.assertEqual(cells["PFDavg (verified, revision 1)"], f"{verified:.2E}")
        self.assertEqual(cells["PFDavg (current data)"], f"{current:.2E}")
        self.assertEqual(cells["Changed since verification"], "Yes")
        self.assertEqual(cells["Loop SIL (current data)"], "SIL 2")
        _, cells = self.sheet("it", "SIF001")
        self.assertEqual(cells["Modificata dopo la verifica"], "Sì")
        # A new revision of the current data: nothing is changed any more.
        self.vlm.ok("sif_calcola_verifica", {"sifId": whole})
        self.assertNotIn("differ from verification", self.pdf_text("en", whole))
        _, cells = self.sheet("en", "SIF001")
        self.assertEqual(cells["Changed since verification"], "No")
        self.assertEqual(cells["PFDavg (verified, revision 2)"], f"{current:.2E}")

    def test_a_sif_with_an_empty_subsystem_claims_no_sil(self):
        self.new_project()
        sensor = self.sif("SIF002", ["input"])
        self.vlm.ok("sif_calcola_verifica", {"sifId": sensor})
        text = self.pdf_text("en", sensor)
        self.assertIn("SIL achieved (verified, revision 1) Incomplete", text)
        self.assertEqual(text.count("Incomplete SIF: no SIL can be claimed, Logic solver, Final elements without "
                                    "devices."), 2, text)
        # The results row: no metric, no SIL by probability, by architecture or for the loop, no
        # governing constraint, target not met.
        self.assertRegex(self.pdf_text("en", sensor, layout=True), r"— .* Incomplete +Incomplete +Incomplete +— +No\n")
        self.assertIn("SIF incompleta: nessun SIL rivendicabile, Logic solver, Elementi finali senza dispositivi.",
                      self.pdf_text("it", sensor))
        listing, cells = self.sheet("en", "SIF002")
        self.assertEqual([c.value for c in listing[2]][5], "Incomplete")
        no_sil = "Incomplete SIF: no SIL can be claimed, Logic solver, Final elements without devices."
        self.assertEqual(cells["SIL achieved (verified, revision 1)"], no_sil)
        self.assertEqual(cells["Loop SIL (current data)"], no_sil)
        # A SIF never verified says so.
        self.sif("SIF003", ["input", "logic", "output"])
        _, cells = self.sheet("en", "SIF003")
        self.assertIn("Loop SIL (current data)", cells)
        self.assertNotIn("Changed since verification", cells)


if __name__ == "__main__":
    unittest.main()
