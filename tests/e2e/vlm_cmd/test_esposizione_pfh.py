"""The warnings beside figures of the simplified model that leave out what was entered,
through the real command driver: a high-demand PFH of redundant channels below the figure
of IEC 61508-6 B.3.3.2 (the standard's figure computed here from the clause's formula),
and data that contradict the model's assumptions (detected failures on redundant
high-demand channels, a proof-test coverage below 100 %) with the extended model's figure
for the same SIF (computed here from its closed form). Read from the calculation's answer,
from the SIF report with pdftotext and from the SIF workbook with openpyxl, in both
languages; the stored figures stay the simplified model's."""
import base64
import json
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

T1 = 8640.0  # 12 months of 720 h


def pfh_standard(voting, lam, beta, mrt):
    """IEC 61508-6 B.3.3.2 with undetected failures only: 1oo2 (B.3.3.2.2)
    2((1-β)λ)²·t_CE + βλ, 1oo3 (B.3.3.2.6) 6((1-β)λ)³·t_CE·t_GE + βλ."""
    x = (1 - beta) * lam
    tce, tge = T1 / 2 + mrt, T1 / 3 + mrt
    return {"1oo2": 2 * x ** 2 * tce, "1oo3": 6 * x ** 3 * tce * tge}[voting] + beta * lam


def sil_of(pfh):
    """SIL of a PFH per hour (bands of IEC 61508-1 Table 3)."""
    for sil, upper in ((4, 1e-8), (3, 1e-7), (2, 1e-6), (1, 1e-5)):
        if pfh < upper:
            return sil
    return 0


# Exposure: 1oo2 with T1 12 months, MTTR 72 h and t = T1/2 (4320 h), λDU 2457 FIT, β 2 %:
# the program's 9.92e-8 (SIL 3) against the standard's 1.0004e-7 (SIL 2); 1oo3 with
# λDU 5e-6 /h, β 1 %, MTTR 8 h and t = 8 h, whose standard's t is √(t_CE·t_GE).
EXPOSURE = {
    "en": {
        "title": "PFH: exposure time of undetected failures",
        "1oo2": "Final elements (1oo2): PFH 9.92E-08 1/h with t = 4,320 h, the devices' \"Diagnostic test interval, "
                "high demand (h)\"; IEC 61508-6 B.3.3.2.2 gives 1.00E-07 1/h for the same λDU and β, with undetected "
                "failures exposed for t_CE = T1/2 + MRT = 4,392 h (T1 = 8,640 h, MRT = MTTR = 72 h). The PFH of "
                "undetected failures is underestimated: enter t = 4,392 h (t_CE) to get the standard's figure.",
        "1oo3": "Final elements (1oo3): PFH 5.00E-08 1/h with t = 8 h, the devices' \"Diagnostic test interval, high "
                "demand (h)\"; IEC 61508-6 B.3.3.2.6 gives 5.91E-08 1/h for the same λDU and β, with undetected "
                "failures exposed for t_CE = T1/2 + MRT = 4,328 h and t_GE = T1/3 + MRT = 2,888 h (T1 = 8,640 h, "
                "MRT = MTTR = 8 h). The PFH of undetected failures is underestimated: enter t = 3,535.5 h "
                "(√(t_CE·t_GE)) to get the standard's figure.",
    },
    "it": {
        "title": "PFH: tempo di esposizione dei guasti non rilevati",
        "1oo2": "Elementi finali (1oo2): PFH 9,92E-08 1/h con t = 4.320 h, l'«Intervallo di prova diagnostica, alta "
                "domanda (h)» dei dispositivi; IEC 61508-6 B.3.3.2.2 dà 1,00E-07 1/h per gli stessi λDU e β, con i "
                "guasti non rilevati esposti per t_CE = T1/2 + MRT = 4.392 h (T1 = 8.640 h, MRT = MTTR = 72 h). La PFH "
                "dei guasti non rilevati è sottostimata: inserisci t = 4.392 h (t_CE) per ottenere il valore della "
                "norma.",
        "1oo3": "Elementi finali (1oo3): PFH 5,00E-08 1/h con t = 8 h, l'«Intervallo di prova diagnostica, alta "
                "domanda (h)» dei dispositivi; IEC 61508-6 B.3.3.2.6 dà 5,91E-08 1/h per gli stessi λDU e β, con i "
                "guasti non rilevati esposti per t_CE = T1/2 + MRT = 4.328 h e t_GE = T1/3 + MRT = 2.888 h (T1 = "
                "8.640 h, MRT = MTTR = 8 h). La PFH dei guasti non rilevati è sottostimata: inserisci t = 3.535,5 h "
                "(√(t_CE·t_GE)) per ottenere il valore della norma.",
    },
}

