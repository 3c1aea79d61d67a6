"""Histories that once left one workstation different from the others after everyone
settled, each a named case on three workstations and a hub through vlm-cmd: the author of a
change kept against another's, a user's display name after a user made on two
workstations, and a refusal of links moved and swapped that led in circles.

Every case ends the same way: each workstation in turn pulls, saves new work and pushes, and
every tracked table (the time and author of the last change included) is equal on the three
workstations and the hub; in the histories whose pulls exclude records, every record but
those a workstation excluded."""
import json
import os
import random
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from test_sync import published  # noqa: E402
from test_sync_forme import Steps, without_password  # noqa: E402
from test_sync_generativo import asked_unlike_preview  # noqa: E402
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
        crea = self.crea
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
        self.excluded = {}  # id of a workstation's driver -> the records its pulls excluded

    def sign_in(self, ws, user, password):
        ws.ok("esci")
        ws.ok("accedi", {"uid": user, "password": password})

    def hub_rows(self):
        return without_password(rows_by_uid(os.path.join(self.folder, "hub", "hub.velmaro")))

    def stamps_are_changes(self):
        """The time and author of every record's last change, on the hub, are those of one
        change saved on a workstation: never the time of one and the author of another."""
        made = set()
        for name in ("a", "b", "c"):
            db = sqlite3.connect(os.path.join(self.folder, name + ".velmaro"))
            try:
                users = dict(db.execute("SELECT id, global_uid FROM user_profile"))
                for table, uid, after in db.execute(
                        "SELECT entity, entity_global_uid, after_json FROM audit_log "
                        "WHERE local_seq IS NOT NULL AND after_json IS NOT NULL"):
                    image = json.loads(after)
                    if "updated_at" in image:
                        made.add((table, uid, image["updated_at"], users.get(image.get("updated_by"))))
            finally:
                db.close()
        for (table, uid), record in self.hub_rows().items():
            if "updated_at" in record and "updated_by" in record:
                self.assertIn((table, uid, record["updated_at"], record["updated_by"]), made, record)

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
        self.stamps_are_changes()
        admin = self.user_uid(hub, "admin")
        for table, name, field in AUTHORED:
            record = hub[(table, self.uid[name])]
            with self.subTest(table=table, side=side):
                self.assertEqual((record[field], record["updated_at"], record["updated_by"]),
                                 ("di C" if side == "mio" else "di A", mine[(table, self.uid[name])]["updated_at"],
                                  admin))

    def test_srs_passed_along_a_chain_twice(self):
        """Each SRS in turn moves to the SIF the one before left free, on A (the safety
        engineer), B and C (administrators), twice round; each time A also changes, in another
        field, the SRS that C is about to move. Merged field by field, C's move keeps its own
        time and author on the hub and everywhere, never A's name with C's time."""
        a, b, c = self.a, self.b, self.c
        sif5 = a.ok("entita_crea", {"tabella": "sif", "dati": {"sif_id": "SIF005", "title": "Funzione 5",
                                                                "sil_target": 1}})
        self.uid["SIF5"] = sif5["global_uid"]
        self.save_and_push(a, "SIF libera")
        self.sign_in(a, "sicuro", "password-sicuro")
        free, movers = "SIF5", {}
        order = ["SRS1", "SRS2", "SRS3", "SRS4", "SRS1", "SRS2"]
        for turn, srs in enumerate(order):
            ws = (a, b, c)[turn % 3]
            self.assertEqual(ws.ok("sync_applica_pull", NO_ANSWERS)["conflitti"], [])
            held = [k for k in ("SIF1", "SIF2", "SIF3", "SIF4", "SIF5")
                    if ws.ok("entita_elenco", {"tabella": "srs", "filtri": {"sif_id": self.lid(ws, k, "sif")}})]
            gives = [k for k in held if ws.ok("entita_elenco", {"tabella": "srs", "filtri": {
                "sif_id": self.lid(ws, k, "sif")}})[0]["global_uid"] == self.uid[srs]][0]
            self.move(ws, srs, "srs", "sif_id", free, "sif")
            if ws is c:
                # Before C's push, A changes the same SRS in another field and pushes first.
                c.ok("versione_salva", {"messaggio": f"{srs} su {free}"})
                self.assertEqual(a.ok("sync_applica_pull", NO_ANSWERS)["conflitti"], [])
                self.update(a, srs, "srs", {"process_description": f"Processo {turn}"})
                self.save_and_push(a, "processo")
                self.assertEqual(c.ok("sync_applica_pull", NO_ANSWERS)["conflitti"], [])
                self.assertIn("ok", c.call("sync_push"))
            else:
                self.save_and_push(ws, f"{srs} su {free}")
            movers[srs] = "sicuro" if ws is a else "admin"
            free = gives
        hub = self.ends_well()
        self.stamps_are_changes()
        for srs, who in movers.items():
            self.assertEqual(hub[("srs", self.uid[srs])]["updated_by"], self.user_uid(hub, who), srs)

    def test_author_of_a_change_kept_here(self):
        self.changed_on_both("mio")

    def test_author_of_a_change_taken_from_the_hub(self):
        self.changed_on_both("loro")


