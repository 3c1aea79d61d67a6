"""Histories around moves and deletes on three workstations and a hub through vlm-cmd, each a
named case:

- a record moved beneath a parent deleted elsewhere whose way back is the unique pair that
  this workstation gave to another record since (a document-SIF link, a document-hazard
  link, a program-SIF link, an SRS moved to another SIF): letting the delete stand would put
  the moved record on that pair, so the pull refuses that answer naming the record
  ("sync.pull_collides"), and either way out it offers ends equal; a link moved into a
  document deleted here, whose two changes merged would take the pair of a link that "take
  theirs" on the document brings back: one more question, on the link, under every answer;
- an SRS cross-reference moved, in one version, from an SRS deleted and made again (its SIF is
  its key) onto the new one: the push and the pulls keep it;
- an SRS given up here and made again for its SIF, or for a SIF made one with it, while the
  other side adds a revision beneath the old one: one question on the SRS, as for an SRS
  made on both sides, under every answer;
- a device deleted on one workstation and used on another (in a SIF, or as a component of a
  composite device), which the delete could never meet there: one question, on the device;
- a SIL verification moved into a SIF that the other side deletes, on the example project,
  under every answer and every exclusion.

Every case ends the same way: each workstation in turn pulls, saves new work and pushes, and
every tracked table (the time and author of the last change included) is equal on the three
workstations and the hub."""
import itertools
import os
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import VlmCmd  # noqa: E402
from test_sync import PASSWORD, published  # noqa: E402
from test_sync_forme import Steps  # noqa: E402
from test_sync_matrice import rows_by_uid  # noqa: E402
from test_sync_sottoalberi import INITIAL  # noqa: E402

# The unique pairs a moved record can return onto: table, the column that moves beneath the
# deleted record, the parent table of that column, the other column of the pair and its table.
PAIRS = {
    "document_sif": ("sif_id", "sif", "document_id", "document"),
    "document_hazard": ("hazard_id", "hazard", "document_id", "document"),
    "application_program_sif": ("sif_id", "sif", "application_program_id", "application_program"),
}


