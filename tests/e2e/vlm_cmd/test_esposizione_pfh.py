"""The warnings beside figures that read better than the standard, through the real command
driver: a high-demand PFH of redundant channels below the figure of IEC 61508-6 B.3.3.2
(detected failures included, 2oo2 and the extended model too), a SIF whose metric reads a
better SIL than IEC 61508-6 Annex B gives in either demand mode (B.3.2.2, B.3.3.2), the
standard's figures computed here from the clauses' formulas; and data that contradict the
simplified model's assumptions (detected failures on redundant high-demand channels, a
proof-test coverage below 100 %) with the extended model's figure for the same SIF
(computed here from its closed form). Read from the calculation's answer, from the SIF
report with pdftotext and from the SIF workbook with openpyxl, in both languages; the
stored figures stay the program's."""
import base64
import json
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

T1 = 8640.0  # 12 months of 720 h


def down_time(ldu, ldd, t1, mttr, j):
    """The j-th down time of IEC 61508-6 B.3.2.2 / B.3.3.2: t_CE for j = 1, t_GE for 2 …"""
    ld = ldu + ldd
    return ldu / ld * (t1 / (j + 1) + mttr) + ldd / ld * mttr


def pfh_standard(voting, lam, beta, mrt, ldd=0.0, beta_d=None, t1=T1):
    """IEC 61508-6 B.3.3.2: 1oo2 (B.3.3.2.2) 2x(1-β)λDU·t_CE + βD·λDD + βλDU, 2oo3 (.5) 6x(1-β)λDU·t_CE + …,
    1oo3 (.6) 6x²(1-β)λDU·t_CE·t_GE + …, 2oo2 (.3) 2λDU, with x = (1-βD)λDD + (1-β)λDU."""
    beta_d = beta if beta_d is None else beta_d
    x, u = (1 - beta_d) * ldd + (1 - beta) * lam, (1 - beta) * lam
    tce, tge = down_time(lam, ldd, t1, mrt, 1), down_time(lam, ldd, t1, mrt, 2)
    cc = beta_d * ldd + beta * lam
    return {"1oo2": 2 * x * u * tce + cc, "2oo3": 6 * x * u * tce + cc, "1oo3": 6 * x * x * u * tce * tge + cc,
            "2oo2": 2 * lam}[voting]


def pfd_1oo1_standard(ldu, ldd, mttr, t1=T1):
    """IEC 61508-6 B.3.2.2.1: (λDU + λDD)·t_CE."""
    return (ldu + ldd) * down_time(ldu, ldd, t1, mttr, 1)


