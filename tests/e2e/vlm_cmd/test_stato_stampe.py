"""Every print that shows a SIF's SIL or figure states the SIF's standing, through the real
command driver: the places are found in the code (the sources of the report sections, the
safety documents' tables and the workbooks that read a SIF's SIL or metric), each is mapped
to the outputs it feeds, and each output is printed in both languages for a SIF changed
since its verification, one left incomplete (a device's λDU emptied), and one verified and
unchanged, which carries no mark. PDFs are read with pdftotext, workbooks with openpyxl."""
import base64
import os
import re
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

SORGENTI = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
CARTELLE = ["libs/report/src", "libs/excel/src", "libs/documenti/src"]
# What prints a SIF's SIL or figure: its stored SIL achieved or totals, the metric of a
# revision, or the SIL and the figures of a fresh calculation.
LETTURE = re.compile(r'\b(sil_achieved|pfd_total|pfh_total|probability_metric_value|silLoop|valoreMetrica|'
                     r'pfdSottosistema|pfhSottosistema)\b')
# The outputs each such source feeds: a report section or a workbook's export type.
USCITE = {
    "libs/report/src/sezioni_sif.cpp": [("report", "sif.report")],
    "libs/report/src/sezioni_registri.cpp": [("report", "verifications.overview")],
    "libs/report/src/griglia_ce.cpp": [("report", "ce.grid"), ("excel", "ce")],
    "libs/documenti/src/tabelle_blocco.cpp": [("report", "doc.fsmp"), ("report", "doc.srs_overall")],
    "libs/excel/src/cartelle_sif.cpp": [("excel", "sif")],
}
SEGNI = {
    "changed": {"en": ["Changed since verification (revision 1)"], "it": ["Modificata dopo la verifica (revisione 1)"]},
    "incomplete": {"en": ["Incomplete"], "it": ["Incompleta"]},
}
NESSUN_SEGNO = ["since verification (revision", "dopo la verifica (revisione", "Incomplete", "Incompleta"]


def sorgenti_che_stampano():
    trovati = set()
    for cartella in CARTELLE:
        for radice, _, file in os.walk(os.path.join(SORGENTI, cartella)):
            for nome in file:
                percorso = os.path.join(radice, nome)
                if nome.endswith((".cpp", ".h")):
                    with open(percorso, encoding="utf-8") as f:
                        if LETTURE.search(f.read()):
                            trovati.add(os.path.relpath(percorso, SORGENTI))
    return trovati


class StandingInEveryPrint(CaseWithFolder):
    def create(self, table, data):
        return self.vlm.ok("entita_crea", {"tabella": table, "dati": data})["id"]

    def project(self, case):
        """A project with one verified SIF, then left as `case` says."""
        self.new_project(case)
        matrix = self.create("ce_matrix", {"matrix_id": "CE-01", "cause_description": "High pressure",
                                           "sil_target": 1})
        self.create("ce_io", {"matrix_id": matrix, "io_type": "input", "tag_number": "PT-1"})
        self.create("ce_io", {"matrix_id": matrix, "io_type": "output", "tag_number": "XV-1"})
        sif = self.create("sif", {"sif_id": "SIF010", "title": "Trip", "sil_target": 1, "demand_mode": "low",
                                  "input_voting": "1oo1", "ce_matrix_id": matrix})
        devices = {}
        for kind in ("input", "logic", "output"):
            devices[kind] = self.create("device", {"device_type": kind, "manufacturer": "Acme", "model": "M-" + kind,
                                                   "sil_capable": 2, "arch_type": "A", "sff_hft0": 0.9,
                                                   "lambda_du": 300, "test_interval": 12})
            self.create("sif_device", {"sif_id": sif, "device_id": devices[kind], "subsystem": kind, "quantity": 1})
        self.vlm.ok("sif_calcola_verifica", {"sifId": sif})
        if case == "changed":
            self.vlm.ok("entita_aggiorna", {"tabella": "device", "id": devices["input"], "dati": {"lambda_du": 400}})
        elif case == "incomplete":
            self.vlm.ok("entita_aggiorna", {"tabella": "device", "id": devices["output"],
                                            "dati": {"lambda_du": None}})
            valutazione = self.vlm.ok("sif_anteprima_calcolo", {"sifId": sif})["valutazione"]
            righe = valutazione["dettaglio"]["uscita"]["dispositivi"]
            self.assertEqual(righe[0]["datoMancante"], "lambda_du")

    def stampa(self, tipo, uscita, lingua):
        """The texts of an output that print the SIF: the whole PDF, or each sheet naming it."""
        if tipo == "report":
            answer = self.vlm.call("report_componi", {"selezione": {
                "sezioni": [{"id": uscita, "params": {}}],
                "opzioni": {"lingua": lingua, "copertina": False, "indice": False}}})
            self.assertIn("byte", answer, answer)
            path = self.path("stampa.pdf")
            with open(path, "wb") as f:
                f.write(base64.b64decode(answer["byte"]))
            # In the order drawn, so that a cell's wrapped lines stay together.
            text = subprocess.run(["pdftotext", "-raw", path, "-"], capture_output=True, text=True,
                                  check=True).stdout
            return [" ".join(text.split())]
        path = self.path("cartella.xlsx")
        self.assertIsNone(self.vlm.ok("excel_esporta", {"tipo": uscita, "lingua": lingua, "percorso": path}))
        book = openpyxl.load_workbook(path)
        # Each sheet that names the SIF on its own: a list and a SIF's record sheet alike.
        fogli = [" | ".join(str(c) for r in ws.iter_rows(values_only=True) for c in r if c) for ws in book.worksheets]
        return [f for f in fogli if "SIF010" in f]

    def test_the_places_that_print_a_sil_are_known(self):
        trovati = sorgenti_che_stampano()
        self.assertEqual(sorted(trovati - set(USCITE)), [], "a place prints a SIF's SIL: add its outputs to USCITE")
        self.assertEqual(sorted(set(USCITE) - trovati), [], "a mapped place no longer prints a SIF's SIL")

    def test_every_print_marks_a_changed_and_an_incomplete_sif(self):
        uscite = sorted({u for elenco in USCITE.values() for u in elenco})
        for case in ("changed", "incomplete", "verified"):
            self.project(case)
            for tipo, uscita in uscite:
                for lingua in ("en", "it"):
                    with self.subTest(case=case, uscita=uscita, lingua=lingua):
                        testi = self.stampa(tipo, uscita, lingua)
                        # A safety document is written in its own language (the project's).
                        lingua_testo = "en" if uscita.startswith("doc.") else lingua
                        self.assertTrue(testi and all("SIF010" in t for t in testi))
                        for testo in testi:
                            if case == "verified":
                                for segno in NESSUN_SEGNO:
                                    self.assertNotIn(segno, testo)
                            else:
                                for segno in SEGNI[case][lingua_testo]:
                                    self.assertIn(segno, testo)


if __name__ == "__main__":
    unittest.main()
