"""Generated histories three levels deep on three workstations and a hub, through vlm-cmd.

HAZOP nodes move into other studies, worksheet entries beneath other nodes, LOPA scenarios
onto other entries and protection layers onto other scenarios, while the workstations also
delete studies, nodes, entries and scenarios, make new ones, change the keys and values of
settings (a unique key: taken, swapped between two settings, freed by a delete, made again),
save, push and pull with random answers to the preview's conflicts. Workstation c's clock is
hours ahead of the file server's. After every step only a documented refusal is accepted,
and its way out taken (answer the other way, pull before pushing, give our setting another
key when an incoming one meets it). At the end everyone pulls and pushes until nothing
moves, each workstation saves new work and pushes it, and every tracked table is equal on
the three workstations and the hub, stamps included.

Steps are literals (workstation, kind, seed of the step's own choices); the histories once
found failing are kept, shrunk, in NAMED. `make test` runs the fixed SEEDS; the environment
variables VLM_TRE_SEED, VLM_TRE_STEPS and VLM_TRE_SEMI (how many seeds from VLM_TRE_SEED)
run a longer search."""
import os
import random
import shutil
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from test_sync import published  # noqa: E402
from driver import VlmCmd  # noqa: E402
from test_sync_forme import Steps  # noqa: E402
from test_sync_generativo import asked_unlike_preview  # noqa: E402

NAMES = ("a", "b", "c")
KINDS = ["move_node", "move_entry", "point_scenario", "move_layer", "delete", "create", "save", "push", "pull",
         "setting"]
WEIGHTS = [4, 4, 3, 3, 3, 2, 2, 3, 3, 3]
# The keys the settings take, one more than the settings made at the start.
SETTING_KEYS = ("k1", "k2", "k3", "k4")
# Workstation c's clock is this far ahead of the file server's.
CLOCK_AHEAD_MS = 2 * 3600 * 1000
# Fixed seeds of `make test`: (seed, steps).
SEEDS = [(1, 24), (2, 24), (3, 24)]
# Refusals that a pull may answer with, each offering the other answer as its way out.
WAY_OUT_OTHER_ANSWER = ("sync.moved_no_return", "sync.moved_beneath_deleted")