def sil_of_pfd(pfd):
    for sil, upper in ((4, 1e-4), (3, 1e-3), (2, 1e-2), (1, 1e-1)):
        if pfd < upper:
            return sil
    return 0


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
        "title": "PFH below IEC 61508-6 B.3.3.2",
        "1oo2": "Final elements (1oo2): PFH 9.92E-08 1/h, SIL 3, with t = 4,320 h, the devices' \"Exposure time t = T1/2 "
                "+ MTTR, high demand (h)\"; IEC 61508-6 B.3.3.2.2 gives 1.00E-07 1/h, SIL 2, for the same data (λDU "
                "2.46E-06 1/h, λDD 0.00E+00 1/h, β 0.020, βD 0.020), with each earlier failure down for t_CE = 4,392 h "
                "(T1 = 8,640 h, MRT = MTTR = 72 h; the j-th down time is (λDU/λD)·(T1/(j+1) + MRT) + (λDD/λD)·MTTR, λD = "
                "λDU + λDD). The PFH is underestimated: enter t = 4392 h to get the standard's figure.",
        "1oo3": "Final elements (1oo3): PFH 5.00E-08 1/h, SIL 3, with t = 8 h, the devices' \"Exposure time t = T1/2 + "
                "MTTR, high demand (h)\"; IEC 61508-6 B.3.3.2.6 gives 5.91E-08 1/h, SIL 3, for the same data (λDU "
                "5.00E-06 1/h, λDD 0.00E+00 1/h, β 0.010, βD 0.010), with each earlier failure down for t_CE = 4,328 h "
                "and t_GE = 2,888 h (T1 = 8,640 h, MRT = MTTR = 8 h; the j-th down time is (λDU/λD)·(T1/(j+1) + MRT) + "
                "(λDD/λD)·MTTR, λD = λDU + λDD). The PFH is underestimated: enter t = 3536 h to get the standard's "
                "figure.",
    },
    "it": {
        "title": "PFH sotto IEC 61508-6 B.3.3.2",
        "1oo2": "Elementi finali (1oo2): PFH 9,92E-08 1/h, SIL 3, con t = 4.320 h, il «Tempo di esposizione t = T1/2 + "
                "MTTR, alta domanda (h)» dei dispositivi; IEC 61508-6 B.3.3.2.2 dà 1,00E-07 1/h, SIL 2, per gli stessi "
                "dati (λDU 2,46E-06 1/h, λDD 0,00E+00 1/h, β 0,020, βD 0,020), con ogni guasto precedente fuori servizio "
                "per t_CE = 4.392 h (T1 = 8.640 h, MRT = MTTR = 72 h; il j-esimo tempo è (λDU/λD)·(T1/(j+1) + MRT) + "
                "(λDD/λD)·MTTR, λD = λDU + λDD). La PFH è sottostimata: inserisci t = 4392 h per ottenere il valore "
                "della norma.",
        "1oo3": "Elementi finali (1oo3): PFH 5,00E-08 1/h, SIL 3, con t = 8 h, il «Tempo di esposizione t = T1/2 + MTTR, "
                "alta domanda (h)» dei dispositivi; IEC 61508-6 B.3.3.2.6 dà 5,91E-08 1/h, SIL 3, per gli stessi dati "
                "(λDU 5,00E-06 1/h, λDD 0,00E+00 1/h, β 0,010, βD 0,010), con ogni guasto precedente fuori servizio per "
                "t_CE = 4.328 h e t_GE = 2.888 h (T1 = 8.640 h, MRT = MTTR = 8 h; il j-esimo tempo è (λDU/λD)·(T1/(j+1) + "
                "MRT) + (λDD/λD)·MTTR, λD = λDU + λDD). La PFH è sottostimata: inserisci t = 3536 h per ottenere il "
                "valore della norma.",
    },
}

# The SIF-level comparison of the issue's low-demand case: a 1oo1 output of λDU 200 FIT and
# λDD 19,800 FIT, T1 12 months, MTTR 72 h, whose detected failures do not trip the process:
# 8.64e-4 (SIL 3) against (λDU + λDD)·t_CE = 2.304e-3 (SIL 2); and the 2oo2 and extended
# 2oo3 cases in high demand.
STANDARD = {
    "en": {
        "title": "Comparison with IEC 61508-6 Annex B",
        "low": ["PFDavg 8.64E-04, SIL 3 by probability; IEC 61508-6 Annex B gives 2.30E-03, SIL 2, for the same data. "
                "The program's figure reads a better SIL than the standard's: claim SIL 2 by probability.",
                "Final elements (1oo1): 8.64E-04 by the program, 2.30E-03 by IEC 61508-6 B.3.2.2.1."],
        "2oo2": ["PFH 9.75E-07 1/h, SIL 2 by probability; IEC 61508-6 Annex B gives 1.00E-06 1/h, SIL 1, for the same "
                 "data. The program's figure reads a better SIL than the standard's: claim SIL 1 by probability.",
                 "Final elements (2oo2): 9.75E-07 1/h by the program, 1.00E-06 1/h by IEC 61508-6 B.3.3.2.3."],
        "2oo2_note": "No t brings this PFH up to the standard's: t has no weight in the formula of this group. Claim the "
                     "standard's figure.",
        "extended": ["PFH 9.50E-08 1/h, SIL 3 by probability; IEC 61508-6 Annex B gives 1.00E-07 1/h, SIL 2, for the "
                     "same data. The program's figure reads a better SIL than the standard's: claim SIL 2 by "
                     "probability."],
        "extended_note": "The extended model does not use t: claim the standard's figure.",
    },
    "it": {
        "title": "Confronto con IEC 61508-6 Allegato B",
        "low": ["PFDavg 8,64E-04, SIL 3 per probabilità; IEC 61508-6 Allegato B dà 2,30E-03, SIL 2, per gli stessi "
                "dati. Il valore del programma dà un SIL migliore di quello della norma: dichiara SIL 2 per "
                "probabilità.",
                "Elementi finali (1oo1): 8,64E-04 dal programma, 2,30E-03 da IEC 61508-6 B.3.2.2.1."],
        "2oo2": ["PFH 9,75E-07 1/h, SIL 2 per probabilità; IEC 61508-6 Allegato B dà 1,00E-06 1/h, SIL 1, per gli "
                 "stessi dati. Il valore del programma dà un SIL migliore di quello della norma: dichiara SIL 1 per "
                 "probabilità.",
                 "Elementi finali (2oo2): 9,75E-07 1/h dal programma, 1,00E-06 1/h da IEC 61508-6 B.3.3.2.3."],
        "2oo2_note": "Nessun t porta questa PFH al valore della norma: t non pesa nella formula di questo gruppo. "
                     "Dichiara il valore della norma.",
        "extended": ["PFH 9,50E-08 1/h, SIL 3 per probabilità; IEC 61508-6 Allegato B dà 1,00E-07 1/h, SIL 2, per gli "
                     "stessi dati. Il valore del programma dà un SIL migliore di quello della norma: dichiara SIL 2 "
                     "per probabilità."],
        "extended_note": "Il modello esteso non usa t: dichiara il valore della norma.",
    },
}