# Assumptions: a 1oo2 output in high demand with λDU 5e-7 /h, λDD 4500 FIT (DC 90 %),
# β = βD = 2 %, t = 4328 h: simplified 1.21e-8 (SIL 3), extended 1.02e-7 (SIL 2). A low-demand
# 1oo1 output of 1000 FIT with a coverage of 60 % over 10 years: 4.32e-3 (SIL 2) and 2.01e-2
# (SIL 1).
ASSUMPTIONS = {
    "en": {
        "title": "Simplified model: data entered outside its assumptions",
        "detected": ["Final elements (1oo2): dangerous detected failures on redundant channels (Acme XVSIF011: λDD "
                     "4,500 FIT); the simplified PFH assumes none and leaves out their "
                     "common cause βD·λDD and their repair time.",
                     "Extended model on the same SIF: PFH 1.02E-07 1/h, SIL 2 by probability (simplified model: "
                     "1.21E-08 1/h, SIL 3). The figures stored and shown are the simplified model's."],
        "coverage": ["Final elements (1oo1): proof-test coverage below 100 % (Acme XVSIF012: 60 %); the simplified model "
                     "assumes perfect proof tests.",
                     "Extended model on the same SIF: PFDavg 2.01E-02, SIL 1 by probability (simplified model: "
                     "4.32E-03, SIL 2). The figures stored and shown are the simplified model's."],
    },
    "it": {
        "title": "Modello semplificato: dati inseriti fuori dalle sue ipotesi",
        "detected": ["Elementi finali (1oo2): guasti pericolosi rilevati su canali ridondanti (Acme XVSIF011: λDD 4.500 "
                     "FIT); la PFH semplificata li considera assenti e ne tralascia la causa "
                     "comune βD·λDD e il tempo di riparazione.",
                     "Modello esteso sulla stessa SIF: PFH 1,02E-07 1/h, SIL 2 per probabilità (modello semplificato: "
                     "1,21E-08 1/h, SIL 3). I valori salvati e mostrati sono quelli del modello semplificato."],
        "coverage": ["Elementi finali (1oo1): copertura della prova periodica sotto il 100 % (Acme XVSIF012: 60 %); il "
                     "modello semplificato considera perfette le prove periodiche.",
                     "Modello esteso sulla stessa SIF: PFDavg 2,01E-02, SIL 1 per probabilità (modello semplificato: "
                     "4,32E-03, SIL 2). I valori salvati e mostrati sono quelli del modello semplificato."],
    },
}


def words(text):
    return " ".join(text.split())


