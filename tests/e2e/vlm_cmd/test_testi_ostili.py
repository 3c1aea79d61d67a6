"""Stored texts holding Unicode noncharacters, C0 and C1 controls, the line separator and a text
of 1 MiB, printed through the real vlm-cmd: every standard print and every report section
saves a PDF that poppler reads back with the texts in it; the workbooks hold them as openpyxl
reads them; the device library's CSV carries them."""
import csv
import io
import os
import re
import sqlite3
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

PASSWORD = "Ostile-2026"
CONTROLS = "".join(chr(c) for c in list(range(1, 9)) + [0x0B, 0x0C] + list(range(0x0E, 0x20)) + [0x7F])
C1 = "".join(chr(c) for c in range(0x80, 0xA0))
# Between markers that survive any reading: the noncharacters U+FFFE, U+FFFF, U+FDD0 and
# U+10FFFF, the controls, the line separator.
HOSTILE = f"Qx1 a\ufffeb\uffffc\ufdd0d\U0010ffffe {CONTROLS}f {C1}g\u2028h Qx2"
# 1 MiB of words, then the hostile text.
LONG = ("lorem ipsum dolor " * (1024 * 1024 // 18 + 1))[: 1024 * 1024 - len(HOSTILE.encode())] + HOSTILE
# Columns that hold free text, wherever a table has them.
FREE = re.compile(r"^(name|title|description|notes|comments?|remarks|justification|rationale|consequences?|"
                  r"causes?|deviation|recommendations?|scope|summary|findings|purpose)$")
SKIPPED = {"user_profile", "audit_log", "sync_package", "hub_sync_state", "blob", "dirty_entity", "login_attempt",
           "document_access", "version", "version_entity", "project"}


def free_columns(db):
    tables = [r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                       "'sqlite_%' ORDER BY name")]
    for table in tables:
        if table in SKIPPED:
            continue
        cols = [r[1] for r in db.execute(f'PRAGMA table_info("{table}")') if r[2].upper() == "TEXT" and FREE.match(r[1])]
        if cols and db.execute(f'SELECT COUNT(*) FROM "{table}"').fetchone()[0]:
            yield table, cols


def pdf_text(path):
    return subprocess.run(["pdftotext", "-enc", "UTF-8", path, "-"], capture_output=True, check=True).stdout.decode()


class HostileTexts(CaseWithFolder):
    def setUp(self):
        super().setUp()
        self.vlm.close()
        self.vlm = VlmCmd(self.config, {"VLM_INITIAL_ADMIN_PASSWORD": PASSWORD, "TZ": "UTC"})
        v = self.vlm
        v.ok("progetto_crea_esempio", {"percorso": self.path("esempio"), "lingua": "en"})
        v.ok("progetto_chiudi")
        self.project = self.path("esempio.velmaro")
        # The texts arrive as a stored project holds them (a pull, an import, an older version):
        # every free-text column of every row gets the hostile text, one row of each table the
        # long one.
        db = sqlite3.connect(self.project)
        self.filled = {}
        for table, cols in free_columns(db):
            for col in cols:
                db.execute(f'UPDATE "{table}" SET "{col}" = COALESCE("{col}", \'\') || \' \' || ?', (HOSTILE,))
            first = db.execute(f'SELECT MIN(rowid) FROM "{table}"').fetchone()[0]
            db.execute(f'UPDATE "{table}" SET "{cols[-1]}" = ? WHERE rowid = ?', (LONG, first))
            self.filled[table] = cols
        db.commit()
        db.close()
        v.ok("progetto_apri", {"percorso": self.project})
        v.ok("accedi", {"uid": "admin", "password": PASSWORD})

    def test_every_print_saves_and_reads_back_with_the_texts(self):
        v = self.vlm
        self.assertIn("hazard", self.filled)
        printed = 0
        for lingua in ("en", "it"):
            for stampa in v.ok("report_stampe_standard", {"lingua": lingua}):
                with self.subTest(print=stampa["id"], lingua=lingua):
                    out = self.path(f"{stampa['id']}-{lingua}.pdf")
                    self.assertIsNone(v.ok("report_salva", {"selezione": stampa["selezione"], "percorso": out}))
                    text = pdf_text(out)
                    if "Qx1" in text:
                        printed += 1
                        # Each character the faces lack is drawn as the missing-glyph box and
                        # read back as U+FFFD; the letters around it stay in place.
                        self.assertRegex(text, "Qx1 a\ufffdb\ufffdc\ufffdd")
                    os.unlink(out)
        # Every print of a register prints its rows' free texts.
        self.assertGreaterEqual(printed, 16)

    def test_every_section_alone_saves(self):
        v = self.vlm
        for section in v.ok("report_sezioni", {"lingua": "en"}):
            with self.subTest(section=section["id"]):
                out = self.path(section["id"] + ".pdf")
                selection = {"sezioni": [{"id": section["id"], "params": {}}],
                             "opzioni": {"titolo": HOSTILE, "sottotitolo": HOSTILE, "filigrana": HOSTILE}}
                self.assertIsNone(v.ok("report_salva", {"selezione": selection, "percorso": out}))
                self.assertIn("Qx2", pdf_text(out))
                os.unlink(out)

    def test_workbooks_hold_the_texts(self):
        v = self.vlm
        # A cell holds at most 32,767 characters: the long texts are put back first.
        db = sqlite3.connect(self.project)
        for table, cols in self.filled.items():
            db.execute(f'UPDATE "{table}" SET "{cols[-1]}" = ? WHERE "{cols[-1]}" = ?', (HOSTILE, LONG))
        db.commit()
        db.close()
        # Noncharacters U+FFFE and U+FFFF and the C0 controls but tab, line feed and carriage
        # return are not XML characters: a cell
        # shows U+FFFD in their place; every other character is kept.
        expected = HOSTILE.replace("\ufffe", "\ufffd").replace("\uffff", "\ufffd")
        for c in CONTROLS:
            if c < " ":
                expected = expected.replace(c, "\ufffd")
        found = 0
        for tipo in ("hazards", "ce", "sif", "srs", "documents", "proof_tests", "operations", "cybersecurity",
                     "application_programs", "audits"):
            with self.subTest(tipo=tipo):
                out = self.path(tipo + ".xlsx")
                self.assertIsNone(v.ok("excel_esporta", {"tipo": tipo, "lingua": "en", "percorso": out,
                                                         "params": None}))
                book = openpyxl.load_workbook(out, read_only=True)
                for sheet in book.worksheets:
                    for row in sheet.iter_rows(values_only=True):
                        for value in row:
                            if isinstance(value, str) and "Qx1" in value:
                                self.assertIn(expected, value)
                                found += 1
                book.close()
        self.assertGreater(found, 0)

    def test_a_long_text_fails_the_workbook_and_writes_nothing(self):
        out = self.path("hazards.xlsx")
        answer = self.vlm.err("excel_esporta", {"tipo": "hazards", "lingua": "en", "percorso": out, "params": None})
        self.assertEqual(answer["key"], "excel.failed")
        self.assertFalse(os.path.exists(out))
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".")], [])

    def test_the_library_csv_carries_the_texts(self):
        v = self.vlm
        v.ok("libreria_scegli", {"percorso": self.path("dispositivi")})
        v.ok("libreria_crea", {"dati": {"device_type": "input", "manufacturer": HOSTILE, "model": "PT-1",
                                        "sil_capable": 2, "description": LONG}})
        out = self.path("dispositivi.csv")
        v.ok("libreria_esporta_csv", {"percorso": out})
        with open(out, encoding="utf-8", newline="") as f:
            text = f.read()
        csv.field_size_limit(4 * 1024 * 1024)
        rows = list(csv.DictReader(io.StringIO(text.lstrip("\ufeff"))))
        self.assertEqual(len(rows), 1)
        values = list(rows[0].values())
        self.assertIn(HOSTILE, values)
        self.assertIn(LONG, values)


if __name__ == "__main__":
    unittest.main()
