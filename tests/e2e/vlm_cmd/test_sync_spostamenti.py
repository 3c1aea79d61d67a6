"""Three workstations on one hub through vlm-cmd: a record moved beneath a parent that another
workstation deleted, on two relations of the schema (a HAZOP node with its worksheet entry
moved between studies, a LOPA protection layer moved between scenarios).

Both directions: B deletes the parent and pushes while C moves the child into it, or B moves
the child into the parent and pushes while C deletes it. The preview shows one conflict on
the parent naming the moved record. Whichever answer lets the delete stand, the moved record
returns to where it was instead of going with the delete (it, and the work saved beneath it,
exist on both sides); whichever brings the parent back, the move stands. An answer that would
keep the moved record beneath a deleted parent (an exclusion), or one that lets the delete
stand when the place the record came from is deleted too, is refused before anything is
written, with a message naming the record.

Every case ends with every workstation able to save, push and pull new work and every shared
row (the time and author of the last change included) equal on the three workstations and
the hub."""
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from test_sync_matrice import NO_ANSWERS, rows_by_uid  # noqa: E402
from test_sync import published  # noqa: E402
from test_sync_sottoalberi import Round  # noqa: E402

# parent table, child table, the child's reference to its parent, what the child holds beneath it
RELATIONS = {
    "hazop": ("hazop_study", "hazop_node", "study_id", "hazop_entry"),
    "lopa": ("lopa_scenario", "lopa_layer", "scenario_id", None),
}

# (who pushes first, what stands in C's way, the answers C tries in order). An answer is
# (side for the parent's conflict or None, records excluded, the refusal expected or None);
# the last one is accepted. "delete" first: B deleted the parent, C moved the child into it;
# "move" first: B moved the child into the parent, C deleted it. "former": the parent the
# child was moved from is deleted too, by the side that moved it.
REFUSED_EXCLUSION = "sync.moved_beneath_deleted"
CASES = [
    ("delete", "", [("mio", (), None)]),
    ("delete", "", [("loro", (), None)]),
    ("delete", "", [("loro", ("moved",), REFUSED_EXCLUSION), ("loro", (), None)]),
    ("delete", "", [(None, ("parent",), None)]),
    ("delete", "former", [("loro", (), "sync.moved_no_return"), ("mio", (), None)]),
    ("move", "", [("mio", (), None)]),
    ("move", "", [("loro", (), None)]),
    ("move", "", [("mio", ("moved",), REFUSED_EXCLUSION), ("mio", (), None)]),
    ("move", "", [(None, ("parent",), "sync.exclusion_orphans"), ("mio", (), None)]),
    ("move", "former", [("mio", (), "sync.moved_no_return"), ("loro", (), None)]),
]