class ReturnOntoAPairGivenAway(Steps):
    def setUp(self):
        super().setUp()
        a = self.vlm
        published(self, a)
        uid = self.uid = {}
        crea = self.crea
        for i in (1, 2, 3, 4):
            crea(f"SIF{i}", "sif", {"sif_id": f"SIF00{i}", "title": f"Funzione {i}", "sil_target": 1})
            crea(f"HZ{i}", "hazard", {"hazard_id": f"HZ00{i}", "title": f"Pericolo {i}", "severity": 2,
                                      "likelihood": 2})
        for i in (1, 2):
            crea(f"DOC{i}", "document", {"document_number": f"DOC-00{i}", "title": f"Documento {i}",
                                         "document_type": "other", "revision_date": "2026-01-01"})
            crea(f"AP{i}", "application_program", {"code": f"AP-00{i}", "name": f"Programma {i}", "version": "1"})
        for s in (1, 2):
            crea(f"SRS{s}", "srs", {"sif_id": self.local_id(a, "sif", uid[f"SIF{s}"]), "document_number": f"SRS-00{s}",
                                    "title": f"Specifica {s}", "sil_requirement": 1, "pfd_target": 0.01,
                                    "response_time_requirement": 2.0, "proof_test_interval": 8760})
        # In each table: L4 on (first parent 1, moved parent 2), L1 on (first parent 1, moved parent 1).
        for table, (column, parent, other, other_table) in PAIRS.items():
            first = "DOC1" if other_table == "document" else "AP1"
            moved = "HZ" if parent == "hazard" else "SIF"
            for name, target in (("L4", 2), ("L1", 1)):
                crea(f"{table}:{name}", table, {other: self.local_id(a, other_table, uid[first]),
                                                column: self.local_id(a, parent, uid[f"{moved}{target}"])})
        a.ok("versione_salva", {"messaggio": "struttura"})
        a.ok("sync_push")
        self.build(self.path("impianto.velmaro"))

    def open(self, n):
        self.folder = self.open_case(n)
        self.a, self.b, self.c = self.ws["a"], self.ws["b"], self.ws["c"]

    def give_away(self, ws, table):
        """L4 moves to (second parent, parent 4); L1 takes L4's old pair. Returns the parent
        deleted elsewhere, the moved record and the record that took its pair."""
        if table == "srs":
            # SRS 2 moves to SIF 4, which has none; SIF 2 gets a new SRS.
            self.move(ws, "SRS2", "srs", "sif_id", "SIF4", "sif")
            made = ws.ok("entita_crea", {"tabella": "srs", "dati": {
                "sif_id": self.lid(ws, "SIF2", "sif"), "document_number": "SRS-009", "title": "Nuova specifica",
                "sil_requirement": 1, "pfd_target": 0.01, "response_time_requirement": 2.0,
                "proof_test_interval": 8760}})
            self.uid["SRS9"] = made["global_uid"]
            return ("sif", "SIF4"), ("srs", "SRS2"), ("srs", "SRS9")
        column, parent, other, other_table = PAIRS[table]
        moved = "HZ" if parent == "hazard" else "SIF"
        second = "DOC2" if other_table == "document" else "AP2"
        self.update(ws, f"{table}:L4", table, {other: self.lid(ws, second, other_table),
                                               column: self.lid(ws, f"{moved}4", parent)})
        self.update(ws, f"{table}:L1", table, {column: self.lid(ws, f"{moved}2", parent)})
        return (parent, f"{moved}4"), (table, f"{table}:L4"), (table, f"{table}:L1")

    def run_case(self, n, table, way_out):
        """A gives L4's pair away and moves L4 beneath parent 4; C deletes parent 4 and pushes.
        A's "take theirs" is refused naming L4; A then keeps its own, or frees the pair."""
        self.open(n)
        a, c = self.a, self.c
        deleted, moved, taker = self.give_away(a, table)
        a.ok("versione_salva", {"messaggio": "spostati"})
        self.delete(c, deleted[1], deleted[0])
        self.save_and_push(c, "eliminato")
        preview = a.ok("sync_anteprima_pull")
        conflicts = [(k["entity"], k["entityGlobalUid"], k["tipo"]["tipo"]) for k in preview["conflitti"]]
        self.assertIn((deleted[0], self.uid[deleted[1]], "eliminaVsModifica"), conflicts)
        theirs = {"risoluzioni": [{"entity": k["entity"], "entityGlobalUid": k["entityGlobalUid"], "lato": "loro"}
                                  for k in preview["conflitti"]], "escludi": []}
        path = os.path.join(self.folder, "a.velmaro")
        state = a.ok("sync_stato")
        error = a.err("sync_applica_pull", theirs)
        self.assertEqual((error["key"], error["params"].get("entity"), error["params"].get("entityGlobalUid")),
                         ("sync.pull_collides", moved[0], self.uid[moved[1]]), error)
        self.assertTrue(error["params"]["label"])
        self.assertNotEqual(error["params"]["label"], self.uid[moved[1]][:8])
        self.assertEqual(a.ok("sync_stato"), state)
        # The same after a restart: the refusal is named, never raw.
        a.close()
        a = self.ws["a"] = self.a = self.vlm = VlmCmd(self.config)
        a.ok("progetto_apri", {"percorso": path})
        a.ok("accedi", {"uid": "admin", "password": PASSWORD})
        self.assertEqual(a.err("sync_applica_pull", theirs)["key"], "sync.pull_collides")
        if way_out == "keep":
            self.pull_answering(a, "mio")
        else:
            # The way out the message names: the record of ours leaves the pair; then the
            # delete stands and the moved record returns to it.
            self.delete(a, taker[1], taker[0])
            a.ok("versione_salva", {"messaggio": "coppia liberata"})
            self.pull_answering(a, "loro")
        pushed = a.call("sync_push")
        self.assertIn("ok", pushed, pushed)
        hub = self.ends_well()
        if way_out == "free":
            self.assertNotIn((deleted[0], self.uid[deleted[1]]), hub)
            self.assertIn((moved[0], self.uid[moved[1]]), hub)
        else:
            self.assertIn((deleted[0], self.uid[deleted[1]]), hub)

    def test_moved_record_returning_onto_a_pair_given_away(self):
        n = 0
        for table in ("document_sif", "document_hazard", "application_program_sif", "srs"):
            for way_out in ("keep", "free"):
                n += 1
                with self.subTest(table=table, way_out=way_out):
                    self.run_case(n, table, way_out)

    def test_moved_into_a_document_deleted_here_onto_a_pair_it_brings_back(self):
        """B links DOC2 to HZ3 (M) and everyone has it. C moves L1 into DOC2 and pushes. A
        deletes DOC2, M with it, and gives L1 HZ3. Merged field by field, L1 would be
        (DOC2, HZ3), M's pair, once "take theirs" on DOC2 brings M back: the preview asks about
        L1 too, naming M, and every pair of answers ends equal, never refused."""
        table = "document_hazard"
        n = 0
        for doc_side in ("mio", "loro"):
            for link_side in ("mio", "loro"):
                n += 1
                with self.subTest(document=doc_side, link=link_side):
                    self.open(10 + n)
                    a, b, c = self.a, self.b, self.c
                    m = b.ok("entita_crea", {"tabella": table, "dati": {
                        "document_id": self.lid(b, "DOC2", "document"), "hazard_id": self.lid(b, "HZ3", "hazard")}})
                    self.save_and_push(b, "M")
                    for ws in (a, c):
                        self.assertEqual(ws.ok("sync_applica_pull", {"risoluzioni": [], "escludi": []})["conflitti"],
                                         [])
                    self.update(c, f"{table}:L1", table, {"document_id": self.lid(c, "DOC2", "document")})
                    self.save_and_push(c, "L1 in DOC2")
                    self.delete(a, "DOC2", "document")
                    self.update(a, f"{table}:L1", table, {"hazard_id": self.lid(a, "HZ3", "hazard")})
                    a.ok("versione_salva", {"messaggio": "DOC2 eliminato, L1 su HZ3"})
                    preview = a.ok("sync_anteprima_pull")
                    kinds = {(k["entity"], k["entityGlobalUid"]): k["tipo"] for k in preview["conflitti"]}
                    self.assertEqual(kinds[("document", self.uid["DOC2"])]["tipo"], "eliminaVsModifica")
                    link = kinds[(table, self.uid[f"{table}:L1"])]
                    self.assertEqual((link["tipo"], link["etichettaAltro"]), ("chiaveDoppia", "HZ003 — Pericolo 3"))
                    answers = [{"entity": "document", "entityGlobalUid": self.uid["DOC2"], "lato": doc_side},
                               {"entity": table, "entityGlobalUid": self.uid[f"{table}:L1"], "lato": link_side}]
                    pulled = a.call("sync_applica_pull", {"risoluzioni": answers, "escludi": []})
                    self.assertIn("ok", pulled, pulled)
                    self.assertEqual(pulled["ok"]["conflitti"], [])
                    self.assertIn("ok", a.call("sync_push"))
                    hub = self.ends_well()
                    self.assertEqual((("document", self.uid["DOC2"]) in hub, (table, m["global_uid"]) in hub),
                                     (doc_side == "loro",) * 2)
                    # L1 keeps one side's pair whole; with DOC2 gone, it is back beneath DOC1.
                    pair = hub[(table, self.uid[f"{table}:L1"])]
                    expected = {("mio", "mio"): ("DOC1", "HZ3"), ("mio", "loro"): ("DOC1", "HZ1"),
                                ("loro", "mio"): ("DOC1", "HZ3"), ("loro", "loro"): ("DOC2", "HZ1")}
                    self.assertEqual((pair["document_id"], pair["hazard_id"]),
                                     tuple(self.uid[x] for x in expected[(doc_side, link_side)]))


