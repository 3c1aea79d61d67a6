"""Three workstations on one hub through vlm-cmd, around a HAZOP study deleted on one of them
while another saved work beneath it.

Exclusions: C deletes the study while B's accepted work beneath it (a node or a worksheet
entry changed, deleted or created) waits on the hub. Excluding that record, whichever the
answer for the study, is refused with a message naming the record and changes nothing; the
pull answered without the exclusion then ends the round with nothing accepted lost but by
C's answer.

References: on the example project, every reference of the schema that a delete sets to
NULL (found from the schema) to a record deleted on one workstation while another changed
it, under both answers and in both directions. A record brought back by an answer comes back
with the references the delete cleared, everywhere; a delete kept clears them everywhere.

Every case ends with every workstation able to pull and push and every shared row (the
time and author of the last change included) equal on the three workstations and the hub."""
import os
import shutil
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, VlmCmd  # noqa: E402
from test_sync import PASSWORD, published  # noqa: E402
from test_sync_matrice import Matrix, rows_by_uid  # noqa: E402

# What B saves beneath the study besides renaming node 1; C then excludes the record it touched
# (node 2 or its entry, or the record B made), a node at depth one, an entry at depth two.
ACTIONS = ["node_update", "node_delete", "node_create", "entry_update", "entry_delete", "entry_create"]
ANSWERS = ["mine", "theirs"]


class Round(CaseWithFolder):
    """Three workstations cloned once from a hub; each case works on a copy of them."""

    open_case = Matrix.open_case
    local_id = Matrix.local_id
    settle = Matrix.settle

    def build(self, project):
        """Moves the published project and its hub into the set-up and clones B and C from it."""
        self.base = self.path("base")
        os.makedirs(self.base)
        shutil.move(project, os.path.join(self.base, "a.velmaro"))
        shutil.move(self.path("hub"), os.path.join(self.base, "hub"))
        for name in ("b", "c"):
            self.vlm.ok("sync_clona", {"cartella": os.path.join(self.base, "hub"),
                                       "destinazione": os.path.join(self.base, name)})
        self.ws = {"a": self.vlm, "b": VlmCmd(self.path("config-b")), "c": VlmCmd(self.path("config-c"))}

    def tearDown(self):
        for name in ("b", "c"):
            self.assertEqual(self.ws[name].close(), 0)
        super().tearDown()

    def assert_equal_everywhere(self, folder):
        """The hub and the three files hold the same rows, stamps included; returns the hub's."""
        hub = rows_by_uid(os.path.join(folder, "hub", "hub.velmaro"))
        for name in ("a", "b", "c"):
            rows = rows_by_uid(os.path.join(folder, name + ".velmaro"))
            self.assertEqual(sorted(rows), sorted(hub), name)
            for k in hub:
                self.assertEqual(rows[k], hub[k], f"{name}: {k}")
        return hub


