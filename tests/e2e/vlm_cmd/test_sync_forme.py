"""Histories that once left a workstation unable to push or pull, each a named case on three
workstations and a hub through vlm-cmd: records moved two levels deep or twice beneath a
record deleted elsewhere, unique values that change hands within unpushed work, a key made
and deleted elsewhere, an incoming record excluded and then made again locally, a user made on
two workstations, a link moved on two workstations onto the pair another link holds, and
the texts that name what stands in the way.

Every case ends the same way: each workstation in turn pulls, saves new work and pushes, and
every tracked table (the time and author of the last change included) is equal on the three
workstations and the hub."""
import itertools
import json
import os
import shutil
import sqlite3
import sys
import unittest
import uuid

sys.path.insert(0, os.path.dirname(__file__))
from test_sync import published  # noqa: E402
from test_sync_matrice import NO_ANSWERS, rows_by_uid  # noqa: E402
from test_sync_generativo import CODES, SYSTEM, Schema, key_of  # noqa: E402
from test_sync_sottoalberi import Round  # noqa: E402


def without_password(rows):
    """The password hash is local to each file: never carried by a package."""
    return {k: {c: x for c, x in v.items() if not (k[0] == "user_profile" and c == "password_hash")}
            for k, v in rows.items()}


class Steps(Round):
    """The steps the cases share; `self.uid` names the records, `self.folder` the case."""

    def sql_saved(self, path, table, uid, statement):
        """A change the program offers no command for, written into the file and marked as
        an unsaved change, so that the next saved version records it."""
        with sqlite3.connect(path) as db:
            db.execute(*statement)
            db.execute("INSERT INTO dirty_entity (entity, entity_id) SELECT ?, id FROM \"{}\" WHERE global_uid = ?"
                       .format(table), (table, uid))
        db.close()

    def crea(self, name, table, data):
        """A record made on A, named `name` in `self.uid`: its local id."""
        made = self.vlm.ok("entita_crea", {"tabella": table, "dati": data})
        self.uid[name] = made["global_uid"]
        return made.get("id", made.get("document_id"))

    def lid(self, ws, name, table):
        return self.local_id(ws, table, self.uid[name])

    def update(self, ws, name, table, data):
        ws.ok("entita_aggiorna", {"tabella": table, "id": self.lid(ws, name, table), "dati": data})

    def delete(self, ws, name, table):
        ws.ok("entita_elimina", {"tabella": table, "id": self.lid(ws, name, table)})

    def move(self, ws, name, table, column, parent, parent_table):
        self.update(ws, name, table, {column: self.lid(ws, parent, parent_table)})

    def save_and_push(self, ws, message):
        ws.ok("versione_salva", {"messaggio": message})
        pushed = ws.call("sync_push")
        self.assertIn("ok", pushed, pushed)
        self.assertTrue(pushed["ok"]["inviato"])

    def user_id(self, ws, uid):
        return [u["id"] for u in ws.ok("utenti_elenco") if u["uid"] == uid][0]

    def pull_answering(self, ws, side, escludi=()):
        """Answers every conflict of the preview with one side; returns the preview."""
        preview = ws.ok("sync_anteprima_pull")
        answers = []
        for k in preview["conflitti"]:
            answer = {"entity": k["entity"], "entityGlobalUid": k["entityGlobalUid"], "lato": side}
            if k["tipo"]["tipo"] == "campoDiverso":
                answer["campo"] = k["tipo"]["campo"]
            answers.append(answer)
        result = ws.call("sync_applica_pull", {"risoluzioni": answers, "escludi": [
            {"entity": e, "entityGlobalUid": u} for e, u in escludi]})
        self.assertIn("ok", result, result)
        self.assertEqual(result["ok"]["conflitti"], [])
        return preview

    def ends_well(self):
        """Each workstation pulls, saves new work and pushes; then all are equal."""
        made = []
        for name in ("a", "b", "c"):
            ws = self.ws[name]
            self.assertEqual(ws.ok("sync_applica_pull", NO_ANSWERS)["conflitti"], [])
            if ws.ok("sync_stato")["modificheNonSalvate"]:
                ws.ok("versione_salva", {"messaggio": "normalizzazione"})
            made.append(ws.ok("entita_crea", {"tabella": "hazop_study", "dati": {
                "study_id": "HS-" + name, "title": "Nuovo di " + name}})["global_uid"])
            self.save_and_push(ws, "nuovo lavoro di " + name)
        self.settle([self.a, self.b, self.c])
        hub = without_password(rows_by_uid(os.path.join(self.folder, "hub", "hub.velmaro")))
        for name in ("a", "b", "c"):
            rows = without_password(rows_by_uid(os.path.join(self.folder, name + ".velmaro")))
            self.assertEqual(sorted(rows), sorted(hub), name)
            for k in hub:
                self.assertEqual(rows[k], hub[k], f"{name}: {k}")
        for uid in made:
            self.assertIn(("hazop_study", uid), hub)
        return hub


