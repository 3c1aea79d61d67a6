"""Preview and import of the sibling web product's export archives, on archives built here
with Python's zipfile."""
import json
import os
import sqlite3
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, VlmCmd, dump  # noqa: E402

EXPORT = {
    "format_version": 2,
    "version": "9",
    "project": {"name": "Plant", "project_code": "PL-1", "description": "D", "client_code": "C",
                "location": "L", "safety_engineer": "b", "project_manager": "b",
                "progress_percentage": "120,5"},
    "hazards": [
        {"hazard_id": "HZ007", "title": "A", "severity": 2, "likelihood": 2, "created_by": "a"},
        {"hazard_id": "HZ007", "title": "B", "severity": 2, "likelihood": 2},
        {"title": "C", "severity": 2, "likelihood": 2, "team_members": ["c"]},
        {"hazard_id": "HZ-X", "title": "D", "severity": 2, "likelihood": 2},
    ],
    "cne_matrices": [
        {"input_voting_required": "3oo2", "hazard_id": "HZ007",
         "io_points": [{"io_type": "input", "tag_number": "PT-1"}]},
        {"matrix_id": ""},
    ],
}


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def warning(kind, **params):
    return {"chiave": "quorvan.warning." + kind, "parametri": dict(sorted(params.items()))}


class Quorvan(CaseWithFolder):
    def archive(self, name, data=EXPORT, extra=None, data_name="project_data.json"):
        path = self.path(name)
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr(data_name, data if isinstance(data, str) else json.dumps(data))
            for entry, content in (extra or {}).items():
                z.writestr(entry, content)
        return path

    def test_import_gives_the_file_open_with_nobody_signed_in(self):
        plant = self.archive("plant.zip")
        result = self.vlm.ok("quorvan_importa", {"percorso": plant, "destinazione": self.path("plant.zip")})
        target = self.path("plant.velmaro")
        self.assertTrue(os.path.isfile(target))
        self.assertEqual(result["nomeProgetto"], "Plant")
        self.assertEqual(result["codiceProgetto"], "PL-1")
        self.assertEqual(result["utentiSenzaPassword"], ["a", "b", "c"])
        self.assertEqual(result["conteggi"], {"ce_io": 1, "ce_matrix": 2, "hazard": 4, "user_profile": 3})
        self.assertEqual(result["avvisi"], [
            warning("invalid_value", code="PL-1", entity="project", field="progress_percentage",
                    replacement="100", value=120.5),
            warning("code_changed", entity="hazard", **{"from": "HZ007", "to": "HZ008"}),
            warning("code_changed", entity="hazard", **{"from": "", "to": "HZ009"}),
            warning("code_changed", entity="hazard", **{"from": "HZ-X", "to": "HZ010"}),
            warning("code_changed", entity="ce_matrix", **{"from": "", "to": "IMPORTED"}),
            warning("invalid_voting", code="IMPORTED", entity="ce_matrix", field="input_voting_required",
                    value="3oo2"),
            warning("code_changed", entity="ce_matrix", **{"from": "", "to": "IMPORTED-2"}),
        ])
        self.assertTrue(result["versionUid"])
        self.assertEqual(self.vlm.ok("sessione"), {"percorso": target, "attore": None, "modificheNonSalvate": 0})
        self.assertEqual(self.vlm.ok("preferenze")["recenti"], [target])
        self.vlm.ok("accedi", {"uid": "admin", "password": "tuvel"})
        versions = self.vlm.ok("versioni_elenco")
        self.assertEqual([(v["messaggio"], v["autore"], v["versionUid"]) for v in versions],
                         [("Import from Quorvan", "Administrator", result["versionUid"])])
        with sqlite3.connect(target) as db:
            self.assertEqual(db.execute("SELECT hazard_id FROM hazard ORDER BY id").fetchall(),
                             [("HZ007",), ("HZ008",), ("HZ009",), ("HZ010",)])
            self.assertEqual(db.execute("SELECT m.matrix_id, m.input_voting_required, h.hazard_id FROM ce_matrix m "
                                        "LEFT JOIN hazard h ON h.id = m.hazard_id ORDER BY m.id").fetchall(),
                             [("IMPORTED", "1oo1", "HZ007"), ("IMPORTED-2", "1oo1", None)])
            self.assertEqual(db.execute("SELECT progress_percentage FROM project").fetchall(), [(100,)])
            self.assertEqual(db.execute("SELECT COUNT(*) FROM user_profile WHERE password_hash IS NULL").fetchone(),
                             (3,))
        # The name is taken now: refused, and the file stays byte for byte.
        before = read_bytes(target)
        self.assertEqual(self.vlm.err("quorvan_importa", {"percorso": plant, "destinazione": target}),
                         {"key": "project.file_exists", "params": {"path": target}})
        self.assertEqual(read_bytes(target), before)

    def test_preview_writes_nothing_and_equals_the_import(self):
        plant = self.archive("plant.zip")
        other = self.new_project("other")
        session = self.vlm.ok("sessione")
        prefs = self.vlm.ok("preferenze")
        listing = sorted(os.listdir(self.dir))
        other_dump = dump(other)
        preview = self.vlm.ok("quorvan_anteprima", {"percorso": plant})
        self.assertEqual(sorted(os.listdir(self.dir)), listing)
        self.assertEqual(self.vlm.ok("sessione"), session)
        self.assertEqual(self.vlm.ok("preferenze"), prefs)
        self.assertEqual(dump(other), other_dump)
        self.assertEqual([preview[k] for k in ("nomeProgetto", "codiceProgetto", "descrizione", "cliente", "sito",
                                               "versioneFormato", "utenti")],
                         ["Plant", "PL-1", "D", "C", "L", "2", ["a", "b", "c"]])
        result = self.vlm.ok("quorvan_importa", {"percorso": plant, "destinazione": self.path("plant")})
        self.assertEqual(preview["conteggi"], result["conteggi"])
        self.assertEqual(preview["problemi"], result["avvisi"])

    def test_format_version_and_options(self):
        cases = [({"version": "1.4"}, "1.4"), ({"format_version": None, "version": "1.4"}, None), ({}, None)]
        for extra, expected in cases:
            data = {"project": {}}
            data.update(extra)
            preview = self.vlm.ok("quorvan_anteprima", {"percorso": self.archive("v.zip", data)})
            self.assertEqual(preview["versioneFormato"], expected, extra)
            self.assertEqual((preview["nomeProgetto"], preview["codiceProgetto"]), ("Quorvan project", "QUORVAN"))
        plant = self.archive("small.zip", {"project": {}})
        for i, options in enumerate(["missing", None, {}, {"documentiDispositivi": False}, {"x": 1}]):
            args = {"percorso": plant, "destinazione": self.path(f"o{i}")}
            if options != "missing":
                args["opzioni"] = options
            result = self.vlm.ok("quorvan_importa", args)
            self.assertEqual(result["utentiSenzaPassword"], [])
            self.assertEqual(result["conteggi"], {})
        answer = self.vlm.call("quorvan_importa", {"percorso": plant, "destinazione": self.path("o9"),
                                                   "opzioni": {"documentiDispositivi": "yes"}})
        self.assertIn("invalid args `opzioni`", answer["err"])

    def test_archive_errors_leave_no_file(self):
        with open(self.path("text.zip"), "w") as f:
            f.write("plain text")
        folder_zip = self.archive("folder.zip", data_name="export/project_data.json")
        cases = [
            (self.dir, {"key": "quorvan.file_not_found", "params": {"path": self.dir}}),
            (self.path("none.zip"), {"key": "quorvan.file_not_found", "params": {"path": self.path("none.zip")}}),
            (folder_zip, {"key": "quorvan.not_an_export"}),
            (self.archive("array.zip", "[]"), {"key": "quorvan.not_an_export"}),
            (self.archive("text_project.zip", {"project": "x"}), {"key": "quorvan.not_an_export"}),
        ]
        for archive, error in cases:
            self.assertEqual(self.vlm.err("quorvan_anteprima", {"percorso": archive}), error, archive)
            self.assertEqual(self.vlm.err("quorvan_importa", {"percorso": archive, "destinazione": self.path("t")}),
                             error, archive)
        self.assertEqual(self.vlm.err("quorvan_anteprima", {"percorso": self.path("text.zip")})["key"],
                         "quorvan.zip_invalid")
        truncated = self.vlm.err("quorvan_anteprima", {"percorso": self.archive("cut.zip", '{"project":\n{"name":')})
        self.assertEqual(truncated["key"], "quorvan.json_invalid")
        self.assertTrue(truncated["params"]["detail"].endswith("at line 2 column 9"), truncated)
        self.assertFalse(os.path.exists(self.path("t.velmaro")))
        self.assertEqual([n for n in os.listdir(self.dir) if "velmaro" in n], [])

    def test_a_recent_list_that_cannot_be_saved_does_not_fail_the_import(self):
        blocked = self.path("blocked")
        with open(blocked, "w") as f:
            f.write("a file where the configuration folder should be")
        vlm = VlmCmd(blocked)
        try:
            result = vlm.ok("quorvan_importa", {"percorso": self.archive("plant.zip"),
                                                "destinazione": self.path("plant")})
            self.assertEqual(result["nomeProgetto"], "Plant")
            self.assertEqual(vlm.ok("sessione")["percorso"], self.path("plant.velmaro"))
            self.assertEqual(vlm.err("quorvan_importa", {"percorso": self.path("plant.zip"),
                                                        "destinazione": self.path("plant")})["key"],
                             "project.file_exists")
        finally:
            self.assertEqual(vlm.close(), 0)


if __name__ == "__main__":
    unittest.main()
