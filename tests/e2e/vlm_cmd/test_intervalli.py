"""Values outside a column's allowed range through the real command driver: the refusal names
the column, its table and the bounds (a range, a lowest value, or a value it must exceed) on
project rows and library devices alike, a negative failure rate names its column, and the
stored row stays as it was."""
import os
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder  # noqa: E402


def intervallo(entity, field, low, high, clause):
    return {"key": "validation.range",
            "params": {"detail": "CHECK constraint failed: " + clause, "entity": entity, "field": field,
                       "max": high, "min": low}}


def minimo(entity, field, low):
    """A value the program refuses below `low` (not the column's CHECK, which older files may break)."""
    return {"key": "validation.minimum", "params": {"entity": entity, "field": field, "min": low}}


def soglia(key, entity, field, low, clause):
    return {"key": key,
            "params": {"detail": "CHECK constraint failed: " + clause, "entity": entity, "field": field, "min": low}}


class Intervalli(CaseWithFolder):
    def test_project_rows(self):
        v = self.vlm
        self.new_project()
        crea = lambda table, data: v.ok("entita_crea", {"tabella": table, "dati": data})
        sif = crea("sif", {"sif_id": "SIF001", "title": "Trip", "sil_target": 2})
        device = crea("device", {"device_type": "input", "manufacturer": "Acme", "model": "PT-300", "sil_capable": 2})
        link = crea("sif_device", {"sif_id": sif["id"], "device_id": device["id"], "subsystem": "input"})
        scenario = crea("lopa_scenario", {"scenario_id": "L-1", "title": "Overpressure", "severity": 3,
                                          "initiating_event_frequency": 0.1})
        layer = crea("lopa_layer", {"scenario_id": scenario["id"], "layer_type": "bpcs", "pfd": 0.1})
        casi = [
            # table, row, data sent, the refusal
            ("sif", sif, {"input_beta_factor": 5},
             intervallo("sif", "input_beta_factor", 0, 1, "input_beta_factor BETWEEN 0 AND 1")),
            ("sif", sif, {"output_beta_d": 1.5},
             intervallo("sif", "output_beta_d", 0, 1, "output_beta_d IS NULL OR output_beta_d BETWEEN 0 AND 1")),
            ("sif", sif, {"sil_target": 5}, intervallo("sif", "sil_target", 1, 4, "sil_target BETWEEN 1 AND 4")),
            ("sif", sif, {"mttr_hours": -8}, soglia("validation.minimum", "sif", "mttr_hours", 0, "mttr_hours >= 0")),
            ("sif", sif, {"mission_time_years": 0},
             soglia("validation.above", "sif", "mission_time_years", 0,
                    "mission_time_years IS NULL OR mission_time_years > 0")),
            ("device", device, {"proof_test_coverage": 150},
             intervallo("device", "proof_test_coverage", 0, 100,
                        "proof_test_coverage IS NULL OR proof_test_coverage BETWEEN 0 AND 100")),
            ("sif_device", link, {"quantity": 0},
             soglia("validation.minimum", "sif_device", "quantity", 1, "quantity >= 1")),
            ("lopa_layer", layer, {"pfd": 1.5}, intervallo("lopa_layer", "pfd", 0, 1, "pfd BETWEEN 0 AND 1")),
            # An interval of no months, and a negative service life, would be read as 12 months
            # and as nothing without a word.
            ("device", device, {"test_interval": 0}, minimo("device", "test_interval", 1)),
            ("device", device, {"test_interval": -3}, minimo("device", "test_interval", 1)),
            ("device", device, {"operational_years": -5}, minimo("device", "operational_years", 0)),
            ("sif", sif, {"proof_test_interval": 0}, minimo("sif", "proof_test_interval", 1)),
            ("sif", sif, {"proof_test_interval": -3}, minimo("sif", "proof_test_interval", 1)),
            # An emptied value that the column needs is named.
            ("sif", sif, {"input_beta_factor": None},
             {"key": "validation.required", "params": {"entity": "sif", "field": "input_beta_factor"}}),
            # A negative failure rate is named by its column, the first one below 0.
            ("device", device, {"lambda_dd": -1, "lambda_du": -2},
             {"key": "validation.lambda_negative", "params": {"entity": "device", "field": "lambda_dd"}}),
        ]
        for table, row, data, refusal in casi:
            with self.subTest(table=table, data=data):
                before = v.ok("entita_leggi", {"tabella": table, "id": row["id"]})
                self.assertEqual(v.err("entita_aggiorna", {"tabella": table, "id": row["id"], "dati": data}), refusal)
                self.assertEqual(v.ok("entita_leggi", {"tabella": table, "id": row["id"]}), before)
        # A new row is refused alike, and nothing is stored.
        self.assertEqual(
            v.err("entita_crea", {"tabella": "sif", "dati": {"sif_id": "SIF002", "title": "Trip", "sil_target": 2,
                                                             "logic_beta_factor": 2}}),
            intervallo("sif", "logic_beta_factor", 0, 1, "logic_beta_factor BETWEEN 0 AND 1"))
        self.assertEqual([r["sif_id"] for r in v.ok("entita_elenco", {"tabella": "sif"})], ["SIF001"])
        # The smallest values are taken, and an empty interval leaves the devices' own.
        for table, row, data in (("device", device, {"test_interval": 1, "operational_years": 0}),
                                 ("sif", sif, {"proof_test_interval": 1}), ("sif", sif, {"proof_test_interval": None})):
            with self.subTest(data=data):
                stored = v.ok("entita_aggiorna", {"tabella": table, "id": row["id"], "dati": data})
                self.assertEqual({k: stored[k] for k in data}, data)

    def test_a_stored_value_from_before_the_rule_stays_until_edited(self):
        v = self.vlm
        project = self.new_project()
        device = v.ok("entita_crea", {"tabella": "device", "dati": {
            "device_type": "input", "manufacturer": "Acme", "model": "PT-300", "sil_capable": 2}})
        v.ok("progetto_chiudi")
        with sqlite3.connect(project) as db:
            db.execute("UPDATE device SET test_interval = 0, operational_years = -5 WHERE id = ?", (device["id"],))
        db.close()
        v.ok("progetto_apri", {"percorso": project})
        v.ok("accedi", {"uid": "admin", "password": "tuvel"})
        # Another field of the row is written, the old values with it.
        stored = v.ok("entita_aggiorna", {"tabella": "device", "id": device["id"], "dati": {"description": "checked"}})
        self.assertEqual((stored["test_interval"], stored["operational_years"], stored["description"]), (0, -5, "checked"))
        self.assertEqual(v.err("entita_aggiorna", {"tabella": "device", "id": device["id"],
                                                   "dati": {"test_interval": -1}}),
                         minimo("device", "test_interval", 1))

    def test_library_devices(self):
        v = self.vlm
        created = v.ok("libreria_crea", {"dati": {"device_type": "input", "manufacturer": "Acme", "model": "PT-1",
                                                  "sil_capable": 2}})
        self.assertEqual(
            v.err("libreria_aggiorna", {"id": created["id"], "dati": {"confidence_level": 120}}),
            intervallo("library_device", "confidence_level", 0, 100,
                       "confidence_level IS NULL OR confidence_level BETWEEN 0 AND 100"))
        self.assertEqual(
            v.err("libreria_crea", {"dati": {"device_type": "input", "manufacturer": "Acme", "model": "PT-2",
                                             "sil_capable": 7}}),
            intervallo("library_device", "sil_capable", 1, 4, "sil_capable BETWEEN 1 AND 4"))
        self.assertEqual(v.err("libreria_aggiorna", {"id": created["id"], "dati": {"lambda_su": -3}}),
                         {"key": "validation.lambda_negative", "params": {"entity": "library_device", "field": "lambda_su"}})
        for data, refusal in (({"test_interval": 0}, minimo("library_device", "test_interval", 1)),
                              ({"operational_years": -5}, minimo("library_device", "operational_years", 0))):
            with self.subTest(data=data):
                self.assertEqual(v.err("libreria_aggiorna", {"id": created["id"], "dati": data}), refusal)
        self.assertEqual(v.ok("libreria_info")["dispositivi"], 1)


if __name__ == "__main__":
    unittest.main()
