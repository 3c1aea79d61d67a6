"""The tool-validation command through the real command driver."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder  # noqa: E402

FAMILIES = ["PFD", "PFH", "SIF", "UNIT", "BAND", "ARCH", "LOPA", "RISK", "HFT", "SC", "EXT", "SPUR"]
MEMBERS = ["id", "area", "descrizione", "descrizioneIt", "riferimento", "ingressi", "atteso", "tolleranza",
           "derivazione", "ottenuto", "scarto", "superato", "errore"]


class ToolValidation(CaseWithFolder):
    def check(self, answer):
        self.assertEqual(list(answer.keys()), ["versione", "data", "esiti"])
        self.assertEqual(answer["versione"], "0.1.0")
        self.assertRegex(answer["data"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z$")
        cases = answer["esiti"]
        self.assertEqual(len(cases), 129)
        failed = [c["id"] for c in cases if not c["superato"] or c["errore"] is not None]
        self.assertEqual(failed, [])
        for c in cases:
            self.assertEqual(list(c.keys()), MEMBERS)
        order = [FAMILIES.index(re.match(r"^([A-Z]+)-\d\d$", c["id"]).group(1)) for c in cases]
        self.assertEqual(order, sorted(order))

    def test_all_cases_pass_without_a_project_and_with_any_arguments(self):
        self.check(self.vlm.ok("validazione_strumento", {}))
        self.check(self.vlm.ok("validazione_strumento", {"unrelated": True, "sifId": 3}))


if __name__ == "__main__":
    unittest.main(verbosity=2)
