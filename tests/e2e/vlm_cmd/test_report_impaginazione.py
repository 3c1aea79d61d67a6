"""Values that the prints must show whole and in their place, read back from the PDF with
poppler: summary boxes, the compliance sentence, the FSA detail headings, the pages of a
single-SIF print, and long running headers and footers kept inside their bands."""
import base64
import html
import os
import re
import sqlite3
import subprocess
import sys
import unittest
import uuid

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, VlmCmd  # noqa: E402

MM = 72 / 25.4  # points per millimetre


def words_by_page(path):
    """The words of each page with their boxes in points, as pdftotext -bbox gives them."""
    out = subprocess.run(["pdftotext", "-bbox", path, "-"], capture_output=True, text=True, check=True).stdout
    pages = []
    for page in re.findall(r'<page width="([\d.]+)" height="([\d.]+)">(.*?)</page>', out, re.S):
        words = [(float(a), float(b), float(c), float(d), html.unescape(t)) for a, b, c, d, t in re.findall(
            r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*?)</word>', page[2])]
        pages.append((float(page[0]), float(page[1]), words))
    return pages


class ReportLayout(CaseWithFolder):
    def setUp(self):
        super().setUp()
        self.vlm.close()
        self.vlm = VlmCmd(self.config, env={"TZ": "Europe/Rome"})
        self.project = self.new_project()

    def create(self, table, data):
        return self.vlm.ok("entita_crea", {"tabella": table, "dati": data})["id"]

    def compose(self, selection, name="letto.pdf"):
        answer = self.vlm.call("report_componi", {"selezione": selection})
        self.assertIn("byte", answer, answer)
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(base64.b64decode(answer["byte"]))
        return path

    def text(self, path):
        """The text in drawing order, white space made single: table cells stay together."""
        raw = subprocess.run(["pdftotext", "-raw", path, "-"], capture_output=True, text=True, check=True).stdout
        return " ".join(raw.split())

    def setting(self, key, value):
        db = sqlite3.connect(self.project)
        try:
            db.execute("INSERT INTO setting (global_uid, config_type, key, value) VALUES (?1, 'report', ?2, ?3) "
                       "ON CONFLICT (config_type, key) DO UPDATE SET value = excluded.value, is_active = 1",
                       (str(uuid.uuid4()), key, value))
            db.commit()
        finally:
            db.close()

    def sif_with_srs(self, number):
        sif = self.create("sif", {"sif_id": "SIF001", "title": "High pressure trip", "sil_target": 2,
                                  "demand_mode": "low"})
        # A transmitter with an internal fault tolerance of its own, in a 1oo1 input.
        device = self.create("device", {"device_type": "input", "manufacturer": "Acme", "model": "PT3",
                                        "sil_capable": 2, "hft": 1, "lambda_du": 100, "test_interval": 12})
        self.create("sif_device", {"sif_id": sif, "device_id": device, "subsystem": "input", "tag_numbers": "PT-1"})
        self.create("srs", {"sif_id": sif, "document_number": number, "title": "High pressure",
                            "sil_requirement": 2, "pfd_target": 0.005, "response_time_requirement": 2,
                            "proof_test_interval": 12})
        return sif

    def test_values_shown_whole_and_filled(self):
        number = "SRS-EX-U100-SIF001-PRESSURE"
        self.sif_with_srs(number)
        self.create("fs_assessment", {"stage": 1, "title": "FSA stage 1 — H&RA and SRS", "findings": "None open."})
        self.create("fs_assessment", {"stage": 2, "title": "Design review", "findings": "Two actions."})
        self.create("fs_assessment", {"stage": 3, "title": "FSA fase 3 — verifica", "findings": "Nessuna."})
        for lingua in ("en", "it"):
            options = {"lingua": lingua, "copertina": False, "indice": False}
            # The summary box holds the whole document number: the section title, which also
            # carries it, is not printed beside a box row.
            boxes = self.text(self.compose({"sezioni": [{"id": "srs.document"}], "opzioni": options}))
            self.assertIn(number, boxes.replace("- ", "-"), lingua)  # a code breaks after a hyphen
            sif = self.text(self.compose({"sezioni": [{"id": "sif.report"}], "opzioni": options}))
            voting = {"en": "The voting 1oo1 gives", "it": "Il voting 1oo1 dà"}[lingua]
            self.assertIn(voting, sif, lingua)
            self.assertNotRegex(sif, r"(The|Il) voting \d+ (gives|dà)")
            fsa = self.text(self.compose({"sezioni": [{"id": "registers.fsa"}], "opzioni": options}))
            stage = {"en": "FSA stage", "it": "Fase FSA"}[lingua]
            self.assertNotIn("FSA stage 1 — FSA stage 1", fsa)
            self.assertNotIn("3 — FSA fase 3", fsa)
            self.assertIn("FSA fase 3 — verifica Nessuna.", fsa.replace("Findings ", "").replace("Rilievi ", ""))
            self.assertIn("FSA stage 1 — H&RA and SRS None open.", fsa.replace("Findings ", "").replace(
                "Rilievi ", ""), lingua)
            label = fsa[fsa.index("Two actions") - 80:fsa.index("Two actions")]
            self.assertIn("2 — Design review", label, lingua)
            self.assertTrue(stage.split()[0] in label or stage.split()[1] in label, (lingua, label))

    def test_single_sif_print_has_no_empty_page(self):
        sif = self.sif_with_srs("SRS-001")
        self.create("sif", {"sif_id": "SIF002", "title": "Low flow trip", "sil_target": 1})
        prints = {p["id"]: p["selezione"] for p in self.vlm.ok("report_stampe_standard", {"lingua": "en"})}
        for params, contents_alone in (({"sif": sif}, False), ({}, True)):
            selection = prints["sif"]
            selection["sezioni"][0]["params"] = params
            pages = words_by_page(self.compose(selection))
            # Beyond the running header (above 20 mm) and the footer (below H - 13 mm), every
            # page after the cover holds something; the contents page of a single SIF holds
            # the SIF too, while each of several SIFs starts on a page of its own.
            for n, (_, height, words) in enumerate(pages[1:], start=2):
                body = [w[4] for w in words if w[1] > 20 * MM and w[3] < height - 13 * MM]
                self.assertTrue(body, "page %d of %d is empty (%s)" % (n, len(pages), params))
            second = " ".join(w[4] for w in pages[1][2])
            self.assertIn("Contents", second, params)
            self.assertEqual("DEMAND MODE" not in second, contents_alone, (params, second))

    def test_long_header_and_footer_stay_in_their_bands(self):
        self.sif_with_srs("SRS-001")
        header = " ".join("Header%02d" % i for i in range(40))
        footer = " ".join("Footer%02d" % i for i in range(120))
        self.setting("header_lines", header + "\nSecond line")
        self.setting("footer_text", "**Confidential** " + footer)
        title = " ".join("Title%02d" % i for i in range(30))
        pages = words_by_page(self.compose({
            "sezioni": [{"id": "sif.report"}, {"id": "signatures"}],
            "opzioni": {"lingua": "en", "copertina": True, "indice": True, "titolo": title}}))
        self.assertGreater(len(pages), 2)
        for n, (width, height, words) in enumerate(pages, start=1):
            for x0, y0, x1, y1, t in words:
                self.assertLessEqual(y1, height, (n, t))
                self.assertLessEqual(x1, width, (n, t))
            feet = [w for w in words if w[4].startswith("Footer") or w[4] == "Confidential"]
            self.assertTrue(feet, n)
            self.assertTrue(all(w[1] > height - 13 * MM and w[3] < height - 3 * MM for w in feet), (n, feet[-1]))
            self.assertLess(len({round(w[1]) for w in feet}), 3, n)
            self.assertTrue(feet[-1][4].endswith("…"), (n, feet[-1]))
            if n == 1:
                continue  # the cover shows the header lines and the title whole
            head = [w for w in words if w[4].startswith(("Header", "Title"))]
            self.assertTrue(head, n)
            # One line above the rule at 15.5 mm, cut with an ellipsis.
            self.assertTrue(all(w[3] < 15.5 * MM for w in head), (n, head[-1]))
            self.assertEqual(len({round(w[1]) for w in head}), 1, n)
            self.assertEqual(sum(w[4].endswith("…") for w in head), 2, n)
        cover = " ".join(w[4] for w in pages[0][2])
        self.assertIn("Header39", cover)
        self.assertIn("Title29", cover)


if __name__ == "__main__":
    unittest.main()
