"""Every print that shows a SIF's SIL or figure states the SIF's standing, through the real
command driver: the places are found in the code (the sources of the report sections, the
safety documents' tables and the workbooks that read a SIF's SIL or metric), each is mapped
to the outputs it feeds, and each output is printed in both languages and both demand modes
for a SIF changed since its verification, one left incomplete after its verification (a
device's failure rate emptied, in each subsystem in turn), one incomplete and never
verified, and one verified and unchanged, which carries no mark. An incomplete SIF states
what it lacks and nothing else: no comparison with the standard, no detected-failures
assumption, no advised t, no figure of its own; and no output prints a raw message key.
PDFs are read with pdftotext, workbooks with openpyxl."""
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
    "incomplete": {"en": ["Incomplete", "Changed since verification (revision 1)"],
                   "it": ["Incompleta", "Modificata dopo la verifica (revisione 1)"]},
    "never": {"en": ["Incomplete"], "it": ["Incompleta"]},
}
NESSUN_SEGNO = ["since verification (revision", "dopo la verifica (revisione", "Incomplete", "Incompleta"]
# The statements beside a SIF's figures that give a figure or a SIL: the comparison with the
# standard, the detected-failures assumption and the short PFH exposures with their t.
ENUNCIATI = {
    "en": ["Comparison with IEC 61508-6 Annex B", "Detected failures in the comparison with IEC 61508-6",
           "PFH below IEC 61508-6 B.3.3.2", "by probability; IEC 61508-6", "the standard gives", "enter t ="],
    "it": ["Confronto con IEC 61508-6 Allegato B", "Guasti rilevati nel confronto con IEC 61508-6",
           "PFH sotto IEC 61508-6 B.3.3.2", "per probabilità; IEC 61508-6", "la norma dà", "inserisci t ="],
}
# Each demand mode's statement that a complete SIF of the fixture prints (in its own
# report and workbook), so that their absence from an incomplete one means something.
ENUNCIATO_COMPLETO = {
    ("low", "en"): "Detected failures in the comparison with IEC 61508-6",
    ("low", "it"): "Guasti rilevati nel confronto con IEC 61508-6",
    ("high", "en"): "PFH below IEC 61508-6 B.3.3.2",
    ("high", "it"): "PFH sotto IEC 61508-6 B.3.3.2",
}
# What an incomplete SIF says it lacks, with the subsystem by its label.
NESSUN_SIL = {"en": "no SIL can be claimed", "it": "nessun SIL rivendicabile"}
CAMPO = {("low", "en"): "λDU (FIT)", ("low", "it"): "λDU (FIT)",
         ("high", "en"): "λDU, high demand (FIT)", ("high", "it"): "λDU, alta domanda (FIT)"}
ETICHETTE = {"en": {"input": "Input", "logic": "Logic solver", "output": "Final elements"},
             "it": {"input": "Ingressi", "logic": "Logic solver", "output": "Elementi finali"}}
# A message key printed as it is, in place of its text ("sif.missing_pfh").
CHIAVE_GREZZA = re.compile(r"\b(?:sif|label|error|validation|field|section|enum|calc|compliance|common|report)"
                           r"\.[a-z_]+(?:\.[a-z_]+)*\b")
