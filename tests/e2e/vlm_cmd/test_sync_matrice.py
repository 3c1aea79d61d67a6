"""Every kind of change on one workstation against every kind on another, a HAZOP study and
its node on a hub shared by three workstations, under each way of answering a pull: keep
mine, take theirs, exclude. X saves and pushes first; Y saves, pulls with its answers and
pushes; then everyone pulls and pushes until nothing moves. Every case ends with every
workstation able to pull and push, X's accepted work kept unless Y chose otherwise in a
conflict, Y's own changes kept where they met no conflict, and every shared row (the time
and author of the last change included) equal on the three workstations and the hub, except
the records Y excluded, on Y."""
import os
import shutil
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, VlmCmd, in_parte  # noqa: E402
from test_sync import PASSWORD, published  # noqa: E402

NO_ANSWERS = {"risoluzioni": [], "escludi": []}
KINDS = ["none", "parent_update", "parent_update_same", "parent_delete", "parent_create_same",
         "child_create", "child_update", "child_delete"]
MODES = ["mine", "theirs", "exclude"]
# The cases are dealt out among the ctest tests of this file (VLM_E2E_PARTE).
CASI_DIVISI = True


def rows_by_uid(path):
    """Every row of the tables with a global uid, keyed by (table, uid): its columns but the
    local id, references as the referenced rows' global uids."""
    db = sqlite3.connect(path)
    try:
        tables = [r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")]
        columns = {t: [r[1] for r in db.execute(f'PRAGMA table_info("{t}")')] for t in tables}
        out = {}
        for t in tables:
            if "global_uid" not in columns[t]:
                continue
            keys = {r[3]: r[2] for r in db.execute(f'PRAGMA foreign_key_list("{t}")')}
            names = [c for c in columns[t] if c != "id"]
            select = []
            for c in names:
                parent = keys.get(c)
                if parent and "global_uid" in columns.get(parent, []):
                    select.append(f'(SELECT p.global_uid FROM "{parent}" p WHERE p.id = t."{c}")')
                else:
                    select.append(f't."{c}"')
            for row in db.execute(f'SELECT {", ".join(select)} FROM "{t}" t'):
                record = dict(zip(names, row))
                out[(t, record["global_uid"])] = record
        return out
    finally:
        db.close()


class Matrix(CaseWithFolder):
    def setUp(self):
        super().setUp()
        published(self, self.vlm)
        a = self.vlm
        study = a.ok("entita_crea", {"tabella": "hazop_study", "dati": {"study_id": "HS-001", "title": "Studio"}})
        node = a.ok("entita_crea", {"tabella": "hazop_node", "dati": {"study_id": study["id"], "node_number": "1",
                                                                      "name": "Nodo"}})
        self.study, self.node = study["global_uid"], node["global_uid"]
        a.ok("versione_salva", {"messaggio": "studio"})
        a.ok("sync_push")
        self.base = self.path("base")
        os.makedirs(self.base)
        shutil.move(self.path("impianto.velmaro"), os.path.join(self.base, "a.velmaro"))
        shutil.move(self.path("hub"), os.path.join(self.base, "hub"))
        for name in ("b", "c"):
            a.ok("sync_clona", {"cartella": os.path.join(self.base, "hub"),
                                "destinazione": os.path.join(self.base, name)})
        self.ws = {"a": a, "b": VlmCmd(self.path("config-b")), "c": VlmCmd(self.path("config-c"))}

    def tearDown(self):
        for name in ("b", "c"):
            self.assertEqual(self.ws[name].close(), 0)
        super().tearDown()

    # -- one case -------------------------------------------------------------------------
    def open_case(self, n):
        """A fresh copy of the built set-up, each file linked to the copy of the hub."""
        folder = self.path(f"case-{n}")
        shutil.copytree(self.base, folder)
        hub = os.path.join(folder, "hub")
        for name, ws in self.ws.items():
            path = os.path.join(folder, name + ".velmaro")
            with sqlite3.connect(path) as db:
                db.execute("UPDATE hub_sync_state SET hub_folder = ?", (hub,))
            db.close()
            ws.ok("progetto_apri", {"percorso": path})
            ws.ok("accedi", {"uid": "admin", "password": PASSWORD})
        return folder

    def local_id(self, ws, table, uid):
        rows = ws.ok("entita_elenco", {"tabella": table, "filtri": {"global_uid": uid}})
        return rows[0]["id"] if rows else None

    def change(self, ws, kind, who):
        """Makes and saves one kind of change; returns the uid of what it created."""
        study_id = self.local_id(ws, "hazop_study", self.study)
        node_id = self.local_id(ws, "hazop_node", self.node)
        made = None
        if kind == "none":
            return None
        if kind == "parent_update":
            ws.ok("entita_aggiorna", {"tabella": "hazop_study", "id": study_id, "dati": {"title": "Titolo di " + who}})
        elif kind == "parent_update_same":
            ws.ok("entita_aggiorna", {"tabella": "hazop_study", "id": study_id, "dati": {"title": "Titolo comune"}})
        elif kind == "parent_delete":
            ws.ok("entita_elimina", {"tabella": "hazop_study", "id": study_id})
        elif kind == "parent_create_same":
            made = ws.ok("entita_crea", {"tabella": "hazop_study",
                                         "dati": {"study_id": "HS-002", "title": "Nuovo di " + who}})["global_uid"]
        elif kind == "child_create":
            made = ws.ok("entita_crea", {"tabella": "hazop_node", "dati": {
                "study_id": study_id, "node_number": "2" if who == "X" else "3", "name": "Nodo di " + who}})["global_uid"]
        elif kind == "child_update":
            ws.ok("entita_aggiorna", {"tabella": "hazop_node", "id": node_id, "dati": {"name": "Nodo di " + who}})
        elif kind == "child_delete":
            ws.ok("entita_elimina", {"tabella": "hazop_node", "id": node_id})
        ws.ok("versione_salva", {"messaggio": kind + " di " + who})
        return made

    def pull_answering(self, ws, mode):
        """Y's pull: every conflict answered one way, or every record in conflict excluded.
        Returns the excluded records and whether there was a conflict."""
        preview = ws.ok("sync_anteprima_pull")
        conflicts = preview["conflitti"]
        side = "mio" if mode == "mine" else "loro"
        answers = []
        for k in conflicts:
            answer = {"entity": k["entity"], "entityGlobalUid": k["entityGlobalUid"], "lato": side}
            if k["tipo"]["tipo"] == "campoDiverso":
                answer["campo"] = k["tipo"]["campo"]
            answers.append(answer)
        excluded = set()
        if mode == "exclude":
            excluded = {(r["entity"], r["entityGlobalUid"]) for r in preview["righe"] if r["inConflitto"]}
            answers = []
        args = {"risoluzioni": answers,
                "escludi": [{"entity": e, "entityGlobalUid": u} for e, u in sorted(excluded)]}
        answer = ws.call("sync_applica_pull", args)
        roots = {(k["entity"], k["entityGlobalUid"]) for k in conflicts
                 if k["tipo"]["tipo"] == "eliminaVsModifica" and k["tipo"]["latoElimina"] == "mio"}
        for _ in range(len(excluded)):
            if "err" not in answer:
                break
            # A record deleted here with the others' saved work beneath it cannot be excluded,
            # nor can a record beneath it: the pull names the record and asks for an answer;
            # taking theirs loses nothing.
            error = answer["err"]
            self.assertIn(error["key"], ("sync.exclusion_orphans", "sync.exclusion_beneath_deleted"), answer)
            record = (error["params"]["entity"], error["params"]["entityGlobalUid"])
            self.assertIn(record, excluded)
            excluded -= roots | {record}
            args = {"risoluzioni": [{"entity": e, "entityGlobalUid": u, "lato": "loro"} for e, u in sorted(roots)],
                    "escludi": [{"entity": e, "entityGlobalUid": u} for e, u in sorted(excluded)]}
            answer = ws.call("sync_applica_pull", args)
        self.assertIn("ok", answer, answer)
        self.assertEqual(answer["ok"]["conflitti"], [])
        return excluded, bool(conflicts)

    def settle(self, order):
        for _ in range(4):
            moved = False
            for ws in order:
                result = ws.ok("sync_applica_pull", NO_ANSWERS)
                self.assertEqual(result["conflitti"], [])
                if ws.ok("sync_stato")["modificheNonSalvate"]:
                    ws.ok("versione_salva", {"messaggio": "normalizzazione"})
                pushed = ws.call("sync_push")
                self.assertIn("ok", pushed, pushed)
                moved = moved or pushed["ok"]["inviato"]
            if not moved:
                break
        for ws in order:
            state = ws.ok("sync_stato")
            self.assertEqual((state["commitInAttesa"], state["modificheNonSalvate"]), (0, 0))
            self.assertEqual(state["revisioneNota"], state["revisioneHub"])

    def effect_holds(self, rows, kind, who, made):
        study = rows.get(("hazop_study", self.study))
        node = rows.get(("hazop_node", self.node))
        if kind == "parent_update":
            return study is not None and study["title"] == "Titolo di " + who
        if kind == "parent_update_same":
            return study is not None and study["title"] == "Titolo comune"
        if kind == "parent_delete":
            return study is None and node is None
        if kind in ("parent_create_same", "child_create"):
            return any(u == made for _, u in rows)
        if kind == "child_update":
            return node is not None and node["name"] == "Nodo di " + who
        if kind == "child_delete":
            return node is None
        return True

    def run_case(self, n, kind_x, kind_y, mode):
        folder = self.open_case(n)
        x, y, z = self.ws["a"], self.ws["b"], self.ws["c"]
        made_x = self.change(x, kind_x, "X")
        self.assertIn("ok", x.call("sync_push"))
        made_y = self.change(y, kind_y, "Y")
        excluded, conflict = self.pull_answering(y, mode)
        pushed = y.call("sync_push")
        self.assertIn("ok", pushed, pushed)
        self.settle([x, y, z])
        hub = rows_by_uid(os.path.join(folder, "hub", "hub.velmaro"))
        for name in ("a", "b", "c"):
            rows = rows_by_uid(os.path.join(folder, name + ".velmaro"))
            skip = excluded if name == "b" else set()
            mine = {k: v for k, v in rows.items() if k not in skip}
            theirs = {k: v for k, v in hub.items() if k not in skip}
            self.assertEqual(sorted(mine), sorted(theirs), name)
            for k in theirs:
                self.assertEqual(mine[k], theirs[k], f"{name}: {k}")
        # X's work was accepted first: it stays unless Y chose otherwise in a conflict; a
        # record X created stays whatever Y excluded.
        if not conflict or mode == "theirs" or (mode == "exclude" and made_x):
            self.assertTrue(self.effect_holds(hub, kind_x, "X", made_x), "X's work lost")
        # Each workstation's own changes that met no conflict (updates and deletes as much as
        # creations) survive the round.
        if not conflict:
            self.assertTrue(self.effect_holds(hub, kind_y, "Y", made_y), "Y's work lost")
        shutil.rmtree(folder, ignore_errors=True)

    def test_matrix(self):
        n = 0
        for kind_x in KINDS:
            for kind_y in KINDS:
                for mode in MODES:
                    n += 1
                    if not in_parte(n):
                        continue
                    with self.subTest(x=kind_x, y=kind_y, mode=mode):
                        self.run_case(n, kind_x, kind_y, mode)


if __name__ == "__main__":
    unittest.main()