class MovesAgainstDeletes(Round):
    def setUp(self):
        super().setUp()
        a = self.vlm
        published(self, a)
        self.uid = {}
        for name, (parent, child, column, beneath) in RELATIONS.items():
            uid = self.uid[name] = {}
            for p in (1, 2):
                if parent == "hazop_study":
                    made = a.ok("entita_crea", {"tabella": parent, "dati": {"study_id": f"HS-00{p}",
                                                                           "title": f"Studio {p}"}})
                else:
                    made = a.ok("entita_crea", {"tabella": parent, "dati": {
                        "scenario_id": f"SC-00{p}", "title": f"Scenario {p}", "initiating_event_frequency": 0.1,
                        "severity": 3, "target_frequency": 0.0001}})
                uid[f"p{p}"] = made["global_uid"]
                # Two children under the first parent (the second one moves), one under the second.
                for n in ((1, 2) if p == 1 else (3,)):
                    if child == "hazop_node":
                        row = a.ok("entita_crea", {"tabella": child, "dati": {
                            column: made["id"], "node_number": str(n), "name": f"Nodo {n}"}})
                        entry = a.ok("entita_crea", {"tabella": beneath, "dati": {
                            "node_id": row["id"], "parameter": "flow", "guide_word": "no",
                            "deviation": f"Deviazione {n}"}})
                        uid[f"beneath{n}"] = entry["global_uid"]
                    else:
                        row = a.ok("entita_crea", {"tabella": child, "dati": {
                            column: made["id"], "layer_type": "bpcs", "description": f"Strato {n}", "pfd": 0.1}})
                    uid[f"c{n}"] = row["global_uid"]
        a.ok("versione_salva", {"messaggio": "struttura"})
        a.ok("sync_push")
        self.build(self.path("impianto.velmaro"))

    def move(self, ws, relation):
        parent, child, column, _ = RELATIONS[relation]
        uid = self.uid[relation]
        ws.ok("entita_aggiorna", {"tabella": child, "id": self.local_id(ws, child, uid["c2"]),
                                  "dati": {column: self.local_id(ws, parent, uid["p2"])}})

    def delete(self, ws, relation, which):
        parent = RELATIONS[relation][0]
        ws.ok("entita_elimina", {"tabella": parent, "id": self.local_id(ws, parent, self.uid[relation][which])})

    def new_work(self, folder, relation):
        """Each workstation in turn pulls, saves a new record and pushes; all end equal."""
        parent = RELATIONS[relation][0]
        made = []
        for name in ("a", "b", "c"):
            ws = self.ws[name]
            self.assertEqual(ws.ok("sync_applica_pull", NO_ANSWERS)["conflitti"], [])
            dati = ({"study_id": f"HS-{name}", "title": f"Nuovo di {name}"} if parent == "hazop_study" else
                    {"scenario_id": f"SC-{name}", "title": f"Nuovo di {name}", "initiating_event_frequency": 0.1,
                     "severity": 2, "target_frequency": 0.001})
            made.append(ws.ok("entita_crea", {"tabella": parent, "dati": dati})["global_uid"])
            ws.ok("versione_salva", {"messaggio": "nuovo lavoro di " + name})
            self.assertTrue(ws.ok("sync_push")["inviato"])
        self.settle([self.ws["a"], self.ws["b"], self.ws["c"]])
        hub = self.assert_equal_everywhere(folder)
        for uid in made:
            self.assertIn((parent, uid), hub)

    def run_case(self, n, relation, first, former, attempts):
        parent, child, column, beneath = RELATIONS[relation]
        uid = self.uid[relation]
        folder = self.open_case(n)
        a, b, c = self.ws["a"], self.ws["b"], self.ws["c"]
        if first == "delete":
            self.delete(b, relation, "p2")
            b.ok("versione_salva", {"messaggio": "via"})
            self.assertTrue(b.ok("sync_push")["inviato"])
            self.move(c, relation)
            c.ok("versione_salva", {"messaggio": "spostato"})
            if former:
                self.delete(c, relation, "p1")
                c.ok("versione_salva", {"messaggio": "via il primo"})
        else:
            self.move(b, relation)
            b.ok("versione_salva", {"messaggio": "spostato"})
            if former:
                self.delete(b, relation, "p1")
                b.ok("versione_salva", {"messaggio": "via il primo"})
            self.assertTrue(b.ok("sync_push")["inviato"])
            self.delete(c, relation, "p2")
            c.ok("versione_salva", {"messaggio": "via"})
        preview = c.ok("sync_anteprima_pull")
        conflicts = preview["conflitti"]
        self.assertEqual([(k["entity"], k["entityGlobalUid"], k["tipo"]["tipo"], k["tipo"]["latoElimina"])
                          for k in conflicts],
                         [(parent, uid["p2"], "eliminaVsModifica", "loro" if first == "delete" else "mio")])
        moved = conflicts[0]["tipo"]["spostati"]
        self.assertEqual([(x["entity"], x["entityGlobalUid"]) for x in moved], [(child, uid["c2"])])
        self.assertTrue(moved[0]["etichetta"])
        # The moved record is no part of what the delete removes.
        self.assertNotIn(uid["c2"], [x["entityGlobalUid"] for x in conflicts[0]["tipo"].get("figli", [])])
        c_file = os.path.join(folder, "c.velmaro")
        records = {"moved": (child, uid["c2"]), "parent": (parent, uid["p2"])}
        for side, excluded, refusal in attempts:
            args = {"risoluzioni": [] if side is None else [
                {"entity": parent, "entityGlobalUid": uid["p2"], "lato": side}],
                "escludi": [{"entity": records[e][0], "entityGlobalUid": records[e][1]} for e in excluded]}
            before, state = rows_by_uid(c_file), c.ok("sync_stato")
            answer = c.call("sync_applica_pull", args)
            if refusal is None:
                self.assertIn("ok", answer, answer)
                self.assertEqual(answer["ok"]["conflitti"], [])
                stands = (side == "loro") == (first == "delete")
                continue
            self.assertEqual(answer.get("err", {}).get("key"), refusal, answer)
            params = answer["err"]["params"]
            named = records["parent"] if refusal == "sync.exclusion_orphans" else records["moved"]
            self.assertEqual((params["entity"], params["entityGlobalUid"]), named)
            if named == records["moved"]:
                self.assertEqual(params["label"], moved[0]["etichetta"])
                self.assertTrue(params["parent"])
            # Refused before anything was written.
            self.assertEqual(rows_by_uid(c_file), before)
            self.assertEqual(c.ok("sync_stato"), state)
        if c.ok("sync_stato")["modificheNonSalvate"]:
            c.ok("versione_salva", {"messaggio": "normalizzazione"})
        pushed = c.call("sync_push")
        self.assertIn("ok", pushed, pushed)
        self.settle([a, b, c])
        hub = self.assert_equal_everywhere(folder)
        # The moved record and the work beneath it are never lost.
        self.assertIn((child, uid["c2"]), hub)
        if beneath:
            self.assertEqual(hub[(beneath, uid["beneath2"])]["node_id"], uid["c2"])
        if stands:
            # The delete stands: the record is back where it was.
            self.assertNotIn((parent, uid["p2"]), hub)
            self.assertNotIn((child, uid["c3"]), hub)
            self.assertEqual(hub[(child, uid["c2"])][column], uid["p1"])
        else:
            # The parent is back with everything beneath it, the moved record among it.
            self.assertIn((parent, uid["p2"]), hub)
            self.assertEqual(hub[(child, uid["c3"])][column], uid["p2"])
            self.assertEqual(hub[(child, uid["c2"])][column], uid["p2"])
        self.assertEqual((parent, uid["p1"]) in hub, not former)
        self.new_work(folder, relation)
        shutil.rmtree(folder, ignore_errors=True)

    def test_moves_against_deletes(self):
        n = 0
        for relation in RELATIONS:
            for first, former, attempts in CASES:
                n += 1
                with self.subTest(relation=relation, first=first, former=former, attempts=attempts):
                    self.run_case(n, relation, first, former, attempts)


if __name__ == "__main__":
    unittest.main()