class Shapes(Steps):
    def setUp(self):
        super().setUp()
        a = self.vlm
        published(self, a)
        uid = self.uid = {}
        crea = self.crea
        studies = {}
        for s in (1, 2, 3):
            studies[s] = crea(f"HS{s}", "hazop_study", {"study_id": f"HS-00{s}", "title": f"Studio {s}"})
        n1 = crea("N1", "hazop_node", {"study_id": studies[1], "node_number": "1", "name": "Nodo N1"})
        n2 = crea("N2", "hazop_node", {"study_id": studies[1], "node_number": "2", "name": "Nodo N2"})
        crea("M1", "hazop_node", {"study_id": studies[2], "node_number": "1", "name": "Nodo M1"})
        crea("Q1", "hazop_node", {"study_id": studies[3], "node_number": "1", "name": "Nodo Q1"})
        crea("E-N2", "hazop_entry", {"node_id": n2, "parameter": "flow", "guide_word": "no",
                                     "deviation": "Deviazione E-N2"})
        crea("E-N1", "hazop_entry", {"node_id": n1, "parameter": "flow", "guide_word": "more",
                                     "deviation": "Deviazione E-N1"})
        sifs = {}
        for s in (1, 2):
            sifs[s] = crea(f"SIF{s}", "sif", {"sif_id": f"SIF00{s}", "title": f"Funzione {s}", "sil_target": 1})
            crea(f"SRS{s}", "srs", {"sif_id": sifs[s], "document_number": f"SRS-00{s}", "title": f"Specifica {s}",
                                    "sil_requirement": 1, "pfd_target": 0.01, "response_time_requirement": 2.0,
                                    "proof_test_interval": 8760})
        srs1 = a.ok("entita_elenco", {"tabella": "srs", "filtri": {"global_uid": uid["SRS1"]}})[0]["id"]
        crea("COMMENT", "srs_comment", {"srs_id": srs1, "comment": "Commento sulla specifica"})
        # A verification revision is made by the calculation, which needs devices: written
        # into the file and saved like any change.
        uid["VERIFICA"] = str(uuid.uuid4())
        self.sql_saved(self.path("impianto.velmaro"), "sil_verification", uid["VERIFICA"], (
            "INSERT INTO sil_verification (global_uid, sif_id, pfd_calculated, sil_achieved, verification_date, "
            "created_at, updated_at) VALUES (?, ?, 0.005, 2, '2026-01-01', '2026-01-01T00:00:00Z', "
            "'2026-01-01T00:00:00Z')", (uid["VERIFICA"], sifs[1])))
        for k in ("k1", "k2"):
            crea(k, "setting", {"config_type": "general", "key": k, "value": "valore " + k})
        for name in ("mario", "luigi"):
            a.ok("utente_crea", {"dati": {"uid": name, "nome": name.title(), "attivo": True,
                                          "ruoli": ["team_member"]}, "password": "password-" + name})
        a.ok("versione_salva", {"messaggio": "struttura"})
        a.ok("sync_push")
        self.build(self.path("impianto.velmaro"))
        self.folder = self.open_case(1)
        self.a, self.b, self.c = self.ws["a"], self.ws["b"], self.ws["c"]

    # -- a: two levels deep ---------------------------------------------------------------
    def moved_into_deleted(self, moved, table, column, target, target_table, deleted, deleted_table, mover_first,
                           side):
        """B moves `moved` beneath `target`, C deletes `deleted` (which holds `target`); the
        one that did not push first answers with `side`."""
        b, c = self.b, self.c
        if mover_first:
            self.move(b, moved, table, column, target, target_table)
            self.save_and_push(b, "spostato")
            self.delete(c, deleted, deleted_table)
            c.ok("versione_salva", {"messaggio": "eliminato"})
            preview = self.pull_answering(c, side)
        else:
            self.delete(b, deleted, deleted_table)
            self.save_and_push(b, "eliminato")
            self.move(c, moved, table, column, target, target_table)
            c.ok("versione_salva", {"messaggio": "spostato"})
            preview = self.pull_answering(c, side)
        self.assertTrue(preview["conflitti"], preview)
        for k in preview["conflitti"]:
            for item in k["tipo"].get("spostati", []) + k["tipo"].get("figli", []):
                # Named by what it holds: never an empty label, never a bare identifier.
                self.assertTrue(item["etichetta"], k)
                self.assertNotEqual(item["etichetta"], item["entityGlobalUid"][:8], k)
        pushed = c.call("sync_push")
        self.assertIn("ok", pushed, pushed)
        return self.ends_well()

    def test_a_entry_two_levels_deep_keep_mine(self):
        hub = self.moved_into_deleted("E-N2", "hazop_entry", "node_id", "M1", "hazop_node", "HS2", "hazop_study",
                                      True, "mio")
        # The delete stands; the entry B saved returns to where it was.
        self.assertNotIn(("hazop_study", self.uid["HS2"]), hub)
        self.assertEqual(hub[("hazop_entry", self.uid["E-N2"])]["node_id"], self.uid["N2"])

    def test_a_entry_two_levels_deep_other_way_keep_mine(self):
        hub = self.moved_into_deleted("E-N2", "hazop_entry", "node_id", "M1", "hazop_node", "HS2", "hazop_study",
                                      False, "mio")
        self.assertEqual(hub[("hazop_entry", self.uid["E-N2"])]["node_id"], self.uid["M1"])

    def test_a_srs_comment_moved_to_a_deleted_sif_keep_mine(self):
        hub = self.moved_into_deleted("COMMENT", "srs_comment", "srs_id", "SRS2", "srs", "SIF2", "sif", True, "mio")
        self.assertEqual(hub[("srs_comment", self.uid["COMMENT"])]["srs_id"], self.uid["SRS1"])

    def test_a_srs_comment_moved_to_a_deleted_sif_other_way_keep_mine(self):
        hub = self.moved_into_deleted("COMMENT", "srs_comment", "srs_id", "SRS2", "srs", "SIF2", "sif", False, "mio")
        self.assertEqual(hub[("srs_comment", self.uid["COMMENT"])]["srs_id"], self.uid["SRS2"])

    # -- a change kept against a delete, beneath a record deleted elsewhere -----------------
    def kept_change_beneath_deleted(self, side):
        """A deletes entry E-N2; B changes it and keeps its change against A's delete, so its
        push brings the entry back as a change after that delete; C deletes node N2 beneath
        which the entry lies. C's preview shows the delete's conflict naming the entry."""
        a, b, c = self.a, self.b, self.c
        self.delete(a, "E-N2", "hazop_entry")
        self.save_and_push(a, "via E-N2")
        self.update(b, "E-N2", "hazop_entry", {"deviation": "Deviazione di B"})
        b.ok("versione_salva", {"messaggio": "E-N2 di B"})
        self.pull_answering(b, "mio")
        self.assertTrue(b.ok("sync_push")["inviato"])
        self.delete(c, "N2", "hazop_node")
        c.ok("versione_salva", {"messaggio": "via N2"})
        preview = self.pull_answering(c, side)
        self.assertEqual([(k["entity"], k["entityGlobalUid"], k["tipo"]["latoElimina"]) for k in preview["conflitti"]],
                         [("hazop_node", self.uid["N2"], "mio")])
        self.assertEqual([x["entityGlobalUid"] for x in preview["conflitti"][0]["tipo"]["figli"]], [self.uid["E-N2"]])
        return self.ends_well()

    def test_change_kept_beneath_a_node_deleted_here_keep_mine(self):
        hub = self.kept_change_beneath_deleted("mio")
        self.assertNotIn(("hazop_node", self.uid["N2"]), hub)
        self.assertNotIn(("hazop_entry", self.uid["E-N2"]), hub)

    def test_change_kept_beneath_a_node_deleted_here_take_theirs(self):
        hub = self.kept_change_beneath_deleted("loro")
        self.assertEqual(hub[("hazop_entry", self.uid["E-N2"])]["node_id"], self.uid["N2"])
        self.assertEqual(hub[("hazop_entry", self.uid["E-N2"])]["deviation"], "Deviazione di B")

    # -- a move excluded here, the old parent deleted and the record changed elsewhere -----
    def test_move_excluded_here_its_old_node_deleted_and_the_entry_changed_elsewhere(self):
        """A moves entry E-N2 from node N2 to M1 and pushes; B's pull excludes the move, so B
        keeps the entry beneath N2. C changes the entry, then deletes N2, now empty there, and
        pushes. B's pull of both would take the entry with N2 on B alone: the entry comes from
        the hub instead, where the hub holds it, with C's change."""
        a, b, c = self.a, self.b, self.c
        self.move(a, "E-N2", "hazop_entry", "node_id", "M1", "hazop_node")
        self.save_and_push(a, "E-N2 in M1")
        self.pull_answering(b, "loro", escludi=[("hazop_entry", self.uid["E-N2"])])
        self.assertEqual(c.ok("sync_applica_pull", NO_ANSWERS)["conflitti"], [])
        self.update(c, "E-N2", "hazop_entry", {"deviation": "Deviazione di C"})
        self.delete(c, "N2", "hazop_node")
        self.save_and_push(c, "E-N2 cambiata, via N2")
        self.assertEqual(b.ok("sync_applica_pull", NO_ANSWERS)["conflitti"], [])
        entry = b.ok("entita_elenco", {"tabella": "hazop_entry", "filtri": {"global_uid": self.uid["E-N2"]}})
        self.assertEqual([(e["node_id"], e["deviation"]) for e in entry],
                         [(self.lid(b, "M1", "hazop_node"), "Deviazione di C")])
        hub = self.ends_well()
        self.assertEqual(hub[("hazop_entry", self.uid["E-N2"])]["node_id"], self.uid["M1"])

    # -- a move excluded in the very pull that brings the delete of its old parent --------
    def move_excluded_with_the_delete(self, moved, table, column, target, target_table, deleted, deleted_table):
        """A moves `moved` beneath `target` and pushes; C pulls, deletes `deleted` (which holds
        the record's old parent, empty there now) and pushes; B, which still holds the record
        in its old place, pulls both excluding the record's move. There is no conflict. The
        delete would take the record with the parent it kept on B alone, and leave empty there
        what names it: the record comes from the hub instead, where the hub holds it."""
        a, b, c = self.a, self.b, self.c
        self.move(a, moved, table, column, target, target_table)
        self.save_and_push(a, "spostato")
        self.assertEqual(c.ok("sync_applica_pull", NO_ANSWERS)["conflitti"], [])
        self.delete(c, deleted, deleted_table)
        self.save_and_push(c, "eliminato")
        self.assertEqual(b.ok("sync_anteprima_pull")["conflitti"], [])
        result = b.ok("sync_applica_pull", {"risoluzioni": [], "escludi": [
            {"entity": table, "entityGlobalUid": self.uid[moved]}]})
        self.assertEqual(result["conflitti"], [])
        # Equal by the pull's own rule, not by the repair that follows a breach of it.
        self.assertEqual(result["riparati"], [])
        here = b.ok("entita_elenco", {"tabella": table, "filtri": {"global_uid": self.uid[moved]}})
        self.assertEqual([x[column] for x in here], [self.lid(b, target, target_table)])
        self.assertEqual(b.ok("sync_stato")["modificheNonSalvate"], 0)
        self.assertFalse(b.ok("sync_push")["inviato"])
        hub = self.ends_well()
        self.assertNotIn((deleted_table, self.uid[deleted]), hub)
        self.assertEqual(hub[(table, self.uid[moved])][column], self.uid[target])
        return hub

    def test_move_excluded_in_the_pull_that_brings_the_delete_of_its_old_study(self):
        a = self.a
        scenario = a.ok("entita_crea", {"tabella": "lopa_scenario", "dati": {
            "scenario_id": "LS-002", "title": "Scenario", "initiating_event_frequency": 0.1, "severity": 3,
            "target_frequency": 0.0001, "hazop_entry_id": self.lid(a, "E-N2", "hazop_entry")}})["global_uid"]
        self.save_and_push(a, "scenario")
        for ws in (self.b, self.c):
            self.assertEqual(ws.ok("sync_applica_pull", NO_ANSWERS)["conflitti"], [])
        hub = self.move_excluded_with_the_delete("E-N2", "hazop_entry", "node_id", "M1", "hazop_node", "HS1",
                                                 "hazop_study")
        self.assertEqual(hub[("lopa_scenario", scenario)]["hazop_entry_id"], self.uid["E-N2"])

    def test_srs_comment_move_excluded_in_the_pull_that_brings_the_delete_of_its_old_sif(self):
        self.move_excluded_with_the_delete("COMMENT", "srs_comment", "srs_id", "SRS2", "srs", "SIF1", "sif")

    # -- c: an incoming record excluded, then the same key made here ----------------------
    def test_c_excluded_then_made_here(self):
        # A setting, the SRS of a SIF and a user id: A makes them, B excludes them on its pull
        # and makes the same keys itself.
        a, b = self.a, self.b
        sif3 = a.ok("entita_crea", {"tabella": "sif", "dati": {"sif_id": "SIF003", "title": "Funzione 3",
                                                                "sil_target": 1}})
        srs = {"document_number": "SRS-003", "title": "Specifica di A", "sil_requirement": 1, "pfd_target": 0.01,
               "response_time_requirement": 2.0, "proof_test_interval": 8760}
        theirs = {
            "setting": a.ok("entita_crea", {"tabella": "setting", "dati": {"config_type": "general", "key": "nuova",
                                                                            "value": "di A"}})["global_uid"],
            "srs": a.ok("entita_crea", {"tabella": "srs", "dati": dict(srs, sif_id=sif3["id"])})["global_uid"],
        }
        a.ok("utente_crea", {"dati": {"uid": "nuovo", "nome": "Nuovo di A", "attivo": True, "ruoli": ["team_member"]},
                             "password": "password-nuovo"})
        self.save_and_push(a, "di A")
        hub = rows_by_uid(os.path.join(self.folder, "hub", "hub.velmaro"))
        theirs["user_profile"] = [k for (t, k), r in hub.items() if t == "user_profile" and r["user_uid"] == "nuovo"][0]
        # The user's roles go with it: an exclusion leaving them to name a user absent here is refused.
        excluded = [{"entity": t, "entityGlobalUid": u} for t, u in theirs.items()]
        roles = [{"entity": t, "entityGlobalUid": k} for (t, k), r in hub.items()
                 if t == "user_role" and r["user_profile_id"] == theirs["user_profile"]]
        self.assertEqual(key_of(b.call("sync_applica_pull", {"risoluzioni": [], "escludi": excluded})),
                         "sync.exclusion_referenced")
        self.assertEqual(b.ok("sync_applica_pull", {"risoluzioni": [], "escludi": excluded + roles})["conflitti"], [])
        b.ok("entita_crea", {"tabella": "setting", "dati": {"config_type": "general", "key": "nuova",
                                                             "value": "di B"}})
        b.ok("entita_crea", {"tabella": "srs", "dati": dict(srs, sif_id=self.local_id(b, "sif", sif3["global_uid"]),
                                                             title="Specifica di B")})
        b.ok("utente_crea", {"dati": {"uid": "nuovo", "nome": "Nuovo di B", "attivo": True, "ruoli": ["team_member"]},
                             "password": "password-nuovo"})
        self.save_and_push(b, "di B")
        hub = self.ends_well()
        self.assertEqual([r["value"] for (t, _), r in hub.items() if t == "setting" and r["key"] == "nuova"], ["di B"])
        self.assertEqual([r["title"] for (t, _), r in hub.items() if t == "srs" and r["sif_id"] == sif3["global_uid"]],
                         ["Specifica di B"])
        self.assertEqual([r["display_name"] for (t, _), r in hub.items()
                          if t == "user_profile" and r["user_uid"] == "nuovo"], ["Nuovo di B"])

    # -- d: a unique value changes hands within unpushed work -----------------------------
    def test_d_setting_takes_a_key_another_gave_up(self):
        b = self.b
        self.update(b, "k2", "setting", {"value": "cambiato"})
        b.ok("versione_salva", {"messaggio": "valore"})
        self.update(b, "k1", "setting", {"key": "k9"})
        b.ok("versione_salva", {"messaggio": "k1 lascia"})
        self.update(b, "k2", "setting", {"key": "k1"})
        self.save_and_push(b, "k2 prende")
        hub = self.ends_well()
        self.assertEqual((hub[("setting", self.uid["k1"])]["key"], hub[("setting", self.uid["k2"])]["key"]),
                         ("k9", "k1"))

    def test_d_two_keys_swapped_across_versions(self):
        b = self.b
        self.update(b, "k1", "setting", {"key": "scambio"})
        b.ok("versione_salva", {"messaggio": "uno"})
        self.update(b, "k2", "setting", {"key": "k1"})
        b.ok("versione_salva", {"messaggio": "due"})
        self.update(b, "k1", "setting", {"key": "k2"})
        self.save_and_push(b, "tre")
        hub = self.ends_well()
        self.assertEqual((hub[("setting", self.uid["k1"])]["key"], hub[("setting", self.uid["k2"])]["key"]),
                         ("k2", "k1"))

    def test_d_user_id_taken_over(self):
        b = self.b
        for old, new in (("mario", "mario.vecchio"), ("luigi", "mario")):
            b.ok("utente_aggiorna", {"id": self.user_id(b, old), "dati": {
                "uid": new, "nome": old.title(), "attivo": True, "ruoli": ["team_member"]}})
            b.ok("versione_salva", {"messaggio": old + " diventa " + new})
        self.assertIn("ok", b.call("sync_push"))
        hub = self.ends_well()
        names = sorted((r["user_uid"], r["display_name"]) for (t, _), r in hub.items() if t == "user_profile")
        self.assertIn(("mario", "Luigi"), names)
        self.assertIn(("mario.vecchio", "Mario"), names)

    # -- e: a key made and deleted elsewhere ----------------------------------------------
    def test_e_key_made_and_deleted_elsewhere(self):
        a, b = self.a, self.b
        mine = b.ok("entita_crea", {"tabella": "setting", "dati": {"config_type": "general", "key": "k", "value": "di B"}})
        b.ok("versione_salva", {"messaggio": "di B"})
        theirs = a.ok("entita_crea", {"tabella": "setting", "dati": {"config_type": "general", "key": "k",
                                                                      "value": "di A"}})
        a.ok("versione_salva", {"messaggio": "di A"})
        a.ok("entita_elimina", {"tabella": "setting", "id": theirs["id"]})
        self.save_and_push(a, "via")
        self.pull_answering(b, "loro")
        self.assertIn("ok", b.call("sync_push"))
        hub = self.ends_well()
        self.assertIn(("setting", mine["global_uid"]), hub)
        self.assertNotIn(("setting", theirs["global_uid"]), hub)

    # -- f: the roles of a user made on two workstations ----------------------------------
    def roles_after_merged_user(self, side):
        a, b = self.a, self.b
        a.ok("utente_crea", {"dati": {"uid": "anna", "nome": "Anna", "attivo": True, "ruoli": ["team_member"]},
                             "password": "password-anna"})
        self.save_and_push(a, "Anna di A")
        b.ok("utente_crea", {"dati": {"uid": "anna", "nome": "Anna di B", "attivo": True,
                                      "ruoli": ["amministratore"]}, "password": "password-anna"})
        b.ok("versione_salva", {"messaggio": "Anna di B"})
        self.pull_answering(b, side)
        expected = ["team_member"] if side == "loro" else ["amministratore"]
        anna = [u for u in b.ok("utenti_elenco") if u["uid"] == "anna"][0]
        self.assertEqual(anna["ruoli"], expected)
        hub = self.ends_well()
        anna_uid = [k for (t, k), r in hub.items() if t == "user_profile" and r["user_uid"] == "anna"][0]
        roles = sorted(r["role"] for (t, _), r in hub.items() if t == "user_role" and r["user_profile_id"] == anna_uid)
        self.assertEqual(roles, expected)

    def test_f_roles_follow_take_theirs(self):
        self.roles_after_merged_user("loro")

    def test_f_roles_follow_keep_mine(self):
        self.roles_after_merged_user("mio")

    # -- g: both places of a moved record deleted -----------------------------------------
    def both_places_deleted(self, side):
        b, c = self.b, self.c
        self.move(b, "N2", "hazop_node", "study_id", "HS2", "hazop_study")
        self.save_and_push(b, "spostato")
        self.delete(c, "HS1", "hazop_study")
        self.delete(c, "HS2", "hazop_study")
        c.ok("versione_salva", {"messaggio": "via due studi"})
        preview = self.pull_answering(c, side)
        named = [x["entityGlobalUid"] for k in preview["conflitti"]
                 for x in k["tipo"].get("spostati", []) + k["tipo"].get("figli", [])]
        self.assertIn(self.uid["N2"], named, preview["conflitti"])
        return self.ends_well()

    def test_g_both_places_of_a_moved_node_deleted_take_theirs(self):
        hub = self.both_places_deleted("loro")
        self.assertEqual(hub[("hazop_node", self.uid["N2"])]["study_id"], self.uid["HS2"])

    def test_g_both_places_of_a_moved_node_deleted_keep_mine(self):
        hub = self.both_places_deleted("mio")
        self.assertNotIn(("hazop_node", self.uid["N2"]), hub)

    # -- h: a SIL verification moved to a SIF deleted elsewhere ---------------------------
    def verification_moved(self, side, exclude):
        b, c = self.b, self.c
        self.sql_saved(os.path.join(self.folder, "b.velmaro"), "sil_verification", self.uid["VERIFICA"], (
            "UPDATE sil_verification SET sif_id = (SELECT id FROM sif WHERE global_uid = ?) WHERE global_uid = ?",
            (self.uid["SIF2"], self.uid["VERIFICA"])))
        self.save_and_push(b, "verifica spostata")
        self.delete(c, "SIF2", "sif")
        c.ok("versione_salva", {"messaggio": "via SIF002"})
        preview = c.ok("sync_anteprima_pull")
        self.assertTrue(preview["conflitti"], preview)
        escludi = [("sif", self.uid["SIF2"])] if exclude else []
        self.pull_answering(c, side, escludi)
        self.ends_well()

    def test_h_verification_moved_keep_mine(self):
        self.verification_moved("mio", False)

    def test_h_verification_moved_take_theirs(self):
        self.verification_moved("loro", False)

    # -- records brought back by "take theirs" --------------------------------------------
    def test_restore_leaves_out_what_the_hub_gave_up(self):
        """B deletes SIF001 with its SRS; C deletes the SRS and pushes, and B pulls that; A
        gives SIF001 a new SRS and pushes. B's "take theirs" brings SIF001 back with the new
        SRS, not the old one, which the hub no longer holds."""
        a, b, c = self.a, self.b, self.c
        self.delete(b, "SIF1", "sif")
        b.ok("versione_salva", {"messaggio": "via SIF001"})
        self.delete(c, "SRS1", "srs")
        self.save_and_push(c, "via la specifica")
        self.assertEqual(b.ok("sync_applica_pull", NO_ANSWERS)["conflitti"], [])
        self.assertEqual(a.ok("sync_applica_pull", NO_ANSWERS)["conflitti"], [])
        new = a.ok("entita_crea", {"tabella": "srs", "dati": {
            "sif_id": self.lid(a, "SIF1", "sif"), "document_number": "SRS-009", "title": "Nuova specifica",
            "sil_requirement": 1, "pfd_target": 0.01, "response_time_requirement": 2.0,
            "proof_test_interval": 8760}})["global_uid"]
        self.save_and_push(a, "nuova specifica")
        preview = self.pull_answering(b, "loro")
        self.assertIn(self.uid["SIF1"], [k["entityGlobalUid"] for k in preview["conflitti"]], preview)
        hub = self.ends_well()
        self.assertIn(("sif", self.uid["SIF1"]), hub)
        self.assertEqual(hub[("srs", new)]["sif_id"], self.uid["SIF1"])
        for gone in (("srs", "SRS1"), ("srs_comment", "COMMENT")):
            self.assertNotIn((gone[0], self.uid[gone[1]]), hub)

    def test_restore_keeps_the_history_of_the_record(self):
        """B changes an SRS and pushes, then deletes it; A changes it; B's "take theirs" brings
        it back under a new local id, and its history still lists B's change."""
        a, b = self.a, self.b
        self.update(b, "SRS2", "srs", {"title": "Specifica di B"})
        self.save_and_push(b, "titolo")
        mine = [v["id"] for v in b.ok("storia_entita", {"tabella": "srs", "id": self.lid(b, "SRS2", "srs")})]
        self.delete(b, "SRS2", "srs")
        b.ok("versione_salva", {"messaggio": "via la specifica"})
        self.assertEqual(a.ok("sync_applica_pull", NO_ANSWERS)["conflitti"], [])
        self.update(a, "SRS2", "srs", {"document_number": "SRS-002-A"})
        self.save_and_push(a, "numero")
        self.pull_answering(b, "loro")
        history = [v["id"] for v in b.ok("storia_entita", {"tabella": "srs", "id": self.lid(b, "SRS2", "srs")})]
        for commit in mine:
            self.assertIn(commit, history)
        self.ends_well()

    def test_sif_deleted_and_made_again_from_its_matrix_keeps_the_references_to_it(self):
        """SIF002 holds C&E matrix CE-01 and an FS assessment names it. B changes SIF002 and
        its SRS and pushes; C deletes SIF002 (which empties the assessment's SIF) and makes a
        SIF from CE-01, so its pull meets the matrix twice and the delete against B's change.
        Under every pair of answers the assessment names SIF002 on every workstation, as it
        does on the hub, where the SIF is never deleted."""
        for n, (key_side, delete_side) in enumerate(itertools.product(("mio", "loro"), repeat=2)):
            with self.subTest(key=key_side, delete=delete_side):
                if n:
                    self.folder = self.open_case(n + 1)
                a, b, c = self.a, self.b, self.c
                matrix = a.ok("entita_crea", {"tabella": "ce_matrix", "dati": {"matrix_id": "CE-01"}})
                self.update(a, "SIF2", "sif", {"ce_matrix_id": matrix["id"]})
                assessment = a.ok("entita_crea", {"tabella": "fs_assessment", "dati": {
                    "stage": 1, "title": "Valutazione", "sif_id": self.lid(a, "SIF2", "sif")}})["global_uid"]
                self.save_and_push(a, "matrice e valutazione")
                for ws in (b, c):
                    self.assertEqual(ws.ok("sync_applica_pull", NO_ANSWERS)["conflitti"], [])
                self.update(b, "SIF2", "sif", {"description": "Descrizione di B"})
                self.update(b, "SRS2", "srs", {"title": "Specifica di B"})
                self.save_and_push(b, "SIF e specifica")
                self.delete(c, "SIF2", "sif")
                c.ok("sif_da_matrice", {"ceMatrixId": self.local_id(c, "ce_matrix", matrix["global_uid"]),
                                        "dati": None})
                c.ok("versione_salva", {"messaggio": "SIF rifatta dalla matrice"})
                preview = c.ok("sync_anteprima_pull")
                kinds = sorted(k["tipo"]["tipo"] for k in preview["conflitti"])
                self.assertIn("chiaveDoppia", kinds, preview)
                self.assertGreater(len(kinds), 1, preview)
                answers = [{"entity": k["entity"], "entityGlobalUid": k["entityGlobalUid"],
                            "lato": key_side if k["tipo"]["tipo"] == "chiaveDoppia" else delete_side}
                           for k in preview["conflitti"]]
                result = c.ok("sync_applica_pull", {"risoluzioni": answers, "escludi": []})
                self.assertEqual(result["conflitti"], [])
                self.assertIn("ok", c.call("sync_push"))
                hub = self.ends_well()
                self.assertEqual(hub[("fs_assessment", assessment)]["sif_id"], self.uid["SIF2"])

    # -- i: a link moved on two workstations onto the pair another link holds -------------
    def links(self, table, parent, column):
        """A makes two parents and two links, (parent 1, SIF001) and (parent 2, SIF002), and
        pushes; B and C pull them. Returns the parents' and the links' uids."""
        a = self.a
        parents, links = {}, {}
        for i in (1, 2):
            data = {"document": {"document_number": f"DOC-00{i}", "title": f"Documento {i}",
                                 "document_type": "other", "revision_date": "2026-01-01"},
                    "application_program": {"code": f"AP-00{i}", "name": f"Programma {i}", "version": "1"}}[parent]
            parents[i] = a.ok("entita_crea", {"tabella": parent, "dati": data})["global_uid"]
        for i in (1, 2):
            links[i] = a.ok("entita_crea", {"tabella": table, "dati": {
                column: self.local_id(a, parent, parents[i]), "sif_id": self.lid(a, f"SIF{i}", "sif")}})["global_uid"]
        self.save_and_push(a, "collegamenti")
        for ws in (self.b, self.c):
            self.assertEqual(ws.ok("sync_applica_pull", NO_ANSWERS)["conflitti"], [])
        return parents, links

    def move_link(self, ws, table, link, data):
        ws.ok("entita_aggiorna", {"tabella": table, "id": self.local_id(ws, table, link), "dati": data})

    def test_i_link_moved_on_two_workstations_is_one_key_conflict(self):
        """B moves link 1 to parent 2, C moves it to SIF002: merged field by field, the two
        changes would give it the pair link 2 holds. C's preview shows one key conflict on
        link 1 naming link 2, and either answer ends with every table equal and link 1 as
        the side kept has it."""
        n = 10
        for table, parent, column in (("document_sif", "document", "document_id"),
                                      ("application_program_sif", "application_program", "application_program_id")):
            for side in ("mio", "loro"):
                n += 1
                with self.subTest(table=table, side=side):
                    self.folder = self.open_case(n)
                    b, c = self.b, self.c
                    parents, links = self.links(table, parent, column)
                    self.move_link(b, table, links[1], {column: self.local_id(b, parent, parents[2])})
                    self.save_and_push(b, "altro " + parent)
                    self.move_link(c, table, links[1], {"sif_id": self.lid(c, "SIF2", "sif")})
                    c.ok("versione_salva", {"messaggio": "altra SIF"})
                    preview = self.pull_answering(c, side)
                    self.assertEqual([(k["entity"], k["entityGlobalUid"], k["tipo"]["tipo"], k["tipo"]["campiChiave"])
                                      for k in preview["conflitti"]],
                                     [(table, links[1], "chiaveDoppia", sorted([column, "sif_id"]))])
                    # Both links named by what they hold (their SIF), never by an identifier.
                    conflict = preview["conflitti"][0]["tipo"]
                    self.assertEqual((conflict["etichettaMia"], conflict["etichettaAltro"]),
                                     ("SIF002 \u2014 Funzione 2", "SIF002 \u2014 Funzione 2"))
                    self.assertIn("ok", c.call("sync_push"))
                    hub = self.ends_well()
                    kept = (parents[1], self.uid["SIF2"]) if side == "mio" else (parents[2], self.uid["SIF1"])
                    self.assertEqual((hub[(table, links[1])][column], hub[(table, links[1])]["sif_id"]), kept)
                    self.assertEqual((hub[(table, links[2])][column], hub[(table, links[2])]["sif_id"]),
                                     (parents[2], self.uid["SIF2"]))

    def test_i_link_colliding_on_a_pull_is_named_by_its_label(self):
        """A makes a link onto the pair that B's moved link took: B's pull is refused naming
        A's link by its SIF's label, never by an identifier; once B moves its link back, the
        round ends equal."""
        a, b = self.a, self.b
        parents, links = self.links("document_sif", "document", "document_id")
        made = a.ok("entita_crea", {"tabella": "document_sif", "dati": {
            "document_id": self.local_id(a, "document", parents[1]), "sif_id": self.lid(a, "SIF2", "sif")}})
        self.save_and_push(a, "nuovo collegamento")
        self.move_link(b, "document_sif", links[1], {"sif_id": self.lid(b, "SIF2", "sif")})
        b.ok("versione_salva", {"messaggio": "collegamento spostato"})
        error = b.err("sync_applica_pull", NO_ANSWERS)
        self.assertEqual((error["key"], error["params"]["entityGlobalUid"], error["params"]["label"]),
                         ("sync.pull_collides", made["global_uid"], "SIF002 \u2014 Funzione 2"))
        self.move_link(b, "document_sif", links[1], {"sif_id": self.lid(b, "SIF1", "sif")})
        b.ok("versione_salva", {"messaggio": "collegamento riportato"})
        self.ends_well()

    # -- i: texts -------------------------------------------------------------------------
    def test_i_collision_names_the_record_by_what_it_holds(self):
        """A pulled SRS that meets the SIF of one made here is named by its SIF's code and
        its number, never by the identifier the package gives the SIF."""
        a, b = self.a, self.b
        self.delete(a, "SRS1", "srs")
        self.move(a, "SRS2", "srs", "sif_id", "SIF1", "sif")
        self.save_and_push(a, "specifica spostata")
        self.delete(b, "SRS1", "srs")
        mine = b.ok("entita_crea", {"tabella": "srs", "dati": {
            "sif_id": self.lid(b, "SIF1", "sif"), "document_number": "SRS-009", "title": "Nuova specifica",
            "sil_requirement": 1, "pfd_target": 0.01, "response_time_requirement": 2.0,
            "proof_test_interval": 8760}})
        b.ok("versione_salva", {"messaggio": "nuova specifica"})
        refused = b.call("sync_applica_pull", NO_ANSWERS)
        self.assertEqual(refused.get("err", {}).get("key"), "sync.pull_collides", refused)
        self.assertEqual(refused["err"]["params"]["entityGlobalUid"], self.uid["SRS2"])
        self.assertEqual(refused["err"]["params"]["label"], "SIF001 \u2014 Funzione 1 \u2014 SRS-002")
        # The way out the message offers: remove the record of ours, save, pull again.
        b.ok("entita_elimina", {"tabella": "srs", "id": mine["id"]})
        b.ok("versione_salva", {"messaggio": "tolta la mia"})
        self.ends_well()

    def test_i_collision_texts_claim_nothing_untrue(self):
        """A collision on a pull names no push that never was; one on a push names no
        conflict to answer; both offer the way out."""
        root = os.path.join(os.path.dirname(__file__), "..", "..", "..", "ui", "src", "catalogo")
        for lang, untrue, way_out in (("en", ("already sent", "answer the conflict"), "Change the code"),
                                      ("it", ("già inviato", "rispondi al conflitto"), "Cambia il codice")):
            with open(os.path.join(root, lang, "sincronizzazione.json"), encoding="utf-8") as f:
                texts = json.load(f)
            for key in ("error.sync.pull_collides", "error.sync.push_collides"):
                for words in untrue:
                    self.assertNotIn(words, texts[key], key)
                self.assertIn(way_out, texts[key], key)
                self.assertIn("{label}", texts[key], key)

    def test_i_refusals_name_the_record_and_offer_a_way_out(self):
        """A reference to an item not there and a delete that would remove another's saved
        work name the record by its label and say what to do."""
        root = os.path.join(os.path.dirname(__file__), "..", "..", "..", "ui", "src", "catalogo")
        ways_out = {"en": {"error.sync.missing_reference": ("uncheck {label} in the pull preview",
                                                            "point {label} to another item or delete it"),
                           "error.sync.delete_removes_saved": ("Pull: the preview shows your delete against {label}",)},
                    "it": {"error.sync.missing_reference": ("togli la spunta a {label} nell'anteprima del pull",
                                                            "collega {label} a un altro elemento o eliminalo"),
                           "error.sync.delete_removes_saved": ("Fai un pull: l'anteprima mostra la tua eliminazione contro {label}",)}}
        for lang, keys in ways_out.items():
            with open(os.path.join(root, lang, "sincronizzazione.json"), encoding="utf-8") as f:
                texts = json.load(f)
            for key, phrases in keys.items():
                self.assertIn("{label} ({entity})", texts[key], key)
                for phrase in phrases:
                    self.assertIn(phrase, texts[key], key)

