"""What the SIF report and the SIF workbook say about their figures, through the real command
driver: those of the current verification revision against those of the current data, a SIF
changed since its verification, and a SIF with an empty subsystem, which claims no SIL."""
import base64
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, VlmCmd  # noqa: E402

try:
    import openpyxl
except ImportError:  # the system's package, when another interpreter runs the tests
    sys.path.append("/usr/lib/python3/dist-packages")
    import openpyxl


class Prints:
    """The SIF report of one SIF read with pdftotext and the SIF workbook with openpyxl."""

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


class FiguresOfASif(Prints, CaseWithFolder):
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

    def sheet_texts(self, lingua, code):
        path = self.path("sif.xlsx")
        self.assertIsNone(self.vlm.ok("excel_esporta", {"tipo": "sif", "lingua": lingua, "percorso": path}))
        return [str(c) for r in openpyxl.load_workbook(path)[code].iter_rows(values_only=True) for c in r if c]

    def overview_text(self, lingua):
        answer = self.vlm.call("report_componi", {"selezione": {
            "sezioni": [{"id": "verifications.overview"}],
            "opzioni": {"lingua": lingua, "copertina": False, "indice": False}}})
        self.assertIn("byte", answer, answer)
        path = self.path("overview.pdf")
        with open(path, "wb") as f:
            f.write(base64.b64decode(answer["byte"]))
        text = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True, check=True).stdout
        return " ".join(text.split())

    def test_an_emptied_failure_rate_claims_no_sil(self):
        self.new_project()
        sif = self.sif("SIF004", ["input", "logic", "output"])
        logic = self.vlm.ok("entita_elenco", {"tabella": "device", "filtri": {"model": "logicSIF004"}})[0]["id"]
        complete = self.vlm.ok("sif_anteprima_calcolo", {"sifId": sif})["valutazione"]
        self.assertIsNone(complete["dettaglio"]["logica"]["dispositivi"][0]["datoMancante"])
        self.vlm.ok("sif_calcola_verifica", {"sifId": sif})
        self.vlm.ok("entita_aggiorna", {"tabella": "device", "id": logic, "dati": {"lambda_du": None}})
        # The emptied rate is named, and the figures that would read it as 0 claim nothing.
        preview = self.vlm.ok("sif_anteprima_calcolo", {"sifId": sif})["valutazione"]
        self.assertEqual(preview["dettaglio"]["logica"]["dispositivi"][0]["datoMancante"], "lambda_du")
        self.assertLess(preview["valoreMetrica"], complete["valoreMetrica"])
        revision = self.vlm.ok("sif_calcola_verifica", {"sifId": sif})
        self.assertEqual(revision["revisione"], 2)
        self.assertEqual(self.vlm.ok("entita_leggi", {"tabella": "sif", "id": sif})["sil_achieved"], 0)
        self.assertEqual(self.vlm.err("sif_verifica_approva", {"id": revision["verificaId"]}),
                         {"key": "sif.verification_incomplete"})

        named = "λDU (FIT) empty for Acme logicSIF004 (Logic solver)"
        text = self.pdf_text("en", sif)
        self.assertIn("SIL achieved (verified, revision 2) Incomplete", text)
        self.assertEqual(text.count(f"Incomplete SIF: no SIL can be claimed, {named}."), 2, text)
        self.assertIn("SIF incompleta: nessun SIL rivendicabile, campo «λDU (FIT)» vuoto per Acme logicSIF004 "
                      "(Logic solver).", self.pdf_text("it", sif))
        listing, cells = self.sheet("en", "SIF004")
        header = [c.value for c in listing[1]]
        row = dict(zip(header, [c.value for c in listing[2]]))
        self.assertEqual(row["SIL achieved (verified)"], "Incomplete")
        self.assertEqual(row["PFDavg (verified)"], "—")
        self.assertEqual(row["RRF achieved (verified)"], "—")
        self.assertEqual(cells["SIL achieved (verified, revision 2)"], f"Incomplete SIF: no SIL can be claimed, {named}.")
        self.assertEqual(cells["PFDavg (verified, revision 2)"], "—")
        self.assertEqual(cells["PFDavg (current data)"], "—")
        self.assertEqual(cells["SIL by probability (current data)"], "Incomplete")
        self.assertEqual(cells["SIL by architecture (current data)"], "Incomplete")
        self.assertEqual(cells["Loop SIL (current data)"], f"Incomplete SIF: no SIL can be claimed, {named}.")
        _, cells = self.sheet("it", "SIF004")
        self.assertEqual(cells["SIL da probabilità (dati attuali)"], "Incompleta")

        # A rate of 0 typed as such stays a value: the SIF is complete again.
        self.vlm.ok("entita_aggiorna", {"tabella": "device", "id": logic, "dati": {"lambda_du": 0}})
        preview = self.vlm.ok("sif_anteprima_calcolo", {"sifId": sif})["valutazione"]
        self.assertIsNone(preview["dettaglio"]["logica"]["dispositivi"][0]["datoMancante"])
        self.vlm.ok("sif_calcola_verifica", {"sifId": sif})
        self.assertEqual(self.vlm.ok("entita_leggi", {"tabella": "sif", "id": sif})["sil_achieved"],
                         preview["silLoop"])
        self.assertNotIn("no SIL can be claimed", self.pdf_text("en", sif))

    def test_an_incomplete_sif_quotes_no_extended_figure(self):
        self.new_project()
        # A valve tested in part: the simplified model's assumption is contradicted, and the
        # extended model's figure is quoted beside the complete SIF's.
        sif = self.sif("SIF005", ["input", "logic", "output"])
        valve = self.vlm.ok("entita_elenco", {"tabella": "device", "filtri": {"model": "outputSIF005"}})[0]["id"]
        logic = self.vlm.ok("entita_elenco", {"tabella": "device", "filtri": {"model": "logicSIF005"}})[0]["id"]
        self.vlm.ok("entita_aggiorna", {"tabella": "device", "id": valve, "dati": {"proof_test_coverage": 80}})
        self.assertIn("Extended model on the same SIF", self.pdf_text("en", sif))
        self.assertTrue(any("Extended model on the same SIF" in t for t in self.sheet_texts("en", "SIF005")))
        self.vlm.ok("entita_aggiorna", {"tabella": "device", "id": logic, "dati": {"lambda_du": None}})
        for lingua, extended, coverage in (("en", "Extended model", "coverage"), ("it", "Modello esteso", "copertura")):
            with self.subTest(lingua=lingua):
                text = self.pdf_text(lingua, sif)
                self.assertIn(coverage, text)
                self.assertNotIn(extended, text)
                texts = self.sheet_texts(lingua, "SIF005")
                self.assertTrue(any(coverage in t for t in texts))
                self.assertFalse(any(extended in t for t in texts))

    def test_the_printed_overview_marks_a_changed_sif(self):
        self.new_project()
        sif = self.sif("SIF006", ["input", "logic", "output"])
        self.vlm.ok("sif_calcola_verifica", {"sifId": sif})
        self.assertNotIn("Changed since verification", self.overview_text("en"))
        self.vlm.ok("entita_aggiorna", {"tabella": "sif", "id": sif, "dati": {"input_beta_factor": 0.2}})
        self.assertRegex(self.overview_text("en"), r"SIL 2 ?· ?Changed ?since ?verification ?\(revision ?1\)")
        self.assertRegex(self.overview_text("it"), r"SIL 2 ?· ?Modificata ?dopo ?la ?verifica ?\(revisione ?1\)")
        self.vlm.ok("sif_calcola_verifica", {"sifId": sif})
        self.assertNotIn("Changed since verification", self.overview_text("en"))