# (who saves first, C's attempts): an attempt is (side for the SIF's conflict or None, what C
# excludes, the refusal expected or None); the last one is accepted. "move": B moves the
# verification into the SIF and pushes, C deletes the SIF; "delete" the other way round.
VERIFICATION_CASES = [
    ("move", [("mio", (), None)]),
    ("move", [("loro", (), None)]),
    ("move", [(None, ("sif",), "sync.exclusion_orphans"), ("mio", (), None)]),
    ("move", [("mio", ("moved",), "sync.moved_beneath_deleted"), ("mio", (), None)]),
    ("delete", [("mio", (), None)]),
    ("delete", [("loro", (), None)]),
    ("delete", [(None, ("sif",), None)]),
    ("delete", [("loro", ("moved",), "sync.moved_beneath_deleted"), ("loro", (), None)]),
]


class VerificationMovedIntoADeletedSif(Steps):
    """On the example project: the current SIL verification of SIF001 moved into SIF002,
    which the other side deletes."""

    def setUp(self):
        super().setUp()
        self.vlm.close()
        self.vlm = a = VlmCmd(self.config, {"VLM_INITIAL_ADMIN_PASSWORD": INITIAL})
        a.ok("progetto_crea_esempio", {"percorso": self.path("esempio"), "lingua": "en"})
        a.ok("accedi", {"uid": "admin", "password": INITIAL})
        a.ok("cambia_password", {"attuale": INITIAL, "nuova": PASSWORD})
        a.ok("versione_salva", {"messaggio": "inizio"})
        a.ok("sync_pubblica", {"cartella": self.path("hub")})
        sifs = {s["sif_id"]: s for s in a.ok("entita_elenco", {"tabella": "sif"})}
        current = [v for v in a.ok("entita_elenco", {"tabella": "sil_verification"})
                   if v["sif_id"] == sifs["SIF001"]["id"] and v["is_current"] == 1]
        self.assertEqual(len(current), 1)
        self.uid = {"V": current[0]["global_uid"], "SIF1": sifs["SIF001"]["global_uid"],
                    "SIF2": sifs["SIF002"]["global_uid"]}
        self.build(self.path("esempio.velmaro"))

    def move_verification(self, ws, name):
        """No command moves a verification (its SIF is written by the calculation only, and the
        generic update drops it): the move is written into the file as a change to save."""
        self.assertEqual(ws.ok("entita_aggiorna", {"tabella": "sil_verification", "id": self.lid(ws, "V", "sil_verification"),
                                                   "dati": {"sif_id": self.lid(ws, "SIF2", "sif")}})["sif_id"],
                         self.lid(ws, "SIF1", "sif"))
        # The dropped update marked the record changed already: the next save records the move.
        with sqlite3.connect(os.path.join(self.folder, name + ".velmaro")) as db:
            db.execute("UPDATE sil_verification SET sif_id = (SELECT id FROM sif WHERE global_uid = ?) "
                       "WHERE global_uid = ?", (self.uid["SIF2"], self.uid["V"]))
            self.assertEqual(db.execute("SELECT COUNT(*) FROM dirty_entity WHERE entity = 'sil_verification'")
                             .fetchone()[0], 1)
        db.close()

    def run_case(self, n, first, attempts):
        self.folder = self.open_case(n)
        self.a, self.b, self.c = self.ws["a"], self.ws["b"], self.ws["c"]
        b, c = self.b, self.c
        if first == "move":
            self.move_verification(b, "b")
            self.save_and_push(b, "verifica spostata")
            self.delete(c, "SIF2", "sif")
            c.ok("versione_salva", {"messaggio": "via SIF002"})
            deleted_by = "mio"
        else:
            self.delete(b, "SIF2", "sif")
            self.save_and_push(b, "via SIF002")
            self.move_verification(c, "c")
            c.ok("versione_salva", {"messaggio": "verifica spostata"})
            deleted_by = "loro"
        preview = c.ok("sync_anteprima_pull")
        shown = [(k["entity"], k["entityGlobalUid"], k["tipo"]["tipo"], k["tipo"]["latoElimina"],
                  [x["entityGlobalUid"] for x in k["tipo"].get("spostati", [])]) for k in preview["conflitti"]]
        self.assertEqual(shown, [("sif", self.uid["SIF2"], "eliminaVsModifica", deleted_by, [self.uid["V"]])])
        names = {"sif": ("sif", self.uid["SIF2"]), "moved": ("sil_verification", self.uid["V"])}
        for side, excluded, refusal in attempts:
            answers = [] if side is None else [{"entity": "sif", "entityGlobalUid": self.uid["SIF2"], "lato": side}]
            answer = c.call("sync_applica_pull", {"risoluzioni": answers, "escludi": [
                {"entity": names[e][0], "entityGlobalUid": names[e][1]} for e in excluded]})
            if refusal:
                self.assertEqual(answer.get("err", {}).get("key"), refusal, answer)
            else:
                self.assertIn("ok", answer, answer)
                self.assertEqual(answer["ok"]["conflitti"], [])
        kept = attempts[-1][0] == ("mio" if deleted_by == "loro" else "loro") or attempts[-1][0] is None
        if c.ok("sync_stato")["modificheNonSalvate"]:
            c.ok("versione_salva", {"messaggio": "normalizzazione"})
        pushed = c.call("sync_push")
        self.assertIn("ok", pushed, pushed)
        hub = self.ends_well()
        # The SIF the answer kept holds the verification; a delete that stands sends it back.
        if kept:
            self.assertIn(("sif", self.uid["SIF2"]), hub)
            self.assertEqual(hub[("sil_verification", self.uid["V"])]["sif_id"], self.uid["SIF2"])
        else:
            self.assertNotIn(("sif", self.uid["SIF2"]), hub)
            self.assertEqual(hub[("sil_verification", self.uid["V"])]["sif_id"], self.uid["SIF1"])

    def test_a_move_the_generic_update_drops_meets_no_conflict(self):
        """The generic update drops a verification's SIF: B's "move" changes nothing but its
        stamps, so C's delete of SIF002 meets no conflict. Each side then excludes the other's
        change: the record excluded keeps its state on the workstation that excluded it, and
        nothing else differs; every workstation goes on pushing and pulling."""
        self.folder = self.open_case(20)
        self.a, self.b, self.c = self.ws["a"], self.ws["b"], self.ws["c"]
        a, b, c = self.a, self.b, self.c
        self.assertEqual(b.ok("entita_aggiorna", {"tabella": "sil_verification", "id": self.lid(b, "V", "sil_verification"),
                                                  "dati": {"sif_id": self.lid(b, "SIF2", "sif")}})["sif_id"],
                         self.lid(b, "SIF1", "sif"))
        self.save_and_push(b, "verifica")
        self.delete(c, "SIF2", "sif")
        c.ok("versione_salva", {"messaggio": "via SIF002"})
        preview = c.ok("sync_anteprima_pull")
        self.assertEqual(preview["conflitti"], [])
        self.pull_answering(c, "mio", [("sil_verification", self.uid["V"])])
        self.assertIn("ok", c.call("sync_push"))
        self.pull_answering(b, "mio", [("sif", self.uid["SIF2"])])
        self.settle([a, b, c])
        hub = rows_by_uid(os.path.join(self.folder, "hub", "hub.velmaro"))
        self.assertNotIn(("sif", self.uid["SIF2"]), hub)
        self.assertEqual(hub[("sil_verification", self.uid["V"])]["sif_id"], self.uid["SIF1"])
        for name, skip in (("a", set()), ("b", {("sif", self.uid["SIF2"])}), ("c", {("sil_verification", self.uid["V"])})):
            rows = rows_by_uid(os.path.join(self.folder, name + ".velmaro"))
            # What the delete took beneath SIF002 stays on B with it.
            mine = {k: v for k, v in rows.items() if k not in skip and (k in hub or name != "b")}
            self.assertEqual(sorted(mine), sorted(k for k in hub if k not in skip), name)
            for k in mine:
                self.assertEqual(rows[k], hub[k], f"{name}: {k}")

    def test_verification_moved_into_a_sif_deleted_elsewhere(self):
        for n, (first, attempts) in enumerate(VERIFICATION_CASES, 1):
            with self.subTest(first=first, attempts=attempts):
                self.run_case(n, first, attempts)


