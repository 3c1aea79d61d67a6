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
        self.assertEqual(self.vlm.ok("sessione"), {"percorso": target, "attore": None, "modificheNonSalvate": 0, "passwordIniziale": False, "passwordInizialePredefinita": True})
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
        # An option the import does not know is refused, never dropped without a word.
        self.assertEqual(self.vlm.err("quorvan_importa", {"percorso": plant, "destinazione": self.path("ox"),
                                                          "opzioni": {"x": 1}}),
                         "invalid args `opzioni` for command `quorvan_importa`: unknown field `x`, "
                         "expected one of `documentiDispositivi`")
        self.assertFalse(os.path.exists(self.path("ox.velmaro")))
        for i, options in enumerate(["missing", None, {}, {"documentiDispositivi": False}]):
            args = {"percorso": plant, "destinazione": self.path(f"o{i}")}
            if options != "missing":
                args["opzioni"] = options
            result = self.vlm.ok("quorvan_importa", args)
            self.assertEqual(result["utentiSenzaPassword"], [])
            self.assertEqual(result["conteggi"], {})
        answer = self.vlm.call("quorvan_importa", {"percorso": plant, "destinazione": self.path("o9"),
                                                   "opzioni": {"documentiDispositivi": "yes"}})
        self.assertIn("invalid args `opzioni`", answer["err"])

    def test_sections_of_a_whole_project(self):
        pt = {"manufacturer": "Acme", "model": "PT", "device_type": "input", "sil_capable": 2,
              "lambda_du": 100, "test_interval": 12}
        box = {"manufacturer": "Box", "model": "C", "device_type": "logic", "sil_capable": 2,
               "is_composite": True, "lambda_du": 300, "lambda_dd": 2000}
        use = {"device_manufacturer": "Acme", "device_model": "PT"}
        unknown = {"device_manufacturer": "Nobody", "device_model": "X"}
        data = {
            "project": {"name": "Whole", "project_code": "W-1", "safety_engineer": "u3"},
            "hazards": [{"hazard_id": "HZ001", "title": "A", "severity": 2, "likelihood": 2}],
            "hazop_studies": [
                {"study_id": "H1", "title": "S1", "nodes": [
                    {"node_number": "1", "name": "N1", "entries": [
                        {"parameter": "flow", "guide_word": "no", "deviation": "No flow", "severity": 4,
                         "likelihood": 4, "risk_level": None, "hazard_id": "HZ001"},
                        {"parameter": "flow", "guide_word": "more", "deviation": "More", "hazard_id": "HZ001"}]},
                    {"node_number": "1", "name": "N1 again"}]},
                {"study_id": "H2", "title": "S2", "nodes": [{"node_number": "1", "name": "N2"}]}],
            "cne_matrices": [{"matrix_id": "M1"}],
            "device_library": [pt, box],
            "sifs": [
                {"sif_id": "SIF001", "title": "One", "sil_target": 2, "demand_mode": "low",
                 "cause_effect_matrix_id": "M1", "input_devices": [use, unknown, use],
                 "logic_devices": [{"device_manufacturer": "Box", "device_model": "C"}]},
                {"sif_id": "SIF001", "title": "Two", "sil_target": 2, "cause_effect_matrix_id": "M1",
                 "input_devices": [use], "output_devices": [{"device_manufacturer": "Box", "device_model": "C"}]},
                {"sif_id": "SIF002", "title": "Three", "sil_target": 2, "logic_devices": [use]}],
            "lopa_scenarios": [
                {"scenario_id": "L1", "title": "S", "initiating_event_frequency": 0.1, "severity": 3,
                 "hazard_id": "HZ001", "layers": [{"layer_type": "bpcs", "pfd": 0.1}]},
                {"scenario_id": "L2", "title": "T", "initiating_event_frequency": 0.1, "severity": 3,
                 "hazard_id": "HZ001"}],
            "sil_verifications": [
                {"sif_id": "SIF001", "revision_number": 1, "is_current": 0, "pfd_calculated": 0.01,
                 "sil_achieved": 2},
                {"sif_id": "SIF001", "revision_number": 2, "is_current": 0, "pfd_calculated": 0.01,
                 "sil_achieved": 2}],
            "srs": [
                {"document_number": "SRS-1", "sif_id": "SIF001", "title": "A", "status": "approved",
                 "approved_by": "u3"},
                {"document_number": "SRS-2", "sif_id": "SIF001", "title": "B"},
                {"document_number": "", "sif_id": "SIF002", "title": "C", "status": "approved"}],
            "documents": [
                {"document_number": "DOC-1", "title": "M", "document_type": "manual",
                 "specialized_data": {"model": "manual"}, "category": "Kept"},
                {"document_number": "DOC-2", "specialized_data": {"model": "manual"}, "category": "Also kept",
                 "related_sifs": ["SIF001"]}],
            "device_documents": [{"device_manufacturer": "Acme", "device_model": "PT", "title": "Cert"}],
        }
        for srs in data["srs"]:
            srs.update({"sil_requirement": 2, "pfd_target": 0.01, "response_time_requirement": 2,
                        "proof_test_interval": 12})
        whole = self.archive("whole.zip", data)
        result = self.vlm.ok("quorvan_importa", {"percorso": whole, "destinazione": self.path("whole")})
        warnings = result["avvisi"]
        target = self.path("whole.velmaro")
        for expected in [
            warning("code_changed", entity="hazop_node", **{"from": "1", "to": "1-2"}),
            warning("hazard_already_linked", code="H1/1: More", hazard="HZ001"),
            warning("device_type_changed", manufacturer="Acme", model="PT", **{"from": "input", "to": "logic"}),
            warning("code_changed", entity="sif", **{"from": "SIF001", "to": "SIF003"}),
            warning("device_not_found", code="SIF001", manufacturer="Nobody", model="X"),
            warning("matrix_already_linked", code="SIF003", matrix="M1"),
            warning("verification_current_set", code="SIF001", revision=2),
            warning("duplicate_srs", code="SRS-2", sif="SIF001"),
            warning("code_changed", entity="srs", **{"from": "", "to": "IMPORTED"}),
            warning("invalid_value", code="IMPORTED", entity="srs", field="status", replacement="review",
                    value="approved"),
        ]:
            self.assertIn(expected, warnings)
        self.assertEqual([w for w in warnings if w["chiave"].endswith("composite_without_components")],
                         [warning("composite_without_components", manufacturer="Box", model="C")])
        self.assertEqual([w for w in warnings if w["chiave"].endswith(".device_type_changed")], [
            warning("device_type_changed", manufacturer="Box", model="C", **{"from": "logic", "to": "output"}),
            warning("device_type_changed", manufacturer="Acme", model="PT", **{"from": "input", "to": "logic"})])
        self.vlm.ok("accedi", {"uid": "admin", "password": "tuvel"})
        with sqlite3.connect(target) as db:
            q = lambda s: db.execute(s).fetchall()  # noqa: E731
            self.assertEqual(q("SELECT s.study_id, n.node_number FROM hazop_node n JOIN hazop_study s "
                               "ON s.id = n.study_id ORDER BY n.id"), [("H1", "1"), ("H1", "1-2"), ("H2", "1")])
            self.assertEqual(q("SELECT risk_level, hazard_record_id IS NOT NULL FROM hazop_entry ORDER BY id"),
                             [("high", 1), ("", 0)])
            self.assertEqual(q("SELECT manufacturer, device_type, lambda_du, lambda_dd FROM device ORDER BY id"),
                             [("Acme", "input", 100.0, 0.0), ("Box", "logic", 300.0, 2000.0),
                              ("Box", "output", 300.0, 2000.0), ("Acme", "logic", 100.0, 0.0)])
            self.assertEqual(q("SELECT s.sif_id, d.subsystem, d.sort_order FROM sif_device d JOIN sif s "
                               "ON s.id = d.sif_id WHERE s.sif_id = 'SIF001' AND d.subsystem = 'input' "
                               "ORDER BY d.sort_order"), [("SIF001", "input", 0), ("SIF001", "input", 2)])
            self.assertEqual(q("SELECT sif_id, ce_matrix_id IS NOT NULL FROM sif ORDER BY id"),
                             [("SIF001", 1), ("SIF003", 0), ("SIF002", 0)])
            self.assertEqual(q("SELECT l.sort_order FROM lopa_layer l"), [(0,)])
            self.assertEqual(q("SELECT COUNT(*) FROM lopa_scenario WHERE hazard_id IS NOT NULL"), [(2,)])
            self.assertEqual(q("SELECT document_number, status, approved_by FROM srs ORDER BY id"),
                             [("SRS-1", "approved", q("SELECT id FROM user_profile WHERE user_uid = 'u3'")[0][0]),
                              ("IMPORTED", "review", None)])
            self.assertEqual(q("SELECT m.manual_type FROM document_manual m JOIN document d ON d.id = m.document_id "
                               "WHERE d.document_number = 'DOC-1'"), [("operation",)])
            self.assertEqual(q("SELECT name FROM document_category ORDER BY id"), [("Kept",), ("Also kept",)])
            self.assertEqual(q("SELECT COUNT(*) FROM document_sif"), [(3,)])
            self.assertEqual(q("SELECT document_type, status FROM document ORDER BY id"),
                             [("manual", "draft"), ("certificate", "approved")])
            sif, current = q("SELECT v.sif_id, v.id FROM sil_verification v JOIN sif s ON s.id = v.sif_id "
                             "WHERE s.sif_id = 'SIF001' AND v.is_current = 1")[0]
        db.close()
        # The one current revision takes a checklist update and is replaced by a new revision.
        self.assertIsNone(self.vlm.ok("sif_verifica_aggiorna", {"id": current, "dati": {
            "probabilisticConstraintConfirmed": True, "architectureConstraintConfirmed": True,
            "deviceDataConfirmed": True}}))
        self.assertEqual(self.vlm.ok("entita_leggi", {"tabella": "sil_verification", "id": current})
                         ["device_data_confirmed"], 1)
        new = self.vlm.ok("sif_calcola_verifica", {"sifId": sif})
        self.assertEqual(new["revisione"], 3)
        revisions = self.vlm.ok("entita_elenco", {"tabella": "sil_verification", "filtri": {"sif_id": sif}})
        self.assertEqual(sorted((r["revision_number"], r["is_current"]) for r in revisions), [(1, 0), (2, 0), (3, 1)])
        # Without device documents, none is read.
        other = self.vlm.ok("quorvan_importa", {"percorso": whole, "destinazione": self.path("other"),
                                                "opzioni": {"documentiDispositivi": False}})
        self.assertEqual(other["conteggi"]["document"], 1)
        self.assertEqual(result["conteggi"]["document"], 2)

    def test_well_compressing_attachment_and_approvals_claimed_as_text(self):
        """A file that compresses more than a thousand times is a legal attachment, and an approval
        flag given as text is read like a number before the approver check."""
        zeros = b"\0" * (5 * 1024 * 1024)
        data = {
            "project": {"name": "Files", "project_code": "F-1"},
            "sifs": [{"sif_id": "SIF001", "title": "One", "sil_target": 2, "demand_mode": "low"}],
            "sil_verifications": [
                {"sif_id": "SIF001", "revision_number": n, "is_current": 0, "pfd_calculated": 0.01,
                 "sil_achieved": 2, "approved": flag, "approved_date": "2026-01-01",
                 **({"approved_by": "u1"} if by else {})}
                for n, flag, by in ((1, "1", False), (2, " true ", False), (3, "0", False), (5, "1", True),
                                    (6, 1, False))],
            "documents": [{"document_number": "DOC-1", "title": "Zeros", "document_type": "other",
                           "file_zip_path": "files/zeros.txt"}],
        }
        path = self.path("files.zip")
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
            z.writestr("project_data.json", json.dumps(data))
            z.writestr("files/zeros.txt", zeros)
        with zipfile.ZipFile(path) as z:
            info = z.getinfo("files/zeros.txt")
            self.assertGreater(info.file_size, 1000 * info.compress_size)
        result = self.vlm.ok("quorvan_importa", {"percorso": path, "destinazione": self.path("files")})
        self.assertEqual(result["conteggi"]["document"], 1, result)
        self.assertNotIn("skipped", json.dumps(result["avvisi"]))
        withdrawn = [(w["parametri"]["code"], w["parametri"]["value"]) for w in result["avvisi"]
                     if w["chiave"] == "quorvan.warning.invalid_value" and w["parametri"]["field"] == "approved"]
        self.assertEqual(withdrawn, [("SIF001 rev. 1", "1"), ("SIF001 rev. 2", " true "), ("SIF001 rev. 6", 1)])
        with sqlite3.connect(self.path("files.velmaro")) as db:
            q = lambda s: db.execute(s).fetchall()  # noqa: E731
            self.assertEqual(q("SELECT document_number, file_name, file_size FROM document"),
                             [("DOC-1", "zeros.txt", len(zeros))])
            self.assertEqual(q("SELECT length(content) FROM blob"), [(len(zeros),)])
            self.assertEqual(q("SELECT revision_number, approved, approved_by IS NOT NULL, approved_date IS NOT NULL "
                               "FROM sil_verification ORDER BY revision_number"),
                             [(1, 0, 0, 0), (2, 0, 0, 0), (3, 0, 0, 1), (5, 1, 1, 1), (6, 0, 0, 0)])
        db.close()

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
