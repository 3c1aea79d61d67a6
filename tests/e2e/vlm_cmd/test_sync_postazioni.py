"""Three workstations on one hub through vlm-cmd: a parent deleted on one while another works
beneath it, a record excluded from a pull, a stale hub state file, two SIL verification
revisions that tie, and a fourth workstation cloned from a hub whose composite device no
longer follows its components. Every case ends with the same rows everywhere, nothing saved lost, and
every workstation able to push and pull again."""
import json
import os
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, VlmCmd  # noqa: E402
from test_sync import PASSWORD, published  # noqa: E402

NO_ANSWERS = {"risoluzioni": [], "escludi": []}


def shared_rows(path):
    """Every row that travels between workstations: the tables with a global uid, each row
    without its local id and with its references as the referenced rows' global uids. The
    time and author of the last change ("updated_at", "updated_by") are left out: when two
    workstations save the same values into one record, each keeps its own."""
    db = sqlite3.connect(path)
    try:
        tables = [r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")]
        columns = {t: [r[1] for r in db.execute(f'PRAGMA table_info("{t}")')] for t in tables}
        out = {}
        for t in tables:
            if "global_uid" not in columns[t]:
                continue
            keys = {r[3]: r[2] for r in db.execute(f'PRAGMA foreign_key_list("{t}")')}
            select = []
            for c in columns[t]:
                if c in ("id", "updated_at", "updated_by"):
                    continue
                parent = keys.get(c)
                if parent and "global_uid" in columns.get(parent, []):
                    select.append(f'(SELECT p.global_uid FROM "{parent}" p WHERE p.id = t."{c}")')
                else:
                    select.append(f't."{c}"')
            out[t] = sorted(db.execute(f'SELECT {", ".join(select)} FROM "{t}" t').fetchall(), key=repr)
        return out
    finally:
        db.close()


class ThreeWorkstations(CaseWithFolder):
    def setUp(self):
        super().setUp()
        published(self, self.vlm)
        self.a = self.vlm
        self.b = VlmCmd(self.path("config-b"))
        self.c = VlmCmd(self.path("config-c"))
        self.files = {"a": self.path("impianto.velmaro"), "b": self.path("b.velmaro"), "c": self.path("c.velmaro")}
        for name, ws in (("b", self.b), ("c", self.c)):
            ws.ok("sync_clona", {"cartella": self.path("hub"), "destinazione": self.path(name)})
            ws.ok("accedi", {"uid": "admin", "password": PASSWORD})
        self.all = {"a": self.a, "b": self.b, "c": self.c}

    def tearDown(self):
        for ws in (self.b, self.c):
            self.assertEqual(ws.close(), 0)
        super().tearDown()

    # -- helpers --------------------------------------------------------------------------
    def create(self, ws, table, data):
        return ws.ok("entita_crea", {"tabella": table, "dati": data})

    def save(self, ws, message):
        ws.ok("versione_salva", {"messaggio": message})

    def local_id(self, ws, table, uid):
        rows = ws.ok("entita_elenco", {"tabella": table, "filtri": {"global_uid": uid}})
        return rows[0]["id"] if rows else None

    def pull(self, ws, answers=NO_ANSWERS):
        result = ws.ok("sync_applica_pull", answers)
        self.assertEqual(result["conflitti"], [])
        if ws.ok("sync_stato")["modificheNonSalvate"]:
            self.save(ws, "normalizzazione")
        return result

    def settle(self):
        """Every workstation pulls and pushes until none has anything left to send; then the
        hub and the three files hold the same rows and every one is up to date."""
        for _ in range(3):
            for ws in self.all.values():
                self.pull(ws)
                answer = ws.call("sync_push")
                self.assertIn("ok", answer, answer)
        for ws in self.all.values():
            self.pull(ws)
        for name, ws in self.all.items():
            state = ws.ok("sync_stato")
            self.assertEqual((state["commitInAttesa"], state["modificheNonSalvate"]), (0, 0), name)
            self.assertEqual(state["revisioneNota"], state["revisioneHub"], name)
            self.assertFalse(ws.ok("sync_push")["inviato"], name)
            self.assertEqual(ws.ok("sync_applica_pull", NO_ANSWERS)["pacchettiApplicati"], 0, name)
        hub = shared_rows(self.path("hub/hub.velmaro"))
        for name, path in self.files.items():
            rows = shared_rows(path)
            for table in hub:
                self.assertEqual(rows[table], hub[table], f"{name}: {table}")
        return hub

    # -- cases ----------------------------------------------------------------------------
    def test_parent_deleted_there_children_saved_here(self):
        a, b, c = self.a, self.b, self.c
        studies, nodes = {}, {}
        for n in (1, 2, 3):
            s = self.create(a, "hazop_study", {"study_id": f"HZ-{n}", "title": f"Studio {n}"})
            studies[n] = s["global_uid"]
            nodes[n] = self.create(a, "hazop_node", {"study_id": s["id"], "node_number": "1",
                                                      "name": f"Nodo {n}"})["global_uid"]
        self.save(a, "studi")
        a.ok("sync_push")
        for ws in (b, c):
            self.pull(ws)
        # B deletes the three studies; C, which has them, works beneath them.
        for n in (1, 2, 3):
            b.ok("entita_elimina", {"tabella": "hazop_study", "id": self.local_id(b, "hazop_study", studies[n])})
        self.save(b, "via gli studi")
        self.assertTrue(b.ok("sync_push")["inviato"])
        new_node = self.create(c, "hazop_node", {"study_id": self.local_id(c, "hazop_study", studies[1]),
                                                 "node_number": "2", "name": "Nuovo di C"})["global_uid"]
        c.ok("entita_aggiorna", {"tabella": "hazop_node", "id": self.local_id(c, "hazop_node", nodes[2]),
                                 "dati": {"name": "Cambiato da C"}})
        deeper = self.create(c, "hazop_node", {"study_id": self.local_id(c, "hazop_study", studies[3]),
                                               "node_number": "2", "name": "Scartato"})["global_uid"]
        self.save(c, "lavoro sotto gli studi")

        preview = c.ok("sync_anteprima_pull")
        conflicts = {k["entityGlobalUid"]: k for k in preview["conflitti"]}
        # One conflict per study, naming it and every local item its delete would remove; the
        # changed node has no conflict of its own.
        self.assertEqual(sorted(conflicts), sorted(studies.values()))
        self.assertTrue(all(k["entity"] == "hazop_study" for k in preview["conflitti"]))
        expected = {1: [(nodes[1], "1 \u2014 Nodo 1"), (new_node, "2 \u2014 Nuovo di C")],
                    2: [(nodes[2], "1 \u2014 Cambiato da C")],
                    3: [(nodes[3], "1 \u2014 Nodo 3"), (deeper, "2 \u2014 Scartato")]}
        for n, children in expected.items():
            kind = conflicts[studies[n]]["tipo"]
            self.assertEqual((kind["tipo"], kind["latoElimina"]), ("eliminaVsModifica", "loro"))
            self.assertEqual([(f["entityGlobalUid"], f["etichetta"]) for f in kind["figli"]],
                             [(u, label) for u, label in children])
            self.assertEqual(kind["righeRimosse"], 2 if n != 2 else 1)
        listed = {r["entityGlobalUid"]: r for r in preview["righe"]}
        self.assertTrue(listed[studies[1]]["inConflitto"] and listed[studies[1]]["eliminata"])

        # Unanswered, nothing happens; study 1 kept, study 2 given up, study 3 excluded.
        self.assertEqual(len(c.ok("sync_applica_pull", NO_ANSWERS)["conflitti"]), 3)
        answers = {"risoluzioni": [{"entity": "hazop_study", "entityGlobalUid": studies[1], "lato": "mio"},
                                   {"entity": "hazop_study", "entityGlobalUid": studies[2], "lato": "loro"}],
                   "escludi": [{"entity": "hazop_study", "entityGlobalUid": studies[3]}]}
        result = self.pull(c, answers)
        self.assertEqual(result["versioniRisoluzione"], 1)
        for uid in (studies[1], nodes[1], new_node, studies[3], nodes[3], deeper):
            self.assertIsNotNone(self.local_id(c, "hazop_study" if uid in studies.values() else "hazop_node", uid))
        self.assertIsNone(self.local_id(c, "hazop_study", studies[2]))
        self.assertIsNone(self.local_id(c, "hazop_node", nodes[2]))
        # The removal is on record in the resolution version.
        db = sqlite3.connect(self.files["c"])
        try:
            recorded = db.execute("SELECT a.action FROM audit_log a JOIN version v ON v.version_uid = a.version_uid "
                                  "WHERE v.message = 'Sync conflict resolution' AND a.entity_global_uid = ?",
                                  (nodes[2],)).fetchall()
        finally:
            db.close()
        self.assertEqual(recorded, [("delete",)])
        # The kept subtrees go back to the hub with C's next push.
        pushed = c.ok("sync_push")
        self.assertTrue(pushed["inviato"], pushed)
        hub = self.settle()
        study_uids = {row[0] for row in hub["hazop_study"]}
        node_uids = {row[0] for row in hub["hazop_node"]}
        self.assertEqual(study_uids, {studies[1], studies[3]})
        self.assertEqual(node_uids, {nodes[1], new_node, nodes[3], deeper})

    def test_a_push_the_hub_cannot_apply_names_the_record(self):
        c = self.c
        study = self.create(c, "hazop_study", {"study_id": "HZ-9", "title": "Studio"})
        self.save(c, "studio")
        c.ok("sync_push")
        # The hub lost the study behind the program's back: the node cannot go there.
        with sqlite3.connect(self.path("hub/hub.velmaro")) as db:
            db.execute("PRAGMA foreign_keys = ON")
            db.execute("DELETE FROM hazop_study WHERE global_uid = ?", (study["global_uid"],))
        db.close()
        node = self.create(c, "hazop_node", {"study_id": study["id"], "node_number": "1", "name": "N"})
        self.save(c, "nodo")
        error = c.err("sync_push")
        self.assertEqual((error["key"], error["params"]["entity"], error["params"]["entityGlobalUid"]),
                         ("sync.missing_reference", "hazop_node", node["global_uid"]))
        # Named by its label, without the reference that names nothing.
        self.assertEqual((error["params"]["column"], error["params"]["label"]), ("study_id", "1 — N"))
        # The workstation keeps working: it pulls, saves, and its commits wait.
        self.assertEqual(c.ok("sync_applica_pull", NO_ANSWERS)["conflitti"], [])
        self.create(c, "hazard_category", {"name": "Dopo"})
        self.save(c, "dopo")
        self.assertEqual(c.ok("sync_stato")["commitInAttesa"], 2)
        self.assertEqual(os.listdir(self.path("hub/incoming")), [])

    def test_a_delete_never_removes_on_the_hub_what_the_pusher_never_deleted(self):
        c = self.c
        study = self.create(c, "hazop_study", {"study_id": "HZ-8", "title": "Studio"})
        self.save(c, "studio")
        c.ok("sync_push")
        # A node under the study that this file never received (as an exclusion left it).
        node_uid = "01900000-0000-7000-8000-00000000abcd"
        with sqlite3.connect(self.path("hub/hub.velmaro")) as db:
            hub_study = db.execute("SELECT id FROM hazop_study WHERE global_uid = ?", (study["global_uid"],)).fetchone()
            db.execute("INSERT INTO hazop_node (global_uid, study_id, node_number, name, created_at, updated_at) "
                       "VALUES (?, ?, '1', 'Altrui', '2026-01-01T00:00:00.000000Z', '2026-01-01T00:00:00.000000Z')",
                       (node_uid, hub_study[0]))
        db.close()
        c.ok("entita_elimina", {"tabella": "hazop_study", "id": study["id"]})
        self.save(c, "via lo studio")
        error = c.err("sync_push")
        self.assertEqual((error["key"], error["params"]["entity"], error["params"]["entityGlobalUid"],
                          error["params"]["label"]), ("sync.delete_removes_saved", "hazop_node", node_uid, "1 — Altrui"))
        with sqlite3.connect(self.path("hub/hub.velmaro")) as db:
            self.assertEqual(db.execute("SELECT COUNT(*) FROM hazop_node WHERE global_uid = ?",
                                        (node_uid,)).fetchone()[0], 1)
        db.close()
        self.assertEqual(os.listdir(self.path("hub/incoming")), [])
        # The way out the message offers: a pull, with no package to read, shows the delete
        # against the node, named by its label; keeping the delete deletes the node there too.
        preview = c.ok("sync_anteprima_pull")
        self.assertEqual(preview["pacchetti"], 0)
        self.assertEqual([(k["entity"], k["entityGlobalUid"], k["tipo"]["latoElimina"],
                           [(x["entity"], x["entityGlobalUid"], x["etichetta"]) for x in k["tipo"]["figli"]])
                          for k in preview["conflitti"]],
                         [("hazop_study", study["global_uid"], "mio", [("hazop_node", node_uid, "HZ-8 — Studio — 1")])])
        self.pull(c, {"risoluzioni": [{"entity": "hazop_study", "entityGlobalUid": study["global_uid"],
                                       "lato": "mio"}], "escludi": []})
        self.assertTrue(c.ok("sync_push")["inviato"])
        with sqlite3.connect(self.path("hub/hub.velmaro")) as db:
            for table, uid in (("hazop_study", study["global_uid"]), ("hazop_node", node_uid)):
                self.assertEqual(db.execute(f"SELECT COUNT(*) FROM {table} WHERE global_uid = ?",
                                            (uid,)).fetchone()[0], 0, table)
        db.close()
        self.assertEqual(c.ok("sync_applica_pull", NO_ANSWERS)["conflitti"], [])

    def test_a_delete_that_would_remove_a_comment_names_it_by_its_srs(self):
        c = self.c
        sif = self.create(c, "sif", {"sif_id": "SIF009", "title": "Funzione", "sil_target": 1})
        srs = c.ok("srs_crea_da_sif", {"sifId": sif["id"]})
        self.save(c, "specifica")
        c.ok("sync_push")
        srs_label = c.ok("entita_elenco", {"tabella": "srs", "filtri": {"global_uid": srs["global_uid"]}})[0]
        comment_uid = "01900000-0000-7000-8000-00000000abce"
        with sqlite3.connect(self.path("hub/hub.velmaro")) as db:
            hub_srs = db.execute("SELECT id FROM srs WHERE global_uid = ?", (srs["global_uid"],)).fetchone()
            db.execute("INSERT INTO srs_comment (global_uid, srs_id, comment, created_at, updated_at) "
                       "VALUES (?, ?, 'Altrui', '2026-01-01T00:00:00.000000Z', '2026-01-01T00:00:00.000000Z')",
                       (comment_uid, hub_srs[0]))
        db.close()
        c.ok("entita_elimina", {"tabella": "sif", "id": sif["id"]})
        self.save(c, "via la funzione")
        error = c.err("sync_push")
        self.assertEqual((error["key"], error["params"]["entity"], error["params"]["entityGlobalUid"]),
                         ("sync.delete_removes_saved", "srs_comment", comment_uid))
        self.assertEqual(error["params"]["label"], f'{srs_label["document_number"]} — {srs_label["title"]}')
        # The pull shows the delete against the comment, named by its SRS, which is named by
        # its SIF (both deleted here); taking the other side brings the SIF back with its SRS,
        # and the comment comes from the hub beneath it.
        preview = c.ok("sync_anteprima_pull")
        named = f'SIF009 — Funzione — {srs_label["document_number"]}'
        self.assertEqual([(k["entity"], k["entityGlobalUid"], k["tipo"]["latoElimina"],
                           [(x["entity"], x["entityGlobalUid"], x["etichetta"]) for x in k["tipo"]["figli"]])
                          for k in preview["conflitti"]],
                         [("sif", sif["global_uid"], "mio", [("srs_comment", comment_uid, named)])])
        self.assertEqual([(r["entityGlobalUid"], r["etichetta"], r["eNuova"], r["inConflitto"])
                          for r in preview["righe"] if r["entity"] == "srs_comment"],
                         [(comment_uid, named, True, True)])
        self.pull(c, {"risoluzioni": [{"entity": "sif", "entityGlobalUid": sif["global_uid"], "lato": "loro"}],
                      "escludi": []})
        comment = c.ok("entita_elenco", {"tabella": "srs_comment", "filtri": {"global_uid": comment_uid}})
        self.assertEqual([(x["comment"], x["srs_id"]) for x in comment],
                         [("Altrui", self.local_id(c, "srs", srs["global_uid"]))])
        self.assertTrue(c.ok("sync_push")["inviato"])
        with sqlite3.connect(self.path("hub/hub.velmaro")) as db:
            self.assertEqual(db.execute("SELECT COUNT(*) FROM srs_comment c JOIN srs s ON s.id = c.srs_id JOIN sif f "
                                        "ON f.id = s.sif_id WHERE c.global_uid = ? AND f.global_uid = ?",
                                        (comment_uid, sif["global_uid"])).fetchone()[0], 1)
        db.close()

    def test_excluded_record_keeps_the_other_edit(self):
        a, b, c = self.a, self.b, self.c
        category = self.create(b, "hazard_category", {"name": "Categoria", "description": "prima"})
        uid = category["global_uid"]
        self.save(b, "categoria")
        b.ok("sync_push")
        for ws in (a, c):
            self.pull(ws)
        b.ok("entita_aggiorna", {"tabella": "hazard_category", "id": category["id"], "dati": {"description": "di B"}})
        self.save(b, "descrizione di B")
        b.ok("sync_push")
        # C excludes the record: it stays as it is here, and nothing goes back over B's edit.
        result = self.pull(c, {"risoluzioni": [], "escludi": [{"entity": "hazard_category", "entityGlobalUid": uid}]})
        self.assertEqual((result["righeApplicate"], result["versioniRisoluzione"]), (0, 0))
        c_id = self.local_id(c, "hazard_category", uid)
        self.assertEqual(c.ok("entita_leggi", {"tabella": "hazard_category", "id": c_id})["description"], "prima")
        self.assertEqual(c.ok("sync_stato")["commitInAttesa"], 0)
        self.assertFalse(c.ok("sync_push")["inviato"])
        self.pull(b)
        self.pull(a)
        for ws in (a, b):
            row = ws.ok("entita_leggi", {"tabella": "hazard_category", "id": self.local_id(ws, "hazard_category", uid)})
            self.assertEqual(row["description"], "di B")
        # Later, C changes the record while B changes it again: B sees an ordinary conflict.
        b.ok("entita_aggiorna", {"tabella": "hazard_category", "id": category["id"], "dati": {"description": "B2"}})
        self.save(b, "ancora B")
        c.ok("entita_aggiorna", {"tabella": "hazard_category", "id": c_id, "dati": {"description": "di C"}})
        self.save(c, "descrizione di C")
        self.assertTrue(c.ok("sync_push")["inviato"])
        conflicts = b.ok("sync_anteprima_pull")["conflitti"]
        self.assertEqual(conflicts, [{"entity": "hazard_category", "entityGlobalUid": uid,
                                      "tipo": {"tipo": "campoDiverso", "campo": "description",
                                               "valoreMio": "B2", "valoreLoro": "di C"}}])
        self.pull(b, {"risoluzioni": [{"entity": "hazard_category", "entityGlobalUid": uid, "campo": "description",
                                       "lato": "loro"}], "escludi": []})
        hub = self.settle()
        self.assertEqual([r for r in hub["hazard_category"] if r[0] == uid][0][2], "di C")

    def test_excluded_new_record_named_by_an_incoming_one(self):
        a, b, c = self.a, self.b, self.c
        # B makes two records, each with a new record referring to it: through a key whose
        # delete removes the child, and through one whose delete sets it to NULL.
        study = self.create(b, "hazop_study", {"study_id": "HS-9", "title": "Studio nuovo"})
        node = self.create(b, "hazop_node", {"study_id": study["id"], "node_number": "1", "name": "Nodo nuovo"})
        category = self.create(b, "hazard_category", {"name": "Categoria nuova"})
        hazard = self.create(b, "hazard", {"hazard_id": "HZ009", "title": "Pericolo nuovo", "severity": 2,
                                           "likelihood": 2, "risk_level": "low", "sil_target": 0,
                                           "category_id": category["id"]})
        self.save(b, "nuovi")
        b.ok("sync_push")
        preview = c.ok("sync_anteprima_pull")
        shown = {r["entityGlobalUid"]: r["etichetta"] for r in preview["righe"]}
        before, state = shared_rows(self.files["c"]), c.ok("sync_stato")
        # Excluding the parent alone would leave its child naming a record that is not here:
        # refused, naming both as the preview shows them, before anything is written.
        for parent, child in ((("hazop_study", study), node), (("hazard_category", category), hazard)):
            error = c.err("sync_applica_pull", {"risoluzioni": [], "escludi": [
                {"entity": parent[0], "entityGlobalUid": parent[1]["global_uid"]}]})
            self.assertEqual((error["key"], error["params"]["entity"], error["params"]["entityGlobalUid"],
                              error["params"]["label"], error["params"]["referrer"]),
                             ("sync.exclusion_referenced", parent[0], parent[1]["global_uid"],
                              shown[parent[1]["global_uid"]], shown[child["global_uid"]]))
            self.assertEqual(shared_rows(self.files["c"]), before)
            self.assertEqual(c.ok("sync_stato"), state)
        # The ways out: the category excluded with its hazard stays away from here with it;
        # the study, no longer excluded, arrives with its node.
        self.pull(c, {"risoluzioni": [], "escludi": [
            {"entity": "hazard_category", "entityGlobalUid": category["global_uid"]},
            {"entity": "hazard", "entityGlobalUid": hazard["global_uid"]}]})
        self.assertIsNone(self.local_id(c, "hazard_category", category["global_uid"]))
        self.assertIsNone(self.local_id(c, "hazard", hazard["global_uid"]))
        self.assertIsNotNone(self.local_id(c, "hazop_node", node["global_uid"]))
        # C goes on working and the others take its work.
        self.create(c, "hazard_category", {"name": "Di C"})
        self.save(c, "di C")
        self.assertTrue(c.ok("sync_push")["inviato"])
        for ws in (a, b):
            self.pull(ws)
            names = [r["name"] for r in ws.ok("entita_elenco", {"tabella": "hazard_category"})]
            self.assertIn("Di C", names)

    def test_a_user_id_taken_here_after_its_change_was_excluded(self):
        a, b = self.a, self.b
        user = {"uid": "tecnico", "nome": "Tecnico", "attivo": True, "ruoli": ["team_member"]}
        user_id = a.ok("utente_crea", {"dati": user, "password": PASSWORD})
        self.save(a, "tecnico")
        a.ok("sync_push")
        self.pull(b)
        a.ok("utente_aggiorna", {"id": user_id, "dati": dict(user, uid="tecnico-2")})
        self.save(a, "nuovo id")
        a.ok("sync_push")
        with sqlite3.connect(self.path("hub/hub.velmaro")) as db:
            uid = db.execute("SELECT global_uid FROM user_profile WHERE user_uid = 'tecnico-2'").fetchone()[0]
        db.close()
        # B excludes the change, so it holds the user as "tecnico", and gives "tecnico-2" to a
        # user of its own.
        self.pull(b, {"risoluzioni": [], "escludi": [{"entity": "user_profile", "entityGlobalUid": uid}]})
        mine = b.ok("utente_crea", {"dati": {"uid": "tecnico-2", "nome": "Mio", "attivo": True,
                                             "ruoli": ["team_member"]}, "password": PASSWORD})
        self.save(b, "mio")
        self.assertEqual(b.err("sync_push")["key"], "sync.push_collides")
        # The pull the refusal asks for, with no package to read, meets the hub's user that
        # holds the id, named as the hub holds it; the way out it offers lets B push.
        error = b.err("sync_applica_pull", NO_ANSWERS)
        self.assertEqual((error["key"], error["params"]["entity"], error["params"]["entityGlobalUid"],
                          error["params"]["label"]),
                         ("sync.pull_collides", "user_profile", uid, "tecnico-2 — Tecnico"))
        b.ok("utente_aggiorna", {"id": mine, "dati": {"uid": "tecnico-3", "nome": "Mio", "attivo": True,
                                                      "ruoli": ["team_member"]}})
        self.save(b, "altro id")
        self.pull(b)
        self.assertTrue(b.ok("sync_push")["inviato"])
        self.pull(a)
        self.assertEqual(sorted(r["uid"] for r in a.ok("utenti_elenco")), ["admin", "tecnico-2", "tecnico-3"])

    def test_stale_hub_state_file(self):
        a = self.a
        self.create(a, "hazard_category", {"name": "Uno"})
        self.save(a, "uno")
        revision = a.ok("sync_push")["nuovaRevisione"]
        # The state file one revision behind the hub database, as a failed write leaves it.
        with open(self.path("hub/hub_state.json"), "w", encoding="utf-8") as f:
            json.dump({"revision": revision - 1, "updated_at": "2026-01-01T00:00:00.000000Z"}, f)
        self.create(a, "hazard_category", {"name": "Due"})
        self.save(a, "due")
        self.assertEqual(a.ok("sync_push")["nuovaRevisione"], revision + 1)
        with open(self.path("hub/hub_state.json"), encoding="utf-8") as f:
            self.assertEqual(json.load(f)["revision"], revision + 1)
        hub = self.settle()
        self.assertEqual(sorted(r[1] for r in hub["hazard_category"] if r[1] in ("Uno", "Due")), ["Due", "Uno"])

    def test_tied_verification_revisions(self):
        a, b, c = self.a, self.b, self.c
        sif = self.create(a, "sif", {"sif_id": "SIF001", "title": "Alta pressione", "sil_target": 2,
                                     "demand_mode": "low"})
        device = self.create(a, "device", {"device_type": "input", "manufacturer": "Acme", "model": "PT",
                                           "sil_capable": 2, "lambda_du": 100, "test_interval": 12})
        self.create(a, "sif_device", {"sif_id": sif["id"], "device_id": device["id"], "subsystem": "input"})
        self.save(a, "sif")
        a.ok("sync_push")
        for ws in (b, c):
            self.pull(ws)
        # B and C each calculate revision 1 of the SIF; both carry the same date (as two
        # saves within one clock tick would), set in the file before the version is saved.
        made = {}
        for name, ws in (("b", b), ("c", c)):
            made[name] = ws.ok("sif_calcola_verifica", {"sifId": self.local_id(ws, "sif", sif["global_uid"])})
            with sqlite3.connect(self.files[name]) as db:
                db.execute("UPDATE sil_verification SET verification_date = '2026-06-01T08:00:00.000000Z' "
                           "WHERE id = ?", (made[name]["verificaId"],))
            db.close()
            made[name] = ws.ok("entita_leggi", {"tabella": "sil_verification",
                                                "id": made[name]["verificaId"]})["global_uid"]
            self.save(ws, "revisione di " + name)
        winner = max(made.values())
        hub = self.settle()
        # One current revision, the same one everywhere: the one with the higher global uid.
        db = sqlite3.connect(self.path("hub/hub.velmaro"))
        try:
            columns = [r[1] for r in db.execute("PRAGMA table_info(sil_verification)")
                       if r[1] not in ("id", "updated_at", "updated_by")]
        finally:
            db.close()
        uid_at, current_at = columns.index("global_uid"), columns.index("is_current")
        self.assertEqual({r[uid_at] for r in hub["sil_verification"] if r[current_at] == 1}, {winner})
        self.assertEqual(len(hub["sil_verification"]), 2)
        # Another round changes nothing anywhere.
        for ws in self.all.values():
            self.assertEqual(ws.ok("sync_applica_pull", NO_ANSWERS)["verificheNormalizzate"], 0)
            self.assertFalse(ws.ok("sync_push")["inviato"])

    def test_clone_of_a_composite_device_changed_apart_from_its_components(self):
        """B sets a composite device's architecture route by hand while it has no component; C
        gives it its first component, which it then follows. The hub holds both changes, a
        state the components do not give. Opening a project brings such a device back to its
        components; a workstation cloned now does so too, as an unsaved change it saves and
        pushes, never as a silent difference from the hub."""
        a, b, c = self.a, self.b, self.c
        composite = self.create(a, "device", {"device_type": "input", "manufacturer": "Acme", "model": "Gruppo",
                                              "is_composite": 1, "lambda_du": 100, "test_interval": 12})
        part = self.create(a, "device", {"device_type": "input", "manufacturer": "Acme", "model": "PT",
                                         "sil_capable": 2, "lambda_du": 100, "test_interval": 12})
        self.save(a, "dispositivi")
        a.ok("sync_push")
        for ws in (b, c):
            self.pull(ws)
        b.ok("entita_aggiorna", {"tabella": "device", "id": self.local_id(b, "device", composite["global_uid"]),
                                 "dati": {"route": "2H"}})
        self.save(b, "via 2H")
        b.ok("sync_push")
        self.create(c, "device_component", {"parent_id": self.local_id(c, "device", composite["global_uid"]),
                                            "device_id": self.local_id(c, "device", part["global_uid"])})
        self.save(c, "componente")
        self.pull(c)
        c.ok("sync_push")
        route = "SELECT route FROM device WHERE global_uid = ?"
        with sqlite3.connect(self.path("hub/hub.velmaro")) as db:
            self.assertEqual(db.execute(route, (composite["global_uid"],)).fetchone(), ("2H",))
        db.close()
        d = VlmCmd(self.path("config-d"))
        try:
            d.ok("sync_clona", {"cartella": self.path("hub"), "destinazione": self.path("d")})
            d.ok("accedi", {"uid": "admin", "password": PASSWORD})
            self.assertEqual(d.ok("sync_stato")["modificheNonSalvate"], 1)
            self.files["d"], self.all["d"] = self.path("d.velmaro"), d
            self.save(d, "normalizzazione")
            self.assertTrue(d.ok("sync_push")["inviato"])
            hub = self.settle()
        finally:
            self.assertEqual(d.close(), 0)
        with sqlite3.connect(self.path("hub/hub.velmaro")) as db:
            self.assertEqual(db.execute(route, (composite["global_uid"],)).fetchone(), ("1H",))
        db.close()
        self.assertEqual(len(hub["device_component"]), 1)

if __name__ == "__main__":
    unittest.main()