class ExclusionsBeneathADeletedStudy(Round):
    def setUp(self):
        super().setUp()

        a = self.vlm
        published(self, a)
        study = a.ok("entita_crea", {"tabella": "hazop_study", "dati": {"study_id": "HS-001", "title": "Studio"}})
        self.uid = {"study": study["global_uid"]}
        for n in (1, 2):
            node = a.ok("entita_crea", {"tabella": "hazop_node", "dati": {
                "study_id": study["id"], "node_number": str(n), "name": f"Nodo {n}"}})
            entry = a.ok("entita_crea", {"tabella": "hazop_entry", "dati": {
                "node_id": node["id"], "parameter": "flow", "guide_word": "no", "deviation": f"Deviazione {n}"}})
            self.uid[f"n{n}"], self.uid[f"e{n}"] = node["global_uid"], entry["global_uid"]
        a.ok("versione_salva", {"messaggio": "studio"})
        a.ok("sync_push")
        self.build(self.path("impianto.velmaro"))

    def b_works(self, b, action):
        """B renames node 1 and does `action` beneath the study; returns the record touched,
        its label text and the check that B's work holds in a set of rows."""
        uid = self.uid
        b.ok("entita_aggiorna", {"tabella": "hazop_node", "id": self.local_id(b, "hazop_node", uid["n1"]),
                                 "dati": {"name": "Nodo 1 di B"}})
        node2 = self.local_id(b, "hazop_node", uid["n2"])
        entry2 = self.local_id(b, "hazop_entry", uid["e2"])
        table = "hazop_entry" if action.startswith("entry") else "hazop_node"
        touched, text = uid["e2"] if table == "hazop_entry" else uid["n2"], None
        if action == "node_update":
            b.ok("entita_aggiorna", {"tabella": "hazop_node", "id": node2, "dati": {"name": "Nodo 2 di B"}})
            text = "Nodo 2 di B"
        elif action == "entry_update":
            b.ok("entita_aggiorna", {"tabella": "hazop_entry", "id": entry2, "dati": {"deviation": "Deviazione di B"}})
            text = "Deviazione di B"
        elif action == "node_delete":
            b.ok("entita_elimina", {"tabella": "hazop_node", "id": node2})
            text = "Nodo 2"
        elif action == "entry_delete":
            b.ok("entita_elimina", {"tabella": "hazop_entry", "id": entry2})
            text = "Deviazione 2"
        elif action == "node_create":
            touched = b.ok("entita_crea", {"tabella": "hazop_node", "dati": {
                "study_id": self.local_id(b, "hazop_study", uid["study"]), "node_number": "3",
                "name": "Nodo 3 di B"}})["global_uid"]
            text = "Nodo 3 di B"
        elif action == "entry_create":
            touched = b.ok("entita_crea", {"tabella": "hazop_entry", "dati": {
                "node_id": node2, "parameter": "pressure", "guide_word": "more",
                "deviation": "Deviazione nuova di B"}})["global_uid"]
            text = "Deviazione nuova di B"
        b.ok("versione_salva", {"messaggio": action})

        def holds(rows):
            if rows.get(("hazop_node", uid["n1"]), {}).get("name") != "Nodo 1 di B":
                return False
            record = rows.get((table, touched))
            if action.endswith("delete"):
                # A node goes with its entry: no half of the tree comes back.
                return record is None and ("hazop_entry", uid["e2"]) not in rows
            return record is not None and text in (record.get("name"), record.get("deviation"))

        return (table, touched), text, holds

    def run_case(self, n, action, answer):
        folder = self.open_case(n)
        a, b, c = self.ws["a"], self.ws["b"], self.ws["c"]
        excluded, text, b_holds = self.b_works(b, action)
        self.assertIn("ok", b.call("sync_push"))
        c.ok("entita_elimina", {"tabella": "hazop_study", "id": self.local_id(c, "hazop_study", self.uid["study"])})
        c.ok("versione_salva", {"messaggio": "via lo studio"})
        preview = c.ok("sync_anteprima_pull")
        self.assertEqual([(k["entity"], k["entityGlobalUid"], k["tipo"]["tipo"], k["tipo"]["latoElimina"])
                          for k in preview["conflitti"]],
                         [("hazop_study", self.uid["study"], "eliminaVsModifica", "mio")])
        side = {"entity": "hazop_study", "entityGlobalUid": self.uid["study"],
                "lato": "mio" if answer == "mine" else "loro"}
        c_file = os.path.join(folder, "c.velmaro")
        before, state = rows_by_uid(c_file), c.ok("sync_stato")
        refused = c.call("sync_applica_pull", {"risoluzioni": [side], "escludi": [
            {"entity": excluded[0], "entityGlobalUid": excluded[1]}]})
        self.assertIn("err", refused, refused)
        error = refused["err"]
        self.assertEqual(error["key"], "sync.exclusion_beneath_deleted")
        self.assertEqual((error["params"]["entity"], error["params"]["entityGlobalUid"]), excluded)
        # Named as the preview names it, through the study it lies in, never by a bare uid.
        shown = [r["etichetta"] for r in preview["righe"] if (r["entity"], r["entityGlobalUid"]) == excluded]
        self.assertEqual([error["params"]["label"]], shown)
        self.assertIn(text if excluded[0] == "hazop_entry" else "HS-001", error["params"]["label"])
        self.assertIn("HS-001", error["params"]["parent"])
        self.assertIn("HS-001", error["params"]["parent"])
        # Refused before anything was written.
        self.assertEqual(rows_by_uid(c_file), before)
        self.assertEqual(c.ok("sync_stato"), state)
        result = c.ok("sync_applica_pull", {"risoluzioni": [side], "escludi": []})
        self.assertEqual(result["conflitti"], [])
        self.assertIn("ok", c.call("sync_push"))
        self.settle([a, b, c])
        hub = self.assert_equal_everywhere(folder)
        if answer == "theirs":
            self.assertTrue(b_holds(hub), "B's accepted work lost")
            self.assertIn(("hazop_study", self.uid["study"]), hub)
        else:
            # Keeping the delete was C's answer: the study goes with everything beneath it.
            self.assertFalse([k for k in hub if k[0] in ("hazop_study", "hazop_node", "hazop_entry")])
        shutil.rmtree(folder, ignore_errors=True)

    def test_exclusions_beneath_a_study_deleted_here(self):
        n = 0
        for action in ACTIONS:
            for answer in ANSWERS:
                n += 1
                with self.subTest(action=action, answer=answer):
                    self.run_case(n, action, answer)


