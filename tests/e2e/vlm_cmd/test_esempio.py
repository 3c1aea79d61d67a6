"""The example project through the real command driver: the file, the counts, the session,
sign-in, refusals, the data of hazard analysis and design, and the two languages."""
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

PASSWORD = "Avvio-esempio-7"

COUNTS = {"user_profile": 5, "user_role": 5, "hazop_entry": 7, "hazard": 8, "lopa_scenario": 4, "lopa_layer": 7,
          "ce_matrix": 6, "ce_io": 18, "device": 12, "device_component": 3, "sif": 6, "sif_device": 19,
          "srs": 6, "srs_revision": 1, "srs_comment": 3, "sil_verification": 7, "sil_validation": 3, "proof_test": 4,
          "document": 8, "document_sif": 32, "fs_assessment": 5, "competence_record": 5, "modification_request": 3,
          "fs_audit": 3, "sif_demand": 4, "sif_bypass": 2, "sif_failure": 3,
          "cyber_zone": 4, "cyber_risk": 4, "application_program": 2}
# The ten register workbooks of the Excel export.
EXCEL_TYPES = ["hazards", "ce", "sif", "srs", "documents", "proof_tests", "operations", "cybersecurity",
               "application_programs", "audits"]
USERS = ["evaresco", "dlunardo", "cmoltresi", "tbergalli"]

# Columns that hold codes, tags, statuses, dates and other values that are the same in
# both languages, although stored as text.
SAME_TEXT = {"hazard_id", "matrix_id", "sif_id", "scenario_id", "study_id", "node_number", "status", "action_status",
             "tag_number", "tag_numbers", "model", "manufacturer", "user_uid", "email", "role", "device.device_type",
             "io_type", "layer_type", "subsystem", "trip_condition", "units", "input_range", "signal_type",
             "accuracy", "action_type", "input_voting", "logic_voting", "output_voting", "input_voting_required",
             "logic_voting_required", "output_voting_required", "voting", "certificate_number", "certification",
             "firmware_version", "arch_type", "route", "pfd_formula", "pfd_model", "demand_mode", "parameter",
             "guide_word", "drawing_reference", "related_drawings", "related_procedures", "project_code",
             "risk_level", "key", "config_type", "start_date", "target_completion_date", "study_date",
             "action_due_date", "approval_date", "certificate_expiry"}
# Columns that differ between any two builds (identifiers and instants).
EVERY_BUILD = {"global_uid", "created_at", "updated_at", "sync_secret", "sync_fingerprint", "password_hash"}
TRACKED = ["user_profile", "user_role", "project", "setting", "hazard_category", "risk_matrix",
           "lopa_target_frequency", "hazard", "hazop_study", "hazop_study_member", "hazop_node", "hazop_entry",
           "lopa_scenario", "lopa_layer", "ce_matrix", "ce_io", "device", "device_component", "sif", "sif_device"]


def rows(path, sql, *params):
    db = sqlite3.connect(path)
    try:
        return db.execute(sql, params).fetchall()
    finally:
        db.close()


def table(path, name):
    db = sqlite3.connect(path)
    db.row_factory = sqlite3.Row
    try:
        return [dict(r) for r in db.execute(f'SELECT * FROM "{name}" ORDER BY rowid')]
    finally:
        db.close()