class KeysPassedAlongAChain(Steps):
    """Three settings whose keys three workstations swap two by two, each a different pair:
    A k1<->k2, B k2<->k3, C k3<->k1. Every later pull meets a chain: each side gave a key the
    other side's swap frees to another record. It is one conflict tying the three settings,
    and either answer keeps one side's swap whole; no key is ever made up."""

    def setUp(self):
        super().setUp()
        a = self.vlm
        published(self, a)
        self.uid = {}
        for k in ("k1", "k2", "k3"):
            self.uid[k] = a.ok("entita_crea", {"tabella": "setting", "dati": {
                "config_type": "general", "key": k, "value": "valore " + k}})["global_uid"]
        a.ok("versione_salva", {"messaggio": "impostazioni"})
        a.ok("sync_push")
        self.build(self.path("impianto.velmaro"))

    def swap(self, ws, x, y):
        """The keys of the settings made as `x` and `y` swapped, through a key of passage."""
        key_x = ws.ok("entita_elenco", {"tabella": "setting", "filtri": {"global_uid": self.uid[x]}})[0]["key"]
        key_y = ws.ok("entita_elenco", {"tabella": "setting", "filtri": {"global_uid": self.uid[y]}})[0]["key"]
        self.update(ws, x, "setting", {"key": "passaggio"})
        self.update(ws, y, "setting", {"key": key_x})
        self.update(ws, x, "setting", {"key": key_y})
        ws.ok("versione_salva", {"messaggio": f"{x} e {y} scambiati"})

    def keys(self, rows):
        return {k: rows[("setting", self.uid[k])]["key"] for k in ("k1", "k2", "k3")}

    def pull_chain(self, ws, side, mine, theirs):
        """The preview shows one conflict tying the three settings; the answer `side` keeps
        `mine` or `theirs` whole."""
        preview = ws.ok("sync_anteprima_pull")
        self.assertEqual(len(preview["conflitti"]), 1, preview["conflitti"])
        k = preview["conflitti"][0]
        self.assertEqual(k["tipo"]["tipo"], "chiaveDoppia")
        self.assertIn(k["entityGlobalUid"], {self.uid[x] for x in ("k1", "k2", "k3")})
        result = ws.call("sync_applica_pull", {"risoluzioni": [
            {"entity": "setting", "entityGlobalUid": k["entityGlobalUid"], "lato": side}], "escludi": []})
        self.assertIn("ok", result, result)
        self.assertEqual(result["ok"]["conflitti"], [])
        held = {x: r["key"] for x in ("k1", "k2", "k3")
                for r in ws.ok("entita_elenco", {"tabella": "setting", "filtri": {"global_uid": self.uid[x]}})}
        self.assertEqual(held, mine if side == "mio" else theirs)
        pushed = ws.call("sync_push")
        self.assertIn("ok", pushed, pushed)

    def test_a_chain_of_swaps_is_one_conflict(self):
        n = 0
        for b_side in ("mio", "loro"):
            for c_side in ("mio", "loro"):
                n += 1
                with self.subTest(b=b_side, c=c_side):
                    self.folder = self.open_case(n)
                    self.a, self.b, self.c = self.ws["a"], self.ws["b"], self.ws["c"]
                    a, b, c = self.a, self.b, self.c
                    self.swap(a, "k1", "k2")
                    self.swap(b, "k2", "k3")
                    self.swap(c, "k3", "k1")
                    self.assertIn("ok", a.call("sync_push"))
                    swapped_a = {"k1": "k2", "k2": "k1", "k3": "k3"}
                    swapped_b = {"k1": "k1", "k2": "k3", "k3": "k2"}
                    swapped_c = {"k1": "k3", "k2": "k2", "k3": "k1"}
                    self.pull_chain(b, b_side, swapped_b, swapped_a)
                    on_hub = swapped_b if b_side == "mio" else swapped_a
                    self.pull_chain(c, c_side, swapped_c, on_hub)
                    hub = self.ends_well()
                    self.assertEqual(self.keys(hub), swapped_c if c_side == "mio" else on_hub)

    def value(self, ws, x):
        return ws.ok("entita_elenco", {"tabella": "setting", "filtri": {"global_uid": self.uid[x]}})[0]["value"]

    def test_a_key_changed_only_there_is_no_chain(self):
        """A swaps k1<->k2 and pushes; B changes only the value of the setting A gave k1. Its
        key is A's under a merge field by field, no other record holds it: no question, and B's
        value stays beside A's key."""
        self.folder = self.open_case(1)
        self.a, self.b, self.c = self.ws["a"], self.ws["b"], self.ws["c"]
        a, b = self.a, self.b
        self.swap(a, "k1", "k2")
        self.assertIn("ok", a.call("sync_push"))
        self.update(b, "k2", "setting", {"value": "valore di b"})
        b.ok("versione_salva", {"messaggio": "valore"})
        self.assertEqual(b.ok("sync_anteprima_pull")["conflitti"], [])
        self.assertEqual(b.ok("sync_applica_pull", {"risoluzioni": [], "escludi": []})["conflitti"], [])
        hub = self.ends_well()
        self.assertEqual(self.keys(hub), {"k1": "k2", "k2": "k1", "k3": "k3"})
        self.assertEqual(hub[("setting", self.uid["k2"])]["value"], "valore di b")

    def test_a_chain_taken_from_the_other_side_holds_what_the_hub_holds(self):
        """C changes k1's value and pushes; A swaps k1<->k2, saved before it pulled C's change,
        so its row of k1 still shows the old value. B swaps k2<->k3 and takes A's chain whole:
        k1, which only the other side changed, takes the hub's state, C's value with A's key,
        and not the image of A's row."""
        self.folder = self.open_case(2)
        self.a, self.b, self.c = self.ws["a"], self.ws["b"], self.ws["c"]
        a, b, c = self.a, self.b, self.c
        self.update(c, "k1", "setting", {"value": "valore di c"})
        c.ok("versione_salva", {"messaggio": "valore"})
        self.assertIn("ok", c.call("sync_push"))
        self.swap(a, "k1", "k2")
        self.assertEqual(a.ok("sync_applica_pull", {"risoluzioni": [], "escludi": []})["conflitti"], [])
        self.assertIn("ok", a.call("sync_push"))
        self.swap(b, "k2", "k3")
        self.pull_chain(b, "loro", {"k1": "k1", "k2": "k3", "k3": "k2"}, {"k1": "k2", "k2": "k1", "k3": "k3"})
        self.assertEqual(self.value(b, "k1"), "valore di c")
        hub = self.ends_well()
        self.assertEqual(self.keys(hub), {"k1": "k2", "k2": "k1", "k3": "k3"})
        self.assertEqual(hub[("setting", self.uid["k1"])]["value"], "valore di c")