# -- b: moved twice, on every relation ---------------------------------------------------------
# The references whose move twice against a delete once left every pull of the deleting
# workstation refused ("sync.missing_reference") with no conflict shown: C&E row, document
# distribution, LOPA layer, proof test, bypass, demand, SIF device, SIF failure, SIL
# validation, SRS attachment, comment, cross-reference and revision. The table runs every
# reference the schema deletes with its parent; these must be among them.
WEDGED_BEFORE = {
    ("ce_io", "matrix_id"), ("document_distribution", "document_id"), ("lopa_layer", "scenario_id"),
    ("proof_test", "sif_id"), ("sif_bypass", "sif_id"), ("sif_demand", "sif_id"), ("sif_device", "sif_id"),
    ("sif_failure", "sif_id"), ("sil_validation", "sif_id"), ("srs_attachment", "srs_id"),
    ("srs_comment", "srs_id"), ("srs_cross_reference", "srs_id"), ("srs_revision", "srs_id")}


class MovedTwice(Steps):
    """On every reference of the schema that deletes a row with its parent: B moves a record
    P1 -> P2 -> P3 in two saved versions and pushes; C deletes P2, saves and pulls answering
    every conflict one way. Each relation has its own record and three parents, made fresh
    with fresh parents of their own, so that a case meets no unique value of another."""

    def setUp(self):
        super().setUp()
        a = self.vlm
        published(self, a)
        self.schema = Schema(self.path("impianto.velmaro"))
        self.admin = [u["id"] for u in a.ok("utenti_elenco") if u["uid"] == "admin"][0]
        self.serial = itertools.count(1)
        self.uid, self.relations = {}, []
        for child, column, parent, action in self.schema.relations:
            pk = [c[5] for c in self.schema.columns[child] if c[1] == column][0]
            if action != "CASCADE" or parent == "user_profile" or pk:
                continue
            places = [self.make(a, parent) for _ in range(3)]
            moved = None if None in places else self.make(a, child, {column: places[0][0]})
            if moved is None:
                continue
            name = f"{child}.{column}"
            self.relations.append((name, child, column, parent))
            self.uid[name] = moved[1]
            for p, place in zip(("P1", "P2", "P3"), places):
                self.uid[f"{name}:{p}"] = place[1]
        a.ok("versione_salva", {"messaggio": "struttura"})
        a.ok("sync_push")
        self.build(self.path("impianto.velmaro"))

    def value(self, table, column, ctype):
        """A value for a required column: one its CHECK allows, a code of the form the rules
        fix, else a value no other record holds."""
        check = self.schema.checks[table].get(column)
        n = next(self.serial)
        if isinstance(check, list):
            return [w for w in check if w][0]
        if isinstance(check, tuple):
            return int(check[1]) if "INT" in ctype.upper() else check[1]
        if column in CODES:
            return CODES[column].format(n)
        if column.endswith("_date"):
            return "2026-01-01"
        if "INT" in ctype.upper():
            return 1
        if "REAL" in ctype.upper():
            return 0.1
        return f"{table}-{n}"

    def make(self, a, table, fixed=None):
        """A record of `table` made through the generic command, with a fresh record for each
        reference it needs (the administrator for a user); its (local id, global uid), or
        None when the generic command cannot make one."""
        data = dict(fixed or {})
        for _, column, ctype, notnull, default, pk in self.schema.columns[table]:
            if column in SYSTEM or column in data:
                continue
            ref = self.schema.fks[table].get(column)
            if ref and notnull:
                made = (self.admin, None) if ref[0] == "user_profile" else self.make(a, ref[0])
                if made is None:
                    return None
                data[column] = made[0]
            elif not ref and not pk and notnull and default is None:
                data[column] = self.value(table, column, ctype)
        if table == "srs_attachment":
            # An attachment holds a file: made by the command that stores it.
            path = self.path(f"allegato-{next(self.serial)}.pdf")
            with open(path, "wb") as f:
                f.write(b"%PDF " + path.encode())
            answer = a.call("srs_allegato_crea", {"srsId": data.pop("srs_id"), "percorso": path, "dati": {
                "attachment_type": data["attachment_type"]}})
        else:
            answer = a.call("entita_crea", {"tabella": table, "dati": data})
        if "ok" not in answer or "err" in answer:
            return None
        return answer["ok"].get("id", answer["ok"].get("document_id")), answer["ok"]["global_uid"]

    def moved_twice(self, side):
        self.assertLessEqual(WEDGED_BEFORE, {(child, column) for _, child, column, _ in self.relations})
        for n, (name, child, column, parent) in enumerate(self.relations, 1):
            with self.subTest(relation=name):
                self.folder = self.open_case(n)
                self.a, self.b, self.c = self.ws["a"], self.ws["b"], self.ws["c"]
                b, c = self.b, self.c
                self.move(b, name, child, column, name + ":P2", parent)
                b.ok("versione_salva", {"messaggio": "in P2"})
                self.move(b, name, child, column, name + ":P3", parent)
                self.save_and_push(b, "in P3")
                self.delete(c, name + ":P2", parent)
                c.ok("versione_salva", {"messaggio": "via P2"})
                self.pull_answering(c, side)
                hub = self.ends_well()
                self.assertEqual(hub[(child, self.uid[name])][column], self.uid[name + ":P3"])
                self.assertNotIn((parent, self.uid[name + ":P2"]), hub)
                shutil.rmtree(self.folder, ignore_errors=True)

    def test_b_moved_twice_keep_mine(self):
        self.moved_twice("mio")

    def test_b_moved_twice_take_theirs(self):
        self.moved_twice("loro")


if __name__ == "__main__":
    unittest.main()
