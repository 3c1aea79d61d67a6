"""Histories that once left one workstation different from the others after everyone
settled, each a named case on three workstations and a hub through vlm-cmd: the author of a
change kept against another's, a user's display name after a user made on two
workstations, and a refusal of links moved and swapped that led in circles.

Every case ends the same way: each workstation in turn pulls, saves new work and pushes, and
every tracked table (the time and author of the last change included) is equal on the three
workstations and the hub."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from test_sync import PASSWORD, published  # noqa: E402
from test_sync_forme import Steps, without_password  # noqa: E402
from test_sync_matrice import NO_ANSWERS, rows_by_uid  # noqa: E402

SRS = {"sil_requirement": 1, "pfd_target": 0.01, "response_time_requirement": 2.0, "proof_test_interval": 8760}

# The records both workstations change in the cases of the author: (table, record, field).
AUTHORED = [("srs", "SRS3", "title"), ("sif", "SIF2", "title"), ("hazop_study", "HS1", "title"),
            ("hazop_node", "N1", "name"), ("srs_comment", "COMMENT", "comment")]


class Team(Steps):
    """A project with three SIFs, the SRS of each, a HAZOP study with a node and an entry, two
    documents, and a safety engineer "sicuro"; published from A and cloned on B and C, each
    signed in as the administrator."""

    def setUp(self):
        super().setUp()
        a = self.vlm
        published(self, a)
        uid = self.uid = {}

        def crea(name, table, data):
            made = a.ok("entita_crea", {"tabella": table, "dati": data})
            uid[name] = made["global_uid"]
            return made.get("id", made.get("document_id"))

        study = crea("HS1", "hazop_study", {"study_id": "HS-001", "title": "Studio 1"})
        crea("HS2", "hazop_study", {"study_id": "HS-002", "title": "Studio 2"})
        crea("N1", "hazop_node", {"study_id": study, "node_number": "1", "name": "Nodo 1"})
        srs = {}
        for s in (1, 2, 3, 4):
            sif = crea(f"SIF{s}", "sif", {"sif_id": f"SIF00{s}", "title": f"Funzione {s}", "sil_target": 1})
            srs[s] = crea(f"SRS{s}", "srs", dict(SRS, sif_id=sif, document_number=f"SRS-00{s}",
                                                  title=f"Specifica {s}"))
        crea("COMMENT", "srs_comment", {"srs_id": srs[1], "comment": "Commento sulla specifica"})
        for d in (1, 2, 3):
            crea(f"DOC{d}", "document", {"document_number": f"DOC-00{d}", "title": f"Documento {d}",
                                         "document_type": "other", "revision_date": "2026-01-01"})
        a.ok("utente_crea", {"dati": {"uid": "sicuro", "nome": "Sicuro", "attivo": True,
                                      "ruoli": ["safety_engineer"]}, "password": "password-sicuro"})
        a.ok("versione_salva", {"messaggio": "struttura"})
        a.ok("sync_push")
        self.build(self.path("impianto.velmaro"))
        self.folder = self.open_case(1)
        self.a, self.b, self.c = self.ws["a"], self.ws["b"], self.ws["c"]

    def sign_in(self, ws, user, password):
        ws.ok("esci")
        ws.ok("accedi", {"uid": user, "password": password})

    def hub_rows(self):
        return without_password(rows_by_uid(os.path.join(self.folder, "hub", "hub.velmaro")))

    def user_uid(self, rows, user):
        return [k for (t, k), r in rows.items() if t == "user_profile" and r["user_uid"] == user][0]


class AuthorOfAKeptChange(Team):
    """A, signed in as the safety engineer, and C, the administrator, both change one field of
    a record of each kind; C's pull answers, then pushes. C's change reaches the hub after
    A's, so the record holds the time and author of C's change everywhere, the hub's and A's
    included, whichever value the answer kept: never the time of one change and the name of
    the other's author. Before, the author of a change by the user of the change before (C's
    administrator changing what the administrator made) did not travel with its time."""

    def changed_on_both(self, side):
        a, c = self.a, self.c
        self.sign_in(a, "sicuro", "password-sicuro")
        for table, name, field in AUTHORED:
            self.update(a, name, table, {field: "di A"})
        self.save_and_push(a, "di A")
        for table, name, field in AUTHORED:
            self.update(c, name, table, {field: "di C"})
        c.ok("versione_salva", {"messaggio": "di C"})
        mine = rows_by_uid(os.path.join(self.folder, "c.velmaro"))
        self.pull_answering(c, side)
        self.assertIn("ok", c.call("sync_push"))
        hub = self.ends_well()
        admin = self.user_uid(hub, "admin")
        for table, name, field in AUTHORED:
            record = hub[(table, self.uid[name])]
            with self.subTest(table=table, side=side):
                self.assertEqual((record[field], record["updated_at"], record["updated_by"]),
                                 ("di C" if side == "mio" else "di A", mine[(table, self.uid[name])]["updated_at"],
                                  admin))

    def test_author_of_a_change_kept_here(self):
        self.changed_on_both("mio")

    def test_author_of_a_change_taken_from_the_hub(self):
        self.changed_on_both("loro")


if __name__ == "__main__":
    unittest.main()