# The states of the SIF printed: case, demand mode, subsystem of the emptied rate.
CASI = [(caso, modo, sottosistema) for modo in ("low", "high")
        for caso, sottosistema in (("verified", None), ("changed", None), ("incomplete", "input"),
                                   ("incomplete", "logic"), ("incomplete", "output"), ("never", "output"))]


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

    def project(self, case, mode="low", emptied=None):
        """A project with one SIF, verified unless `case` is "never", then left as `case` says:
        changed, a device's rate emptied in the `emptied` subsystem, or as verified. Each device
        has detected failures and the sensors are redundant with a short exposure time, so that
        the complete SIF states its comparison with the standard."""
        self.new_project(f"{case}-{mode}-{emptied}")
        matrix = self.create("ce_matrix", {"matrix_id": "CE-01", "cause_description": "High pressure",
                                           "sil_target": 1})
        self.create("ce_io", {"matrix_id": matrix, "io_type": "input", "tag_number": "PT-1"})
        self.create("ce_io", {"matrix_id": matrix, "io_type": "output", "tag_number": "XV-1"})
        sif = self.create("sif", {"sif_id": "SIF010", "title": "Trip", "sil_target": 1, "demand_mode": mode,
                                  "input_voting": "1oo2", "ce_matrix_id": matrix})
        devices = {}
        for kind in ("input", "logic", "output"):
            devices[kind] = self.create("device", {"device_type": kind, "manufacturer": "Acme", "model": "M-" + kind,
                                                   "sil_capable": 2, "arch_type": "A", "sff_hft0": 0.9,
                                                   "lambda_du": 300, "lambda_dd": 100, "test_interval": 12,
                                                   "diagnostic_test_interval_hours_hdm": 8})
            self.create("sif_device", {"sif_id": sif, "device_id": devices[kind], "subsystem": kind,
                                       "quantity": 2 if kind == "input" else 1})
        if case != "never":
            self.vlm.ok("sif_calcola_verifica", {"sifId": sif})
        if case == "changed":
            self.vlm.ok("entita_aggiorna", {"tabella": "device", "id": devices["input"],
                                            "dati": {"lambda_du": 400, "lambda_du_hdm": 400}})
        elif emptied:
            # The rate the demand mode reads, emptied as the device form empties a box.
            self.vlm.ok("entita_aggiorna", {"tabella": "device", "id": devices[emptied],
                                            "dati": {"lambda_du": None, "lambda_du_hdm": None}})
            row = self.vlm.ok("entita_leggi", {"tabella": "device", "id": devices[emptied]})
            # Stored empty, not 0: a 0 would be a rate of a device that never fails.
            for column in ("lambda_du", "lambda_du_hdm", "pfh_value_hdm"):
                self.assertIsNone(row[column], column)
            answer = self.vlm.ok("sif_anteprima_calcolo", {"sifId": sif})
            self.assertEqual(answer["stato"]["mancanti"], [
                {"sottosistema": emptied, "dispositivo": "Acme M-" + emptied,
                 "campo": "lambda_du_hdm" if mode == "high" else "lambda_du"}])
            self.assertEqual(answer["stato"]["vuoti"], [emptied])
            self.assertEqual(answer["stato"]["modificata"], case == "incomplete")
            if mode == "high":
                # No evaluation at all: the engine cannot make one without the rate.
                self.assertIsNone(answer["valutazione"])
            else:
                # The engine's figures of the rest of the SIF come with no statement at all.
                avvisi = answer["valutazione"]["avvisiModello"]
                self.assertEqual((avvisi["esposizioni"], avvisi["norma"], avvisi["rilevati"]), ([], None, None))
        return sif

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

    def test_every_print_states_the_standing_in_both_demand_modes(self):
        uscite = sorted({u for elenco in USCITE.values() for u in elenco})
        for case, mode, emptied in CASI:
            self.project(case, mode, emptied)
            for tipo, uscita in uscite:
                for lingua in ("en", "it"):
                    with self.subTest(case=case, mode=mode, emptied=emptied, uscita=uscita, lingua=lingua):
                        testi = self.stampa(tipo, uscita, lingua)
                        # A safety document is written in its own language (the project's).
                        lingua_testo = "en" if uscita.startswith("doc.") else lingua
                        self.assertTrue(testi and all("SIF010" in t for t in testi))
                        for testo in testi:
                            self.assertEqual(CHIAVE_GREZZA.findall(testo), [])
                            if case == "verified":
                                for segno in NESSUN_SEGNO:
                                    self.assertNotIn(segno, testo)
                            else:
                                for segno in SEGNI[case][lingua_testo]:
                                    self.assertIn(segno, testo)
                            if emptied:
                                for enunciato in ENUNCIATI[lingua_testo]:
                                    self.assertNotIn(enunciato, testo)
                        if (tipo, uscita) in (("report", "sif.report"), ("excel", "sif")):
                            self.states_of_its_own(testi, case, mode, emptied, lingua)

    def states_of_its_own(self, testi, case, mode, emptied, lingua):
        """The SIF's own report and workbook: a complete SIF states its comparison with the
        standard; an incomplete one names what it lacks, the subsystem by its label."""
        testo = " ".join(testi)
        if not emptied:
            self.assertIn(ENUNCIATO_COMPLETO[(mode, lingua)], testo)
            self.assertNotIn(NESSUN_SIL[lingua], testo)
            return
        self.assertIn(NESSUN_SIL[lingua], testo)
        mancante = {"en": "{field} empty for Acme M-{device} ({subsystem})",
                    "it": "campo «{field}» vuoto per Acme M-{device} ({subsystem})"}[lingua]
        self.assertIn(mancante.format(field=CAMPO[(mode, lingua)], device=emptied,
                                      subsystem=ETICHETTE[lingua][emptied]), testo)
        self.assertNotIn(f"{emptied} subsystem", testo)
        self.assertNotIn(f"sottosistema {emptied}", testo)


if __name__ == "__main__":
    unittest.main()
