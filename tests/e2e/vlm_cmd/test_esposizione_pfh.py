"""The warning beside a high-demand PFH that may read too good: a redundant subsystem whose
exposure time t (the devices' diagnostic test interval) is shorter than half its proof-test
interval. Read back from the SIF report with pdftotext and from the SIF workbook with
openpyxl, in both languages, through the real command driver."""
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

# 1oo2 final elements, λDU 2.5e-6 /h per channel, β 2 %, T1 12 months (8640 h), MTTR 8 h.
WARNINGS = {
    "en": ("PFH: exposure time of undetected failures",
           "Final elements (1oo2): the PFH takes t = 8 h, the devices' \"Diagnostic test interval, high demand "
           "(h)\", shorter than T1/2 + MTTR = 4,328 h (T1 = 8,640 h, MTTR = 8 h). The PFH of undetected failures "
           "may be underestimated: IEC 61508-6 B.3.3.2.2 exposes them for about T1/2 + MTTR. Enter t = 4,328 h to "
           "get the standard's figure."),
    "it": ("PFH: tempo di esposizione dei guasti non rilevati",
           "Elementi finali (1oo2): la PFH usa t = 8 h, l'«Intervallo di prova diagnostica, alta domanda (h)» dei "
           "dispositivi, più breve di T1/2 + MTTR = 4.328 h (T1 = 8.640 h, MTTR = 8 h). La PFH dei guasti non "
           "rilevati può essere sottostimata: IEC 61508-6 B.3.3.2.2 li espone per circa T1/2 + MTTR. Inserisci t = "
           "4.328 h per ottenere il valore della norma."),
}


def words(text):
    return " ".join(text.split())


class PfhExposure(CaseWithFolder):
    def setUp(self):
        super().setUp()
        self.new_project()

    def create(self, table, data):
        return self.vlm.ok("entita_crea", {"tabella": table, "dati": data})["id"]

    def sif(self, code, t):
        """A high-demand SIF: one transmitter, one logic solver and two valves in 1oo2, every
        device with the diagnostic interval t."""
        sif = self.create("sif", {"sif_id": code, "title": "Trip " + code, "sil_target": 2, "demand_mode": "high",
                                  "proof_test_interval": 12, "mttr_hours": 8, "output_voting": "1oo2",
                                  "output_beta_factor": 0.02})
        for subsystem, model, count in (("input", "PT", 1), ("logic", "PLC", 1), ("output", "XV", 2)):
            device = self.create("device", {"device_type": subsystem, "manufacturer": "Acme", "model": model + code,
                                            "pfh_value_hdm": 2.5e-6 if subsystem == "output" else 1e-9,
                                            "diagnostic_test_interval_hours_hdm": t, "test_interval": 12,
                                            "sil_capable": 3})
            for n in range(count):
                self.create("sif_device", {"sif_id": sif, "device_id": device, "subsystem": subsystem,
                                           "tag_numbers": f"{model}-{n + 1}"})
        return sif

    def pdf_text(self, sif, lingua):
        selection = {"sezioni": [{"id": "sif.report", "params": {"sif": sif}}],
                     "opzioni": {"lingua": lingua, "copertina": False, "indice": False}}
        answer = self.vlm.call("report_componi", {"selezione": selection})
        self.assertIn("byte", answer, answer)
        path = self.path("letto.pdf")
        with open(path, "wb") as f:
            f.write(base64.b64decode(answer["byte"]))
        return subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True, check=True).stdout

    def workbook_cells(self, lingua):
        path = self.path("sif.xlsx")
        self.assertIsNone(self.vlm.ok("excel_esporta", {"tipo": "sif", "lingua": lingua, "percorso": path}))
        book = openpyxl.load_workbook(path)
        return {name: book[name] for name in book.sheetnames}

    def test_the_report_and_the_workbook_name_the_subsystem_t_and_the_standards_exposure(self):
        short = self.sif("SIF001", 8)
        standard = self.sif("SIF002", 4328)
        # The engine's figures stay: 5.01e-8 with t = 8 h, the standard's 1.02e-7 with t = T1/2 + MTTR.
        # (Input and logic add 1e-9 each.)
        for sif, pfh in ((short, 5.01e-8), (standard, 1.02e-7)):
            preview = self.vlm.ok("sif_anteprima_calcolo", {"sifId": sif})
            output = preview["valutazione"]["dettaglio"]["uscita"]
            self.assertEqual(f"{output['pfhSottosistema']:.2e}", f"{pfh:.2e}")

        for lingua, (title, message) in WARNINGS.items():
            with self.subTest(lingua=lingua):
                text = words(self.pdf_text(short, lingua))
                self.assertIn(title, text)
                self.assertIn(words(message), text)
                self.assertNotIn(title, words(self.pdf_text(standard, lingua)))

                sheets = self.workbook_cells(lingua)
                rows = [r for r in sheets["SIF001"].iter_rows() if r[0].value == title]
                self.assertEqual(len(rows), 1)
                cell = rows[0][1]
                self.assertEqual(cell.value, message)
                # The warning colour: the amber fill of a warning finding, dark amber text.
                self.assertEqual(cell.fill.fgColor.rgb[-6:], "FFF3CD")
                self.assertEqual(cell.font.color.rgb[-6:], "7D4E00")
                self.assertNotIn(title, [r[0].value for r in sheets["SIF002"].iter_rows()])


if __name__ == "__main__":
    unittest.main()