# Seeds of the histories of links moved and swapped; VLM_GEN_SEED runs another instead, and
# VLM_GEN_STEPS sets their length. Seed 4: C deletes a link and makes others, one of them on
# (DOC-003, SIF003), while a link C holds on (DOC-003, SIF004) moves to SIF003 elsewhere; C's
# pull, answering "take theirs" on a link C deleted, was refused naming the moving link alone
# (its label on the hub), never C's new link that holds the pair: the link read, in the
# middle of the apply, with the pair it had given up for the moment. Seeds 13 and 25 meet
# three and four refusals in one history.
LINK_SEEDS = [1, 2, 3, 4, 5, 6, 13, 25]
LINK_STEPS = 40


class LinksMovedAndSwapped(Team):
    """Document-SIF links moved to another document or SIF, swapped between two links, made
    and removed on three workstations, with pushes and pulls answered at random. A pull
    refused for a link that meets another ("sync.pull_collides") names this workstation's
    record holding the place, by its label here; removing it, saving and pulling again ends
    the refusal: no refusal ever comes back, and no refusal names a record this workstation
    cannot remove. Every pull first checks that the apply, given no answer, asks exactly the
    preview's questions (seed 4 once met a chain of swaps through a link made on two
    workstations that only the apply asked about). At the end every workstation settles and
    all are equal."""

    exclusions = False

    def links_here(self, ws):
        return {r["global_uid"]: (r["document_id"], r["sif_id"], r["id"])
                for r in ws.ok("entita_elenco", {"tabella": "document_sif"})}

    def label_here(self, ws, uid):
        """A link's label here: its SIF's code and title."""
        link = [r for r in ws.ok("entita_elenco", {"tabella": "document_sif"}) if r["global_uid"] == uid][0]
        sif = ws.ok("entita_leggi", {"tabella": "sif", "id": link["sif_id"]})
        return f"{sif['sif_id']} \u2014 {sif['title']}"

    def give_way(self, ws, table, holder, label, error):
        """The way out: the record that holds the place is this workstation's own, named by
        its label here; removed."""
        self.assertEqual(table, "document_sif", error)
        links = self.links_here(ws)
        self.assertIn(holder, links, error)
        self.assertEqual(label, self.label_here(ws, holder), error)
        ws.ok("entita_elimina", {"tabella": "document_sif", "id": links[holder][2]})

    def step(self, rng, ws):
        docs = [self.lid(ws, f"DOC{d}", "document") for d in (1, 2, 3)]
        sifs = [self.lid(ws, f"SIF{s}", "sif") for s in (1, 2, 3, 4)]
        links = self.links_here(ws)
        held = {(d, s) for d, s, _ in links.values()}
        free = [(d, s) for d in docs for s in sifs if (d, s) not in held]
        kind = rng.choice(["move", "move", "swap", "swap", "create", "delete", "push", "pull", "pull"])
        if kind == "create" and free:
            d, s = rng.choice(free)
            ws.ok("entita_crea", {"tabella": "document_sif", "dati": {"document_id": d, "sif_id": s}})
        elif kind == "delete" and links:
            ws.ok("entita_elimina", {"tabella": "document_sif", "id": links[rng.choice(sorted(links))][2]})
        elif kind == "move" and links and free:
            d, s = rng.choice(free)
            uid = rng.choice(sorted(links))
            column = rng.choice(["document_id", "sif_id"])
            target = {"document_id": d} if column == "document_id" else {"sif_id": s}
            if (target.get("document_id", links[uid][0]), target.get("sif_id", links[uid][1])) not in held:
                ws.ok("entita_aggiorna", {"tabella": "document_sif", "id": links[uid][2], "dati": target})
        elif kind == "swap" and len(links) > 1:
            one, two = rng.sample(sorted(links), 2)
            (d1, s1, i1), (d2, s2, i2) = links[one], links[two]
            spare = [s for s in sifs if (d1, s) not in held]
            if spare and (d1, s2) not in held - {(d1, s1)} and (d2, s1) not in held - {(d2, s2)}:
                ws.ok("entita_aggiorna", {"tabella": "document_sif", "id": i1, "dati": {"sif_id": spare[0]}})
                ws.ok("entita_aggiorna", {"tabella": "document_sif", "id": i2, "dati": {"sif_id": s1}})
                ws.ok("entita_aggiorna", {"tabella": "document_sif", "id": i1, "dati": {"sif_id": s2}})
        elif kind == "push":
            if ws.ok("sync_stato")["modificheNonSalvate"]:
                ws.ok("versione_salva", {"messaggio": "collegamenti"})
            self.push(ws, rng)
        elif kind == "pull":
            if ws.ok("sync_stato")["modificheNonSalvate"]:
                ws.ok("versione_salva", {"messaggio": "collegamenti"})
            self.pull(ws, rng)

    def passed_by(self, ws, uid, error):
        """A push refused for a link of this workstation ("sync.push_collides") is one whose
        pair a link holds on the hub that this workstation excluded from a pull."""
        name = [n for n, w in self.ws.items() if w is ws][0]
        mine = rows_by_uid(os.path.join(self.folder, name + ".velmaro"))[("document_sif", uid)]
        pair = (mine["document_id"], mine["sif_id"])
        holders = [k for (t, k), r in self.hub_rows().items()
                   if t == "document_sif" and k != uid and (r["document_id"], r["sif_id"]) == pair]
        self.assertEqual(len(holders), 1, error)
        self.assertIn(("document_sif", holders[0]), self.excluded.get(id(ws), set()), error)

    def push(self, ws, rng):
        """A push refused because the hub moved pulls and pushes again. One refused for a key
        a record passed by holds on the hub ("sync.push_collides", only with exclusions) names
        this workstation's record by its label here; removing it, saving and pushing again
        ends the refusal: no refusal ever comes back."""
        met = set()
        for _ in range(10):
            pushed = ws.call("sync_push")
            if "ok" in pushed:
                return
            error = pushed["err"]
            if error["key"] == "sync.push_rejected" and "rejected" not in met:
                met.add("rejected")
                self.pull(ws, rng)
                continue
            self.assertEqual(error["key"], "sync.push_collides", error)
            params = error["params"]
            self.assertNotIn(params["entityGlobalUid"], met, f"the refusal came back: {error}")
            met.add(params["entityGlobalUid"])
            self.passed_by(ws, params["entityGlobalUid"], error)
            self.give_way(ws, params["entity"], params["entityGlobalUid"], params["label"], error)
            ws.ok("versione_salva", {"messaggio": "tolto il mio"})
        self.fail("the push never ended")

    def pull(self, ws, rng):
        """Answers the conflicts at random; follows each refusal's way out, which must end it."""
        met = set()
        answers = {}
        asked = []
        excluded = []
        for _ in range(20):
            preview = ws.ok("sync_anteprima_pull")
            if self.exclusions and not met and not excluded and preview["righe"] and rng.random() < 0.25:
                row = rng.choice(preview["righe"])
                excluded.append({"entity": row["entity"], "entityGlobalUid": row["entityGlobalUid"]})
            differs = asked_unlike_preview(ws.call, preview, excluded)
            self.assertIsNone(differs, "the apply asks what the preview does not show")
            self.assertEqual(asked, [], "every question of the preview answered, the apply asked more")
            for k in preview["conflitti"]:
                key = (k["entity"], k["entityGlobalUid"], k["tipo"].get("campo"))
                if key not in answers:
                    answer = {"entity": k["entity"], "entityGlobalUid": k["entityGlobalUid"],
                              "lato": rng.choice(["mio", "loro"])}
                    if k["tipo"]["tipo"] == "campoDiverso":
                        answer["campo"] = k["tipo"]["campo"]
                    answers[key] = answer
            result = ws.call("sync_applica_pull", {"risoluzioni": list(answers.values()), "escludi": excluded})
            if os.environ.get("VLM_GEN_DEBUG"):
                print(" pull", json.dumps(list(answers.values()))[:300], "->", json.dumps(result)[:300])
            if "ok" in result:
                if not result["ok"]["conflitti"]:
                    self.excluded[id(ws)] = self.excluded.get(id(ws), set()) | {
                        (x["entity"], x["entityGlobalUid"]) for x in excluded}
                    return
                asked = result["ok"]["conflitti"]
                continue
            error = result["err"]
            if excluded and error["key"].startswith("sync.exclusion_"):
                excluded = []  # the way out of a refused exclusion: pull without it
                continue
            self.assertEqual(error["key"], "sync.pull_collides", error)
            params = error["params"]
            self.assertIn("holderGlobalUid", params, error)
            holder = params["holderGlobalUid"]
            self.assertNotIn(holder, met, f"the refusal came back: {error}")
            met.add(holder)
            self.give_way(ws, params["entity"], holder, params["holderLabel"], error)
            ws.ok("versione_salva", {"messaggio": "tolto il mio"})
        self.fail("the pull never ended")

    def history(self, seed, steps):
        rng = random.Random(seed)
        a = self.a
        for d, sifs in ((1, (1, 2)), (2, (2, 3)), (3, (4,))):
            for s in sifs:
                a.ok("entita_crea", {"tabella": "document_sif", "dati": {
                    "document_id": self.lid(a, f"DOC{d}", "document"), "sif_id": self.lid(a, f"SIF{s}", "sif")}})
        self.save_and_push(a, "collegamenti")
        for ws in (self.b, self.c):
            self.assertEqual(ws.ok("sync_applica_pull", NO_ANSWERS)["conflitti"], [])
        for _ in range(steps):
            self.step(rng, self.ws[rng.choice("abc")])
        excluding, self.exclusions = self.exclusions, False
        for _ in range(3):
            for name in "abc":
                ws = self.ws[name]
                if ws.ok("sync_stato")["modificheNonSalvate"]:
                    ws.ok("versione_salva", {"messaggio": "fine"})
                self.pull(ws, rng)
                self.push(ws, rng)
        self.exclusions = excluding
        self.settled()

    def settled(self):
        self.ends_well()

    seeds, steps = LINK_SEEDS, LINK_STEPS

    def test_links_moved_and_swapped_on_three_workstations(self):
        seeds = list(self.seeds)
        if os.environ.get("VLM_GEN_SEED"):
            seeds = [int(os.environ["VLM_GEN_SEED"])]
        for n, seed in enumerate(seeds):
            with self.subTest(seed=seed):
                self.folder = self.open_case(10 + n)
                self.history(seed, int(os.environ.get("VLM_GEN_STEPS", self.steps)))