class MovedOntoAParentMadeAgain(Steps):
    """A cross-reference of SIF 1's SRS moved to SIF 2's SRS; SIF 1's SRS deleted and made
    again (its SIF is its unique key); the cross-reference moved onto the new one; all in one
    version. Its net change moves it from the deleted SRS to the new one, which can only be
    made once the old one is gone, and the delete's cascade would take it along: the push,
    and the pull of the others, keep it and put it beneath the new SRS."""

    def setUp(self):
        super().setUp()
        a = self.vlm
        published(self, a)
        self.uid = {}
        for n in (1, 2):
            sif = a.ok("entita_crea", {"tabella": "sif", "dati": {"sif_id": f"SIF00{n}", "title": f"SIF {n}",
                                                                  "sil_target": 2}})
            self.uid[f"srs{n}"] = self.srs(a, sif["id"], n)
        srs1 = a.ok("entita_elenco", {"tabella": "srs", "filtri": {"global_uid": self.uid["srs1"]}})[0]
        self.uid["rif"] = a.ok("entita_crea", {"tabella": "srs_cross_reference", "dati": {
            "srs_id": srs1["id"], "reference_type": "pid", "reference_number": "P&ID-1",
            "reference_title": "Schema"}})["global_uid"]
        a.ok("versione_salva", {"messaggio": "SRS"})
        a.ok("sync_push")
        self.build(self.path("impianto.velmaro"))

    @staticmethod
    def srs(ws, sif, n):
        return ws.ok("entita_crea", {"tabella": "srs", "dati": {
            "sif_id": sif, "document_number": f"SRS-{n}", "title": f"SRS {n}", "sil_requirement": 2,
            "pfd_target": 0.001, "response_time_requirement": 1, "proof_test_interval": 1}})["global_uid"]

    def test_moved_through_another_parent_onto_one_made_again(self):
        self.folder = self.open_case(1)
        self.a, self.b, self.c = self.ws["a"], self.ws["b"], self.ws["c"]
        b = self.b
        sif1 = b.ok("entita_elenco", {"tabella": "srs", "filtri": {"global_uid": self.uid["srs1"]}})[0]["sif_id"]
        self.move(b, "rif", "srs_cross_reference", "srs_id", "srs2", "srs")
        self.delete(b, "srs1", "srs")
        self.uid["srs3"] = self.srs(b, sif1, 3)
        self.move(b, "rif", "srs_cross_reference", "srs_id", "srs3", "srs")
        self.save_and_push(b, "SRS rifatta")
        hub = self.ends_well()
        self.assertEqual(hub[("srs_cross_reference", self.uid["rif"])]["srs_id"], self.uid["srs3"])
        self.assertNotIn(("srs", self.uid["srs1"]), hub)


