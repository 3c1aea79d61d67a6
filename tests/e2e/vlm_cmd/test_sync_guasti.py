"""The hub survives a workstation killed (SIGKILL) in the middle of a push or a pull, at random
moments, 20 times each: the next run of the same workstation recovers, and in the end every
saved change is on the hub and on both workstations exactly once."""
import json
import os
import random
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, VlmCmd  # noqa: E402
from test_sync import PASSWORD, published  # noqa: E402
from test_sync_postazioni import shared_rows  # noqa: E402

NO_ANSWERS = {"risoluzioni": [], "escludi": []}
# A killed holder leaves its lock behind: it goes stale quickly here, and the next taker
# waits long enough (50 tries, 20 ms apart) to see it go.
HUB_TIMES = {"VLM_PROVA_HUB": "pausa=20,stale=300"}


class KilledMidway(CaseWithFolder):
    RUNS = 20

    def setUp(self):
        super().setUp()
        # The other workstation meets the locks of killed holders too.
        self.assertEqual(self.vlm.close(), 0)
        self.vlm = VlmCmd(self.config, HUB_TIMES)
        published(self, self.vlm)
        self.seed = int(os.environ.get("VLM_SEME_GUASTI", time.time_ns() % 1000000))
        self.random = random.Random(self.seed)
        self.b_file = self.path("b.velmaro")
        first = VlmCmd(self.path("config-b"), HUB_TIMES)
        try:
            first.ok("sync_clona", {"cartella": self.path("hub"), "destinazione": self.path("b")})
        finally:
            self.assertEqual(first.close(), 0)

    def open_b(self):
        w = VlmCmd(self.path("config-b"), HUB_TIMES)
        w.ok("progetto_apri", {"percorso": self.b_file})
        w.ok("accedi", {"uid": "admin", "password": PASSWORD})
        return w

    def timed(self, w, cmd, args=None):
        start = time.monotonic()
        answer = w.call(cmd, args)
        return answer, time.monotonic() - start

    def killed_during(self, w, cmd, args, longest):
        """Sends the command and kills the process at a random moment of its usual run."""
        request = {"cmd": cmd} if args is None else {"cmd": cmd, "args": args}
        w.proc.stdin.write(json.dumps(request) + "\n")
        w.proc.stdin.flush()
        time.sleep(self.random.uniform(0, longest))
        w.proc.kill()
        w.proc.wait(timeout=30)
        w.proc.stdin.close()
        w.proc.stdout.close()

    def category(self, w, name):
        w.ok("entita_crea", {"tabella": "hazard_category", "dati": {"name": name}})
        w.ok("versione_salva", {"messaggio": name})

    def names(self, path):
        return sorted(r[1] for r in shared_rows(path)["hazard_category"] if r[1].startswith(("push-", "pull-")))

    def up_to_date(self, w, why):
        state = w.ok("sync_stato")
        self.assertEqual((state["commitInAttesa"], state["modificheNonSalvate"]), (0, 0), why)
        self.assertEqual(state["revisioneNota"], state["revisioneHub"], why)

    def test_killed_during_push_and_pull(self):
        a = self.vlm
        expected = []
        # How long a push and a pull take here, to kill within them.
        w = self.open_b()
        self.category(w, "push-misura")
        _, push_time = self.timed(w, "sync_push")
        self.category(a, "pull-misura")
        a.ok("sync_applica_pull", NO_ANSWERS)
        a.ok("sync_push")
        _, pull_time = self.timed(w, "sync_applica_pull", NO_ANSWERS)
        self.assertEqual(w.close(), 0)
        expected += ["pull-misura", "push-misura"]

        for run in range(self.RUNS):
            why = f"push run {run}, seed {self.seed}"
            w = self.open_b()
            name = f"push-{run:02d}"
            self.category(w, name)
            expected.append(name)
            self.killed_during(w, "sync_push", None, push_time * 1.5)
            w = self.open_b()
            try:
                answer = w.call("sync_push")
                self.assertIn("ok", answer, why + f": {answer}")
                self.assertEqual(w.ok("sync_applica_pull", NO_ANSWERS)["conflitti"], [], why)
                self.up_to_date(w, why)
            finally:
                self.assertEqual(w.close(), 0)
            self.assertEqual(self.names(self.path("hub/hub.velmaro")).count(name), 1, why)
            self.assertEqual(self.names(self.b_file).count(name), 1, why)

        for run in range(self.RUNS):
            why = f"pull run {run}, seed {self.seed}"
            name = f"pull-{run:02d}"
            a.ok("sync_applica_pull", NO_ANSWERS)
            self.category(a, name)
            expected.append(name)
            self.assertTrue(a.ok("sync_push")["inviato"], why)
            w = self.open_b()
            self.killed_during(w, "sync_applica_pull", NO_ANSWERS, pull_time * 1.5)
            w = self.open_b()
            try:
                self.assertEqual(w.ok("sync_applica_pull", NO_ANSWERS)["conflitti"], [], why)
                if w.ok("sync_stato")["modificheNonSalvate"]:
                    w.ok("versione_salva", {"messaggio": "dopo il pull"})
                    w.ok("sync_push")
                self.up_to_date(w, why)
            finally:
                self.assertEqual(w.close(), 0)
            self.assertEqual(self.names(self.b_file).count(name), 1, why)

        a.ok("sync_applica_pull", NO_ANSWERS)
        self.up_to_date(a, f"seed {self.seed}")
        expected.sort()
        hub = shared_rows(self.path("hub/hub.velmaro"))
        for path in (self.path("impianto.velmaro"), self.b_file):
            self.assertEqual(self.names(path), expected, f"seed {self.seed}")
            rows = shared_rows(path)
            for table in hub:
                self.assertEqual(rows[table], hub[table], f"{path}: {table}, seed {self.seed}")
        # A killed writer may leave a temporary file (".name.uid.tmp"), never a package.
        self.assertEqual([n for n in os.listdir(self.path("hub/incoming")) if not n.startswith(".")], [])
        self.assertFalse(os.path.exists(self.path("hub/hub.lock")))
        applied = sorted(n for n in os.listdir(self.path("hub/applied")) if n.endswith(".json"))
        self.assertEqual([int(n.split("_")[0]) for n in applied], list(range(1, len(applied) + 1)))
        with open(self.path("hub/hub_state.json"), encoding="utf-8") as f:
            self.assertEqual(json.load(f)["revision"], len(applied))


if __name__ == "__main__":
    unittest.main()
