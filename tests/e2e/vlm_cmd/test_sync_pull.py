"""Hub synchronisation through vlm-cmd: the pull preview and the pull, with conflicts and answers."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, VlmCmd, dump  # noqa: E402
from test_sync import PASSWORD, published  # noqa: E402
from test_sync_matrice import rows_by_uid  # noqa: E402

NOTHING = {"pacchettiApplicati": 0, "nuovaRevisione": None, "righeApplicate": 0, "versioniRisoluzione": 0,
           "verificheNormalizzate": 0, "allegatiCopiati": 0, "conflitti": [], "riparati": []}
NO_ANSWERS = {"risoluzioni": [], "escludi": []}


class Pull(CaseWithFolder):
    def setUp(self):
        super().setUp()
        published(self, self.vlm)
        self.other = VlmCmd(self.path("config2"))
        self.other.ok("sync_clona", {"cartella": self.path("hub"), "destinazione": self.path("b")})
        self.other.ok("accedi", {"uid": "admin", "password": PASSWORD})

    def tearDown(self):
        self.assertEqual(self.other.close(), 0)
        super().tearDown()

    def category(self, vlm, name):
        row = vlm.ok("entita_crea", {"tabella": "hazard_category", "dati": {"name": name}})
        vlm.ok("versione_salva", {"messaggio": name})
        return row

    def rename(self, vlm, row_id, name):
        vlm.ok("entita_aggiorna", {"tabella": "hazard_category", "id": row_id, "dati": {"name": name}})
        vlm.ok("versione_salva", {"messaggio": name})

    def test_preview_and_pull(self):
        self.assertEqual(self.vlm.ok("sync_applica_pull", NO_ANSWERS), NOTHING)
        row = self.category(self.other, "Da B")
        self.assertTrue(self.other.ok("sync_push")["inviato"])
        before = dump(self.path("impianto.velmaro"))
        preview = self.vlm.ok("sync_anteprima_pull")
        self.assertEqual(dump(self.path("impianto.velmaro")), before)
        self.assertEqual(list(preview), ["pacchetti", "revisioneHub", "versioni", "righe", "conflitti",
                                         "modificheNonSalvate", "accantonate"])
        self.assertEqual((preview["pacchetti"], preview["revisioneHub"]), (1, 1))
        self.assertEqual(preview["versioni"][0]["messaggio"], "Da B")
        record = preview["righe"][0]
        self.assertEqual((record["entity"], record["entityGlobalUid"], record["etichetta"], record["eNuova"]),
                         ("hazard_category", row["global_uid"], "Da B", True))
        self.assertTrue(all(c["valorePrima"] is None for c in record["campi"]))
        answer = self.vlm.ok("sync_applica_pull", NO_ANSWERS)
        self.assertEqual(list(answer), list(NOTHING))
        self.assertEqual((answer["pacchettiApplicati"], answer["nuovaRevisione"], answer["righeApplicate"]), (1, 1, 1))
        self.assertEqual(self.vlm.ok("sync_stato")["revisioneNota"], 1)
        self.assertEqual(self.vlm.ok("sync_applica_pull", NO_ANSWERS), NOTHING)
        # An unsaved change stops the pull, not the preview.
        self.vlm.ok("entita_crea", {"tabella": "hazard_category", "dati": {"name": "Non salvata"}})
        self.assertEqual(self.vlm.err("sync_applica_pull", NO_ANSWERS),
                         {"key": "sync.unsaved_changes", "params": {"count": 1}})
        self.assertEqual(self.vlm.ok("sync_anteprima_pull")["modificheNonSalvate"], 1)

    def test_conflict_answers(self):
        b_row = self.category(self.other, "Comune")
        self.other.ok("sync_push")
        self.vlm.ok("sync_applica_pull", NO_ANSWERS)
        a_id = self.vlm.ok("entita_elenco", {"tabella": "hazard_category",
                                             "filtri": {"global_uid": b_row["global_uid"]}})[0]["id"]
        self.rename(self.other, b_row["id"], "Di B")
        self.other.ok("sync_push")
        self.rename(self.vlm, a_id, "Di A")
        before = dump(self.path("impianto.velmaro"))
        answer = self.vlm.ok("sync_applica_pull", NO_ANSWERS)
        self.assertEqual(answer, dict(NOTHING, conflitti=[
            {"entity": "hazard_category", "entityGlobalUid": b_row["global_uid"],
             "tipo": {"tipo": "campoDiverso", "campo": "name", "valoreMio": "Di A", "valoreLoro": "Di B"}}]))
        self.assertEqual(dump(self.path("impianto.velmaro")), before)
        answer = {"entity": "hazard_category", "entityGlobalUid": b_row["global_uid"], "campo": "name", "lato": "Mio"}
        self.assertEqual(
            self.vlm.err("sync_applica_pull", {"risoluzioni": [answer], "escludi": []}),
            "invalid args `risoluzioni` for command `sync_applica_pull`: unknown variant `Mio`, expected `mio` or `loro`")
        line = ('{"cmd":"sync_applica_pull","args":{"risoluzioni":[{"entity":"hazard_category","entity":"x",'
                '"entityGlobalUid":"u","lato":"mio"}],"escludi":[]}}')
        self.assertTrue(self.vlm.call_raw(line)["err"].startswith("invalid args `risoluzioni`"))
        for bad in ({"risoluzioni": [answer]}, {"risoluzioni": {}, "escludi": []},
                    {"risoluzioni": [], "escludi": [{"entity": "hazard_category"}]}):
            self.assertTrue(self.vlm.err("sync_applica_pull", bad).startswith("invalid args"), bad)
        self.assertEqual(dump(self.path("impianto.velmaro")), before)
        answer["lato"] = "loro"
        result = self.vlm.ok("sync_applica_pull", {"risoluzioni": [answer], "escludi": []})
        self.assertEqual((result["nuovaRevisione"], result["versioniRisoluzione"], result["conflitti"]), (2, 1, []))
        self.assertEqual(self.vlm.ok("entita_leggi", {"tabella": "hazard_category", "id": a_id})["name"], "Di B")
        # The local commit and the resolution go up; b pulls them and agrees.
        self.assertTrue(self.vlm.ok("sync_push")["inviato"])
        self.assertEqual(self.other.ok("sync_applica_pull", NO_ANSWERS)["conflitti"], [])
        self.assertEqual(self.other.ok("entita_leggi", {"tabella": "hazard_category", "id": b_row["id"]})["name"], "Di B")

    def test_team_member_pulls(self):
        self.vlm.ok("utente_crea", {"dati": {"uid": "tm", "nome": "T", "attivo": True, "ruoli": ["team_member"]},
                                    "password": "membro"})
        self.vlm.ok("versione_salva", {"messaggio": "utente"})
        self.category(self.other, "Da B")
        self.other.ok("sync_push")
        self.vlm.ok("esci")
        self.vlm.ok("accedi", {"uid": "tm", "password": "membro"})
        self.assertEqual(self.vlm.ok("sync_applica_pull", NO_ANSWERS)["pacchettiApplicati"], 1)
        # Keeping users or roles as they are here is for administrators.
        self.assertEqual(self.vlm.err("sync_applica_pull", {"risoluzioni": [], "escludi": [
            {"entity": "user_role", "entityGlobalUid": "x"}]}),
            {"key": "auth.forbidden", "params": {"roles": "amministratore"}})

    def test_a_breach_of_the_rule_is_repaired_and_named(self):
        """A pull ends with every record it touched as the hub holds it, this file's own work or an
        exclusion kept here. A record it leaves otherwise (a test hook changes the stamp of the
        record it brings, after the apply) is taken from the hub and named in the answer; run in
        the tests' mode, the pull fails instead, naming the record, and writes nothing."""
        row = self.other.ok("entita_crea", {"tabella": "hazard", "dati": {
            "hazard_id": "HZ001", "title": "Pericolo", "severity": 4, "likelihood": 2}})
        self.other.ok("versione_salva", {"messaggio": "pericolo"})
        self.other.ok("sync_push")
        self.vlm.ok("sync_applica_pull", NO_ANSWERS)
        self.other.ok("entita_aggiorna", {"tabella": "hazard", "id": row["id"], "dati": {"title": "Rinominato"}})
        self.other.ok("versione_salva", {"messaggio": "rinominato"})
        self.other.ok("sync_push")
        uid = row["global_uid"]
        plant = {"VLM_PROVA_GUASTO_PULL": "hazard:" + uid}
        project = self.path("impianto.velmaro")
        strict = VlmCmd(self.path("config-rigido"), dict(plant, VLM_PROVA_REGOLA="1"))
        try:
            strict.ok("progetto_apri", {"percorso": project})
            strict.ok("accedi", {"uid": "admin", "password": PASSWORD})
            before = dump(project)
            self.assertEqual(strict.err("sync_applica_pull", NO_ANSWERS), {"key": "sync.pull_unequal", "params": {
                "entity": "hazard", "entityGlobalUid": uid, "label": "HZ001 — Rinominato", "difference": "valori",
                "fields": "updated_at"}})
        finally:
            self.assertEqual(strict.close(), 0)
        self.assertEqual(dump(project), before)
        planted = VlmCmd(self.path("config-guasto"), plant)
        try:
            planted.ok("progetto_apri", {"percorso": project})
            planted.ok("accedi", {"uid": "admin", "password": PASSWORD})
            answer = planted.ok("sync_applica_pull", NO_ANSWERS)
        finally:
            self.assertEqual(planted.close(), 0)
        self.assertEqual((answer["nuovaRevisione"], answer["conflitti"]), (2, []))
        self.assertEqual(answer["riparati"], [{"entity": "hazard", "entityGlobalUid": uid,
                                               "etichetta": "HZ001 — Rinominato", "scarto": "valori",
                                               "campi": ["updated_at"]}])
        key = ("hazard", uid)
        self.assertEqual(rows_by_uid(project)[key], rows_by_uid(self.path("hub/hub.velmaro"))[key])
        # Taken from the hub, it leaves nothing to push.
        self.assertEqual(self.vlm.ok("sync_stato")["commitInAttesa"], 0)
        self.assertEqual(self.vlm.ok("sync_applica_pull", NO_ANSWERS), NOTHING)

    def test_hub_inconsistent(self):
        for name in ("Uno", "Due"):
            self.category(self.other, name)
            self.other.ok("sync_push")
        applied = self.path("hub/applied")
        first = sorted(os.listdir(applied))[0]
        os.rename(os.path.join(applied, first), self.path("fuori"))
        error = {"key": "sync.hub_inconsistent", "params": {"revision": 1}}
        self.assertEqual(self.vlm.err("sync_anteprima_pull"), error)
        self.assertEqual(self.vlm.err("sync_applica_pull", NO_ANSWERS), error)
        os.rename(self.path("fuori"), os.path.join(applied, first))
        self.assertEqual(self.vlm.ok("sync_applica_pull", NO_ANSWERS)["nuovaRevisione"], 2)


if __name__ == "__main__":
    unittest.main()