class SrsMadeAgainBesideOneBroughtBack(Steps):
    """A adds a revision to SIF 1's SRS and pushes. C gives that SRS up and makes a new one
    in its place: for SIF 1 itself, or for a new SIF made with SIF 1's C&E matrix after
    deleting SIF 1 (which A changed), so that the pull makes the two SIFs one. "Take theirs"
    on the delete would bring the old SRS back beside the new one, on the key of one SIF:
    the pull asks once, on the SRS, as for an SRS made on both sides. Under every answer the
    SIF has one SRS, under the old SRS's identity, holding the side kept, with A's revision
    beneath it, on every workstation."""

    def setUp(self):
        super().setUp()
        a = self.vlm
        published(self, a)
        self.uid = {}
        matrix = a.ok("entita_crea", {"tabella": "ce_matrix", "dati": {"matrix_id": "CE-01"}})
        self.uid["CE"] = matrix["global_uid"]
        self.uid["SIF1"] = a.ok("entita_crea", {"tabella": "sif", "dati": {
            "sif_id": "SIF001", "title": "SIF 1", "sil_target": 2, "ce_matrix_id": matrix["id"]}})["global_uid"]
        self.uid["SRS1"] = MovedOntoAParentMadeAgain.srs(a, self.lid(a, "SIF1", "sif"), 1)
        a.ok("versione_salva", {"messaggio": "SIF e SRS"})
        a.ok("sync_push")
        self.build(self.path("impianto.velmaro"))

    def history(self, n, new_sif):
        """A's revision (and, with `new_sif`, a change of SIF 1) pushed; C's new SRS saved.
        Returns C's preview and the revision's uid."""
        self.folder = self.open_case(n)
        self.a, self.b, self.c = self.ws["a"], self.ws["b"], self.ws["c"]
        a, c = self.a, self.c
        revision = a.ok("entita_crea", {"tabella": "srs_revision", "dati": {
            "srs_id": self.lid(a, "SRS1", "srs"), "revision_number": "B", "revision_date": "2026-06-06"}})["global_uid"]
        if new_sif:
            self.update(a, "SIF1", "sif", {"title": "SIF uno"})
        self.save_and_push(a, "revisione")
        if new_sif:
            self.delete(c, "SIF1", "sif")
            sif = c.ok("entita_crea", {"tabella": "sif", "dati": {
                "sif_id": "SIF003", "title": "SIF 3", "sil_target": 2, "ce_matrix_id": self.lid(c, "CE", "ce_matrix")}})
            MovedOntoAParentMadeAgain.srs(c, sif["id"], 3)
        else:
            self.delete(c, "SRS1", "srs")
            MovedOntoAParentMadeAgain.srs(c, self.lid(c, "SIF1", "sif"), 3)
        c.ok("versione_salva", {"messaggio": "nuova SRS"})
        return c.ok("sync_anteprima_pull"), revision

    def test_new_srs_for_the_same_sif_or_for_a_sif_made_one_with_it(self):
        n = 0
        for new_sif in (False, True):
            for sif_side, srs_side in itertools.product(("mio", "loro") if new_sif else ("-",), ("mio", "loro")):
                n += 1
                with self.subTest(new_sif=new_sif, sif=sif_side, srs=srs_side):
                    preview, revision = self.history(n, new_sif)
                    questions = {k["entity"]: k for k in preview["conflitti"]}
                    self.assertEqual(sorted(questions), ["sif", "srs"] if new_sif else ["srs"], preview)
                    srs = questions["srs"]
                    self.assertEqual((srs["entityGlobalUid"], srs["tipo"]["tipo"], srs["tipo"]["etichettaMia"]),
                                     (self.uid["SRS1"], "chiaveDoppia", "SRS-3 — SRS 3"))
                    answers = [{"entity": k["entity"], "entityGlobalUid": k["entityGlobalUid"],
                                "lato": sif_side if k["entity"] == "sif" else srs_side} for k in preview["conflitti"]]
                    result = self.c.call("sync_applica_pull", {"risoluzioni": answers, "escludi": []})
                    self.assertIn("ok", result, result)
                    self.assertEqual(result["ok"]["conflitti"], [])
                    hub = self.ends_well()
                    srss = [row for (table, _), row in hub.items() if table == "srs"]
                    self.assertEqual([(r["global_uid"], r["sif_id"], r["title"]) for r in srss],
                                     [(self.uid["SRS1"], self.uid["SIF1"], "SRS 3" if srs_side == "mio" else "SRS 1")])
                    self.assertEqual(hub[("srs_revision", revision)]["srs_id"], self.uid["SRS1"])
                    if new_sif:
                        self.assertEqual(hub[("sif", self.uid["SIF1"])]["title"],
                                         "SIF 3" if sif_side == "mio" else "SIF uno")


