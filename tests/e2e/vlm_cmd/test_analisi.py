"""The hazard analysis through the real command driver: HAZOP entries promoted to the hazard
register (with the hazard numbering), C&E matrix copies and LOPA evaluation."""
import os
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import dump  # noqa: E402
from test_flusso_sif import Workflow, sql  # noqa: E402

MANAGEMENT = {"key": "auth.forbidden", "params": {"roles": "amministratore, project_manager, safety_engineer"}}


class HazardAnalysis(Workflow):
    def study(self):
        study = self.create("hazop_study", {"study_id": "HS-01", "title": "Compression study"})
        return self.create("hazop_node", {"study_id": study, "node_number": "N-03", "name": "Suction drum"})

    def test_hazop_promotion(self):
        v = self.vlm
        node = self.study()
        self.create("hazard", {"hazard_id": "HZ001", "title": "A", "severity": 1, "likelihood": 1})
        self.create("hazard", {"hazard_id": "hz005-a", "title": "B", "severity": 1, "likelihood": 1})
        sql(self.file, "INSERT INTO hazard (global_uid, hazard_id, title, severity, likelihood, risk_level, sil_target, "
                       "created_at, updated_at) VALUES ('imported-1', 'HZ-X', 'C', 1, 1, 'low', 0, '2026-01-01', "
                       "'2026-01-01')")
        no_risk = self.create("hazop_entry", {"node_id": node, "parameter": "flow", "guide_word": "no",
                                              "severity": 3})
        before = dump(self.file)
        self.assertEqual(v.err("hazop_promuovi", {"entryId": no_risk}), {"key": "hazop.promote_requires_risk"})
        self.assertEqual(dump(self.file), before)

        entry = self.create("hazop_entry", {"node_id": node, "parameter": "pressure", "guide_word": "more",
                                            "consequences": "Overpressure", "severity": 4, "likelihood": 3,
                                            "existing_safeguards": "PSV-101"})
        hazard = v.ok("hazop_promuovi", {"entryId": entry})
        row = self.read("hazard", hazard)
        self.assertEqual({k: row[k] for k in ["hazard_id", "title", "description", "location", "severity",
                                              "likelihood", "existing_safeguards", "status"]},
                         {"hazard_id": "HZ006", "title": "More Pressure", "description": "Overpressure",
                          "location": "Compression study / N-03 - Suction drum", "severity": 4, "likelihood": 3,
                          "existing_safeguards": "PSV-101", "status": "draft"})
        self.assertEqual(self.read("hazop_entry", entry)["hazard_record_id"], hazard)

        # Promoting again refreshes the same hazard; no second code is used.
        v.ok("entita_aggiorna", {"tabella": "hazop_entry", "id": entry,
                                 "dati": {"possible_causes": "Blocked outlet", "likelihood": 2}})
        self.assertEqual(v.ok("hazop_promuovi", {"entryId": entry}), hazard)
        row = self.read("hazard", hazard)
        self.assertEqual((row["hazard_id"], row["description"], row["likelihood"]),
                         ("HZ006", "Causes: Blocked outlet\n\nConsequences: Overpressure", 2))
        with sqlite3.connect(self.file) as db:
            self.assertEqual(db.execute("SELECT COUNT(*) FROM hazard").fetchone()[0], 4)
        db.close()

        # After HZ999 the three-digit numbering is exhausted: refused, nothing written.
        self.create("hazard", {"hazard_id": "HZ999", "title": "Last", "severity": 1, "likelihood": 1})
        other = self.create("hazop_entry", {"node_id": node, "parameter": "level", "guide_word": "less",
                                            "severity": 2, "likelihood": 2})
        before = dump(self.file)
        self.assertEqual(v.err("hazop_promuovi", {"entryId": other}),
                         {"key": "validation.code_numbering_exhausted", "params": {"last": "HZ999"}})
        self.assertEqual(dump(self.file), before)
        self.users(tm="team_member")
        self.login("tm")
        self.assertEqual(v.err("hazop_promuovi", {"entryId": entry}), MANAGEMENT)

    def test_matrix_copies(self):
        v = self.vlm
        matrix = self.create("ce_matrix", {"matrix_id": "CE-01", "effect_description": "Close XV-1",
                                           "sil_target": 2, "logic_voting_required": "2oo3", "status": "approved"})
        sql(self.file, "UPDATE ce_matrix SET reviewed_by = 1, approved_by = 1, approval_date = '2026-02-01'")
        self.create("ce_io", {"matrix_id": matrix, "io_type": "output", "tag_number": "XV-1"})
        self.create("ce_io", {"matrix_id": matrix, "io_type": "input", "tag_number": "PT-1"})
        first = v.ok("ce_matrice_copia", {"ceMatrixId": matrix})
        second = v.ok("ce_matrice_copia", {"ceMatrixId": matrix})
        third = v.ok("ce_matrice_copia", {"ceMatrixId": first})
        codes = [self.read("ce_matrix", m)["matrix_id"] for m in [first, second, third]]
        self.assertEqual(codes, ["CE-01-CPY", "CE-01-CPY2", "CE-01-CPY-CPY"])
        copy = self.read("ce_matrix", first)
        self.assertEqual({k: copy[k] for k in ["status", "reviewed_by", "approved_by", "approval_date",
                                               "effect_description", "sil_target", "logic_voting_required"]},
                         {"status": "draft", "reviewed_by": None, "approved_by": None, "approval_date": None,
                          "effect_description": "Close XV-1", "sil_target": 2, "logic_voting_required": "2oo3"})
        rows = v.ok("entita_elenco", {"tabella": "ce_io", "filtri": {"matrix_id": first}})
        self.assertEqual(sorted((r["id"], r["tag_number"]) for r in rows)[0][1], "XV-1")
        self.assertEqual(len(rows), 2)

        # A copy appears whole or not at all: an I/O row the rules refuse undoes the matrix too.
        sql(self.file, "INSERT INTO ce_io (global_uid, matrix_id, io_type, tag_number, created_at, updated_at) "
                       "VALUES ('imported-io', ?, 'input', '  ', '2026-01-01', '2026-01-01')", matrix)
        before = dump(self.file)
        self.assertEqual(v.err("ce_matrice_copia", {"ceMatrixId": matrix}),
                         {"key": "validation.required", "params": {"field": "tag_number"}})
        self.assertEqual(dump(self.file), before)
        self.assertEqual(v.err("ce_matrice_copia", {"ceMatrixId": 999}),
                         {"key": "db.not_found", "params": {"entity": "ce_matrix", "id": 999}})

    def test_lopa_evaluation(self):
        v = self.vlm
        self.users(tm="team_member")

        def scenario(code, initiating, target, layers):
            s = self.create("lopa_scenario", {"scenario_id": code, "title": code, "severity": 4,
                                              "initiating_event_frequency": initiating, "target_frequency": target})
            for k, pfd in enumerate(layers):
                self.create("lopa_layer", {"scenario_id": s, "layer_type": "bpcs", "pfd": pfd, "sort_order": k})
            return s

        main = scenario("LS-01", 0.25, 1e-4, [0.5, 0.5])
        edge = scenario("LS-02", 0.1, 0.001, [0.1, 0.1])
        met = scenario("LS-03", 0.5, 0.25, [0.5])
        none = scenario("LS-04", 0, 1e-3, [])
        sql(self.file, "UPDATE lopa_scenario SET target_frequency = 0 WHERE scenario_id = 'LS-03'")
        self.login("tm")
        before = dump(self.file)
        answer = v.call("lopa_valuta", {"scenarioId": main})
        expected = {"frequenzaIniziale": 0.25, "frequenzaTarget": 0.0001, "numeroIpl": 2, "pfdIplTotale": 0.25,
                    "frequenzaMitigata": 0.0625, "rrfOttenuta": 4, "rischioAccettabile": False,
                    "pfdAggiuntivaRichiesta": 0.0016, "silRichiesto": 2}
        self.assertEqual(answer, {"ok": expected})
        self.assertEqual(list(answer["ok"]), list(expected))
        self.assertIsInstance(answer["ok"]["numeroIpl"], int)
        self.assertIsInstance(answer["ok"]["silRichiesto"], int)
        result = v.ok("lopa_valuta", {"scenarioId": edge})
        self.assertEqual((result["rischioAccettabile"], result["pfdAggiuntivaRichiesta"], result["silRichiesto"]),
                         (True, None, 0))
        result = v.ok("lopa_valuta", {"scenarioId": met})
        self.assertEqual((result["frequenzaTarget"], result["rischioAccettabile"], result["silRichiesto"]),
                         (0, None, 0))
        result = v.ok("lopa_valuta", {"scenarioId": none})
        self.assertEqual((result["numeroIpl"], result["pfdIplTotale"], result["rrfOttenuta"],
                          result["rischioAccettabile"]), (0, 1, None, True))
        self.assertEqual(dump(self.file), before)
        self.assertEqual(v.err("lopa_valuta", {"scenarioId": 999}),
                         {"key": "db.not_found", "params": {"entity": "lopa_scenario", "id": 999}})


if __name__ == "__main__":
    unittest.main(verbosity=2)
