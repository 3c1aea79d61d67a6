"""The engineering workflow around a verified SIF through the real command driver: the
verification review with separation of duties, the validation status, SIF codes, SIFs from
matrices and SIF copies. (The hazard analysis is in test_analisi.py.)"""
import json
import os
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, dump  # noqa: E402

ENGINEERING = {"key": "auth.forbidden", "params": {"roles": "amministratore, safety_engineer"}}
COMPLETE = {"probabilisticConstraintConfirmed": True, "architectureConstraintConfirmed": True,
            "deviceDataConfirmed": True}
REVIEWS = ["design_review", "installation_review", "commissioning_review", "proof_testing", "functional_testing"]


def sql(path, statement, *params):
    """A write made outside the program (an import, another tool)."""
    with sqlite3.connect(path) as db:
        db.execute(statement, params)
    db.close()


class Workflow(CaseWithFolder):
    def setUp(self):
        super().setUp()
        self.file = self.new_project()

    def create(self, table, data):
        return self.vlm.ok("entita_crea", {"tabella": table, "dati": data})["id"]

    def read(self, table, row):
        return self.vlm.ok("entita_leggi", {"tabella": table, "id": row})

    def users(self, **roles):
        for uid, role in roles.items():
            self.vlm.ok("utente_crea", {"dati": {"uid": uid, "nome": uid.upper(), "attivo": True, "ruoli": [role]},
                                        "password": "pass1"})

    def login(self, uid):
        self.vlm.ok("accedi", {"uid": uid, "password": "tuvel" if uid == "admin" else "pass1"})

    def user_id(self, uid):
        with sqlite3.connect(self.file) as db:
            row = db.execute("SELECT id FROM user_profile WHERE user_uid = ?", (uid,)).fetchone()
        db.close()
        return row[0]

    def sif_with_device(self, code="SIF001", whole=False):
        """A SIF with a transmitter; `whole` adds a logic solver and a valve, so that it can be approved."""
        sif = self.create("sif", {"sif_id": code, "title": "Trip " + code, "sil_target": 2, "demand_mode": "low"})
        for kind, model, tag in [("input", "PT-", "PT-1"), ("logic", "PLC-", "PLC-1"), ("output", "XV-", "XV-1")]:
            device = self.create("device", {"device_type": kind, "manufacturer": "Acme", "model": model + code,
                                            "sil_capable": 2, "arch_type": "A", "sff_hft0": 0.9, "lambda_du": 100,
                                            "test_interval": 12})
            self.create("sif_device", {"sif_id": sif, "device_id": device, "subsystem": kind, "tag_numbers": tag})
            if not whole:
                break
        return sif


