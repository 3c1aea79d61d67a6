"""Lifecycle registers through the real command driver: change requests, application programs,
closing of bypasses and failures, operating statistics, register summaries and assessment independence."""
import datetime
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, dump  # noqa: E402

ADMIN = 1


def today():
    return datetime.datetime.now(datetime.timezone.utc).date().isoformat()


class Registers(CaseWithFolder):
    def create(self, table, data):
        return self.vlm.ok("entita_crea", {"tabella": table, "dati": data})["id"]

    def user(self, uid, roles):
        self.vlm.ok("utente_crea", {"dati": {"uid": uid, "nome": uid.upper(), "attivo": True, "ruoli": roles},
                                    "password": "pass1"})

    def sign_in(self, uid, password="pass1"):
        self.vlm.ok("accedi", {"uid": uid, "password": password})

    def sif(self, code, **extra):
        data = {"sif_id": code, "title": "Trip " + code, "sil_target": 2}
        data.update(extra)
        return self.create("sif", data)

    def test_change_requests_numbering_and_transitions(self):
        v = self.vlm
        self.new_project()
        self.assertEqual(v.ok("moc_prossimo_numero"), "MOC-001")
        first = self.create("modification_request", {"title": "Raise trip setpoint"})
        self.assertEqual(v.ok("entita_leggi", {"tabella": "modification_request", "id": first})["request_number"],
                         "MOC-001")
        self.create("modification_request", {"title": "B", "request_number": "MOC-007"})
        self.create("modification_request", {"title": "C", "request_number": "MOC-12"})
        self.create("modification_request", {"title": "D", "request_number": "CHG-50"})
        self.assertEqual(v.ok("moc_prossimo_numero"), "MOC-013")

        def step(action, **args):
            return v.call("moc_transizione", dict({"id": first, "azione": action}, **args))

        self.assertEqual(step("approve")["err"],
                         {"key": "workflow.invalid_transition", "params": {"action": "approve", "status": "requested"}})
        self.assertEqual(step("start_analysis")["ok"]["status"], "analysis")
        v.ok("entita_aggiorna", {"tabella": "modification_request", "id": first, "dati": {"impact_analysis": "   "}})
        self.assertEqual(step("approve")["err"], {"key": "moc.impact_analysis_required"})
        v.ok("entita_aggiorna", {"tabella": "modification_request", "id": first,
                                 "dati": {"impact_analysis": "Trip margin checked"}})
        row = step("approve")["ok"]
        self.assertEqual((row["status"], row["approved_by"], row["approval_date"]), ("approved", ADMIN, today()))
        self.assertEqual(step("approve")["err"],
                         {"key": "workflow.invalid_transition", "params": {"action": "approve", "status": "approved"}})
        self.assertEqual(step("implement", data="2024-5-1")["err"],
                         {"key": "validation.date", "params": {"field": "implementation_date"}})
        self.assertEqual(step("implement", data="2024-05-01T08:30:00Z")["err"],
                         {"key": "validation.date_order",
                          "params": {"after": "approval_date", "field": "implementation_date"}})
        row = step("implement", data="  ")["ok"]
        self.assertEqual((row["status"], row["implementation_date"]), ("implemented", today()))
        self.assertEqual(step("verify", note=" ")["err"], {"key": "moc.verification_notes_required"})
        row = step("verify", note="  Trip tested at the new setpoint  ")["ok"]
        self.assertEqual((row["status"], row["verification_notes"]), ("verified", "Trip tested at the new setpoint"))
        for action in ["start_analysis", "approve", "reject", "implement", "verify"]:
            self.assertEqual(step(action)["err"]["key"], "workflow.invalid_transition")

        # A rejection needs no impact analysis and records who rejected and when.
        other = self.create("modification_request", {"title": "Remove alarm"})
        row = v.ok("moc_transizione", {"id": other, "azione": "reject"})
        self.assertEqual((row["status"], row["approved_by"], row["approval_date"]), ("rejected", ADMIN, today()))

        # The command layer refuses an unknown action or a wrong type before the project is touched.
        self.assertIn("unknown variant `fly`", v.err("moc_transizione", {"id": first, "azione": "fly"}))
        self.assertIn("invalid args `data`", v.err("moc_transizione", {"id": first, "azione": "implement", "data": 5}))

        # A refused user learns nothing about the row: the roles come first, even for a missing id.
        self.user("tm", ["team_member"])
        self.sign_in("tm")
        forbidden = {"key": "auth.forbidden", "params": {"roles": "amministratore, project_manager"}}
        self.assertEqual(v.err("moc_transizione", {"id": 999, "azione": "approve"}), forbidden)
        self.assertEqual(v.err("moc_transizione", {"id": other, "azione": "approve"}), forbidden)
        self.assertEqual(v.ok("moc_prossimo_numero"), "MOC-014")

    def test_program_versions_release_and_separation_of_duties(self):
        v = self.vlm
        path = self.new_project()
        self.user("pmse", ["project_manager", "safety_engineer"])
        sif_a = self.sif("SIF001")
        sif_b = self.sif("SIF002")
        first = self.create("application_program", {"code": "PLC-A", "name": "ESD logic", "version": "1.0",
                                                     "checksum": "abc"})
        for s in (sif_a, sif_b):
            self.create("application_program_sif", {"application_program_id": first, "sif_id": s})

        self.sign_in("pmse")
        row = v.ok("programma_transizione", {"id": first, "azione": "verify", "dati": {"note": " Reviewed "}})
        self.assertEqual((row["status"], row["verification_notes"], row["verification_date"]),
                         ("verified", "Reviewed", today()))
        pmse = row["verified_by"]
        self.assertNotEqual(pmse, ADMIN)
        self.assertEqual(v.err("programma_transizione", {"id": first, "azione": "test",
                                                         "dati": {"esito": "PASSED", "note": "FAT"}}),
                         {"key": "application_program.test_result_required"})
        row = v.ok("programma_transizione", {"id": first, "azione": "test",
                                             "dati": {"esito": " passed ", "note": "FAT", "data": "2024-06-01"}})
        self.assertEqual((row["status"], row["test_result"], row["test_date"]), ("tested", "passed", "2024-06-01"))
        before = dump(path)
        self.assertEqual(v.err("programma_transizione", {"id": first, "azione": "release", "dati": None}),
                         {"key": "application_program.release_by_verifier"})
        self.assertEqual(dump(path), before)

        self.sign_in("admin", "tuvel")
        row = v.ok("programma_transizione", {"id": first, "azione": "release"})
        self.assertEqual((row["status"], row["released_by"], row["release_date"]), ("released", ADMIN, today()))

        second = v.ok("programma_nuova_versione", {"id": first})
        self.assertEqual((second["status"], second["version"], second["checksum"], second["code"], second["name"]),
                         ("development", "", "", "PLC-A", "ESD logic"))
        self.assertIsNone(second["verified_by"])
        links = v.ok("entita_elenco", {"tabella": "application_program_sif",
                                       "filtri": {"application_program_id": second["id"]}})
        self.assertEqual([l["sif_id"] for l in links], [sif_a, sif_b])
        self.assertEqual(v.err("programma_transizione", {"id": second["id"], "azione": "verify",
                                                         "dati": {"note": "x"}}),
                         {"key": "application_program.version_required"})
        v.ok("entita_aggiorna", {"tabella": "application_program", "id": second["id"], "dati": {"version": "2.0"}})
        v.ok("programma_transizione", {"id": second["id"], "azione": "verify", "dati": {"note": "Reviewed"}})
        v.ok("programma_transizione", {"id": second["id"], "azione": "test",
                                       "dati": {"esito": "passed_with_remarks", "note": "SAT"}})
        # The administrator verified this one and may still release it.
        v.ok("programma_transizione", {"id": second["id"], "azione": "release"})
        statuses = {r["id"]: r["status"] for r in v.ok("entita_elenco", {"tabella": "application_program"})}
        self.assertEqual(statuses, {first: "superseded", second["id"]: "released"})
        self.assertEqual(v.err("programma_transizione", {"id": first, "azione": "supersede"}),
                         {"key": "workflow.invalid_transition", "params": {"action": "supersede",
                                                                           "status": "superseded"}})
        self.assertIn("unknown variant `ship`",
                      v.err("programma_transizione", {"id": first, "azione": "ship"}))

    def test_closing_bypasses_and_failures(self):
        v = self.vlm
        self.new_project()
        sif = self.sif("SIF001")
        bypass = self.create("sif_bypass", {"sif_id": sif, "start_date": "2024-03-01",
                                            "planned_end_date": "2024-03-10"})
        self.assertEqual(v.err("bypass_chiudi", {"id": 999, "data": " "}), {"key": "bypass.end_date_required"})
        self.assertEqual(v.err("bypass_chiudi", {"id": bypass, "data": "15/03/2024"}),
                         {"key": "validation.date", "params": {"field": "end_date"}})
        self.assertEqual(v.err("bypass_chiudi", {"id": bypass, "data": "2024-02-28"}),
                         {"key": "validation.date_order", "params": {"after": "start_date", "field": "end_date"}})
        closed = v.ok("bypass_chiudi", {"id": bypass, "data": "2024-03-15T17:40:00Z"})
        self.assertEqual(list(closed), ["riga", "oltreScadenza", "giorniRitardo"])
        self.assertEqual((closed["riga"]["end_date"], closed["riga"]["status"]), ("2024-03-15", "closed"))
        self.assertEqual((closed["oltreScadenza"], closed["giorniRitardo"]), (True, 5))
        self.assertEqual(v.err("bypass_chiudi", {"id": bypass, "data": "2024-03-16"}),
                         {"key": "bypass.already_closed"})
        self.assertIn("invalid args `data`", v.err("bypass_chiudi", {"id": bypass, "data": None}))

        # Days late across the end of a leap-year February; on time; without a planned end.
        cases = [("2024-02-20", "2024-02-27", "2024-03-02", 4), ("2023-02-20", "2023-02-27", "2023-03-02", 3),
                 ("2024-03-01", "2024-03-10", "2024-03-10", 0), ("2024-03-01", "2024-03-10", "2024-03-05", 0),
                 ("2024-03-01", None, "2024-12-31", 0), ("2024-12-20", "2024-12-30", "2025-01-02", 3)]
        for start, planned, end, late in cases:
            b = self.create("sif_bypass", {"sif_id": sif, "start_date": start, "planned_end_date": planned})
            closed = v.ok("bypass_chiudi", {"id": b, "data": end})
            self.assertEqual((closed["giorniRitardo"], closed["oltreScadenza"]), (late, late > 0), (start, planned, end))

        failure = self.create("sif_failure", {"sif_id": sif, "detected_date": "2024-04-10",
                                              "failure_mode": "dangerous_undetected", "detected_by": "proof_test"})
        self.assertEqual(v.err("guasto_chiudi", {"id": failure, "data": ""}), {"key": "failure.closed_date_required"})
        self.assertEqual(v.err("guasto_chiudi", {"id": failure, "data": "2024-04-09"}),
                         {"key": "validation.date_order", "params": {"after": "detected_date", "field": "closed_date"}})
        self.assertEqual(v.ok("guasto_chiudi", {"id": failure, "data": " 2024-04-12 "})["closed_date"], "2024-04-12")
        self.assertEqual(v.err("guasto_chiudi", {"id": failure, "data": "2024-04-13"}),
                         {"key": "failure.already_closed"})
        self.assertEqual(v.err("guasto_chiudi", {"id": 999, "data": "2024-04-13"}),
                         {"key": "db.not_found", "params": {"entity": "sif_failure", "id": 999}})

        self.user("tm", ["team_member"])
        self.sign_in("tm")
        self.assertEqual(v.err("bypass_chiudi", {"id": 999, "data": ""}),
                         {"key": "auth.forbidden", "params": {"roles": "amministratore, safety_engineer"}})

    def test_operating_statistics(self):
        v = self.vlm
        self.new_project()
        sif = self.sif("SIF001")
        device = self.create("device", {"device_type": "input", "manufacturer": "Acme", "model": "PT-1",
                                        "sil_capable": 2, "lambda_du": 500})
        self.create("sif_device", {"sif_id": sif, "device_id": device, "subsystem": "input", "quantity": 2,
                                   "tag_numbers": "PT-101"})
        self.create("srs", {"sif_id": sif, "document_number": "SRS-1", "title": "SRS", "sil_requirement": 2,
                            "pfd_target": 0.01, "response_time_requirement": 2, "proof_test_interval": 12,
                            "demand_rate": 0.1})
        self.create("sif_failure", {"sif_id": sif, "device_id": device, "detected_date": "2024-06-01",
                                    "failure_mode": "dangerous_undetected", "detected_by": "proof_test"})
        self.create("sif_demand", {"sif_id": sif, "event_date": "2024-02-29", "event_type": "real_demand",
                                   "outcome": "partial"})
        self.create("sif_demand", {"sif_id": sif, "event_date": "2023-12-31", "event_type": "real_demand"})

        # 2024-01-01 to 2025-12-31 is 730 days (2024 is a leap year).
        for filtro in ({"sifId": sif, "dal": "2024-01-01", "al": "2025-12-31T23:00"}, [sif, "2024-01-01", "2025-12-31"]):
            stats = v.ok("esercizio_statistiche", {"filtro": filtro})
            self.assertEqual(len(stats), 1)
            s = stats[0]
            self.assertEqual((s["codice"], s["dal"], s["al"], s["domandeReali"], s["domandeFallite"]),
                             ("SIF001", "2024-01-01", "2025-12-31", 1, 1))
            self.assertEqual(s["anni"], 730 / 365.25)
            self.assertEqual(s["domandaSrs"], 0.1)
            self.assertTrue(s["domandaSuperata"])
            group, = s["guasti"]
            self.assertEqual((group["deviceId"], group["dispositivo"], group["tag"], group["quantita"],
                              group["dangerousUndetected"], group["aperti"]), (device, "Acme PT-1", "PT-101", 2, 1, 1))
            self.assertEqual(group["lambdaDuOsservato"], 1e9 / 35040)
            self.assertEqual(group["lambdaDuProgetto"], 500)
            self.assertTrue(group["lambdaDuSuperato"])

        # Without a filter: each SIF from its own first record to today.
        empty = self.sif("SIF002")
        stats = v.ok("esercizio_statistiche", {"filtro": None})
        self.assertEqual([(s["sifId"], s["dal"], s["al"]) for s in stats],
                         [(sif, "2023-12-31", today()), (empty, None, today())])
        self.assertEqual(list(stats[1]), ["sifId", "codice", "titolo", "demandMode", "dal", "al", "anni",
                                          "domandeReali", "domandeFallite", "interventiSpuri", "interventiManuali",
                                          "prove", "frequenzaDomanda", "frequenzaSpuria", "domandaSrs", "spurioSrs",
                                          "domandaSuperata", "spurioSuperato", "oltreBassaDomanda", "bypass",
                                          "bypassAttivi", "bypassScaduti", "guasti"])
        self.assertIsNone(stats[1]["anni"])

        self.assertEqual(v.err("esercizio_statistiche", {"filtro": {"dal": "2024-02-30"}}),
                         {"key": "validation.date", "params": {"field": "dal"}})
        self.assertEqual(v.err("esercizio_statistiche", {"filtro": {"dal": "2024-03-02", "al": "2024-03-01"}}),
                         {"key": "validation.date_order", "params": {"after": "dal", "field": "al"}})
        self.assertEqual(v.err("esercizio_statistiche", {"filtro": {"sifId": 999}}),
                         {"key": "db.not_found", "params": {"entity": "sif", "id": 999}})
        self.assertIn("invalid length 4", v.err("esercizio_statistiche", {"filtro": [None, None, None, None]}))
        self.assertIn("invalid args `filtro`", v.err("esercizio_statistiche", {"filtro": {"sifId": "1"}}))
        twice = v.call_raw('{"cmd": "esercizio_statistiche", "args": {"filtro": {"dal": "2024-01-01", "dal": ""}}}')
        self.assertIn("duplicate field `dal`", twice["err"])

    def test_summary_of_an_empty_project_and_independence(self):
        v = self.vlm
        self.new_project()
        self.assertEqual(v.ok("registri2_riepilogo"), {
            "cyber": {"zone": 0, "condotti": 0, "rischi": 0, "rischiAperti": 0, "perLivello": {},
                      "perLivelloResiduo": {}, "zoneSl": [], "residuoAlto": [], "senzaContromisure": [],
                      "senzaRiesame": [], "riesameScaduto": []},
            "sifSenzaProgramma": [], "indipendenza": [], "audit": []})
        self.assertEqual(list(v.ok("registri2_riepilogo")), ["cyber", "sifSenzaProgramma", "indipendenza", "audit"])

        sif = self.sif("SIF001")
        assessment = self.create("fs_assessment", {"stage": 3, "title": " Stage 3 ",
                                                   "lead_assessor": "  ADMINISTRATOR "})
        found = v.ok("fsa_indipendenza", {"id": assessment})
        self.assertEqual(found, {"fsaId": assessment, "stage": 3, "titolo": "Stage 3", "utenteId": ADMIN,
                                 "utente": "Administrator", "daNome": True,
                                 "coinvolgimenti": [
                                     {"entita": "sif", "id": sif, "codice": "SIF001", "ruolo": "created_by"},
                                     {"entita": "sif", "id": sif, "codice": "SIF001", "ruolo": "updated_by"}]})
        self.assertEqual(v.ok("registri2_riepilogo")["indipendenza"], [found])
        nobody = self.create("fs_assessment", {"stage": 1, "title": "Nobody", "lead_assessor": ""})
        self.assertIsNone(v.ok("fsa_indipendenza", {"id": nobody}))
        self.assertEqual(v.err("fsa_indipendenza", {"id": 999}),
                         {"key": "db.not_found", "params": {"entity": "fs_assessment", "id": 999}})


if __name__ == "__main__":
    unittest.main(verbosity=2)
