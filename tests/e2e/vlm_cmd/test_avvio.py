"""The command driver's start: the libraries only some commands need (drawing, archives,
workbooks, Unicode beyond ASCII, the desktop's file launcher) are loaded when first needed, and
a drawing module or a workbook writer that cannot be loaded is a clear failure of the commands
that need it, never of the program."""
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, VlmCmd  # noqa: E402

SIGNATURES = {"sezioni": [{"id": "signatures"}], "opzioni": {"copertina": False, "indice": False}}
LATE = ("libicu", "libcairo", "libfreetype", "libtiff", "libarchive", "libgio", "vlm_disegno", "libxlsxwriter")


def mapped(proc):
    with open(f"/proc/{proc.pid}/maps") as f:
        return {os.path.basename(line.split()[-1]) for line in f if "/" in line}


class Avvio(CaseWithFolder):
    def test_drawing_libraries_are_loaded_by_the_first_drawing(self):
        v = self.vlm
        v.ok("versione")
        # Hashing (libcrypto) is loaded by the first command that hashes, such as a project's creation.
        self.assertEqual([n for n in mapped(v.proc) if n.startswith(LATE + ("libcrypto",))], [])
        self.new_project()
        v.ok("entita_elenco", {"tabella": "hazard"})
        before = mapped(v.proc)
        self.assertEqual([n for n in before if n.startswith(LATE)], [])
        self.assertTrue(any(n.startswith("libsqlite3") for n in before))

        self.assertTrue(v.call("report_componi", {"selezione": SIGNATURES})["byte"])
        after = mapped(v.proc)
        self.assertIn("vlm_disegno.so", after)
        self.assertTrue(any(n.startswith("libcairo") for n in after))
        # The drawing loads nothing the program already has a second time.
        self.assertEqual(len([n for n in after if n.startswith("libsqlite3")]), 1)
        self.assertFalse(any(n.startswith("libxlsxwriter") for n in after))

        self.assertIsNone(v.ok("excel_esporta", {"tipo": "hazards", "lingua": "en", "percorso": self.path("a.xlsx")}))
        self.assertTrue(os.path.getsize(self.path("a.xlsx")) > 0)
        self.assertTrue(any(n.startswith("libxlsxwriter") for n in mapped(v.proc)))

    def test_a_missing_drawing_module_fails_the_drawing_only(self):
        alone = self.path("bin")
        os.makedirs(alone)
        shutil.copy(os.environ["VLM_CMD"], alone)
        self.vlm.close()
        saved = os.environ["VLM_CMD"]
        os.environ["VLM_CMD"] = os.path.join(alone, os.path.basename(saved))
        try:
            self.vlm = VlmCmd(self.config)
        finally:
            os.environ["VLM_CMD"] = saved
        v = self.vlm
        self.new_project()
        answer = v.call("report_componi", {"selezione": SIGNATURES})
        self.assertNotIn("byte", answer)
        self.assertIn("drawing module", str(answer["err"]))
        self.assertIn(alone, str(answer["err"]))
        # Everything that does not draw still works, in the same process.
        self.assertEqual(len(v.ok("entita_elenco", {"tabella": "hazard"})), 0)
        self.assertEqual(v.call("report_componi", {"selezione": SIGNATURES})["err"], answer["err"])

    def test_a_writer_that_cannot_be_loaded_fails_the_export_only(self):
        # A file of the writer's name that is no library, found first by the loader.
        fake = self.path("lib")
        os.makedirs(fake)
        open(os.path.join(fake, "libxlsxwriter.so.4"), "wb").close()
        self.vlm.close()
        self.vlm = VlmCmd(self.config, env={"LD_LIBRARY_PATH": fake})
        v = self.vlm
        project = self.new_project()
        v.ok("entita_crea", {"tabella": "hazard", "dati": {"hazard_id": "HZ001", "title": "Overpressure",
                                                           "severity": 4, "likelihood": 2}})
        out = self.path("a.xlsx")
        for _ in range(2):
            error = v.err("excel_esporta", {"tipo": "hazards", "lingua": "en", "percorso": out})
            self.assertEqual(error["key"], "excel.failed")
            self.assertIn("libxlsxwriter.so.4 cannot be loaded", error["params"]["detail"])
            self.assertFalse(os.path.exists(out))
        self.assertEqual(sorted(os.listdir(self.dir)), ["config", "impianto.velmaro", "lib"])
        self.assertTrue(os.path.exists(project))
        self.assertEqual(len(v.ok("entita_elenco", {"tabella": "hazard"})), 1)


if __name__ == "__main__":
    unittest.main()