# Shapes found, each kept as a case: name -> steps.
NAMED = {
    # A, B and C each move HAZOP node 1 into another study; C moves an entry beneath it, a
    # LOPA scenario onto that entry and a layer onto that scenario; B deletes the study node 1
    # went to on A. The pulls meet the moves beneath the deleted study.
    "node_moved_on_three_workstations_with_work_beneath_it_and_its_study_deleted": [
        ("a", "fixed_move_node_1_to_2", 0), ("b", "fixed_move_node_1_to_3", 0), ("c", "fixed_move_node_1_to_2", 0),
        ("c", "fixed_entry_3_beneath_node_1", 0), ("c", "fixed_scenario_2_onto_entry_3", 0),
        ("c", "fixed_layer_1_onto_scenario_2", 0), ("a", "push", 1), ("b", "fixed_delete_study_2", 0),
        ("c", "push", 2), ("b", "pull", 3), ("b", "push", 4), ("a", "pull", 5)],
    # A LOPA scenario moved onto a HAZOP entry that C deletes, with moves at three levels
    # around it.
    # Found by seed 1014. C deletes node 1 and points scenario 1 at entry 3; A deletes entries
    # 3 and 1 (the second clears the scenario's entry in A's unpushed work), and its pull
    # writes the scenario's entry NULL; C moves entry 3 and A takes it back ("take theirs").
    # The hub's reference to the entry was not put back on A, since A's unpushed work had
    # changed the scenario: empty on A alone. A change that only cleared the reference by a
    # delete no longer holds it back.
    "scenario_entry_differs_after_deletes_and_moves": [
        ("c", "delete", 489442), ("c", "point_scenario", 814193), ("c", "push", 184699), ("a", "delete", 465536),
        ("a", "delete", 698297), ("a", "pull", 302613), ("c", "move_entry", 782642), ("c", "push", 784746),
        ("a", "push", 939214)],
    # Found by seed 5031. A deletes entry 3, which C pointed scenario 1 at, so A's pull writes
    # the scenario's entry NULL; B moves entry 3 and saves scenario 1 naming it again, and
    # A takes the entry back ("take theirs"). The scenario came in with B's rows, which left
    # its entry as it was, so the hub's reference to the entry taken back was not put back:
    # empty on A alone. Now it is, unless the incoming rows write it.
    "scenario_entry_differs_after_entries_moved_twice": [
        ("c", "point_scenario", 366678), ("c", "push", 611239), ("a", "delete", 725184), ("b", "move_entry", 975742),
        ("b", "move_entry", 803982), ("a", "pull", 777301), ("b", "pull", 895654), ("c", "move_entry", 638007),
        ("b", "point_scenario", 57619), ("b", "push", 45025)],
    # Found by seed 1020 (shrunk from 40 steps, when the final pulls drew their answers from
    # the history's length): at the end a LOPA scenario's HAZOP entry was empty on one
    # workstation and set on the hub, the class of the two shapes above.
    "scenario_entry_differs_after_moves_at_three_levels": [
        ("a", "move_node", 811135), ("b", "delete", 310074), ("a", "delete", 382303), ("b", "delete", 289148),
        ("b", "pull", 51199), ("c", "create", 97310), ("c", "move_node", 508164), ("a", "move_entry", 831807),
        ("a", "push", 964816), ("b", "move_entry", 390665), ("a", "delete", 203261), ("a", "point_scenario", 144123),
        ("c", "point_scenario", 717660), ("a", "pull", 943306), ("c", "move_entry", 433577), ("c", "save", 164768),
        ("b", "point_scenario", 116879), ("b", "create", 211882), ("a", "delete", 769415), ("a", "save", 831374),
        ("b", "move_layer", 814235), ("c", "delete", 686571), ("b", "save", 601459), ("c", "push", 920510),
        ("b", "move_entry", 616719), ("c", "move_entry", 59305), ("b", "move_node", 631313), ("b", "delete", 854875),
        ("c", "move_entry", 510290), ("b", "move_node", 15017)],
    "scenario_onto_an_entry_deleted_elsewhere": [
        ("a", "fixed_scenario_1_onto_entry_2", 0), ("a", "fixed_entry_2_beneath_node_2", 0),
        ("a", "fixed_move_node_2_to_3", 0), ("a", "fixed_layer_2_onto_scenario_1", 0), ("a", "push", 1),
        ("c", "fixed_delete_entry_2", 0), ("c", "pull", 2), ("b", "fixed_move_node_1_to_3", 0),
        ("b", "pull", 3), ("c", "push", 4)],
    # Found by seed 6019 on the final code, the class of the next one: C deletes a study and
    # pushes, then deletes a node; A moves an entry beneath a node of the deleted study and
    # pushes, after its pull keeps the node A had moved the entry beneath. C's pull shows the
    # study's delete against the node made again beneath it; taken back, the study came back
    # after the node, whose write needed it (refused "sync.missing_reference" on the node's
    # study). The records taken back that do not wait for an incoming record now go first.
    "entry_moved_beneath_a_study_deleted_then_its_node_deleted": [
        ("c", "delete", 860575), ("c", "push", 64675), ("c", "delete", 110955), ("a", "move_entry", 109897),
        ("a", "push", 434315), ("c", "push", 361385)],
    # Found by seed 5021: A moves entry 1 beneath node 3; B deletes node 3 and pushes, then
    # deletes study 2 (node 3's) and node 1; A keeps node 3 ("keep mine") and pushes. B's pull
    # showed two conflicts, node 1 against entry 1 and study 2 against node 3, though entry 1
    # went beneath node 3: any answer that split them was refused ("sync.missing_reference").
    # A record deleted here and moved there beneath a record that hangs beneath another
    # record deleted here is now decided with that one.
    "node_kept_beneath_a_study_deleted_after_it": [
        ("a", "move_entry", 839206), ("b", "delete", 938700), ("b", "push", 748930), ("b", "delete", 754644),
        ("a", "pull", 560638), ("b", "delete", 153382)],
    # Found by seed 6037 on the final code (shrunk from 60 steps): a LOPA scenario's HAZOP
    # entry ends empty on one workstation and set on the hub. C points scenario 1 at entry 3,
    # then deletes entry 3 (the delete clears the scenario's entry) and takes the delete back
    # in its pull, answering "take theirs" (empty) on the scenario's entry. The push carried
    # C's first change of the scenario, while the entry's delete and its making again cleared
    # nothing on the hub; the resolution version counted the entry as deleted and recorded
    # nothing for the scenario. A record whose delete the pull took back no longer counts so.
    "scenario_entry_differs_after_entries_moved_on_three_workstations": [
        ("c", "move_entry", 602678), ("c", "save", 400730), ("c", "move_entry", 979945), ("b", "move_entry", 790213),
        ("c", "move_node", 982758), ("b", "push", 455734), ("a", "pull", 662660), ("a", "move_entry", 695281),
        ("b", "move_node", 957513), ("a", "delete", 788354), ("c", "point_scenario", 419831),
        ("b", "move_entry", 696561), ("c", "delete", 475599), ("b", "push", 583560), ("b", "point_scenario", 458381),
        ("a", "move_entry", 608797), ("a", "push", 5888), ("c", "pull", 205638), ("b", "push", 81960),
        ("b", "move_entry", 49844), ("b", "delete", 715122), ("c", "delete", 753828), ("b", "move_entry", 987614)],
    # Found by seed 20015 (150 steps, shrunk): B changes node 3, pulls C's move of it into
    # study 1, then deletes study 1 and with it node 3. B's pull showed node 3 apart from
    # study 1, since node 3's state before B's change named study 2: an answer taking one back
    # and not the other was refused ("sync.missing_reference", node 3's study). A record
    # deleted here now goes with the record that held it when it went.
    "node_pulled_into_a_study_then_deleted_with_it_after_a_change_here": [
        ("c", "delete", 250866), ("a", "delete", 608275), ("a", "delete", 133369), ("b", "move_entry", 375310),
        ("c", "move_entry", 202228), ("c", "move_entry", 139765), ("b", "move_entry", 624296), ("c", "push", 150083),
        ("a", "pull", 252060), ("a", "move_entry", 50854), ("a", "move_node", 240864), ("c", "move_entry", 909283),
        ("b", "move_node", 448849), ("a", "push", 483819), ("c", "move_node", 217656), ("b", "pull", 591102),
        ("b", "delete", 464019), ("c", "push", 502780), ("b", "pull", 303519)],
    # Found by seed 20028 (150 steps, shrunk; workstation c's clock 2 h ahead): C and A swap
    # the keys of settings 1 and 3 alike and A pulls C's swap; then A swaps settings 1 and 2,
    # C settings 2 and 3, and A's pull shows the chain as one conflict. "Take theirs" put
    # setting 1, changed only here, back to its state before A's first swap, not the one the
    # hub holds: refused "sync.pull_collides" (key k1, on setting 2). It now takes the state
    # the hub holds.
    "setting_keys_chain_taken_from_the_hub_after_the_same_swap_on_both_sides": [
        ("b", "delete", 2516), ("c", "delete", 122286), ("a", "delete", 516628), ("b", "push", 422476),
        ("c", "push", 677335), ("c", "create", 684764), ("a", "delete", 295862), ("c", "setting", 915998),
        ("a", "setting", 817118), ("c", "move_node", 124953), ("c", "push", 639794), ("a", "move_entry", 690361),
        ("c", "point_scenario", 908789), ("a", "pull", 187715), ("a", "setting", 43536), ("c", "delete", 529381),
        ("c", "setting", 250760), ("c", "push", 568169), ("a", "move_layer", 645028), ("a", "pull", 630149)],
    # Found by seed 40027 (100 steps, shrunk): C moves entry 1 beneath node 3; A deletes it
    # and B keeps it beneath node 1, where it was, so B's push makes it again there unmoved;
    # C deletes node 1. C's pull showed nothing, and the entry made again beneath node 1 was
    # refused ("sync.missing_reference", the entry's node) under every answer. A record an
    # incoming delete removes and a later incoming row brings back whole now counts as put
    # beneath the record it names, against the delete made here.
    "entry_made_again_unmoved_beneath_a_node_deleted_here": [
        ("c", "move_entry", 140911), ("c", "move_entry", 833423), ("b", "move_entry", 327453), ("a", "delete", 885247),
        ("a", "push", 517230), ("b", "push", 279896), ("c", "delete", 973332), ("c", "pull", 800120)],
}