class ExampleProject(CaseWithFolder):
    def setUp(self):
        super().setUp()
        # The administrator's password comes from the setting, never from the program.
        self.vlm.close()
        self.vlm = VlmCmd(self.config, {"VLM_INITIAL_ADMIN_PASSWORD": PASSWORD})

    def test_italian_example_counts_session_and_sign_in(self):
        v = self.vlm
        result = v.ok("progetto_crea_esempio", {"percorso": self.path("demo.txt"), "lingua": " it "})
        path = self.path("demo.velmaro")
        self.assertEqual(sorted(os.listdir(self.dir)), ["config", "demo.velmaro"])
        self.assertEqual(list(result), ["nomeProgetto", "codiceProgetto", "conteggi", "utentiSenzaPassword",
                                        "versionUid"])
        self.assertEqual(result["nomeProgetto"], "Unità di compressione gas — Unità 100 (esempio)")
        self.assertEqual(result["codiceProgetto"], "EX-U100")
        self.assertEqual(result["utentiSenzaPassword"], USERS)
        counts = result["conteggi"]
        for name, n in COUNTS.items():
            self.assertEqual(counts[name], n, name)
        self.assertEqual(list(counts), sorted(counts))
        self.assertTrue(all(n > 0 for n in counts.values()))
        self.assertNotIn("pdf_preset", counts)
        self.assertNotIn("document_fsmp", counts)
        for name, n in counts.items():
            self.assertEqual(rows(path, f'SELECT COUNT(*) FROM "{name}"')[0][0], n, name)
        self.assertEqual(rows(path, "SELECT version_uid, message FROM version"),
                         [(result["versionUid"], "Progetto di esempio")])
        self.assertEqual(rows(path, "PRAGMA journal_mode"), [("delete",)])

        self.assertEqual(v.ok("sessione"), {"percorso": path, "attore": None, "modificheNonSalvate": 0, "passwordIniziale": False, "passwordInizialePredefinita": False})
        self.assertEqual(v.ok("preferenze")["recenti"], [path])
        for uid in USERS:
            self.assertEqual(v.err("accedi", {"uid": uid, "password": PASSWORD}), {"key": "auth.invalid_credentials"})
        self.assertEqual(v.err("accedi", {"uid": "admin", "password": "tuvel"}), {"key": "auth.invalid_credentials"})
        self.assertEqual(v.ok("accedi", {"uid": "admin", "password": PASSWORD})["uid"], "admin")
        self.assertEqual(v.ok("sessione")["modificheNonSalvate"], 0)
        self.assertEqual(len(v.ok("entita_elenco", {"tabella": "sif"})), 6)

    def test_language_flag_and_extension(self):
        v = self.vlm
        for given, lingua, created in [("a", "IT", "a.velmaro"), ("b.VELMARO", "de", "b.velmaro"),
                                       ("c.velmaro", "", "c.velmaro")]:
            result = v.ok("progetto_crea_esempio", {"percorso": self.path(given), "lingua": lingua})
            self.assertEqual(result["nomeProgetto"], "Gas compression unit — Unit 100 (example)", given)
            self.assertEqual(v.ok("sessione")["percorso"], self.path(created))
            self.assertEqual(rows(self.path(created), "SELECT message FROM version"), [("Example project",)])
        self.assertFalse(os.path.exists(self.path("b.VELMARO")))
        self.assertEqual(v.ok("preferenze")["recenti"], [self.path(n) for n in ["c.velmaro", "b.velmaro", "a.velmaro"]])

    def test_an_existing_path_is_refused_and_left_byte_identical(self):
        v = self.vlm
        first = self.path("primo.velmaro")
        v.ok("progetto_crea", {"percorso": first, "dati": {"name": "N", "projectCode": "C"}})
        v.ok("accedi", {"uid": "admin", "password": PASSWORD})
        before = v.ok("sessione")
        recent = v.ok("preferenze")["recenti"]
        taken = self.path("demo.velmaro")
        with open(taken, "wb") as f:
            f.write(b"not a project\x00\xff")
        self.assertEqual(v.err("progetto_crea_esempio", {"percorso": self.path("demo.db"), "lingua": "en"}),
                         {"key": "project.file_exists", "params": {"path": taken}})
        with open(taken, "rb") as f:
            self.assertEqual(f.read(), b"not a project\x00\xff")
        self.assertEqual(sorted(os.listdir(self.dir)), ["config", "demo.velmaro", "primo.velmaro"])
        self.assertEqual(v.ok("sessione"), before)
        self.assertEqual(v.ok("preferenze")["recenti"], recent)
        # Both arguments are required texts.
        for args in [{"percorso": self.path("x")}, {"lingua": "en"}, {"percorso": self.path("x"), "lingua": 1}]:
            self.assertIsInstance(v.err("progetto_crea_esempio", args), str)
        self.assertFalse(os.path.exists(self.path("x.velmaro")))

    def test_a_recent_list_that_cannot_be_saved_does_not_fail_the_complete_example(self):
        blocked = self.path("config-file")
        with open(blocked, "w") as f:
            f.write("a file where the configuration folder should be")
        other = VlmCmd(blocked, {"VLM_INITIAL_ADMIN_PASSWORD": PASSWORD})
        try:
            result = other.ok("progetto_crea_esempio", {"percorso": self.path("demo"), "lingua": "en"})
            self.assertEqual(result["conteggi"]["sif"], 6)
            self.assertEqual(other.ok("sessione"), {"percorso": self.path("demo.velmaro"), "attore": None,
                                                    "modificheNonSalvate": 0, "passwordIniziale": False, "passwordInizialePredefinita": False})
            self.assertEqual(other.ok("accedi", {"uid": "admin", "password": PASSWORD})["uid"], "admin")
        finally:
            self.assertEqual(other.close(), 0)

    def test_codes_and_values_of_the_hazard_analysis_and_design(self):
        self.vlm.ok("progetto_crea_esempio", {"percorso": self.path("demo"), "lingua": "en"})
        p = self.path("demo.velmaro")
        self.assertEqual(rows(p, "SELECT e.guide_word || ' ' || e.parameter, h.hazard_id FROM hazop_entry e "
                                 "JOIN hazard h ON h.id = e.hazard_record_id ORDER BY h.hazard_id"),
                         [("more pressure", "HZ001"), ("more level", "HZ002"), ("less level", "HZ003"),
                          ("more temperature", "HZ004")])
        self.assertEqual(rows(p, "SELECT hazard_id, status, reviewed_by IS NULL, approved_by IS NULL FROM hazard "
                                 "WHERE hazard_id IN ('HZ007', 'HZ008') ORDER BY hazard_id"),
                         [("HZ007", "draft", 1, 1), ("HZ008", "review", 0, 1)])
        self.assertEqual(rows(p, "SELECT status, approved_by, reviewed_by, approval_date FROM ce_matrix "
                                 "WHERE matrix_id = 'CE-006'"), [("draft", None, None, None)])
        self.assertEqual(rows(p, "SELECT sff_hft0, sff_sil FROM device WHERE model = 'PS-E1'"), [(0.25, 0)])
        self.assertEqual(rows(p, "SELECT model, firmware_version FROM device WHERE test_interval = 120"),
                         [("LS-1oo2D", "3.2.1")])
        self.assertEqual(rows(p, "SELECT model FROM device WHERE firmware_version = '3.2.1'"), [("LS-1oo2D",)])
        self.assertEqual(sorted(r[0] for r in rows(p, "SELECT certificate_number FROM device WHERE certificate_number "
                                                      "<> ''")),
                         sorted(f"EX-{m}-0001" for m in ["PT-S2", "LT-R2", "TT-S2", "FD-UVIR", "LS-1oo2D", "SSOV-A"]))
        self.assertEqual(rows(p, "SELECT sif_id FROM sif ORDER BY id"), [(f"SIF00{k}",) for k in range(1, 7)])
        self.assertEqual(rows(p, "SELECT input_voting, logic_voting, output_voting FROM sif WHERE sif_id = 'SIF003'"),
                         [("2oo3", "1oo1", "1oo1")])
        self.assertEqual(rows(p, "SELECT l.pfd FROM lopa_layer l JOIN lopa_scenario s ON s.id = l.scenario_id "
                                 "WHERE s.scenario_id = 'LOPA-002' AND l.layer_type = 'sis'"), [(0.02,)])
        # The composite's failure data come from its three components alone.
        self.assertEqual(rows(p, "SELECT lambda_sd + lambda_su, lambda_dd, lambda_du FROM device "
                                 "WHERE model = 'SDV-ASSY'"), [(920.0, 210.0, 110.0)])
        self.assertEqual(rows(p, "SELECT COUNT(*) FROM user_profile WHERE email LIKE '%@example.com'"), [(4,)])
        self.assertEqual(rows(p, "SELECT COUNT(*) FROM user_profile WHERE password_hash IS NULL"), [(4,)])

    def test_same_day_builds_differ_only_in_text_columns(self):
        v = self.vlm
        v.ok("progetto_crea_esempio", {"percorso": self.path("en"), "lingua": "en"})
        v.ok("progetto_crea_esempio", {"percorso": self.path("it"), "lingua": "it"})
        en, it = self.path("en.velmaro"), self.path("it.velmaro")
        texts = set()
        for name in TRACKED:
            a, b = table(en, name), table(it, name)
            self.assertEqual(len(a), len(b), name)
            for ra, rb in zip(a, b):
                for col in ra:
                    if col in EVERY_BUILD or ra[col] == rb[col]:
                        continue
                    self.assertIsInstance(ra[col], str, f"{name}.{col}")
                    self.assertIsInstance(rb[col], str, f"{name}.{col}")
                    self.assertFalse({col, f"{name}.{col}"} & SAME_TEXT, f"{name}.{col}: {ra[col]!r} / {rb[col]!r}")
                    texts.add(f"{name}.{col}")
        for expected in ["hazard.title", "sif.description", "ce_matrix.effect_description", "device.description",
                         "project.name", "hazop_entry.deviation"]:
            self.assertIn(expected, texts)

    def test_the_example_opens_prints_every_section_exports_every_workbook_and_validates_the_tool(self):
        v = self.vlm
        for lingua in ["it", "en"]:
            path = self.path(f"prova-{lingua}.velmaro")
            v.ok("progetto_crea_esempio", {"percorso": path, "lingua": lingua})
            v.ok("progetto_chiudi")
            v.ok("progetto_apri", {"percorso": path})
            self.assertEqual(v.ok("accedi", {"uid": "admin", "password": PASSWORD})["uid"], "admin")
            project = [p for p in v.ok("report_stampe_standard", {"lingua": lingua}) if p["id"] == "project"][0]
            sections = project["selezione"]["sezioni"]
            self.assertEqual(len(sections), 24)
            selections = [project["selezione"]] + [
                {"sezioni": [s], "opzioni": {"copertina": False, "indice": False}} for s in sections]
            for n, selection in enumerate(selections):
                out = self.path(f"report-{lingua}-{n}.pdf")
                self.assertIsNone(v.ok("report_salva", {"selezione": selection, "percorso": out}), n)
                with open(out, "rb") as f:
                    self.assertEqual(f.read(5), b"%PDF-", n)
            for tipo in EXCEL_TYPES:
                out = self.path(f"{tipo}-{lingua}.xlsx")
                self.assertIsNone(v.ok("excel_esporta", {"tipo": tipo, "lingua": lingua, "percorso": out}), tipo)
                with open(out, "rb") as f:
                    self.assertEqual(f.read(2), b"PK", tipo)
        cases = v.ok("validazione_strumento", {})["esiti"]
        self.assertEqual(len(cases), 129)
        self.assertEqual([c["id"] for c in cases if not c["superato"]], [])

    def test_the_example_advises_no_time_beyond_the_proof_test_interval(self):
        # SIF005's redundant high-demand group carries detected failures: the t that would
        # bring its PFH up to IEC 61508-6 B.3.3.2 is far beyond T1, so the dossier, the SIF
        # report and the SIF workbook advise none and say what to claim, in both languages.
        v = self.vlm
        beyond = {"en": ("No t up to the proof-test interval (T1 = 8,640 h)", r"enter t = ([0-9]+) h",
                         "Claim the standard's figure"),
                  "it": ("Nessun t fino all'intervallo di proof test (T1 = 8.640 h)", r"inserisci t = ([0-9]+) h",
                         "Dichiara il valore della norma")}
        for lingua, (sentence, advice, claim) in beyond.items():
            with self.subTest(lingua=lingua):
                path = self.path(f"t-{lingua}.velmaro")
                v.ok("progetto_crea_esempio", {"percorso": path, "lingua": lingua})
                v.ok("accedi", {"uid": "admin", "password": PASSWORD})
                [sif] = v.ok("entita_elenco", {"tabella": "sif", "filtri": {"sif_id": "SIF005"}})
                warnings = v.ok("sif_anteprima_calcolo", {"sifId": sif["id"]})["valutazione"]["avvisiModello"]
                motives = sorted(str(e["motivo"]) for e in warnings["esposizioni"])
                self.assertIn("oltre_intervallo", motives)
                for e in warnings["esposizioni"]:
                    if e["esposizioneEquivalenteOre"] is not None:
                        self.assertLessEqual(e["esposizioneEquivalenteOre"], e["intervalloTestOre"])
                project = [p for p in v.ok("report_stampe_standard", {"lingua": lingua}) if p["id"] == "project"][0]
                texts = []
                for name, selection in (("dossier", project["selezione"]),
                                        ("report", {"sezioni": [{"id": "sif.report", "params": {"sif": sif["id"]}}],
                                                    "opzioni": {"lingua": lingua, "copertina": False,
                                                                "indice": False}})):
                    out = self.path(f"{name}-{lingua}.pdf")
                    self.assertIsNone(v.ok("report_salva", {"selezione": selection, "percorso": out}))
                    texts.append(" ".join(subprocess.run(["pdftotext", out, "-"], capture_output=True, text=True,
                                                         check=True).stdout.split()))
                out = self.path(f"sif-{lingua}.xlsx")
                self.assertIsNone(v.ok("excel_esporta", {"tipo": "sif", "lingua": lingua, "percorso": out}))
                texts.append(" ".join(str(c.value) for r in openpyxl.load_workbook(out)["SIF005"].iter_rows()
                                      for c in r if c.value is not None))
                for text in texts:
                    self.assertIn(sentence, text)
                    self.assertIn(claim, text)
                    # Any t still advised lies within the 8640 h interval.
                    self.assertTrue(all(int(t) <= 8640 for t in re.findall(advice, text)), re.findall(advice, text))
                v.ok("progetto_chiudi")


if __name__ == "__main__":
    unittest.main(verbosity=2)