class TheExampleProject(Prints, CaseWithFolder):
    def test_an_emptied_rate_of_the_example_claims_no_sil(self):
        self.vlm.close()
        self.vlm = VlmCmd(self.config, {"VLM_INITIAL_ADMIN_PASSWORD": "Avvio-esempio-7"})
        v = self.vlm
        v.ok("progetto_crea_esempio", {"percorso": self.path("demo"), "lingua": "en"})
        v.ok("accedi", {"uid": "admin", "password": "Avvio-esempio-7"})
        sif = v.ok("entita_elenco", {"tabella": "sif", "filtri": {"sif_id": "SIF001"}})[0]["id"]
        links = v.ok("entita_elenco", {"tabella": "sif_device", "filtri": {"sif_id": sif, "subsystem": "input"}})
        device = v.ok("entita_leggi", {"tabella": "device", "id": links[0]["device_id"]})
        v.ok("entita_aggiorna", {"tabella": "device", "id": device["id"], "dati": {"lambda_du": None}})
        after = v.ok("sif_anteprima_calcolo", {"sifId": sif})["valutazione"]
        label = (device["manufacturer"] + " " + device["model"]).strip()
        self.assertIn({"nome": label, "datoMancante": "lambda_du"},
                      [{"nome": d["nome"], "datoMancante": d["datoMancante"]}
                       for d in after["dettaglio"]["ingresso"]["dispositivi"]])
        self.assertEqual(v.ok("sif_calcola_verifica", {"sifId": sif})["valutazione"]["silLoop"], after["silLoop"])
        self.assertEqual(v.ok("entita_leggi", {"tabella": "sif", "id": sif})["sil_achieved"], 0)

    def test_the_examples_high_demand_sif_emptied_after_verification_claims_nothing(self):
        """SIF005 (high demand, verified SIL 2): its valve's failure rates emptied after the
        verification. No output gives it a figure or a SIL; each names what is missing."""
        self.vlm.close()
        self.vlm = VlmCmd(self.config, {"VLM_INITIAL_ADMIN_PASSWORD": "Avvio-esempio-7"})
        v = self.vlm
        v.ok("progetto_crea_esempio", {"percorso": self.path("demo"), "lingua": "en"})
        v.ok("accedi", {"uid": "admin", "password": "Avvio-esempio-7"})
        sif = v.ok("entita_elenco", {"tabella": "sif", "filtri": {"sif_id": "SIF005"}})[0]
        self.assertEqual((sif["demand_mode"], sif["sil_achieved"]), ("high", 2))
        revision = v.ok("entita_elenco", {"tabella": "sil_verification",
                                          "filtri": {"sif_id": sif["id"], "is_current": 1}})[0]["revision_number"]
        link = v.ok("entita_elenco", {"tabella": "sif_device", "filtri": {"sif_id": sif["id"], "subsystem": "output"}})
        valve = v.ok("entita_leggi", {"tabella": "device", "id": link[0]["device_id"]})
        # The high-demand rate alone emptied takes the λDU again: the data are complete.
        row = v.ok("entita_aggiorna", {"tabella": "device", "id": valve["id"], "dati": {"lambda_du_hdm": None}})
        self.assertEqual(row["lambda_du_hdm"], valve["lambda_du"])
        row = v.ok("entita_aggiorna", {"tabella": "device", "id": valve["id"],
                                       "dati": {"lambda_du": None, "lambda_du_hdm": None}})
        self.assertEqual((row["lambda_du"], row["lambda_du_hdm"], row["pfh_value_hdm"]), (None, None, None))
        label = (valve["manufacturer"] + " " + valve["model"]).strip()
        answer = v.ok("sif_anteprima_calcolo", {"sifId": sif["id"]})
        self.assertIsNone(answer["valutazione"])
        self.assertEqual(answer["stato"]["mancanti"],
                         [{"sottosistema": "output", "dispositivo": label, "campo": "lambda_du_hdm"}])
        self.assertTrue(answer["stato"]["modificata"])
        named = {"en": f"λDU, high demand (FIT) empty for {label} (Final elements)",
                 "it": f"campo «λDU, alta domanda (FIT)» vuoto per {label} (Elementi finali)"}
        marks = {"en": f"Incomplete · Changed since verification (revision {revision})",
                 "it": f"Incompleta · Modificata dopo la verifica (revisione {revision})"}
        for lingua in ("en", "it"):
            with self.subTest(lingua=lingua):
                text = self.pdf_text(lingua, sif["id"])
                self.assertIn(named[lingua], text)
                self.assertIn(marks[lingua], text)
                self.assertNotIn("missing_pfh", text)
                self.assertNotIn("IEC 61508-6 B.3.3.2", text)
                listing, cells = self.sheet(lingua, "SIF005")
                self.assertIn(named[lingua], " ".join(str(c) for c in cells.values()))
                row = [str(c.value) for r in listing.iter_rows() if r[0].value == "SIF005" for c in r]
                self.assertIn("2 · " + marks[lingua], row)


if __name__ == "__main__":
    unittest.main()
