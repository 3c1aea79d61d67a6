"""Hub synchronisation through vlm-cmd: publish, connect, clone, push, and pushes that race."""
import json
import os
import sqlite3
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, VlmCmd  # noqa: E402

PASSWORD = "segreta"


def published(case, vlm):
    """A new project signed in with a changed password, published to the folder "hub"."""
    case.new_project()
    vlm.ok("cambia_password", {"attuale": "tuvel", "nuova": PASSWORD})
    vlm.ok("versione_salva", {"messaggio": "inizio"})
    return vlm.ok("sync_pubblica", {"cartella": case.path("hub")})


def hub_db(case):
    return sqlite3.connect(case.path("hub/hub.velmaro"))


class Commands(CaseWithFolder):
    def test_publish_clone_push_and_status(self):
        state = published(self, self.vlm)
        self.assertEqual(state, {"collegato": True, "cartella": self.path("hub"), "revisioneHub": 0, "revisioneNota": 0,
                                 "versioniInAttesa": 0, "commitInAttesa": 0, "modificheNonSalvate": 0,
                                 "allegatiMancanti": 0, "ultimoPush": None, "ultimoPull": None})
        self.assertEqual(self.vlm.err("sync_pubblica", {"cartella": self.path("altro")}),
                         {"key": "sync.already_connected", "params": {"path": self.path("hub")}})
        other = VlmCmd(self.path("config2"))
        try:
            self.assertIsNone(other.ok("sync_clona", {"cartella": self.path("hub"), "destinazione": self.path("b")}))
            self.assertEqual(other.err("sync_stato"), {"key": "auth.not_logged_in"})
            other.ok("accedi", {"uid": "admin", "password": PASSWORD})
            other.ok("entita_crea", {"tabella": "hazard_category", "dati": {"name": "Da B"}})
            other.ok("versione_salva", {"messaggio": "da b"})
            self.assertEqual(other.ok("sync_stato")["commitInAttesa"], 1)
            self.assertEqual(other.ok("sync_push"),
                             {"inviato": True, "nuovaRevisione": 1, "versioni": 1, "righe": 1, "allegati": 0,
                              "accantonate": []})
            # The first file has not pulled: its push is refused.
            self.vlm.ok("entita_crea", {"tabella": "hazard_category", "dati": {"name": "Da A"}})
            self.vlm.ok("versione_salva", {"messaggio": "da a"})
            self.assertEqual(self.vlm.err("sync_push"), {"key": "sync.push_rejected", "params": {"base": 0, "hub": 1}})
            self.assertEqual(other.err("sync_clona", {"cartella": self.path("hub"), "destinazione": self.path("b.velmaro")}),
                             {"key": "project.file_exists", "params": {"path": self.path("b.velmaro")}})
        finally:
            self.assertEqual(other.close(), 0)
        self.assertEqual(self.vlm.ok("sync_collega", {"cartella": self.path("hub")})["revisioneHub"], 1)
        self.assertEqual(self.vlm.err("sync_collega", {"cartella": self.path("nulla")}),
                         {"key": "sync.hub_not_found", "params": {"path": self.path("nulla")}})

    def test_roles(self):
        published(self, self.vlm)
        self.vlm.ok("utente_crea", {"dati": {"uid": "tm", "nome": "T", "attivo": True, "ruoli": ["team_member"]},
                                    "password": "membro"})
        self.vlm.ok("versione_salva", {"messaggio": "utente"})
        self.vlm.ok("esci")
        self.vlm.ok("accedi", {"uid": "tm", "password": "membro"})
        for cmd in ("sync_pubblica", "sync_collega"):
            self.assertEqual(self.vlm.err(cmd, {"cartella": self.path("hub")}),
                             {"key": "auth.forbidden", "params": {"roles": "amministratore"}})
        self.assertTrue(self.vlm.ok("sync_push")["inviato"])


class Race(CaseWithFolder):
    """Two processes on two clones push at the same moment, round after round; the loser of
    a round clones the hub again. One of them stops refreshing its lock and sleeps past the
    stale age inside every consolidation, so the other one takes its lock over."""

    ROUNDS = 50

    def test_two_processes_push_at_once(self):
        published(self, self.vlm)
        environments = [{"VLM_PROVA_HUB": "pausa=20,stale=250,sospendi=350"}, {"VLM_PROVA_HUB": "pausa=20,stale=250"}]
        procs = [VlmCmd(self.path(f"config-{i}"), env) for i, env in enumerate(environments)]
        files = [0, 0]

        def clone(i):
            files[i] += 1
            procs[i].ok("sync_clona", {"cartella": self.path("hub"), "destinazione": self.path(f"c{i}-{files[i]}")})
            procs[i].ok("accedi", {"uid": "admin", "password": PASSWORD})

        accepted, refused = [], []
        try:
            for i in range(2):
                clone(i)
            for r in range(self.ROUNDS):
                names = [f"p{i}-r{r}" for i in range(2)]
                for i in range(2):
                    procs[i].ok("entita_crea", {"tabella": "hazard_category", "dati": {"name": names[i]}})
                    procs[i].ok("versione_salva", {"messaggio": names[i]})
                answers = [None, None]

                def push(i):
                    answers[i] = procs[i].call("sync_push")

                threads = [threading.Thread(target=push, args=(i,)) for i in range(2)]
                for t in threads:
                    t.start()
                for t in threads:
                    t.join()
                for i in range(2):
                    if "ok" in answers[i]:
                        self.assertTrue(answers[i]["ok"]["inviato"])
                        accepted.append((answers[i]["ok"]["nuovaRevisione"], names[i]))
                    else:
                        self.assertIn(answers[i]["err"]["key"], ("sync.push_rejected", "sync.hub_busy"), answers[i])
                        refused.append(names[i])
                        clone(i)
        finally:
            for p in procs:
                self.assertEqual(p.close(), 0)
        revisions = sorted(rev for rev, _ in accepted)
        self.assertEqual(revisions, list(range(1, len(accepted) + 1)))
        self.assertGreater(len(accepted), 0)
        applied = sorted(os.listdir(self.path("hub/applied")))
        self.assertEqual([int(n.split("_")[0]) for n in applied], revisions)
        self.assertTrue(all(n.endswith(".json") for n in applied))
        with open(self.path("hub/hub_state.json"), encoding="utf-8") as f:
            self.assertEqual(json.load(f)["revision"], len(accepted))
        db = hub_db(self)
        try:
            self.assertEqual(db.execute("SELECT MAX(hub_revision) FROM sync_package").fetchone()[0], len(accepted))
            names = {row[0] for row in db.execute("SELECT name FROM hazard_category")}
        finally:
            db.close()
        self.assertTrue({n for _, n in accepted} <= names)
        self.assertFalse(set(refused) & names)


if __name__ == "__main__":
    unittest.main()