# Seeds of 60 steps of the histories of links with pulls excluding records at random. Seed 216:
# A's pull excludes a link made on (DOC-003, SIF003) elsewhere, then A moves a link of its own
# onto that pair and pushes: refused ("sync.push_collides", naming A's link by its label here),
# rightly, since the hub holds the pair; removing A's link, saving and pushing again ends it.
EXCLUDING_SEEDS = [216, 252]


class LinksMovedAndSwappedExcluding(LinksMovedAndSwapped):
    """The histories of links moved and swapped with pulls that exclude a record at random.
    A push refused for a pair a link passed by holds on the hub names this workstation's link
    by its label here, and removing it ends the refusal. At the end every workstation settles
    without excluding; each link it did not exclude is as the hub holds it."""

    exclusions = True
    seeds, steps = EXCLUDING_SEEDS, 60

    def settled(self):
        hub = self.hub_rows()
        for name in "abc":
            rows = without_password(rows_by_uid(os.path.join(self.folder, name + ".velmaro")))
            for k, record in hub.items():
                if k[0] == "document_sif" and k not in self.excluded.get(id(self.ws[name]), set()):
                    self.assertEqual(rows.get(k), record, f"{name}: {k}")


# (seed, steps) of the histories of users made, renamed and given each other's ids. Seed 90
# of 46 steps: A makes utente-3 ("Utente a") and pushes; C makes its own utente-3 ("Utente
# c") and, excluding A's, keeps it under A's identity, which reaches A; A meanwhile passed
# the id along (utente-3, utente-1, utente-3) in saved versions; C then swaps the ids of two
# users, and A's pull answers "take theirs" on that chain. A wrote the user whole from the
# image its own first change started from, with the name it had before pulling C's: A
# showed "Utente a", the hub and the others "Utente c", for good, with A never excluding it.
USER_SEEDS = [(1, 40), (2, 40), (3, 40), (90, 46)]


