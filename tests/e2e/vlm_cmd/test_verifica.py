"""SIL verification revisions and the calculation preview through the real command driver."""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, dump  # noqa: E402

EVALUATION_MEMBERS = ["dettaglio", "modalitaDomanda", "etichettaMetrica", "unitaMetrica", "valoreMetrica",
                      "misuraTarget", "intervalloRichiesto", "silProbabilistico", "silArchitetturale", "silLoop",
                      "vincoloDeterminante", "avvisiModello"]


class Verification(CaseWithFolder):
    def create(self, table, data):
        return self.vlm.ok("entita_crea", {"tabella": table, "dati": data})["id"]

    def sif_with_device(self, code, demand_mode="low", device=None):
        sif = self.create("sif", {"sif_id": code, "title": "Trip " + code, "sil_target": 2,
                                  "demand_mode": demand_mode})
        data = {"device_type": "input", "manufacturer": "Acme", "model": "PT-" + code, "sil_capable": 2,
                "lambda_du": 100, "test_interval": 12}
        data.update(device or {})
        device_id = self.create("device", data)
        self.create("sif_device", {"sif_id": sif, "device_id": device_id, "subsystem": "input",
                                   "tag_numbers": "PT-" + code})
        return sif

    def test_preview_then_two_revisions(self):
        v = self.vlm
        path = self.new_project()
        sif = self.sif_with_device("SIF001")
        before = dump(path)
        preview = v.ok("sif_anteprima_calcolo", {"sifId": sif})
        self.assertEqual(list(preview), ["silTarget", "valutazione", "conformita", "bande", "rrf", "stato"])
        # The SIF's standing, as every print states it: no revision yet; logic and final
        # elements without devices.
        self.assertEqual(preview["stato"], {"revisione": None, "modificata": False, "vuoti": ["logic", "output"],
                                            "mancanti": [], "vuotiVerificati": [], "mancantiVerificati": []})
        self.assertEqual(preview["silTarget"], 2)
        self.assertEqual([b["sil"] for b in preview["bande"]], [1, 2, 3, 4])
        self.assertEqual(list(preview["bande"][0]), ["sil", "minimo", "massimo"])
        self.assertAlmostEqual(preview["bande"][0]["minimo"], 1e-2)
        self.assertEqual(list(preview["valutazione"]), EVALUATION_MEMBERS)
        pfd = preview["valutazione"]["valoreMetrica"]
        self.assertGreater(pfd, 0)
        self.assertAlmostEqual(preview["rrf"], 1 / pfd)
        self.assertEqual(dump(path), before)

        first = v.ok("sif_calcola_verifica", {"sifId": sif})
        self.assertEqual(list(first), ["verificaId", "revisione", "valutazione", "conformita",
                                       "approvazioneInvalidata"])
        self.assertEqual(first["revisione"], 1)
        self.assertFalse(first["approvazioneInvalidata"])
        self.assertEqual(first["valutazione"], preview["valutazione"])
        row = v.ok("entita_leggi", {"tabella": "sil_verification", "id": first["verificaId"]})
        self.assertEqual(row["verification_method"], "General MooN Method IEC 61508 (Full Formula)")
        self.assertEqual((row["revision_number"], row["is_current"], row["approved"]), (1, 1, 0))
        snapshot = json.loads(row["calculation_breakdown_snapshot"])
        self.assertEqual(list(snapshot), EVALUATION_MEMBERS + ["conformita"])
        self.assertEqual(snapshot["conformita"], first["conformita"])
        sif_row = v.ok("entita_leggi", {"tabella": "sif", "id": sif})
        self.assertEqual(sif_row["status"], "verification")
        self.assertEqual(sif_row["sil_achieved"], first["valutazione"]["silLoop"])
        self.assertAlmostEqual(sif_row["pfd_total"], pfd)
        self.assertIsNone(sif_row["pfh_total"])

        # The design changes; the second revision supersedes the first.
        device = v.ok("entita_elenco", {"tabella": "device", "filtri": {}})[0]["id"]
        v.ok("entita_aggiorna", {"tabella": "device", "id": device, "dati": {"lambda_du": 1000}})
        second = v.ok("sif_calcola_verifica", {"sifId": sif})
        self.assertEqual(second["revisione"], 2)
        new_pfd = second["valutazione"]["valoreMetrica"]
        stato = v.ok("sif_anteprima_calcolo", {"sifId": sif})["stato"]
        self.assertEqual((stato["revisione"], stato["modificata"]), (2, False))
        v.ok("entita_aggiorna", {"tabella": "device", "id": device, "dati": {"lambda_du": 900}})
        stato = v.ok("sif_anteprima_calcolo", {"sifId": sif})["stato"]
        self.assertEqual((stato["revisione"], stato["modificata"]), (2, True))
        v.ok("entita_aggiorna", {"tabella": "device", "id": device, "dati": {"lambda_du": 1000}})
        self.assertGreater(new_pfd, pfd)
        sif_row = v.ok("entita_leggi", {"tabella": "sif", "id": sif})
        self.assertAlmostEqual(sif_row["pfd_total"], new_pfd)
        self.assertAlmostEqual(sif_row["rrf_achieved"], 1 / new_pfd)
        revisions = v.ok("entita_elenco", {"tabella": "sil_verification", "filtri": {"sif_id": sif}})
        self.assertEqual(sorted((r["revision_number"], r["is_current"]) for r in revisions), [(1, 0), (2, 1)])

    def test_team_member_and_missing_pfh_change_nothing(self):
        v = self.vlm
        path = self.new_project()
        low = self.sif_with_device("SIF001")
        high = self.sif_with_device("SIF002", "high", {"lambda_du": None,
                                                       "diagnostic_test_interval_hours_hdm": 24})
        v.ok("utente_crea", {"dati": {"uid": "tm", "nome": "TM", "attivo": True, "ruoli": ["team_member"]},
                             "password": "pass1"})
        before = dump(path)

        error = v.err("sif_calcola_verifica", {"sifId": high})
        self.assertEqual(error, {"key": "sif.missing_pfh", "params": {"devices": "Acme PT-SIF002", "subsystem": "input"}})
        # The preview of a SIF the engine cannot evaluate for want of data answers with its
        # standing alone: no figure, every datum missing named.
        preview = v.ok("sif_anteprima_calcolo", {"sifId": high})
        self.assertEqual((preview["valutazione"], preview["silTarget"], preview["bande"]), (None, None, []))
        self.assertEqual(preview["stato"]["mancanti"],
                         [{"sottosistema": "input", "dispositivo": "Acme PT-SIF002", "campo": "lambda_du_hdm"}])
        self.assertEqual(preview["stato"]["vuoti"], ["input", "logic", "output"])
        self.assertEqual(dump(path), before)

        v.ok("accedi", {"uid": "tm", "password": "pass1"})
        before = dump(path)  # signing in records the attempt
        self.assertEqual(v.err("sif_calcola_verifica", {"sifId": low}),
                         {"key": "auth.forbidden", "params": {"roles": "amministratore, safety_engineer"}})
        self.assertEqual(v.ok("sif_anteprima_calcolo", {"sifId": low})["silTarget"], 2)
        self.assertEqual(dump(path), before)
        self.assertEqual(v.err("sif_anteprima_calcolo", {"sifId": 999}),
                         {"key": "db.not_found", "params": {"entity": "sif", "id": 999}})


if __name__ == "__main__":
    unittest.main(verbosity=2)