class ModelWarnings(CaseWithFolder):
    def setUp(self):
        super().setUp()
        self.new_project()

    def create(self, table, data):
        return self.vlm.ok("entita_crea", {"tabella": table, "dati": data})["id"]

    def sif(self, code, voting, count, t, lam, beta, mttr, demand="high", extra_device=None, extra_sif=None):
        """One sensor and one logic solver of 0.001 FIT each and `count` final elements in
        `voting`, every device with the diagnostic interval t; λDU in FIT."""
        data = {"sif_id": code, "title": "Trip " + code, "sil_target": 2, "demand_mode": demand,
                "proof_test_interval": 12, "mttr_hours": mttr, "output_voting": voting,
                "output_beta_factor": beta}
        data.update(extra_sif or {})
        sif = self.create("sif", data)
        for subsystem, model, n in (("input", "PT", 1), ("logic", "PLC", 1), ("output", "XV", count)):
            device = {"device_type": subsystem, "manufacturer": "Acme", "model": model + code,
                      "diagnostic_test_interval_hours_hdm": t, "test_interval": 12, "sil_capable": 3}
            rate = lam if subsystem == "output" else 0.001
            device.update({"pfh_value_hdm": rate * 1e-9} if demand == "high" else {"lambda_du": rate})
            if subsystem == "output":
                device.update(extra_device or {})
            device_id = self.create("device", device)
            for i in range(n):
                self.create("sif_device", {"sif_id": sif, "device_id": device_id, "subsystem": subsystem,
                                           "tag_numbers": f"{model}-{i + 1}"})
        return sif

    def preview(self, sif):
        return self.vlm.ok("sif_anteprima_calcolo", {"sifId": sif})["valutazione"]

    def pdf_text(self, sif, lingua):
        selection = {"sezioni": [{"id": "sif.report", "params": {"sif": sif}}],
                     "opzioni": {"lingua": lingua, "copertina": False, "indice": False}}
        answer = self.vlm.call("report_componi", {"selezione": selection})
        self.assertIn("byte", answer, answer)
        path = self.path("letto.pdf")
        with open(path, "wb") as f:
            f.write(base64.b64decode(answer["byte"]))
        return words(subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True, check=True).stdout)

    def workbook_rows(self, lingua, sheet, title):
        path = self.path("sif.xlsx")
        self.assertIsNone(self.vlm.ok("excel_esporta", {"tipo": "sif", "lingua": lingua, "percorso": path}))
        rows = [r for r in openpyxl.load_workbook(path)[sheet].iter_rows() if r[0].value == title]
        for r in rows:
            # The warning colour: the amber fill of a warning finding, dark amber text.
            self.assertEqual(r[1].fill.fgColor.rgb[-6:], "FFF3CD")
            self.assertEqual(r[1].font.color.rgb[-6:], "7D4E00")
        return [r[1].value for r in rows]

    def test_a_redundant_pfh_below_the_standards_names_both_figures_and_the_time_to_enter(self):
        low = self.sif("SIF001", "1oo2", 2, 4320, 2457, 0.02, 72)
        triple = self.sif("SIF002", "1oo3", 3, 8, 5000, 0.01, 8)
        at_standard = self.sif("SIF003", "1oo2", 2, 4392, 2457, 0.02, 72)
        # 1oo3 at T1/2 + MTTR: 7.7 % above the standard's, conservative, no warning.
        conservative = self.sif("SIF004", "1oo3", 3, 4328, 5000, 0.01, 8)
        cases = ((low, "1oo2", 2.457e-6, 0.02, 72, True), (triple, "1oo3", 5e-6, 0.01, 8, True),
                 (at_standard, "1oo2", 2.457e-6, 0.02, 72, False), (conservative, "1oo3", 5e-6, 0.01, 8, False))
        for sif, voting, lam, beta, mttr, warned in cases:
            with self.subTest(sif=sif):
                v = self.preview(sif)
                output = v["dettaglio"]["uscita"]["pfhSottosistema"]
                standard = pfh_standard(voting, lam, beta, mttr)
                self.assertEqual(output < standard * (1 - 1e-9), warned)
                notes = v["avvisiModello"]["esposizioni"]
                self.assertEqual(len(notes), 1 if warned else 0)
                if warned:
                    self.assertAlmostEqual(notes[0]["pfhStandard"] / standard, 1, places=12)
                    self.assertEqual(notes[0]["pfhProgramma"], output)
        # The case: one SIL better than the standard's.
        v = self.preview(low)
        self.assertEqual(f"{v['dettaglio']['uscita']['pfhSottosistema']:.2e}", "9.92e-08")
        self.assertEqual(v["silProbabilistico"], 3)
        self.assertEqual(sil_of(pfh_standard("1oo2", 2.457e-6, 0.02, 72) + 2e-12), 2)
        self.assertAlmostEqual(self.preview(conservative)["dettaglio"]["uscita"]["pfhSottosistema"]
                               / (pfh_standard("1oo3", 5e-6, 0.01, 8)), 1.077, places=3)

        for lingua, texts in EXPOSURE.items():
            with self.subTest(lingua=lingua):
                for sif, voting in ((low, "1oo2"), (triple, "1oo3")):
                    text = self.pdf_text(sif, lingua)
                    self.assertIn(texts["title"], text)
                    self.assertIn(words(texts[voting]), text)
                for sif in (at_standard, conservative):
                    self.assertNotIn(texts["title"], self.pdf_text(sif, lingua))
                self.assertEqual(self.workbook_rows(lingua, "SIF001", texts["title"]), [texts["1oo2"]])
                self.assertEqual(self.workbook_rows(lingua, "SIF002", texts["title"]), [texts["1oo3"]])
                self.assertEqual(self.workbook_rows(lingua, "SIF003", texts["title"]), [])
                self.assertEqual(self.workbook_rows(lingua, "SIF004", texts["title"]), [])

    def test_data_outside_the_simplified_models_assumptions_give_the_extended_models_figure(self):
        detected = self.sif("SIF011", "1oo2", 2, 4328, 500, 0.02, 8, extra_device={"lambda_dd": 4500},
                            extra_sif={"output_beta_d": 0.02})
        coverage = self.sif("SIF012", "1oo1", 1, 8, 1000, 0.02, 8, demand="low",
                            extra_device={"proof_test_coverage": 60}, extra_sif={"mission_time_years": 10})
        plain = self.sif("SIF013", "1oo2", 2, 4328, 500, 0.02, 8)

        # The extended figures written out: 1oo2 with full coverage over one test interval,
        # 2(1-β)λDU((1-β)λDU·T1/2 + (1-βD)λDD·MTTR) + βλDU + βD·λDD; the 1oo1 with 60 %
        # coverage over ten years (ten intervals and 1200 h), 0.4·λ·MT/2 + 0.6·λ·(mean time
        # since the last test). Sensor and logic solver add 0.001 FIT each: λ in high demand,
        # λ·(mean time since the last test) in low demand.
        ldu, ldd = 5e-7, 4.5e-6
        extended_pfh = 2 * 0.98 * ldu * (0.98 * ldu * 4320 + 0.98 * ldd * 8) + 0.02 * ldu + 0.02 * ldd + 2e-12
        lam, mt = 1e-6, 87600
        since_test = (10 * T1 ** 2 / 2 + 1200 ** 2 / 2) / mt
        extended_pfd = 0.4 * lam * mt / 2 + 0.6 * lam * since_test + 2 * 1e-12 * since_test

        v = self.preview(detected)
        self.assertEqual(f"{v['valoreMetrica']:.2e}", "1.21e-08")
        e = v["avvisiModello"]["esteso"]
        self.assertEqual([(i["sottosistema"], i["ipotesi"]) for i in e["ipotesi"]], [("output", "guasti_rilevati")])
        self.assertAlmostEqual(e["valoreMetrica"] / extended_pfh, 1, places=9)
        self.assertEqual(e["silProbabilistico"], sil_of(extended_pfh))
        self.assertEqual(e["silProbabilistico"], 2)

        v = self.preview(coverage)
        self.assertEqual(f"{v['valoreMetrica']:.2e}", "4.32e-03")
        e = v["avvisiModello"]["esteso"]
        self.assertEqual([(i["sottosistema"], i["ipotesi"]) for i in e["ipotesi"]], [("output", "copertura")])
        self.assertAlmostEqual(e["valoreMetrica"] / extended_pfd, 1, places=9)
        self.assertEqual(e["silProbabilistico"], 1)
        self.assertIsNone(self.preview(plain)["avvisiModello"]["esteso"])

        # A verification stores the simplified figures and the notes with them.
        self.vlm.ok("sif_calcola_verifica", {"sifId": detected})
        row = self.vlm.ok("entita_elenco", {"tabella": "sif"})
        stored = next(r for r in row if r["id"] == detected)
        self.assertEqual(f"{stored['pfh_total']:.2e}", "1.21e-08")
        [revision] = self.vlm.ok("entita_elenco", {"tabella": "sil_verification", "filtri": {"sif_id": detected}})
        snapshot = json.loads(revision["calculation_breakdown_snapshot"])
        self.assertEqual(f"{snapshot['valoreMetrica']:.2e}", "1.21e-08")
        self.assertAlmostEqual(snapshot["avvisiModello"]["esteso"]["valoreMetrica"] / extended_pfh, 1, places=9)

        for lingua, texts in ASSUMPTIONS.items():
            with self.subTest(lingua=lingua):
                for sif, key in ((detected, "detected"), (coverage, "coverage")):
                    text = self.pdf_text(sif, lingua)
                    self.assertIn(texts["title"], text)
                    for line in texts[key]:
                        self.assertIn(words(line), text)
                self.assertNotIn(texts["title"], self.pdf_text(plain, lingua))
                self.assertEqual(self.workbook_rows(lingua, "SIF011", texts["title"]), texts["detected"])
                self.assertEqual(self.workbook_rows(lingua, "SIF012", texts["title"]), texts["coverage"])
                self.assertEqual(self.workbook_rows(lingua, "SIF013", texts["title"]), [])


if __name__ == "__main__":
    unittest.main()