# Composites row by row, a 2oo2 of unlike channels as a series, and channels beyond the voting:
# the lines of the comparison in both languages (MTTR 8 h, detected failures tripping).
ELEMENTS = {
    "en": {
        "SIF051": ["PFDavg 6.48E-04, SIL 3 by probability; IEC 61508-6 Annex B gives 4.43E-03, SIL 2, for the same "
                   "data. The program's figure reads a better SIL than the standard's: claim SIL 2 by probability.",
                   "Input (1oo1): 6.48E-04 by the program, 4.43E-03 by IEC 61508-6 B.3.2.2.1. The standard's figure "
                   "sums the component rows of Acme BAR051, each by its own voting and proof-test interval; the "
                   "program's takes the composite's summed λDU with the shortest interval of its components.",
                   "Detected failures trip the process: the standard's figure leaves their repair time out and counts "
                   "each undetected failure for T1/2 + MRT (MRT = MTTR = 8 h)."],
        "SIF052": ["PFDavg 6.21E-03, SIL 2 by probability; IEC 61508-6 Annex B gives 1.13E-02, SIL 1, for the same "
                   "data. The program's figure reads a better SIL than the standard's: claim SIL 1 by probability.",
                   "Input (2oo2): 6.21E-03 by the program, 1.13E-02 by IEC 61508-6 B.3.2.2.3. A 2oo2 group fails on "
                   "one channel, so the standard's figure sums its channels as a series, each with its own rates and "
                   "proof-test interval; the program's takes their mean rate and mean interval for every channel.",
                   "Detected failures trip the process: the standard's figure leaves their repair time out and counts "
                   "each undetected failure for T1/2 + MRT (MRT = MTTR = 8 h)."],
        "SIF053": ["Input (1oo2): 3 channels entered for a voting of 2; the program's figure takes the mean rate of all "
                   "3 as the rate of each of the 2 voted channels, so a device outside the vote counts only through "
                   "that mean. Enter a device in series with the group as a composite device with it to count its "
                   "own figure."],
    },
    "it": {
        "SIF051": ["PFDavg 6,48E-04, SIL 3 per probabilità; IEC 61508-6 Allegato B dà 4,43E-03, SIL 2, per gli stessi "
                   "dati. Il valore del programma dà un SIL migliore di quello della norma: dichiara SIL 2 per "
                   "probabilità.",
                   "Ingressi (1oo1): 6,48E-04 dal programma, 4,43E-03 da IEC 61508-6 B.3.2.2.1. Il valore della norma "
                   "somma le righe dei componenti di Acme BAR051, ciascuna con il proprio voting e il proprio "
                   "intervallo di proof test; quello del programma usa la λDU sommata del composito con l'intervallo "
                   "più breve dei suoi componenti.",
                   "I guasti rilevati portano il processo in sicurezza: il valore della norma ne tralascia il tempo di "
                   "riparazione e conta ogni guasto non rilevato per T1/2 + MRT (MRT = MTTR = 8 h)."],
        "SIF052": ["PFDavg 6,21E-03, SIL 2 per probabilità; IEC 61508-6 Allegato B dà 1,13E-02, SIL 1, per gli stessi "
                   "dati. Il valore del programma dà un SIL migliore di quello della norma: dichiara SIL 1 per "
                   "probabilità.",
                   "Ingressi (2oo2): 6,21E-03 dal programma, 1,13E-02 da IEC 61508-6 B.3.2.2.3. Un gruppo 2oo2 si "
                   "guasta su un solo canale, quindi il valore della norma ne somma i canali come una serie, ciascuno "
                   "con i propri tassi e il proprio intervallo di proof test; quello del programma usa per ogni canale "
                   "il loro tasso medio e il loro intervallo medio.",
                   "I guasti rilevati portano il processo in sicurezza: il valore della norma ne tralascia il tempo di "
                   "riparazione e conta ogni guasto non rilevato per T1/2 + MRT (MRT = MTTR = 8 h)."],
        "SIF053": ["Ingressi (1oo2): 3 canali inseriti per un voting su 2; il valore del programma usa il tasso medio "
                   "di tutti i 3 come tasso di ciascuno dei 2 canali in voto, quindi un dispositivo fuori dal voto "
                   "conta solo attraverso quella media. Inserisci un dispositivo in serie al gruppo come dispositivo "
                   "composito insieme al gruppo per contarne il valore proprio."],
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


# Low demand with detected failures: the assumption on them that the comparison used,
# stated whether or not a warning stands, with the standard's figure under each answer:
# 200 + 19,800 FIT (MTTR 72 h) gives 2.30E-03, SIL 2, with λDD·MTTR and 8.78E-04, SIL 3,
# without; the logic solver of 10 + 990 FIT 1.15E-04, SIL 3, and 4.39E-05, SIL 4.
DETECTED = {
    "en": {
        "title": "Detected failures in the comparison with IEC 61508-6",
        "counted": "The comparison with IEC 61508-6 Annex B assumes that detected failures do not trip the process "
                   "(\"Detected failures trip the process\": No), so each counts for its MTTR of 72 h: the standard gives "
                   "{counted}. Were they to trip the process, their repair time would be left out and the standard "
                   "would give {trip}.",
        "trip": "The comparison with IEC 61508-6 Annex B assumes that detected failures trip the process (\"Detected "
                "failures trip the process\": Yes), so their repair time does not expose the demand: the standard gives "
                "{trip}. This is an assumption, not a fact of the data: if a detected failure leaves the process "
                "running until it is repaired, set the field to No; each detected failure then counts for its MTTR "
                "of 72 h and the standard gives {counted}.",
        "figures": {"output": ("2.30E-03, SIL 2", "8.78E-04, SIL 3"), "solver": ("1.15E-04, SIL 3", "4.39E-05, SIL 4")},
    },
    "it": {
        "title": "Guasti rilevati nel confronto con IEC 61508-6",
        "counted": "Il confronto con IEC 61508-6 Allegato B assume che i guasti rilevati non portino il processo allo "
                   "stato sicuro («I guasti rilevati portano allo stato sicuro»: No), quindi ciascuno conta per il suo "
                   "MTTR di 72 h: la norma dà {counted}. Se invece lo portassero allo stato sicuro, il loro tempo di "
                   "riparazione resterebbe fuori e la norma darebbe {trip}.",
        "trip": "Il confronto con IEC 61508-6 Allegato B assume che i guasti rilevati portino il processo allo stato "
                "sicuro («I guasti rilevati portano allo stato sicuro»: Sì), quindi il loro tempo di riparazione non "
                "espone la domanda: la norma dà {trip}. È un'ipotesi, non un dato: se un guasto rilevato lascia il "
                "processo in marcia fino alla riparazione, imposta il campo a No; ogni guasto rilevato conta allora "
                "per il suo MTTR di 72 h e la norma dà {counted}.",
        "figures": {"output": ("2,30E-03, SIL 2", "8,78E-04, SIL 3"), "solver": ("1,15E-04, SIL 3", "4,39E-05, SIL 4")},
    },
}

# The issue's high-demand case: 1oo2, λDU 500 FIT, λDD 4,500 FIT, β = βD = 2 %, T1 12
# months, t = 1 h, MTTR 8 h. The t that would reach the standard's 1.02E-07 (about 191,000
# h) exceeds T1: none is advised.
BEYOND = {
    "en": "No t up to the proof-test interval (T1 = 8,640 h) brings this PFH up to the standard's: a first failure "
          "stays unrevealed at most until the next proof test, so the simplified formula cannot reach the standard's "
          "figure here. Claim the standard's figure, 1.02E-07 1/h, SIL 2, or use the extended model.",
    "it": "Nessun t fino all'intervallo di proof test (T1 = 8.640 h) porta questa PFH al valore della norma: un primo "
          "guasto resta non rivelato al più fino al proof test successivo, quindi qui la formula semplificata non può "
          "raggiungere il valore della norma. Dichiara il valore della norma, 1,02E-07 1/h, SIL 2, oppure usa il "
          "modello esteso.",
}


def words(text):
    return " ".join(text.split())


class ModelWarnings(CaseWithFolder):
    def setUp(self):
        super().setUp()
        self.new_project()

    def create(self, table, data):
        return self.vlm.ok("entita_crea", {"tabella": table, "dati": data})["id"]

    def sif(self, code, voting, count, t, lam, beta, mttr, demand="high", extra_device=None, extra_sif=None,
            months=12):
        """One sensor and one logic solver of 0.001 FIT each and `count` final elements in
        `voting`, every device with the exposure time t; λDU in FIT. The final element's
        device id is kept in self.output_device[code]."""
        data = {"sif_id": code, "title": "Trip " + code, "sil_target": 2, "demand_mode": demand,
                "proof_test_interval": months, "mttr_hours": mttr, "output_voting": voting,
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
            if subsystem == "output":
                self.output_device = getattr(self, "output_device", {})
                self.output_device[code] = device_id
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

    def workbook_rows(self, lingua, sheet, title, amber=True):
        path = self.path("sif.xlsx")
        self.assertIsNone(self.vlm.ok("excel_esporta", {"tipo": "sif", "lingua": lingua, "percorso": path}))
        rows = [r for r in openpyxl.load_workbook(path)[sheet].iter_rows() if r[0].value == title]
        for r in rows if amber else []:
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
        # The issue's case: one SIL better than the standard's.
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

    def test_detected_failures_enter_the_standards_figure_and_the_t_printed_reaches_it(self):
        # The issue's case: 1oo2, λDU 500 FIT, λDD 4,500 FIT, β = βD = 2 %, T1 12 months, t = 1 h, MTTR 8 h.
        sif = self.sif("SIF021", "1oo2", 2, 1, 500, 0.02, 8, extra_device={"lambda_dd": 4500},
                       extra_sif={"output_beta_d": 0.02})
        ldu, ldd = 5e-7, 4.5e-6
        standard = pfh_standard("1oo2", ldu, 0.02, 8, ldd=ldd)
        self.assertAlmostEqual(down_time(ldu, ldd, T1, 8, 1), 440, places=9)
        self.assertEqual(f"{standard:.2e}", "1.02e-07")
        v = self.preview(sif)
        [e] = v["avvisiModello"]["esposizioni"]
        self.assertAlmostEqual(e["tempiStandardOre"][0], 440, places=9)
        self.assertAlmostEqual(e["pfhStandard"] / standard, 1, places=9)
        self.assertEqual((e["silProgramma"], e["silStandard"]), (3, sil_of(standard)))
        self.assertEqual(sil_of(standard), 2)
        n = v["avvisiModello"]["norma"]
        self.assertEqual((n["silProgramma"], n["silNorma"]), (3, 2))
        self.assertAlmostEqual(n["valoreNorma"] / (standard + 2e-12), 1, places=9)

        self.assertEqual((e["esposizioneEquivalenteOre"], e["motivo"]), (None, "oltre_intervallo"))
        for lingua in ("en", "it"):
            with self.subTest(lingua=lingua):
                text = self.pdf_text(sif, lingua)
                comma = lingua == "it"
                for part in ("PFH 1.00E-08 1/h, SIL 3, with t = 1 h" if not comma else
                             "PFH 1,00E-08 1/h, SIL 3, con t = 1 h",
                             "gives 1.02E-07 1/h, SIL 2," if not comma else "dà 1,02E-07 1/h, SIL 2,",
                             "λDD 4.50E-06 1/h" if not comma else "λDD 4,50E-06 1/h",
                             "t_CE = 440 h", words(BEYOND[lingua])):
                    self.assertIn(part, text)
                self.assertNotRegex(text, r"enter t =|inserisci t =")
                [row] = self.workbook_rows(lingua, "SIF021", EXPOSURE[lingua]["title"])
                self.assertTrue(row.endswith(BEYOND[lingua]), row)
        # Neither the old advice of T1/2 + MTTR nor T1 itself reaches the standard's figure.
        for value in (4328, T1):
            self.vlm.ok("entita_aggiorna", {"tabella": "device", "id": self.output_device["SIF021"],
                                            "dati": {"diagnostic_test_interval_hours_hdm": value}})
            v = self.preview(sif)
            self.assertLess(v["dettaglio"]["uscita"]["pfhSottosistema"], standard * (1 - 1e-9))
            [e] = v["avvisiModello"]["esposizioni"]
            self.assertEqual(e["motivo"], "oltre_intervallo")
            self.assertIsNotNone(v["avvisiModello"]["norma"])

    def test_low_demand_reads_no_better_sil_than_the_standard_without_a_word(self):
        trips_not = self.sif("SIF031", "1oo1", 1, 8, 200, 0.02, 72, demand="low",
                             extra_device={"lambda_dd": 19800}, extra_sif={"detected_failures_trip": 0})
        trips = self.sif("SIF032", "1oo1", 1, 8, 200, 0.02, 72, demand="low",
                         extra_device={"lambda_dd": 19800}, extra_sif={"detected_failures_trip": 1})
        solver = self.sif("SIF033", "1oo1", 1, 8, 10, 0.02, 72, demand="low",
                          extra_device={"lambda_dd": 990}, extra_sif={"detected_failures_trip": 0})
        solver_trips = self.sif("SIF034", "1oo1", 1, 8, 10, 0.02, 72, demand="low",
                                extra_device={"lambda_dd": 990}, extra_sif={"detected_failures_trip": 1})
        plain = self.sif("SIF035", "1oo1", 1, 8, 10, 0.02, 72, demand="low", extra_sif={"detected_failures_trip": 0})
        # Sensor and logic solver: 0.001 FIT each, 1e-12·(T1/2 + MRT) by B.3.2.2.1.
        rest = 2 * pfd_1oo1_standard(1e-12, 0, 72)
        for sif, ldu, ldd, counted, sils in ((trips_not, 200e-9, 19800e-9, True, (3, 2)),
                                             (trips, 200e-9, 19800e-9, False, None),
                                             (solver, 10e-9, 990e-9, True, (4, 3))):
            with self.subTest(sif=sif):
                v = self.preview(sif)
                standard = pfd_1oo1_standard(ldu, ldd if counted else 0, 72) + rest
                n = v["avvisiModello"]["norma"]
                self.assertEqual(v["avvisiModello"]["esposizioni"], [])
                if sils is None:
                    self.assertIsNone(n)
                    self.assertEqual(sil_of_pfd(standard), v["silProbabilistico"])
                    continue
                self.assertAlmostEqual(n["valoreNorma"] / standard, 1, places=9)
                self.assertEqual((v["silProbabilistico"], sil_of_pfd(standard)), sils)
                self.assertEqual((n["silProgramma"], n["silNorma"]), sils)
                self.assertTrue(n["guastiRilevatiContati"])
        self.assertEqual(f"{self.preview(trips_not)['valoreMetrica']:.2e}", "8.64e-04")

        for lingua, texts in STANDARD.items():
            with self.subTest(lingua=lingua):
                text = self.pdf_text(trips_not, lingua)
                self.assertIn(texts["title"], text)
                for line in texts["low"]:
                    self.assertIn(words(line), text)
                self.assertNotIn(texts["title"], self.pdf_text(trips, lingua))
                rows = self.workbook_rows(lingua, "SIF031", texts["title"])
                self.assertEqual([rows[0], rows[-1]], texts["low"])
                self.assertEqual(self.workbook_rows(lingua, "SIF032", texts["title"]), [])
                self.assertIn("SIL 4", self.workbook_rows(lingua, "SIF033", texts["title"])[0])
                # The assumption on detected failures, warning or not, with both figures.
                d = DETECTED[lingua]
                for sif, code, which, trip in ((trips_not, "SIF031", "output", False), (trips, "SIF032", "output", True),
                                               (solver, "SIF033", "solver", False),
                                               (solver_trips, "SIF034", "solver", True)):
                    counted, tripped = d["figures"][which]
                    line = d["trip" if trip else "counted"].format(counted=counted, trip=tripped)
                    text = self.pdf_text(sif, lingua)
                    self.assertIn(d["title"], text)
                    self.assertIn(words(line), text)
                    self.assertEqual(self.workbook_rows(lingua, code, d["title"], amber=False), [line])
                self.assertNotIn(d["title"], self.pdf_text(plain, lingua))
                self.assertEqual(self.workbook_rows(lingua, "SIF035", d["title"], amber=False), [])

    def test_2oo2_and_the_extended_model_in_high_demand_warn(self):
        two = self.sif("SIF041", "2oo2", 2, 8, 500, 0.05, 8)
        extended = self.sif("SIF042", "2oo3", 3, 8, 3488.11, 0.02, 72, months=1, extra_sif={"pfd_model": "extended"})
        v = self.preview(two)
        [e] = v["avvisiModello"]["esposizioni"]
        self.assertAlmostEqual(e["pfhStandard"] / pfh_standard("2oo2", 5e-7, 0.05, 8), 1, places=12)
        self.assertEqual((e["motivo"], e["esposizioneEquivalenteOre"], e["clausola"]), ("voting", None, "B.3.3.2.3"))
        self.assertEqual((e["silProgramma"], e["silStandard"]), (2, 1))
        v = self.preview(extended)
        standard = pfh_standard("2oo3", 3.48811e-6, 0.02, 72, t1=720)
        self.assertEqual(f"{standard:.4e}", "1.0005e-07")
        self.assertEqual(f"{v['dettaglio']['uscita']['pfhSottosistema']:.4e}", "9.4981e-08")
        [e] = v["avvisiModello"]["esposizioni"]
        self.assertAlmostEqual(e["pfhStandard"] / standard, 1, places=9)
        self.assertEqual((e["motivo"], e["esposizioneEquivalenteOre"]), ("esteso", None))
        self.assertEqual((v["avvisiModello"]["norma"]["silProgramma"], v["avvisiModello"]["norma"]["silNorma"]), (3, 2))

        for lingua, texts in STANDARD.items():
            with self.subTest(lingua=lingua):
                for sif, code, key in ((two, "SIF041", "2oo2"), (extended, "SIF042", "extended")):
                    text = self.pdf_text(sif, lingua)
                    for line in texts[key]:
                        self.assertIn(words(line), text)
                    self.assertIn(words(texts[key + "_note"]), text)
                    rows = self.workbook_rows(lingua, code, texts["title"])
                    self.assertEqual(rows[0], texts[key][0])
                    [exposure] = self.workbook_rows(lingua, code, EXPOSURE[lingua]["title"])
                    self.assertTrue(exposure.endswith(texts[key + "_note"]))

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

    def low_demand_sif(self, code, voting, devices, beta=0.05):
        """A low-demand SIF with no SIF interval and no MTTR: the input `voting` over the
        devices given (id, quantity), the logic solver and the output one device each of
        0.001 FIT every 12 months."""
        sif = self.create("sif", {"sif_id": code, "title": "Trip " + code, "sil_target": 2, "demand_mode": "low",
                                  "input_voting": voting, "input_beta_factor": beta})
        for n, (device, quantity) in enumerate(devices):
            self.create("sif_device", {"sif_id": sif, "device_id": device, "subsystem": "input", "quantity": quantity,
                                       "tag_numbers": f"PT-{n + 1}", "sort_order": n})
        for subsystem, model in (("logic", "PLC"), ("output", "XV")):
            device = self.device(model + code, 0.001, 12, subsystem)
            self.create("sif_device", {"sif_id": sif, "device_id": device, "subsystem": subsystem})
        return sif

    def device(self, model, lam, months, kind="input", composite=False):
        data = {"device_type": kind, "manufacturer": "Acme", "model": model, "sil_capable": 3}
        if composite:
            data["is_composite"] = 1
        else:
            data.update({"lambda_du": lam, "test_interval": months})
        return self.create("device", data)

    def test_composites_one_failure_groups_and_channels_beyond_the_voting_warn_or_say_what_was_used(self):
        # A composite of a sensor (100 FIT, 3 months) and a barrier (500 FIT, 24 months).
        barrier = self.device("BAR051", 0, 0, composite=True)
        for n, (model, lam, months) in enumerate((("PT051", 100, 3), ("ZB051", 500, 24))):
            self.create("device_component", {"parent_id": barrier, "device_id": self.device(model, lam, months),
                                             "quantity": 1, "voting": "1oo1", "beta_factor": 0.05, "sort_order": n})
        composite = self.low_demand_sif("SIF051", "1oo1", [(barrier, 1)])
        # 2oo2 of A (1,300 FIT, 24 months) and B (10 FIT, 3 months), β 5 %.
        pair = self.low_demand_sif("SIF052", "2oo2", [(self.device("A052", 1300, 24), 1),
                                                     (self.device("B052", 10, 3), 1)])
        # "1oo2" over two transmitters (100 FIT) and a barrier (500 FIT), all every 12 months.
        beyond = self.low_demand_sif("SIF053", "1oo2", [(self.device("PT053", 100, 12), 2),
                                                       (self.device("ZB053", 500, 12), 1)])
        rest = 2 * pfd_1oo1_standard(1e-12, 0, 8)
        composite_standard = pfd_1oo1_standard(1e-7, 0, 8, t1=2160) + pfd_1oo1_standard(5e-7, 0, 8, t1=17280)
        pair_standard = pfd_1oo1_standard(1.3e-6, 0, 8, t1=17280) + pfd_1oo1_standard(1e-8, 0, 8, t1=2160)
        for sif, program, standard, sils in ((composite, "6.48e-04", composite_standard, (3, 2)),
                                             (pair, "6.21e-03", pair_standard, (2, 1))):
            with self.subTest(sif=sif):
                v = self.preview(sif)
                self.assertEqual(f"{v['dettaglio']['ingresso']['pfdSottosistema']:.2e}", program)
                n = v["avvisiModello"]["norma"]
                self.assertIsNotNone(n)
                self.assertAlmostEqual(n["sottosistemi"][0]["valoreNorma"] / standard, 1, places=9)
                self.assertAlmostEqual(n["valoreNorma"] / (standard + rest), 1, places=9)
                self.assertEqual((n["silProgramma"], n["silNorma"]), sils)
                self.assertEqual(sil_of_pfd(standard + rest), sils[1])
                self.assertEqual(v["avvisiModello"]["canali"], [])
        self.assertEqual(self.preview(composite)["avvisiModello"]["norma"]["sottosistemi"][0]["compositiPerRiga"],
                         ["Acme BAR051"])
        self.assertTrue(self.preview(pair)["avvisiModello"]["norma"]["sottosistemi"][0]["gruppoInSerie"])
        v = self.preview(beyond)
        self.assertEqual(f"{v['valoreMetrica']:.2e}", "5.16e-05")
        self.assertEqual(v["silProbabilistico"], 4)
        self.assertIsNone(v["avvisiModello"]["norma"])
        [said] = v["avvisiModello"]["canali"]
        self.assertEqual((said["sottosistema"], said["canali"], said["n"], said["oltreVoting"]), ("input", 3, 2, True))
        # The pair plus the barrier in series, as the standard gives them: SIL 2.
        pair_1oo2 = 2 * (0.95e-7) ** 2 * (4320 + 8) * (2880 + 8) + 0.05e-7 * (4320 + 8)
        self.assertEqual(f"{pair_1oo2 + pfd_1oo1_standard(5e-7, 0, 8):.2e}", "2.19e-03")

        for lingua, texts in ELEMENTS.items():
            with self.subTest(lingua=lingua):
                title = STANDARD[lingua]["title"]
                dossier = self.dossier_text(lingua)
                for sif, code in ((composite, "SIF051"), (pair, "SIF052"), (beyond, "SIF053")):
                    text = self.pdf_text(sif, lingua)
                    self.assertIn(title, text)
                    for line in texts[code]:
                        self.assertIn(words(line), text)
                        self.assertIn(words(line), dossier)
                    # The logic solver's and final elements' own lines stand between.
                    rows = self.workbook_rows(lingua, code, title)
                    self.assertEqual(rows[:2] + rows[-1:] if len(rows) > 1 else rows, texts[code])

    def dossier_text(self, lingua):
        """The project's standard print, which holds each SIF's report."""
        [project] = [p for p in self.vlm.ok("report_stampe_standard", {"lingua": lingua}) if p["id"] == "project"]
        path = self.path("dossier.pdf")
        self.assertIsNone(self.vlm.ok("report_salva", {"selezione": project["selezione"], "percorso": path}))
        return words(subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True, check=True).stdout)


if __name__ == "__main__":
    unittest.main()