class UsersMadeOnTwoWorkstations(Team):
    """Users made on the three workstations from a small pool of user ids, each named after
    its workstation; ids taken, given up and swapped; HAZOP entries moved between nodes and
    nodes deleted around them; pushes and pulls answered at random, by the administrator. At
    the end every workstation settles and all are equal: every user's display name too."""

    def users_here(self, ws):
        return [u for u in ws.ok("utenti_elenco") if u["uid"] not in ("admin", "sicuro")]

    def save_user(self, ws, user, uid):
        answer = ws.call("utente_aggiorna", {"id": user["id"], "dati": {
            "uid": uid, "nome": user["nome"], "attivo": True, "ruoli": user["ruoli"]}})
        self.assertTrue("ok" in answer or answer["err"]["key"] == "user.uid_taken", answer)

    def step(self, rng, name, n):
        ws = self.ws[name]
        users = self.users_here(ws)
        pool = ["utente-1", "utente-2", "utente-3"]
        kind = rng.choice(["new", "new", "take", "give_up", "swap", "entry", "entry", "node", "push", "pull", "pull"])
        if kind == "new" or (kind in ("take", "give_up", "swap") and not users):
            answer = ws.call("utente_crea", {"dati": {"uid": rng.choice(pool), "nome": f"Utente {name}",
                                                      "attivo": True, "ruoli": ["team_member"]},
                                             "password": "password-lunga"})
            self.assertTrue("ok" in answer or answer["err"]["key"] == "user.uid_taken", answer)
        elif kind == "take":
            self.save_user(ws, rng.choice(users), rng.choice(pool))
        elif kind == "give_up":
            self.save_user(ws, rng.choice(users), f"libero-{name}{n}")
        elif kind == "swap" and len(users) > 1:
            one, two = rng.sample(users, 2)
            self.save_user(ws, one, f"tmp-{name}{n}")
            self.save_user(ws, two, one["uid"])
            self.save_user(ws, dict(one, uid=f"tmp-{name}{n}"), two["uid"])
        elif kind == "entry":
            nodes = ws.ok("entita_elenco", {"tabella": "hazop_node"})
            entries = ws.ok("entita_elenco", {"tabella": "hazop_entry"})
            if entries and len(nodes) > 1 and rng.random() < 0.6:
                entry = rng.choice(entries)
                ws.ok("entita_aggiorna", {"tabella": "hazop_entry", "id": entry["id"],
                                          "dati": {"node_id": rng.choice(nodes)["id"]}})
            elif nodes:
                ws.ok("entita_crea", {"tabella": "hazop_entry", "dati": {
                    "node_id": rng.choice(nodes)["id"], "parameter": "flow", "guide_word": "no",
                    "deviation": f"Deviazione {name}{n}"}})
        elif kind == "node":
            nodes = ws.ok("entita_elenco", {"tabella": "hazop_node"})
            if nodes and rng.random() < 0.4:
                ws.ok("entita_elimina", {"tabella": "hazop_node", "id": rng.choice(nodes)["id"]})
            else:
                study = self.lid(ws, rng.choice(["HS1", "HS2"]), "hazop_study")
                ws.call("entita_crea", {"tabella": "hazop_node", "dati": {
                    "study_id": study, "node_number": f"{name}{n}", "name": f"Nodo {name}{n}"}})
        elif kind in ("push", "pull"):
            if ws.ok("sync_stato")["modificheNonSalvate"]:
                ws.ok("versione_salva", {"messaggio": f"lavoro {name}{n}"})
            if kind == "push":
                self.push(ws, rng)
            else:
                self.pull(ws, rng)
        if rng.random() < 0.3 and ws.ok("sync_stato")["modificheNonSalvate"]:
            ws.ok("versione_salva", {"messaggio": f"lavoro {name}{n}"})

    pull = LinksMovedAndSwapped.pull
    push = LinksMovedAndSwapped.push
    exclusions = True

    def give_way(self, ws, table, holder, label, error):
        """The way out: the user here that holds the id gives it up."""
        self.assertEqual(table, "user_profile", error)
        users = [u for u in ws.ok("utenti_elenco") if u.get("globalUid") == holder]
        self.assertEqual(len(users), 1, error)
        self.save_user(ws, users[0], users[0]["uid"] + "-mio-" + holder[-6:])

    def history(self, seed, steps):
        rng = random.Random(seed)
        for n in range(steps):
            self.step(rng, rng.choice("abc"), n)
        self.exclusions = False
        for _ in range(3):
            for name in "abc":
                ws = self.ws[name]
                if ws.ok("sync_stato")["modificheNonSalvate"]:
                    ws.ok("versione_salva", {"messaggio": "fine"})
                self.pull(ws, rng)
                self.push(ws, rng)
        self.exclusions = True
        # An exclusion keeps the record as it is there; every other user is as the hub holds it.
        hub = self.hub_rows()
        for name in "abc":
            rows = without_password(rows_by_uid(os.path.join(self.folder, name + ".velmaro")))
            for k, record in hub.items():
                if k[0] == "user_profile" and k not in self.excluded.get(id(self.ws[name]), set()):
                    self.assertEqual(rows.get(k), record, f"{name}: {k}")

    def test_users_made_on_two_workstations(self):
        seeds = list(USER_SEEDS)
        if os.environ.get("VLM_GEN_SEED"):
            seeds = [(int(os.environ["VLM_GEN_SEED"]), int(os.environ.get("VLM_GEN_STEPS", 40)))]
        for n, (seed, steps) in enumerate(seeds):
            with self.subTest(seed=seed):
                self.folder = self.open_case(10 + n)
                self.history(seed, steps)


if __name__ == "__main__":
    unittest.main()