# Shapes found whose fault is still open: run with VLM_TRE_APERTI=1, not in `make test`.
OPEN = {
}


class ThreeLevels(Steps):
    def setUp(self):
        super().setUp()
        a = self.vlm
        published(self, a)
        self.uid = {}
        crea = self.crea
        studies = {s: crea(f"study_{s}", "hazop_study", {"study_id": f"HS-00{s}", "title": f"Studio {s}"})
                   for s in (1, 2, 3)}
        nodes = {n: crea(f"node_{n}", "hazop_node", {"study_id": studies[s], "node_number": str(n),
                                                     "name": f"Nodo {n}"})
                 for n, s in ((1, 1), (2, 1), (3, 2))}
        entries = {e: crea(f"entry_{e}", "hazop_entry", {"node_id": nodes[n], "parameter": "flow",
                                                         "guide_word": "no", "deviation": f"Deviazione {e}"})
                   for e, n in ((1, 1), (2, 1), (3, 2))}
        scenarios = {s: crea(f"scenario_{s}", "lopa_scenario", {
            "scenario_id": f"SC-00{s}", "title": f"Scenario {s}", "initiating_event_frequency": 0.1, "severity": 3,
            "target_frequency": 0.0001, "hazop_entry_id": entries[e]}) for s, e in ((1, 1), (2, 2))}
        for n, s in ((1, 1), (2, 2)):
            crea(f"layer_{n}", "lopa_layer", {"scenario_id": scenarios[s], "layer_type": "bpcs",
                                              "description": f"Strato {n}", "pfd": 0.1})
        for n in (1, 2, 3):
            crea(f"setting_{n}", "setting", {"config_type": "general", "key": f"k{n}", "value": f"valore {n}"})
        a.ok("versione_salva", {"messaggio": "struttura"})
        a.ok("sync_push")
        self.build(self.path("impianto.velmaro"))
        # Workstation c runs with its clock hours ahead of the file server's.
        self.assertEqual(self.ws["c"].close(), 0)
        self.ws["c"] = VlmCmd(self.path("config-c-avanti"), {"VLM_PROVA_OROLOGIO": str(CLOCK_AHEAD_MS)})

    # -- what a step reads and writes -------------------------------------------------------
    def rows(self, ws, table):
        return ws.ok("entita_elenco", {"tabella": table})

    def write(self, ws, cmd, args):
        """A write the application may refuse by its rules (a node number taken in the study,
        a record gone meanwhile): such a refusal changes nothing and the step moves on."""
        answer = ws.call(cmd, args)
        if os.environ.get("VLM_TRE_TRACE"):
            print(cmd, args, list(answer)[0], flush=True)
        if "err" in answer:
            key = answer["err"].get("key", "") if isinstance(answer["err"], dict) else ""
            self.assertTrue(key.startswith(("validation.", "db.not_found", "db.unique")), answer)

    def fixed(self, ws, kind):
        """A named step: fixed_<verb>_<what>_<n>_<to>_<m>."""
        parts = kind.split("_")[1:]
        if parts[0] == "move" and parts[1] == "node":
            self.write(ws, "entita_aggiorna", {"tabella": "hazop_node", "id": self.lid(ws, f"node_{parts[2]}", "hazop_node"),
                                               "dati": {"study_id": self.lid(ws, f"study_{parts[4]}", "hazop_study")}})
        elif parts[0] == "entry":
            self.write(ws, "entita_aggiorna", {"tabella": "hazop_entry", "id": self.lid(ws, f"entry_{parts[1]}", "hazop_entry"),
                                               "dati": {"node_id": self.lid(ws, f"node_{parts[4]}", "hazop_node")}})
        elif parts[0] == "scenario":
            self.write(ws, "entita_aggiorna", {"tabella": "lopa_scenario",
                                               "id": self.lid(ws, f"scenario_{parts[1]}", "lopa_scenario"),
                                               "dati": {"hazop_entry_id": self.lid(ws, f"entry_{parts[4]}", "hazop_entry")}})
        elif parts[0] == "layer":
            self.write(ws, "entita_aggiorna", {"tabella": "lopa_layer", "id": self.lid(ws, f"layer_{parts[1]}", "lopa_layer"),
                                               "dati": {"scenario_id": self.lid(ws, f"scenario_{parts[4]}", "lopa_scenario")}})
        elif parts[0] == "delete":
            table = {"study": "hazop_study", "node": "hazop_node", "entry": "hazop_entry",
                     "scenario": "lopa_scenario"}[parts[1]]
            self.write(ws, "entita_elimina", {"tabella": table, "id": self.lid(ws, f"{parts[1]}_{parts[2]}", table)})
        else:
            raise AssertionError(kind)

    def drawn(self, ws, name, kind, rng):
        moves = {"move_node": ("hazop_node", "study_id", "hazop_study"),
                 "move_entry": ("hazop_entry", "node_id", "hazop_node"),
                 "point_scenario": ("lopa_scenario", "hazop_entry_id", "hazop_entry"),
                 "move_layer": ("lopa_layer", "scenario_id", "lopa_scenario")}
        if kind in moves:
            table, column, parent = moves[kind]
            records, parents = self.rows(ws, table), self.rows(ws, parent)
            if not records or not parents:
                return
            record, target = rng.choice(records), rng.choice(parents)
            self.write(ws, "entita_aggiorna", {"tabella": table, "id": record["id"], "dati": {column: target["id"]}})
        elif kind == "delete":
            table = rng.choice(["hazop_study", "hazop_node", "hazop_node", "hazop_entry", "lopa_scenario"])
            records = self.rows(ws, table)
            if records:
                self.write(ws, "entita_elimina", {"tabella": table, "id": rng.choice(records)["id"]})
        elif kind == "create":
            n = rng.randrange(100, 1000)
            table = rng.choice(["hazop_node", "hazop_entry", "lopa_scenario", "lopa_layer"])
            if table == "hazop_node":
                parents = self.rows(ws, "hazop_study")
                data = parents and {"study_id": rng.choice(parents)["id"], "node_number": str(n), "name": f"Nodo {n}"}
            elif table == "hazop_entry":
                parents = self.rows(ws, "hazop_node")
                data = parents and {"node_id": rng.choice(parents)["id"], "parameter": "flow", "guide_word": "more",
                                    "deviation": f"Deviazione {n}"}
            elif table == "lopa_scenario":
                parents = self.rows(ws, "hazop_entry")
                data = {"scenario_id": f"SC-{name.upper()}{n}", "title": f"Scenario {n}", "initiating_event_frequency": 0.1,
                        "severity": 2, "target_frequency": 0.001,
                        "hazop_entry_id": rng.choice(parents)["id"] if parents else None}
            else:
                parents = self.rows(ws, "lopa_scenario")
                data = parents and {"scenario_id": rng.choice(parents)["id"], "layer_type": "bpcs",
                                    "description": f"Strato {n}", "pfd": 0.1}
            if data:
                self.write(ws, "entita_crea", {"tabella": table, "dati": data})
        elif kind == "setting":
            self.setting_changed(ws, name, rng)
        elif kind == "save":
            self.saved(ws, "lavoro")
        elif kind == "push":
            self.pushed(ws, rng)
        elif kind == "pull":
            self.pulled(ws, rng)

    def setting_changed(self, ws, name, rng):
        """A setting's key taken (also one another setting holds), two settings' keys swapped
        in one version, a value changed, a setting made with a drawn key, or deleted."""
        settings = self.rows(ws, "setting")
        what = rng.choice(["key", "swap", "swap", "value", "create", "delete"])
        if what == "create" or not settings:
            self.write(ws, "entita_crea", {"tabella": "setting", "dati": {
                "config_type": "general", "key": rng.choice(SETTING_KEYS), "value": f"nuovo {name}"}})
        elif what == "key":
            self.write(ws, "entita_aggiorna", {"tabella": "setting", "id": rng.choice(settings)["id"],
                                               "dati": {"key": rng.choice(SETTING_KEYS)}})
        elif what == "swap" and len(settings) > 1:
            first, second = rng.sample(settings, 2)
            for record, key in ((first, f"scambio-{name}"), (second, first["key"]), (first, second["key"])):
                self.write(ws, "entita_aggiorna", {"tabella": "setting", "id": record["id"], "dati": {"key": key}})
            self.saved(ws, "chiavi scambiate")
        elif what == "delete":
            self.write(ws, "entita_elimina", {"tabella": "setting", "id": rng.choice(settings)["id"]})
        else:
            self.write(ws, "entita_aggiorna", {"tabella": "setting", "id": rng.choice(settings)["id"],
                                               "dati": {"value": f"valore {name} {rng.randrange(1000)}"}})

    def key_given_up(self, ws, params):
        """The way out of a pull that meets a setting of ours holding the key of an incoming
        one: ours takes another key, is saved, and the pull is tried again."""
        with sqlite3.connect(os.path.join(self.folder, "hub", "hub.velmaro")) as hub:
            theirs = hub.execute("SELECT config_type, key FROM setting WHERE global_uid = ?",
                                 (params.get("entityGlobalUid"),)).fetchone()
        hub.close()
        self.assertEqual(params.get("entity"), "setting", params)
        self.assertIsNotNone(theirs, params)
        ours = [r for r in self.rows(ws, "setting") if (r["config_type"], r["key"]) == theirs and
                r["global_uid"] != params.get("entityGlobalUid")]
        self.assertTrue(ours, f"no setting of ours holds {theirs}")
        ws.ok("entita_aggiorna", {"tabella": "setting", "id": ours[0]["id"],
                                  "dati": {"key": f"{theirs[1]}-mio-{ours[0]['id']}"}})
        ws.ok("versione_salva", {"messaggio": "chiave cambiata"})

    # -- synchronisation with the ways out its refusals offer -------------------------------
    def saved(self, ws, message):
        if ws.ok("sync_stato")["modificheNonSalvate"]:
            ws.ok("versione_salva", {"messaggio": message})

    def pulled(self, ws, rng, given_up=0):
        self.saved(ws, "prima del pull")
        preview = ws.ok("sync_anteprima_pull")
        self.assertIsNone(asked_unlike_preview(ws.call, preview, []), "the apply asks what the preview does not show")
        conflicts = [(k["entity"], k["entityGlobalUid"], k["tipo"].get("campo")) for k in preview["conflitti"]]
        first = [rng.choice(["mio", "loro"]) for _ in conflicts]
        # The drawn answers first; after a refusal whose way out is another answer, the
        # others in turn (the refusal names the record, the test tries them all).
        others = [[("mio", "loro")[(n >> i) & 1] for i in range(len(conflicts))]
                  for n in range(2 ** min(len(conflicts), 6))]
        result = None
        for sides in [first] + [x for x in others if x != first]:
            answers = []
            for (entity, uid, field), side in zip(conflicts, sides):
                answer = {"entity": entity, "entityGlobalUid": uid, "lato": side}
                if field is not None:
                    answer["campo"] = field
                answers.append(answer)
            result = ws.call("sync_applica_pull", {"risoluzioni": answers, "escludi": []})
            if os.environ.get("VLM_TRE_TRACE") and answers:
                print("pull", [(a["entity"], a["entityGlobalUid"][-4:], a.get("campo"), a["lato"]) for a in answers],
                      list(result)[0], flush=True)
            if "ok" in result:
                self.assertEqual(result["ok"]["conflitti"], [], result)
                self.saved(ws, "normalizzazione")
                return
            if result["err"]["key"] == "sync.pull_collides" and given_up < 3:
                # Its way out: our setting takes another key; then the pull again.
                self.key_given_up(ws, result["err"].get("params", {}))
                self.pulled(ws, rng, given_up + 1)
                return
            self.assertIn(result["err"]["key"], WAY_OUT_OTHER_ANSWER, result)
        self.fail(f"no answer is taken: {result}")

    def pushed(self, ws, rng):
        self.saved(ws, "prima del push")
        answer = ws.call("sync_push")
        if "err" in answer:
            # The hub moved, or the push needs a pull's answer first: pull, then push again.
            self.pulled(ws, rng)
            answer = ws.call("sync_push")
        self.assertIn("ok", answer, answer)

    def settled(self, rng):
        for _ in range(5):
            moved = False
            for name in NAMES:
                ws = self.ws[name]
                self.pulled(ws, rng)
                answer = ws.call("sync_push")
                self.assertIn("ok", answer, answer)
                moved = moved or answer["ok"]["inviato"]
            if not moved:
                return
        self.fail("the workstations never settled")

    def run_steps(self, n, steps):
        self.folder = self.open_case(n)
        self.a, self.b, self.c = self.ws["a"], self.ws["b"], self.ws["c"]
        for i, (name, kind, seed) in enumerate(steps):
            ws = self.ws[name]
            try:
                if kind.startswith("fixed_"):
                    self.fixed(ws, kind)
                else:
                    self.drawn(ws, name, kind, random.Random(seed))
            except AssertionError as e:
                raise AssertionError(f"step {i} {(name, kind, seed)}: {e}") from None
        self.settled(random.Random(0))
        self.ends_well()
        # A long search keeps only the cases that failed.
        shutil.rmtree(self.folder, ignore_errors=True)

    def shrunk(self, steps):
        """The shortest history found that still fails (VLM_TRE_SHRINK=1): steps dropped one
        at a time while the failure stays."""
        n = [1000]

        def fails(candidate):
            n[0] += 1
            try:
                self.run_steps(n[0], candidate)
            except AssertionError:
                return True
            return False

        i = 0
        while i < len(steps):
            candidate = steps[:i] + steps[i + 1:]
            if fails(candidate):
                steps = candidate
            else:
                i += 1
        return steps

    @staticmethod
    def history(seed, length):
        rng = random.Random(seed)
        return [(rng.choice(NAMES), rng.choices(KINDS, WEIGHTS)[0], rng.randrange(1_000_000)) for _ in range(length)]

    def test_named(self):
        for n, (name, steps) in enumerate(sorted(NAMED.items()), 1):
            with self.subTest(name):
                self.run_steps(n, steps)

    @unittest.skipUnless(os.environ.get("VLM_TRE_APERTI"), "open faults: VLM_TRE_APERTI=1")
    def test_open(self):
        for n, (name, steps) in enumerate(sorted(OPEN.items()), 50):
            with self.subTest(name):
                self.run_steps(n, steps)

    def test_seeds(self):
        first = os.environ.get("VLM_TRE_SEED")
        if first:
            steps = int(os.environ.get("VLM_TRE_STEPS", "60"))
            seeds = [(int(first) + i, steps) for i in range(int(os.environ.get("VLM_TRE_SEMI", "1")))]
        else:
            seeds = SEEDS
        for n, (seed, length) in enumerate(seeds, 100):
            with self.subTest(seed=seed, steps=length):
                try:
                    self.run_steps(n, self.history(seed, length))
                except AssertionError:
                    if os.environ.get("VLM_TRE_SHRINK"):
                        print(f"\nseed {seed} shrunk: {self.shrunk(self.history(seed, length))}", flush=True)
                    raise


if __name__ == "__main__":
    unittest.main()