class VerificationReview(Workflow):
    def test_separation_of_duties(self):
        v = self.vlm
        self.users(se1="safety_engineer", se2="safety_engineer", tm="team_member", pm="project_manager")
        sif = self.sif_with_device(whole=True)
        self.login("se1")
        rev = v.ok("sif_calcola_verifica", {"sifId": sif})["verificaId"]
        se1, se2, admin = self.user_id("se1"), self.user_id("se2"), self.user_id("admin")
        self.assertEqual(self.read("sil_verification", rev)["verified_by"], se1)

        # The author saves the checklist; the same content again writes nothing.
        self.assertIsNone(v.ok("sif_verifica_aggiorna", {"id": rev, "dati": dict(COMPLETE, deviceDataNotes=" ok ")}))
        row = self.read("sil_verification", rev)
        self.assertEqual((row["device_data_notes"], row["device_data_confirmed"], row["verified_by"]), ("ok", 1, se1))
        self.assertEqual(row["verification_method"], "General MooN Method IEC 61508 (Full Formula)")
        self.login("se2")
        before = dump(self.file)
        v.ok("sif_verifica_aggiorna", {"id": rev, "dati": dict(COMPLETE, deviceDataNotes="ok", verificationMethod=" ",
                                                               assumptions="  ")})
        self.assertEqual(dump(self.file), before)

        # Author, reviewer, approver: who may approve.
        self.login("se1")
        before = dump(self.file)
        self.assertEqual(v.err("sif_verifica_approva", {"id": rev}), {"key": "sif.verification_approver_is_verifier"})
        self.assertEqual(dump(self.file), before)
        for uid, expected in [("tm", ENGINEERING), ("pm", ENGINEERING)]:
            self.login(uid)
            self.assertEqual(v.err("sif_verifica_approva", {"id": rev}), expected, uid)
            self.assertEqual(v.err("sif_verifica_aggiorna", {"id": rev, "dati": {}}), expected, uid)
        self.login("se2")
        # Changing a note while approving makes the approver the verifier: refused, nothing kept.
        before = dump(self.file)
        self.assertEqual(v.err("sif_verifica_approva", {"id": rev, "dati": dict(COMPLETE, deviceDataNotes="changed")}),
                         {"key": "sif.verification_approver_is_verifier"})
        self.assertEqual(dump(self.file), before)
        self.assertIsNone(v.ok("sif_verifica_approva", {"id": rev, "dati": None}))
        row = self.read("sil_verification", rev)
        self.assertEqual((row["approved"], row["approved_by"], row["verified_by"]), (1, se2, se1))
        self.assertRegex(row["approved_date"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z$")
        self.assertEqual(self.read("sif", sif)["status"], "validation")

        # Revocation clears the approval only; the SIF goes back to verification.
        self.assertIsNone(v.ok("sif_verifica_revoca", {"id": rev}))
        row = self.read("sil_verification", rev)
        self.assertEqual((row["approved"], row["approved_by"], row["approved_date"], row["verified_by"]),
                         (0, None, None, se1))
        self.assertEqual(self.read("sif", sif)["status"], "verification")
        before = dump(self.file)
        self.assertIsNone(v.ok("sif_verifica_revoca", {"id": rev}))
        self.assertEqual(dump(self.file), before)

        # The administrator approves a revision he verified himself, and an unverified one;
        # an incomplete checklist is refused to everybody.
        self.login("admin")
        self.assertEqual(v.err("sif_verifica_approva", {"id": rev, "dati": {"deviceDataConfirmed": False}}),
                         {"key": "sif.verification_checklist_incomplete"})
        v.ok("sif_verifica_approva", {"id": rev, "dati": dict(COMPLETE, assumptions="admin")})
        row = self.read("sil_verification", rev)
        self.assertEqual((row["approved"], row["approved_by"], row["verified_by"]), (1, admin, admin))
        v.ok("sif_verifica_revoca", {"id": rev})
        sql(self.file, "UPDATE sil_verification SET verified_by = NULL WHERE id = ?", rev)
        self.login("se2")
        self.assertEqual(v.err("sif_verifica_approva", {"id": rev}), {"key": "sif.verification_not_verified"})
        self.login("admin")
        v.ok("sif_verifica_approva", {"id": rev})
        self.assertEqual(self.read("sif", sif)["status"], "validation")

        # A new revision makes this one history: every review operation refuses it.
        second = v.ok("sif_calcola_verifica", {"sifId": sif})["verificaId"]
        for cmd, args in [("sif_verifica_aggiorna", {"id": rev, "dati": {}}), ("sif_verifica_approva", {"id": rev}),
                          ("sif_verifica_revoca", {"id": rev})]:
            self.assertEqual(v.err(cmd, args), {"key": "sif.verification_not_current"}, cmd)
        self.assertEqual(v.err("sif_verifica_revoca", {"id": 999}),
                         {"key": "db.not_found", "params": {"entity": "sil_verification", "id": 999}})
        self.assertEqual(v.err("sif_verifica_aggiorna", {"id": second, "dati": {"assumptions": None}}),
                         "invalid args `dati` for command `sif_verifica_aggiorna`: invalid type: null, expected a string")
        self.assertEqual(v.err("sif_verifica_approva", {"id": second, "dati": {"deviceDataConfirmed": 1}}),
                         "invalid args `dati` for command `sif_verifica_approva`: invalid type: integer `1`, "
                         "expected a boolean")

    def test_sif_with_an_empty_subsystem_claims_no_sil_and_cannot_be_approved(self):
        v = self.vlm
        sif = self.sif_with_device()
        answer = v.ok("sif_calcola_verifica", {"sifId": sif})
        rev = answer["verificaId"]
        # The engine's figures stay as they are; the SIL stored for the user is none.
        self.assertEqual(answer["valutazione"]["silLoop"], 2)
        snapshot = json.loads(self.read("sil_verification", rev)["calculation_breakdown_snapshot"])
        self.assertEqual((snapshot["silLoop"], snapshot["silProbabilistico"]), (2, 3))
        row = self.read("sil_verification", rev)
        self.assertEqual((row["sil_achieved"], row["sil_by_probability"]), (0, 3))
        self.assertAlmostEqual(row["probability_metric_value"], 100e-9 * 8640 / 2)
        self.assertEqual(self.read("sif", sif)["sil_achieved"], 0)
        # Not even the administrator approves it, with a complete checklist; nothing is written.
        before = dump(self.file)
        self.assertEqual(v.err("sif_verifica_approva", {"id": rev, "dati": COMPLETE}),
                         {"key": "sif.verification_incomplete"})
        self.assertEqual(dump(self.file), before)
        # The checklist can still be saved; once the SIF is complete its new revision is approved.
        v.ok("sif_verifica_aggiorna", {"id": rev, "dati": COMPLETE})
        for kind in ["logic", "output"]:
            device = self.create("device", {"device_type": kind, "manufacturer": "Acme", "model": kind,
                                            "sil_capable": 3, "arch_type": "A", "sff_hft0": 0.9, "lambda_du": 10})
            self.create("sif_device", {"sif_id": sif, "device_id": device, "subsystem": kind})
        second = v.ok("sif_calcola_verifica", {"sifId": sif})["verificaId"]
        self.assertEqual(self.read("sif", sif)["sil_achieved"], 2)
        v.ok("sif_verifica_approva", {"id": second, "dati": COMPLETE})
        self.assertEqual(self.read("sil_verification", second)["approved"], 1)

    def test_generic_update_cannot_touch_sign_off_columns(self):
        v = self.vlm
        self.users(se2="safety_engineer")
        sif = self.sif_with_device(whole=True)
        rev = v.ok("sif_calcola_verifica", {"sifId": sif})["verificaId"]
        v.ok("sif_verifica_aggiorna", {"id": rev, "dati": COMPLETE})
        self.login("se2")
        v.ok("sif_verifica_approva", {"id": rev})
        validation = self.create("sil_validation", {"sif_id": sif, "status": "completed", "validation_result": 1})
        self.assertEqual([self.read("sil_validation", validation)[k] for k in ["status", "validation_result"]],
                         ["pending", None])
        before = dump(self.file)
        for table, row, data in [
                ("sil_verification", rev, {"device_data_notes": "edited after approval"}),
                ("sil_verification", rev, {"probabilistic_constraint_confirmed": 0}),
                ("sif", sif, {"status": "operational"}),
                ("sif", sif, {"title": "New title", "status": "design"}),
                ("sil_validation", validation, {"status": "completed"}),
                ("sil_validation", validation, {"validation_result": 1}),
                ("sil_validation", validation, {"validation_date": "2026-01-01"})]:
            field = [k for k in data if k != "title"][0]
            self.assertEqual(v.err("entita_aggiorna", {"tabella": table, "id": row, "dati": data}),
                             {"key": "db.protected_field", "params": {"entity": table, "field": field}}, data)
        self.assertEqual(dump(self.file), before)
        # A form sends back every field it shows: the stored values pass unchanged.
        sif_row = self.read("sif", sif)
        updated = v.ok("entita_aggiorna", {"tabella": "sif", "id": sif,
                                           "dati": {"title": "New title", "status": sif_row["status"]}})
        self.assertEqual((updated["title"], updated["status"]), ("New title", "validation"))
        rev_row = self.read("sil_verification", rev)
        v.ok("entita_aggiorna", {"tabella": "sil_verification", "id": rev,
                                 "dati": {"device_data_confirmed": True, "device_data_notes": None}})
        self.assertEqual(self.read("sil_verification", rev)["device_data_confirmed"], rev_row["device_data_confirmed"])

    def test_validation_transitions(self):
        v = self.vlm
        self.users(se2="safety_engineer", tm="team_member")
        sif = self.sif_with_device(whole=True)
        row = self.create("sil_validation", {"sif_id": sif})
        self.assertEqual(v.err("sif_validazione_stato", {"id": row, "nuovo": "Completed"}),
                         {"key": "sif.invalid_validation_status", "params": {"value": "Completed"}})
        self.assertEqual(v.err("sif_validazione_stato", {"id": 999, "nuovo": "failed"}),
                         {"key": "db.not_found", "params": {"entity": "sil_validation", "id": 999}})
        self.assertEqual(v.err("sif_validazione_stato", {"id": row, "nuovo": "completed"}),
                         {"key": "sif.validation_transition_not_allowed",
                          "params": {"from": "pending", "to": "completed"}})
        v.ok("sif_validazione_stato", {"id": row, "nuovo": "in_progress"})
        before = dump(self.file)
        v.ok("sif_validazione_stato", {"id": row, "nuovo": "in_progress"})
        self.assertEqual(dump(self.file), before)
        self.assertEqual(v.err("sif_validazione_stato", {"id": row, "nuovo": "pending"})["key"],
                         "sif.validation_transition_not_allowed")

        # Failing needs a note that is not blank; completing needs every review ticked and dated.
        v.ok("entita_aggiorna", {"tabella": "sil_validation", "id": row, "dati": {"comments": "   "}})
        self.assertEqual(v.err("sif_validazione_stato", {"id": row, "nuovo": "failed"}),
                         {"key": "sif.validation_note_required"})
        reviews = {}
        for r in REVIEWS:
            reviews[r] = 1
            reviews[r + "_date"] = "2026-03-01"
        reviews["functional_testing_date"] = " "
        v.ok("entita_aggiorna", {"tabella": "sil_validation", "id": row, "dati": reviews})
        self.assertEqual(v.err("sif_validazione_stato", {"id": row, "nuovo": "completed"}),
                         {"key": "sif.validation_incomplete"})
        v.ok("entita_aggiorna", {"tabella": "sil_validation", "id": row,
                                 "dati": {"functional_testing_date": "2026-03-02"}})

        # Completing puts the SIF into operation: refused from design, with nothing approved.
        before = dump(self.file)
        self.assertEqual(v.err("sif_validazione_stato", {"id": row, "nuovo": "completed"}),
                         {"key": "sif.validation_requires_approved_verification", "params": {"status": "design"}})
        self.assertEqual(dump(self.file), before)
        rev = v.ok("sif_calcola_verifica", {"sifId": sif})["verificaId"]
        v.ok("sif_verifica_aggiorna", {"id": rev, "dati": COMPLETE})
        self.login("se2")
        v.ok("sif_verifica_approva", {"id": rev})
        # Nor from decommissioned, even with the current verification approved.
        sql(self.file, "UPDATE sif SET status = 'decommissioned' WHERE id = ?", sif)
        self.assertEqual(v.err("sif_validazione_stato", {"id": row, "nuovo": "completed"}),
                         {"key": "sif.validation_requires_approved_verification",
                          "params": {"status": "decommissioned"}})
        sql(self.file, "UPDATE sif SET status = 'validation' WHERE id = ?", sif)
        self.login("tm")
        self.assertEqual(v.err("sif_validazione_stato", {"id": row, "nuovo": "completed"}), ENGINEERING)
        self.login("se2")
        v.ok("sif_validazione_stato", {"id": row, "nuovo": "completed"})
        done = self.read("sil_validation", row)
        self.assertEqual((done["status"], done["validation_result"]), ("completed", 1))
        self.assertRegex(done["validation_date"], r"Z$")
        self.assertEqual(self.read("sif", sif)["status"], "operational")
        before = dump(self.file)
        v.ok("sif_validazione_stato", {"id": row, "nuovo": "completed"})
        self.assertEqual(dump(self.file), before)
        for target in ["in_progress", "failed", "pending"]:
            self.assertEqual(v.err("sif_validazione_stato", {"id": row, "nuovo": target}),
                             {"key": "sif.validation_transition_not_allowed",
                              "params": {"from": "completed", "to": target}})

        # A second validation fails on its comments alone and leaves the SIF alone.
        other = self.create("sil_validation", {"sif_id": sif, "comments": "Valve did not close"})
        v.ok("sif_validazione_stato", {"id": other, "nuovo": "in_progress"})
        v.ok("sif_validazione_stato", {"id": other, "nuovo": "failed"})
        failed = self.read("sil_validation", other)
        self.assertEqual((failed["status"], failed["validation_result"]), ("failed", 0))
        self.assertEqual(self.read("sif", sif)["status"], "operational")
        self.assertEqual(v.err("sif_validazione_stato", {"id": other, "nuovo": "in_progress"})["key"],
                         "sif.validation_transition_not_allowed")

        # A later validation of the SIF in operation completes while its current revision stays approved,
        # and is refused once that approval is revoked.
        again = self.create("sil_validation", {"sif_id": sif, **reviews, "functional_testing_date": "2026-03-02"})
        v.ok("sif_validazione_stato", {"id": again, "nuovo": "in_progress"})
        v.ok("sif_validazione_stato", {"id": again, "nuovo": "completed"})
        self.assertEqual(self.read("sil_validation", again)["status"], "completed")
        self.assertEqual(self.read("sif", sif)["status"], "operational")
        v.ok("sif_verifica_revoca", {"id": rev})
        last = self.create("sil_validation", {"sif_id": sif, **reviews, "functional_testing_date": "2026-03-02"})
        v.ok("sif_validazione_stato", {"id": last, "nuovo": "in_progress"})
        self.assertEqual(v.err("sif_validazione_stato", {"id": last, "nuovo": "completed"}),
                         {"key": "sif.validation_requires_approved_verification",
                          "params": {"status": "operational"}})


class SifCodes(Workflow):
    def test_codes_matrices_and_copies(self):
        v = self.vlm
        self.assertEqual(v.ok("sif_prossimo_codice"), "SIF001")
        for code in ["SIF001", "SIF007", "AB-01-SIF009", "sif005", "SIF12", "X-SIF001"]:
            sql(self.file, "INSERT INTO sif (global_uid, sif_id, title, sil_target, created_at, updated_at) "
                           "VALUES (?, ?, 'T', 1, '2026-01-01', '2026-01-01')", "uid-" + code, code)
        self.assertEqual(v.ok("sif_prossimo_codice"), "SIF008")
        source = self.sif_with_device("ab-01-sif002")
        self.create("sif_device", {"sif_id": source, "device_id": 1, "subsystem": "input", "tag_numbers": "PT-2"})
        copy = v.ok("sif_copia", {"sifId": source})
        row = self.read("sif", copy)
        self.assertEqual((row["sif_id"], row["title"], row["status"], row["ce_matrix_id"], row["sil_achieved"]),
                         ("AB-01-SIF010", "Trip ab-01-sif002", "design", None, None))
        devices = v.ok("entita_elenco", {"tabella": "sif_device", "filtri": {"sif_id": copy}})
        self.assertEqual(sorted((d["id"], d["tag_numbers"]) for d in devices)[0][1], "PT-1")
        self.assertEqual(len(devices), 2)
        odd = v.ok("sif_copia", {"sifId": self.vlm.ok("entita_elenco", {"tabella": "sif",
                                                                         "filtri": {"sif_id": "X-SIF001"}})[0]["id"]})
        self.assertEqual(self.read("sif", odd)["sif_id"], "SIF008")

        # A SIF from a matrix: next code, title, effect, SIL 1 for a matrix at 0, votings, design.
        matrix = self.create("ce_matrix", {"matrix_id": "CE-01", "effect_description": "Close XV-1",
                                           "input_voting_required": "1oo2", "output_voting_required": "2oo3"})
        created = v.ok("sif_da_matrice", {"ceMatrixId": matrix, "dati": None})
        row = self.read("sif", created)
        self.assertEqual({k: row[k] for k in ["sif_id", "title", "description", "sil_target", "ce_matrix_id",
                                              "input_voting", "logic_voting", "output_voting", "status"]},
                         {"sif_id": "SIF009", "title": "SIF CE-01", "description": "Close XV-1", "sil_target": 1,
                          "ce_matrix_id": matrix, "input_voting": "1oo2", "logic_voting": "1oo1",
                          "output_voting": "2oo3", "status": "design"})
        self.assertEqual(v.err("sif_da_matrice", {"ceMatrixId": matrix}),
                         {"key": "sif.ce_matrix_already_linked", "params": {"sif": "SIF009"}})
        self.assertEqual(v.err("sif_da_matrice", {"ceMatrixId": matrix, "dati": 5}), {"key": "json.object_expected"})
        graded = self.create("ce_matrix", {"matrix_id": "CE-02", "sil_target": 2})
        free = self.create("ce_matrix", {"matrix_id": "CE-03"})
        row = self.read("sif", v.ok("sif_da_matrice", {"ceMatrixId": graded,
                                                        "dati": {"sil_target": 3, "sif_id": "PU-1-SIF100",
                                                                 "sil_achieved": 4, "status": "operational"}}))
        self.assertEqual((row["sif_id"], row["sil_target"], row["sil_achieved"], row["status"]),
                         ("PU-1-SIF100", 2, None, "design"))
        row = self.read("sif", v.ok("sif_da_matrice", {"ceMatrixId": free, "dati": {"sil_target": 3}}))
        self.assertEqual((row["sif_id"], row["sil_target"]), ("SIF010", 3))

        # After SIF999 the numbering of a prefix is exhausted: proposal and copy are refused.
        last = self.create("sif", {"sif_id": "SIF999", "title": "Last", "sil_target": 1})
        self.assertEqual(v.err("sif_prossimo_codice"),
                         {"key": "validation.code_numbering_exhausted", "params": {"last": "SIF999"}})
        before = dump(self.file)
        self.assertEqual(v.err("sif_copia", {"sifId": last}),
                         {"key": "validation.code_numbering_exhausted", "params": {"last": "SIF999"}})
        self.assertEqual(dump(self.file), before)
        self.assertEqual(self.read("sif", v.ok("sif_copia", {"sifId": copy}))["sif_id"], "AB-01-SIF011")

        self.users(pm="project_manager")
        self.login("pm")
        self.assertEqual(v.err("sif_copia", {"sifId": copy}), ENGINEERING)
        self.assertEqual(v.err("sif_da_matrice", {"ceMatrixId": free}), ENGINEERING)
        self.assertEqual(v.err("sif_copia", {"sifId": 999}), ENGINEERING)


if __name__ == "__main__":
    unittest.main(verbosity=2)