class DeviceDeletedThereUsedHere(Steps):
    """A deletes a device no SIF of A's uses and pushes; B, meanwhile, uses it in a SIF or as
    a component of a composite device. A device in use cannot be deleted, so the delete and
    the use never meet on one workstation: B's pull asks once, on the device, naming the
    use. Keeping B's side brings the device back with its use; taking A's removes the use
    with the device. Either way every workstation ends equal."""

    def setUp(self):
        super().setUp()
        a = self.vlm
        published(self, a)
        self.uid = {
            "SIF1": a.ok("entita_crea", {"tabella": "sif", "dati": {
                "sif_id": "SIF001", "title": "SIF 1", "sil_target": 2}})["global_uid"],
            "DEV": a.ok("entita_crea", {"tabella": "device", "dati": {
                "device_type": "input", "manufacturer": "Acme", "model": "PT-1", "sil_capable": 2}})["global_uid"]}
        a.ok("versione_salva", {"messaggio": "SIF e dispositivo"})
        a.ok("sync_push")
        self.build(self.path("impianto.velmaro"))

    def test_use_made_here_of_a_device_deleted_there(self):
        for n, (table, side) in enumerate(itertools.product(("sif_device", "device_component"), ("mio", "loro"))):
            with self.subTest(use=table, side=side):
                self.folder = self.open_case(n + 1)
                self.a, self.b, self.c = self.ws["a"], self.ws["b"], self.ws["c"]
                a, b = self.a, self.b
                self.delete(a, "DEV", "device")
                self.save_and_push(a, "dispositivo tolto")
                if table == "sif_device":
                    data = {"sif_id": self.lid(b, "SIF1", "sif"), "subsystem": "input"}
                else:
                    data = {"parent_id": b.ok("entita_crea", {"tabella": "device", "dati": {
                        "device_type": "input", "manufacturer": "Acme", "model": "Composto", "sil_capable": 2,
                        "is_composite": 1}})["id"]}
                use = b.ok("entita_crea", {"tabella": table, "dati": {
                    **data, "device_id": self.lid(b, "DEV", "device")}})["global_uid"]
                b.ok("versione_salva", {"messaggio": "dispositivo usato"})
                preview = self.pull_answering(b, side)
                self.assertEqual([(k["entity"], k["entityGlobalUid"], k["tipo"]["tipo"], k["tipo"]["latoElimina"],
                                   [(f["entity"], f["entityGlobalUid"]) for f in k["tipo"]["figli"]])
                                  for k in preview["conflitti"]],
                                 [("device", self.uid["DEV"], "eliminaVsModifica", "loro", [(table, use)])])
                hub = self.ends_well()
                self.assertEqual((("device", self.uid["DEV"]) in hub, (table, use) in hub),
                                 (side == "mio", side == "mio"))


if __name__ == "__main__":
    unittest.main()
