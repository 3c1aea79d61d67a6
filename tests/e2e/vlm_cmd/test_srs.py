"""The SRS of a SIF through the real command driver: the SIFs offered, creation from the prefill in
two languages, changes and the revisions that key changes make."""
import os
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, dump  # noqa: E402

TRIP_EN = "A dangerous detected failure takes the function to the safe state (trip)."
TRIP_IT = "Un guasto pericoloso rilevato porta la funzione allo stato sicuro (intervento)."


class Srs(CaseWithFolder):
    def setUp(self):
        super().setUp()
        self.vlm.ok("progetto_crea", {"percorso": self.path("impianto"),
                                      "dati": {"name": "Impianto", "projectCode": "P1", "lingua": "en"}})
        self.vlm.ok("accedi", {"uid": "admin", "password": "tuvel"})
        self.file = self.path("impianto.velmaro")

    def create(self, table, data):
        return self.vlm.ok("entita_crea", {"tabella": table, "dati": data})["id"]

    def sif(self, code, **data):
        return self.create("sif", dict({"sif_id": code, "title": "Trip " + code, "sil_target": 1}, **data))

    def revisions(self, srs):
        return self.vlm.ok("entita_elenco", {"tabella": "srs_revision", "filtri": {"srs_id": srs}})

    def test_minimal_sif_in_both_languages_and_the_sifs_offered(self):
        v = self.vlm
        self.assertEqual(v.ok("srs_sif_disponibili"), [])
        first = self.sif("SIF001")
        second = self.sif("SIF002", demand_mode="high", sil_target=3)
        self.assertEqual(v.ok("srs_sif_disponibili", {}), [
            {"id": first, "sif_id": "SIF001", "title": "Trip SIF001", "sil_target": 1, "demand_mode": "low"},
            {"id": second, "sif_id": "SIF002", "title": "Trip SIF002", "sil_target": 3, "demand_mode": "high"}])

        italian = v.ok("srs_crea_da_sif", {"sifId": first, "lingua": "it"})
        expected = {"sif_id": first, "document_number": "SRS-P1-SIF001", "revision": "01", "pfd_target": 0.1,
                    "response_time_requirement": 10.0, "proof_test_interval": 12, "sil_requirement": 1,
                    "systematic_capability": 1, "hardware_fault_tolerance": 0, "status": "draft",
                    "safety_function_description": "Trip SIF001",
                    "title": "Specifica dei requisiti di sicurezza — SIF001",
                    "fault_response_requirements": TRIP_IT,
                    "verification_requirements": "Verifica SIL: PFD memorizzata nei dispositivi, modello semplificato",
                    "acceptance_criteria": "- PFDavg < 1.0e-01 (SIL 1)"}
        for name, value in expected.items():
            self.assertEqual(italian[name], value, name)
        self.assertIsInstance(italian["response_time_requirement"], float)
        self.assertEqual(italian["functional_requirement"], "")

        # Without a language the prefill is English.
        english = v.ok("srs_crea_da_sif", {"sifId": second, "dati": None})
        self.assertEqual(english["title"], "Safety Requirements Specification — SIF002")
        self.assertEqual(english["fault_response_requirements"], TRIP_EN)
        self.assertEqual((english["pfd_target"], english["hardware_fault_tolerance"]), (1e-7, 1))
        self.assertEqual(english["acceptance_criteria"], "- PFH < 1.0e-07 (SIL 3)")

        # A SIF that has its SRS is no longer offered, nor can it have a second one.
        self.assertEqual(v.ok("srs_sif_disponibili"), [])
        before = dump(self.file)
        self.assertEqual(v.err("srs_crea_da_sif", {"sifId": first}),
                         {"key": "srs.already_exists", "params": {"id": italian["id"]}})
        self.assertEqual(dump(self.file), before)

    def test_trip_settings_voting_and_tags_split_as_the_interface_does(self):
        v = self.vlm
        matrix = self.create("ce_matrix", {"matrix_id": "CE-01", "cause_description": ""})
        self.create("ce_io", {"matrix_id": matrix, "io_type": "input", "tag_number": "PT-101",
                              "trip_condition": ">=", "trip_value": 12.5, "units": "barg"})
        sif = self.sif("SIF001", ce_matrix_id=matrix, input_voting="2oo3", input_beta_factor=0.05)
        device = self.create("device", {"device_type": "input", "manufacturer": "Acme", "model": "PT3",
                                        "sil_capable": 2})
        self.create("sif_device", {"sif_id": sif, "device_id": device, "subsystem": "input",
                                   "tag_numbers": "PT-101; PT-9\nPT-10", "trip_condition": ">", "trip_value": 13})
        srs = v.ok("srs_crea_da_sif", {"sifId": sif, "lingua": "en"})
        self.assertEqual(srs["trip_settings"], "- PT-101 ≥ 12.5 barg\n- PT-9 > 13\n- PT-10 > 13")
        self.assertEqual(srs["common_cause_requirements"],
                         "Common cause factors of the redundant subsystems:\n- Sensors 2oo3: β 5 %")
        self.assertEqual(srs["functional_requirement"],
                         "On demand: PT-101 ≥ 12.5 barg; PT-9 > 13; PT-10 > 13")

        v.ok("entita_elimina", {"tabella": "srs", "id": srs["id"]})
        italian = v.ok("srs_crea_da_sif", {"sifId": sif, "lingua": "it"})
        self.assertEqual(italian["trip_settings"], "- PT-101 ≥ 12,5 barg\n- PT-9 > 13\n- PT-10 > 13")
        self.assertEqual(italian["common_cause_requirements"],
                         "Fattori di causa comune dei sottosistemi ridondanti:\n- Sensori 2oo3: β 5 %")

    def test_creation_keeps_the_sif_and_status_and_takes_non_blank_values(self):
        v = self.vlm
        sif = self.sif("SIF001")
        other = self.sif("SIF002")
        srs = v.ok("srs_crea_da_sif", {"sifId": sif, "dati": {"sif_id": other, "status": "approved",
                                                              "title": "  ", "document_number": "SRS-001"}})
        self.assertEqual((srs["sif_id"], srs["status"], srs["document_number"]), (sif, "draft", "SRS-001"))
        self.assertEqual(srs["title"], "Safety Requirements Specification — SIF001")

    def test_revisions_follow_key_changes_only(self):
        v = self.vlm
        srs = v.ok("srs_crea_da_sif", {"sifId": self.sif("SIF001", sil_target=3)})["id"]
        self.assertEqual(v.ok("entita_leggi", {"tabella": "srs", "id": srs})["pfd_target"], 0.001)

        same = v.ok("srs_aggiorna", {"id": srs, "dati": {"pfd_target": "0,001", "title": "Renamed"}})
        self.assertEqual((same["revision"], same["title"]), ("01", "Renamed"))
        self.assertEqual(self.revisions(srs), [])

        changed = v.ok("srs_aggiorna", {"id": srs, "dati": {"sil_requirement": 2, "pfd_target": 0.01}})
        self.assertEqual(changed["revision"], "02")
        rows = self.revisions(srs)
        self.assertEqual(len(rows), 1)
        self.assertEqual((rows[0]["revision_number"], rows[0]["revision_description"], rows[0]["revised_by"]),
                         ("02", "Updated: sil_requirement, pfd_target", 1))
        self.assertRegex(rows[0]["revision_date"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z$")

        # Workflow columns and the SIF stay out of reach; null data changes nothing.
        unchanged = v.ok("srs_aggiorna", {"id": srs, "dati": {"status": "approved", "review_comments": "x",
                                                              "sif_id": 99}})
        self.assertEqual((unchanged["status"], unchanged["review_comments"], unchanged["revision"]),
                         ("draft", "", "02"))
        self.assertEqual(v.ok("srs_aggiorna", {"id": srs, "dati": None}), unchanged)

        with sqlite3.connect(self.file) as db:
            db.execute("UPDATE srs SET status = 'approved' WHERE id = ?", (srs,))
        before = dump(self.file)
        self.assertEqual(v.err("srs_aggiorna", {"id": srs, "dati": {}}),
                         {"key": "srs.not_editable", "params": {"status": "approved"}})
        self.assertEqual(dump(self.file), before)

    def test_refusals(self):
        v = self.vlm
        sif = self.sif("SIF001")
        self.assertEqual(v.err("srs_crea_da_sif", {"sifId": sif, "dati": [1]}), {"key": "json.object_expected"})
        self.assertEqual(v.err("srs_crea_da_sif", {"sifId": 999}),
                         {"key": "db.not_found", "params": {"entity": "sif", "id": 999}})
        self.assertEqual(v.err("srs_crea_da_sif", {}),
                         "invalid args `sifId` for command `srs_crea_da_sif`: "
                         "command srs_crea_da_sif missing required key sifId")
        self.assertTrue(v.err("srs_crea_da_sif", {"sifId": sif, "lingua": 1})
                        .startswith("invalid args `lingua` for command `srs_crea_da_sif`"))
        srs = v.ok("srs_crea_da_sif", {"sifId": sif})["id"]
        self.assertEqual(v.err("srs_aggiorna", {"id": srs, "dati": "x"}), {"key": "json.object_expected"})
        self.assertEqual(v.err("srs_aggiorna", {"id": srs, "dati": {"sil_requirement": 2, "nope": 1}}),
                         {"key": "db.unknown_field", "params": {"field": "nope"}})
        self.assertEqual(self.revisions(srs), [])
        self.assertTrue(v.err("srs_aggiorna", {"id": srs}).startswith("invalid args `dati`"))

        v.ok("utente_crea", {"dati": {"uid": "tm", "nome": "TM", "attivo": True, "ruoli": ["team_member"]},
                             "password": "pass1"})
        other = self.sif("SIF002")
        v.ok("accedi", {"uid": "tm", "password": "pass1"})
        forbidden = {"key": "auth.forbidden", "params": {"roles": "amministratore, safety_engineer"}}
        self.assertEqual(v.err("srs_crea_da_sif", {"sifId": other}), forbidden)
        self.assertEqual(v.err("srs_aggiorna", {"id": srs, "dati": {"title": "x"}}), forbidden)
        self.assertEqual(len(v.ok("srs_sif_disponibili")), 1)

        v.ok("esci")
        self.assertEqual(v.err("srs_sif_disponibili"), {"key": "auth.not_logged_in"})


if __name__ == "__main__":
    unittest.main(verbosity=2)