def cleared_on_delete(path):
    """The references between shared tables whose delete sets them to NULL, from the schema:
    (child table, column, parent table)."""
    db = sqlite3.connect(path)
    try:
        tables = [r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")]
        shared = {t for t in tables if any(r[1] == "global_uid" for r in db.execute(f'PRAGMA table_info("{t}")'))}
        return sorted((t, r[3], r[2]) for t in sorted(shared) for r in db.execute(f'PRAGMA foreign_key_list("{t}")')
                      if r[6] == "SET NULL" and r[2] in shared)
    finally:
        db.close()


INITIAL = "Avvio-esempio-7"

# A text each parent table can take, to change a record: the first of these columns it has.
TEXT_COLUMNS = ["title", "name", "description", "cause_description", "deviation"]


class ReferencesClearedOnDelete(Round):
    def setUp(self):
        super().setUp()
        self.vlm.close()
        self.vlm = a = VlmCmd(self.config, {"VLM_INITIAL_ADMIN_PASSWORD": INITIAL})
        a.ok("progetto_crea_esempio", {"percorso": self.path("esempio"), "lingua": "en"})
        a.ok("accedi", {"uid": "admin", "password": INITIAL})
        a.ok("cambia_password", {"attuale": INITIAL, "nuova": PASSWORD})
        a.ok("versione_salva", {"messaggio": "inizio"})
        a.ok("sync_pubblica", {"cartella": self.path("hub")})
        self.build(self.path("esempio.velmaro"))
        path = os.path.join(self.base, "a.velmaro")
        rows = rows_by_uid(path)
        # One reference of each relation, as the example holds it: (child, uid, column) -> parent.
        self.references = {}
        for child, column, parent in cleared_on_delete(path):
            if parent == "user_profile":
                continue  # the program deletes no user (they are deactivated): nothing clears these
            held = sorted(k[1] for k, r in rows.items() if k[0] == child and r[column] is not None)
            self.assertTrue(held, f"the example holds no {child}.{column}")
            self.references[(child, held[0], column)] = (parent, rows[(child, held[0])][column])
        db = sqlite3.connect(path)
        self.columns = {t: [r[1] for r in db.execute(f'PRAGMA table_info("{t}")')] for t in
                        {p for p, _ in self.references.values()}}
        db.close()

    def parents(self):
        return sorted(set(self.references.values()))

    def delete_parents(self, ws):
        """Deletes every record referred to; one still in use (a device of a SIF) is deleted
        once the records using it are gone."""
        left = self.parents()
        while left:
            refused = []
            for table, uid in left:
                rowid = self.local_id(ws, table, uid)
                if rowid is None:
                    continue  # it went with a record deleted before it
                answer = ws.call("entita_elimina", {"tabella": table, "id": rowid})
                if "err" in answer:
                    refused.append((table, uid))
            self.assertLess(len(refused), len(left), refused)
            left = refused
        ws.ok("versione_salva", {"messaggio": "eliminazioni"})

    def change_parents(self, ws):
        for table, uid in self.parents():
            column = next(c for c in TEXT_COLUMNS if c in self.columns[table])
            row = ws.ok("entita_elenco", {"tabella": table, "filtri": {"global_uid": uid}})[0]
            ws.ok("entita_aggiorna", {"tabella": table, "id": row["id"], "dati": {column: row[column] + " (changed)"}})
        ws.ok("versione_salva", {"messaggio": "modifiche"})

    def run_case(self, n, deleted_here, answer):
        folder = self.open_case(n)
        a, b, c = self.ws["a"], self.ws["b"], self.ws["c"]
        # No user can be deleted, so references to users are never cleared by a delete.
        self.assertEqual(a.err("entita_elimina", {"tabella": "user_profile", "id": 1})["key"], "db.unknown_entity")
        if deleted_here:
            self.change_parents(b)
            self.assertIn("ok", b.call("sync_push"))
            self.delete_parents(c)
        else:
            self.delete_parents(b)
            self.assertIn("ok", b.call("sync_push"))
            self.change_parents(c)
        conflicts = c.ok("sync_anteprima_pull")["conflitti"]
        self.assertTrue(conflicts)
        answers = []
        for k in conflicts:
            x = {"entity": k["entity"], "entityGlobalUid": k["entityGlobalUid"], "lato": answer}
            if k["tipo"]["tipo"] == "campoDiverso":
                x["campo"] = k["tipo"]["campo"]
            answers.append(x)
        self.assertEqual(c.ok("sync_applica_pull", {"risoluzioni": answers, "escludi": []})["conflitti"], [])
        if c.ok("sync_stato")["modificheNonSalvate"]:
            c.ok("versione_salva", {"messaggio": "normalizzazione"})
        self.assertIn("ok", c.call("sync_push"))
        self.settle([a, b, c])
        hub = self.assert_equal_everywhere(folder)
        # Brought back: by taking theirs for a delete made here, by keeping mine for one made there.
        back = (answer == "loro") == deleted_here
        for (child, uid, column), (parent, parent_uid) in self.references.items():
            if (child, uid) not in hub:
                continue
            with self.subTest(relation=f"{child}.{column}"):
                if back:
                    self.assertIn((parent, parent_uid), hub)
                    self.assertEqual(hub[(child, uid)][column], parent_uid)
                else:
                    self.assertNotIn((parent, parent_uid), hub)
                    self.assertIsNone(hub[(child, uid)][column])
        shutil.rmtree(folder, ignore_errors=True)

    def test_every_reference_cleared_on_delete(self):
        covered = {(child, column) for child, _, column in self.references}
        # The four named by the users who met the fault are among those found.
        for relation in [("lopa_scenario", "hazop_entry_id"), ("lopa_layer", "linked_sif_id"),
                         ("modification_request", "sif_id"), ("sif", "ce_matrix_id")]:
            self.assertIn(relation, covered)
        n = 0
        for deleted_here in (True, False):
            for answer in ("loro", "mio"):
                n += 1
                with self.subTest(deleted_here=deleted_here, answer=answer):
                    self.run_case(n, deleted_here, answer)

if __name__ == "__main__":
    unittest.main()
