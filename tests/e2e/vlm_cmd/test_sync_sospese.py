"""A saved version whose user or role change the hub will not take is set aside, never stuck:
through vlm-cmd on three workstations and a hub, one case per way such a version arises. The
version stays in its file's history, out of every push; the rest of the work goes on; an
administrator of that workstation redoes it or drops it. Every case ends with every
workstation saving, pushing and pulling new work, the same rows everywhere and every user
holding the same roles everywhere."""
import json
import os
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, VlmCmd  # noqa: E402
from test_sync import PASSWORD, published  # noqa: E402
from test_sync_postazioni import NO_ANSWERS, shared_rows  # noqa: E402


def travelling_rows(path):
    """The rows that travel, without the password hashes: each workstation sets its own."""
    rows = shared_rows(path)
    db = sqlite3.connect(path)
    try:
        columns = [r[1] for r in db.execute('PRAGMA table_info("user_profile")') if r[1] not in ("id", "updated_at",
                                                                                              "updated_by")]
    finally:
        db.close()
    hash_at = columns.index("password_hash")
    rows["user_profile"] = sorted((r[:hash_at] + r[hash_at + 1:] for r in rows["user_profile"]), key=repr)
    return rows


def travelled(hub):
    """What reached the hub folder `hub`: the commits, as (version uid, local sequence), of the
    file the hub was published from and of every package the hub applied; and the uids of
    those packages."""
    db = sqlite3.connect(os.path.join(hub, "hub.velmaro"))
    try:
        commits = set(db.execute("SELECT version_uid, local_seq FROM audit_log WHERE local_seq IS NOT NULL"))
    finally:
        db.close()
    packages = set()
    applied = os.path.join(hub, "applied")
    for name in sorted(os.listdir(applied)):
        if name.endswith(".json"):
            with open(os.path.join(applied, name), encoding="utf-8") as f:
                package = json.load(f)["package"]
            packages.add(package["meta"]["packageUid"])
            commits |= {(r["versionUid"], r["localSeq"]) for r in package["righe"]}
    return commits, packages


DECISIONS = {"rifai": "rifatta", "scarta": "scartata"}


def version_states_wrong(ok, path, hub, decided, settled=False):
    """The versions that a workstation (`ok`: its command function giving the result, on the
    file `path`) lists in
    a state other than what their commits did, as (message, listed, expected). From the
    file's commits and what reached the hub: received from the hub "pull"; every commit in the
    hub (or settled by a pull with the hub's record) "inviata" (pushed); else set aside "accantonata" while listed among the versions set
    aside, then what the administrator did (`decided`: version uid -> "rifai" or "scarta");
    else "locale", or, once everything is `settled`, only a version whose commits were held
    with one set aside and went the way it did."""
    reached, packages = travelled(hub)
    aside = {x["versione"] for x in ok("sync_accantonate")}
    db = sqlite3.connect(path)
    try:
        commits = {}
        for version, seq, mark in db.execute("SELECT version_uid, local_seq, pushed_in_package FROM audit_log "
                                             "WHERE local_seq IS NOT NULL AND version_uid IS NOT NULL"):
            commits.setdefault(version, []).append((seq, mark))
    finally:
        db.close()
    wrong = []
    for v in ok("versioni_elenco", {"limite": -1}):
        uid = v["versionUid"]
        # A commit a pull settled by taking the hub's record whole is filed under the hub's
        # package that brought it: it does not travel, and leaves nothing to push.
        went = all((uid, seq) in reached or mark in packages for seq, mark in commits.get(uid, ()))
        if v["origine"] == "pull":
            expected = {"pull"}
        elif went:
            expected = {"inviata"}
        elif uid in aside:
            expected = {"accantonata"}
        elif uid in decided:
            expected = {DECISIONS[decided[uid]]}
        else:
            expected = {"rifatta", "scartata"} if settled else {"locale"}
        if v["stato"] not in expected or v["inviata"] != (v["stato"] in ("pull", "inviata")):
            wrong.append((v["messaggio"], v["stato"], v["inviata"], sorted(expected)))
    return wrong


class SetAside(CaseWithFolder):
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
        self.ids = {}
        for uid, roles in (("mario", ["team_member"]), ("luigi", ["amministratore"]), ("anna", ["team_member"])):
            self.ids[uid] = self.a.ok("utente_crea", {"dati": self.user(uid, roles), "password": PASSWORD})
        self.save(self.a, "squadra")
        self.a.ok("sync_push")
        for ws in (self.b, self.c):
            self.pull(ws)
            self.passwords(ws)

    def tearDown(self):
        for ws in (self.b, self.c):
            self.assertEqual(ws.close(), 0)
        super().tearDown()

    # -- helpers --------------------------------------------------------------------------
    def create(self, ws, table, data):
        return ws.ok("entita_crea", {"tabella": table, "dati": data})

    def save(self, ws, message):
        ws.ok("versione_salva", {"messaggio": message})

    def pull(self, ws, answers=NO_ANSWERS):
        result = ws.ok("sync_applica_pull", answers)
        self.assertEqual(result["conflitti"], [])
        if ws.ok("sync_stato")["modificheNonSalvate"]:
            self.save(ws, "normalizzazione")
        return result

    def passwords(self, ws):
        """Passwords never travel: the administrator of a workstation sets them there."""
        for u in ws.ok("utenti_elenco"):
            if not u["haPassword"]:
                ws.ok("utente_reimposta_password", {"id": u["id"], "nuova": PASSWORD})
        if ws.ok("sync_stato")["modificheNonSalvate"]:
            self.save(ws, "password")

    def settle(self):
        """Every workstation pulls and pushes until none has anything left to send."""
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

    @staticmethod
    def user(uid, roles, name=None, active=True):
        return {"uid": uid, "nome": name or uid.capitalize(), "attivo": active, "ruoli": roles}

    def sign_in(self, ws, uid):
        ws.call("esci")
        ws.ok("accedi", {"uid": uid, "password": PASSWORD})

    def local_user(self, ws, uid):
        return next(u for u in ws.ok("utenti_elenco") if u["uid"] == uid)

    def roles(self, ws):
        return {u["uid"]: sorted(u["ruoli"]) for u in ws.ok("utenti_elenco")}

    def hub_uid(self, sql):
        db = sqlite3.connect(self.path("hub/hub.velmaro"))
        try:
            return db.execute(sql).fetchone()[0]
        finally:
            db.close()

    def answer_all(self, ws, side):
        """Pulls answering every conflict the pull shows with `side`."""
        conflicts = ws.ok("sync_applica_pull", NO_ANSWERS)["conflitti"]
        self.assertNotEqual(conflicts, [])
        answers = [{"entity": c["entity"], "entityGlobalUid": c["entityGlobalUid"], "campo": c["tipo"].get("campo"),
                    "lato": side} for c in conflicts]
        return ws.call("sync_applica_pull", {"risoluzioni": answers, "escludi": []})

    def set_aside(self, ws):
        return ws.ok("sync_accantonate")

    def finish(self):
        """Administrators everywhere: every workstation settles, then saves new work, pushes
        it, and the others receive it; the rows and every user's roles are the same on the
        three workstations and the hub, and nothing is left set aside."""
        for ws in self.all.values():
            self.sign_in(ws, "admin")
        self.settle()
        for name, ws in self.all.items():
            self.create(ws, "hazard_category", {"name": f"fine-{name}"})
            self.save(ws, f"fine {name}")
            self.pull(ws)
            self.assertTrue(ws.ok("sync_push")["inviato"], name)
        for ws in self.all.values():
            self.pull(ws)
        hub = travelling_rows(self.path("hub/hub.velmaro"))
        for name, path in self.files.items():
            rows = travelling_rows(path)
            self.assertEqual(sorted(r[1] for r in rows["hazard_category"] if str(r[1]).startswith("fine-")),
                             ["fine-a", "fine-b", "fine-c"], name)
            for table in hub:
                self.assertEqual(rows[table], hub[table], f"{name}: {table}")
        roles = self.roles(self.a)
        for name, ws in self.all.items():
            self.assertEqual(self.roles(ws), roles, name)
            self.assertEqual(self.set_aside(ws), [], name)
        return roles

    # -- a. a team member takes the hub's side of a user conflict -------------------------
    def test_a_take_theirs_on_a_user_renamed_on_both(self):
        a, b = self.a, self.b
        a.ok("utente_aggiorna", {"id": self.ids["anna"], "dati": self.user("anna", ["team_member"], "Anna A")})
        self.save(a, "anna da A")
        a.ok("sync_push")
        b.ok("utente_aggiorna", {"id": self.local_user(b, "anna")["id"],
                                 "dati": self.user("anna", ["team_member"], "Anna B")})
        self.save(b, "anna da B")
        self.sign_in(b, "mario")
        conflicts = b.ok("sync_applica_pull", NO_ANSWERS)["conflitti"]
        self.assertEqual({c["entity"] for c in conflicts}, {"user_profile"})
        mine = [{"entity": c["entity"], "entityGlobalUid": c["entityGlobalUid"], "campo": c["tipo"].get("campo"),
                 "lato": "mio"} for c in conflicts]
        self.assertEqual(b.err("sync_applica_pull", {"risoluzioni": mine, "escludi": []}),
                         {"key": "auth.forbidden", "params": {"roles": "amministratore"}})
        self.assertIn("ok", self.answer_all(b, "loro"))
        # Taking theirs adopts what the hub holds: nothing is left to push that the hub refuses.
        answer = b.call("sync_push")
        self.assertIn("ok", answer, answer)
        self.assertEqual(answer["ok"].get("accantonate", []), [])
        self.assertEqual(self.set_aside(b), [])
        self.assertEqual(self.local_user(b, "anna")["nome"], "Anna A")
        self.finish()
        self.assertEqual(self.local_user(self.c, "anna")["nome"], "Anna A")

    def test_a_take_theirs_on_a_user_made_on_both(self):
        a, b = self.a, self.b
        a.ok("utente_crea", {"dati": self.user("dup", ["team_member"]), "password": PASSWORD})
        self.save(a, "dup da A")
        a.ok("sync_push")
        b.ok("utente_crea", {"dati": self.user("dup", ["amministratore"]), "password": PASSWORD})
        self.save(b, "dup da B")
        self.sign_in(b, "mario")
        # The two users become one under the hub's identity; whatever the pull asks, the
        # team member takes the hub's side.
        conflicts = b.ok("sync_applica_pull", NO_ANSWERS)["conflitti"]
        if conflicts:
            self.assertIn("ok", self.answer_all(b, "loro"))
        if b.ok("sync_stato")["modificheNonSalvate"]:
            self.save(b, "normalizzazione")
        answer = b.call("sync_push")
        self.assertIn("ok", answer, answer)
        self.assertEqual(answer["ok"].get("accantonate", []), [])
        self.assertEqual(self.set_aside(b), [])
        self.assertEqual(self.roles(b)["dup"], ["team_member"])
        roles = self.finish()
        self.assertEqual(roles["dup"], ["team_member"])

    # -- b. a promotion saved earlier in the same push ------------------------------------
    def test_b_promotion_counts_for_the_versions_after_it(self):
        a, b = self.a, self.b
        b.ok("utente_aggiorna", {"id": self.local_user(b, "mario")["id"],
                                 "dati": self.user("mario", ["amministratore", "team_member"])})
        self.save(b, "mario amministratore")
        self.sign_in(b, "mario")
        b.ok("utente_aggiorna", {"id": self.local_user(b, "anna")["id"],
                                 "dati": self.user("anna", ["team_member"], "Anna da Mario")})
        self.save(b, "anna da mario")
        pushed = b.ok("sync_push")
        self.assertEqual((pushed["inviato"], pushed["versioni"], pushed["accantonate"]), (True, 2, []))
        self.pull(a)
        self.assertEqual(self.local_user(a, "anna")["nome"], "Anna da Mario")
        roles = self.finish()
        self.assertEqual(roles["mario"], ["amministratore", "team_member"])

    # -- c. an administrator demoted or deactivated elsewhere -----------------------------
    def demoted_elsewhere(self, change):
        a, b = self.a, self.b
        self.sign_in(b, "luigi")
        b.ok("utente_aggiorna", {"id": self.local_user(b, "anna")["id"],
                                 "dati": self.user("anna", ["team_member"], "Anna da Luigi")})
        self.save(b, "anna da luigi")
        self.create(b, "hazard_category", {"name": "lavoro di B"})
        self.save(b, "lavoro di B")
        a.ok("utente_aggiorna", {"id": self.ids["luigi"], "dati": change})
        self.save(a, "luigi cambiato")
        a.ok("sync_push")
        self.sign_in(b, "admin")
        self.assertEqual(b.err("sync_push")["key"], "sync.push_rejected")
        self.pull(b)
        pushed = b.ok("sync_push")
        self.assertTrue(pushed["inviato"])
        # Luigi's user change is set aside, named with its version, author and reason; the
        # rest of B's work reaches the hub.
        self.assertEqual([(x["messaggio"], x["autore"], x["motivo"]) for x in pushed["accantonate"]],
                         [("anna da luigi", "Luigi", "non_amministratore" if change["attivo"] else "disattivato")])
        listed = self.set_aside(b)
        self.assertEqual([x["versione"] for x in listed], [x["versione"] for x in pushed["accantonate"]])
        self.assertEqual(self.hub_uid("SELECT COUNT(*) FROM hazard_category WHERE name = 'lavoro di B'"), 1)
        self.assertEqual(self.hub_uid("SELECT display_name FROM user_profile WHERE user_uid = 'anna'"), "Anna")
        # Kept in B's history, readable there.
        history = b.ok("versioni_elenco")
        self.assertIn("anna da luigi", [v["messaggio"] for v in history])
        # Still shown after a restart and by the pull's preview, and nothing else is blocked.
        self.assertEqual(b.close(), 0)
        self.b = b = VlmCmd(self.path("config-b"))
        self.all["b"] = b
        b.ok("progetto_apri", {"percorso": self.files["b"]})
        self.sign_in(b, "mario")
        self.assertEqual([x["versione"] for x in b.ok("sync_anteprima_pull")["accantonate"]],
                         [x["versione"] for x in listed])
        self.create(b, "pdf_preset", {"name": "ancora B", "selection": "{}"})
        self.save(b, "ancora B")
        self.assertTrue(b.ok("sync_push")["inviato"])
        # Only an administrator redoes or drops it.
        self.assertEqual(b.err("sync_accantonata_scarta", {"versione": listed[0]["versione"]}),
                         {"key": "auth.forbidden", "params": {"roles": "amministratore"}})
        return listed[0]["versione"]

    def test_c_administrator_demoted_elsewhere_change_redone(self):
        versione = self.demoted_elsewhere(self.user("luigi", ["team_member"]))
        self.sign_in(self.b, "admin")
        self.b.ok("sync_accantonata_rifai", {"versione": versione})
        self.assertEqual(self.set_aside(self.b), [])
        self.assertTrue(self.b.ok("sync_push")["inviato"])
        self.finish()
        self.assertEqual(self.local_user(self.c, "anna")["nome"], "Anna da Luigi")

    def test_c_administrator_deactivated_elsewhere_change_dropped(self):
        versione = self.demoted_elsewhere(self.user("luigi", ["amministratore"], active=False))
        self.sign_in(self.b, "admin")
        self.b.ok("sync_accantonata_scarta", {"versione": versione})
        self.assertEqual(self.set_aside(self.b), [])
        self.assertEqual(self.local_user(self.b, "anna")["nome"], "Anna")
        self.finish()
        self.assertEqual(self.local_user(self.c, "anna")["nome"], "Anna")

    def test_c_drop_before_the_pull_takes_the_hubs_roles_whole(self):
        """B takes luigi's administrator role away in a team member's version, set aside; C
        does the same and pushes. B's drop, before B pulls, gives luigi the roles the hub
        holds now, all of them: luigi signed in on B is never left without a role."""
        b, c = self.b, self.c
        b.ok("utente_aggiorna", {"id": self.local_user(b, "luigi")["id"], "dati": self.user("luigi", ["team_member"])})
        self.sign_in(b, "mario")
        self.save(b, "mario salva")
        [aside] = b.ok("sync_push")["accantonate"]
        c.ok("utente_aggiorna", {"id": self.local_user(c, "luigi")["id"], "dati": self.user("luigi", ["team_member"])})
        self.save(c, "luigi team member")
        self.assertTrue(c.ok("sync_push")["inviato"])
        self.sign_in(b, "admin")
        b.ok("sync_accantonata_scarta", {"versione": aside["versione"]})
        self.assertEqual(self.roles(b)["luigi"], ["team_member"])
        self.sign_in(b, "luigi")
        self.pull(b)
        self.assertEqual(self.finish()["luigi"], ["team_member"])

    # -- d. an administrator's unsaved user edit saved by a team member -------------------
    def test_d_unsaved_user_edit_saved_by_a_team_member(self):
        self.unsaved_roles_saved_by_a_team_member(["safety_engineer", "team_member"])

    def test_d_unsaved_roles_in_place_of_another_saved_by_a_team_member(self):
        # anna's team member row is the last one: the new role takes its row id, and the redo
        # must still carry both new roles.
        self.unsaved_roles_saved_by_a_team_member(["project_manager", "safety_engineer"])

    def unsaved_roles_saved_by_a_team_member(self, roles):
        """An administrator gives anna `roles`, unsaved; mario signs in and saves. The version
        is set aside, and travels once an administrator redoes it."""
        b = self.b
        b.ok("utente_aggiorna", {"id": self.local_user(b, "anna")["id"], "dati": self.user("anna", roles)})
        self.sign_in(b, "mario")
        self.create(b, "pdf_preset", {"name": "di mario", "selection": "{}"})
        self.save(b, "mario salva")
        pushed = b.ok("sync_push")
        self.assertTrue(pushed["inviato"])
        self.assertEqual([(x["messaggio"], x["autore"], x["motivo"]) for x in pushed["accantonate"]],
                         [("mario salva", "Mario", "non_amministratore")])
        # The team member's own work travels; the roles do not.
        self.assertEqual(self.hub_uid("SELECT COUNT(*) FROM pdf_preset WHERE name = 'di mario'"), 1)
        self.assertEqual(self.hub_uid("SELECT COUNT(*) FROM user_role r JOIN user_profile u ON u.id = "
                                      "r.user_profile_id WHERE u.user_uid = 'anna'"), 1)
        self.pull(self.c)
        self.assertEqual(self.roles(self.c)["anna"], ["team_member"])
        self.assertEqual(b.err("sync_accantonata_rifai", {"versione": pushed["accantonate"][0]["versione"]}),
                         {"key": "auth.forbidden", "params": {"roles": "amministratore"}})
        self.sign_in(b, "admin")
        b.ok("sync_accantonata_rifai", {"versione": pushed["accantonate"][0]["versione"]})
        self.assertTrue(b.ok("sync_push")["inviato"])
        self.assertEqual(self.finish()["anna"], roles)

    def test_d_drop_keeps_later_work_on_the_same_user(self):
        """A version that deactivates anna is set aside; an administrator then gives her the
        safety engineer role in place of team member, saved, and drops the version. The drop
        takes back the hub's anna, active, with the later change of her roles over it, as the
        hub holds her once that change is pushed."""
        b = self.b
        anna = self.local_user(b, "anna")["id"]
        b.ok("utente_aggiorna", {"id": anna, "dati": self.user("anna", ["team_member"], active=False)})
        self.sign_in(b, "mario")
        self.save(b, "mario salva")
        [aside] = b.ok("sync_push")["accantonate"]
        self.sign_in(b, "admin")
        b.ok("utente_aggiorna", {"id": anna, "dati": self.user("anna", ["safety_engineer"], active=False)})
        self.save(b, "anna safety engineer")
        b.ok("sync_accantonata_scarta", {"versione": aside["versione"]})
        self.assertEqual((self.roles(b)["anna"], self.local_user(b, "anna")["attivo"]), (["safety_engineer"], True))
        self.assertTrue(b.ok("sync_push")["inviato"])
        self.assertEqual(self.finish()["anna"], ["safety_engineer"])

    def test_d_drop_takes_along_a_later_version_that_completes_its_swap(self):
        """Mario saves anna renamed to a third user id, then luigi renamed "anna" and anna
        renamed "luigi": both versions are set aside. Dropping the first gives anna back her
        user id, which luigi holds here from the second: the drop takes the second along, and
        both users are as the hub holds them."""
        b = self.b
        anna, luigi = self.local_user(b, "anna")["id"], self.local_user(b, "luigi")["id"]
        b.ok("utente_aggiorna", {"id": anna, "dati": self.user("terzo", ["team_member"], name="Anna")})
        self.sign_in(b, "mario")
        self.save(b, "primo")
        self.sign_in(b, "admin")
        b.ok("utente_aggiorna", {"id": luigi, "dati": self.user("anna", ["amministratore"], name="Luigi")})
        b.ok("utente_aggiorna", {"id": anna, "dati": self.user("luigi", ["team_member"], name="Anna")})
        self.sign_in(b, "mario")
        self.save(b, "secondo")
        aside = b.ok("sync_push")["accantonate"]
        self.assertEqual([x["messaggio"] for x in aside], ["primo", "secondo"])
        self.sign_in(b, "admin")
        b.ok("sync_accantonata_scarta", {"versione": aside[0]["versione"]})
        self.assertEqual(self.set_aside(b), [])
        self.assertEqual({u["uid"]: u["nome"] for u in b.ok("utenti_elenco") if u["uid"] in ("anna", "luigi")},
                         {"anna": "Anna", "luigi": "Luigi"})
        wrong = version_states_wrong(b.ok, self.files["b"], self.path("hub"),
                                     {x["versione"]: "scarta" for x in aside})
        self.assertEqual(wrong, [])
        self.finish()

    def test_d_redo_of_a_role_taken_back_leaves_the_role_given_after_it(self):
        """Mario saves anna given the administrator role, then taken back, then the safety
        engineer role, which takes the row id the administrator role had: all three are set
        aside and redone in order, and anna ends with safety engineer on the hub."""
        b = self.b
        anna = self.local_user(b, "anna")["id"]
        for n, roles in enumerate((["amministratore", "team_member"], ["team_member"],
                                   ["safety_engineer", "team_member"])):
            self.sign_in(b, "admin")
            b.ok("utente_aggiorna", {"id": anna, "dati": self.user("anna", roles)})
            self.sign_in(b, "mario")
            self.save(b, f"mario {n}")
        aside = b.ok("sync_push")["accantonate"]
        self.assertEqual(len(aside), 3)
        self.sign_in(b, "admin")
        for x in aside:
            b.ok("sync_accantonata_rifai", {"versione": x["versione"]})
        self.assertTrue(b.ok("sync_push")["inviato"])
        self.assertEqual(self.finish()["anna"], ["safety_engineer", "team_member"])

    def test_d_unsaved_rename_merged_by_a_team_member_pull(self):
        """A team member's version renames a user, and the pull merges another workstation's
        change of another field of that user: the rename is not the hub's, so the pull leaves
        it pending and the push sets it aside."""
        a, b = self.a, self.b
        b.ok("utente_aggiorna", {"id": self.local_user(b, "anna")["id"],
                                 "dati": self.user("anna", ["team_member"], "Anna da B")})
        self.sign_in(b, "mario")
        self.save(b, "mario salva")
        a.ok("utente_aggiorna", {"id": self.ids["anna"], "dati": self.user("anna", ["team_member"], active=False)})
        self.save(a, "anna disattivata")
        a.ok("sync_push")
        self.pull(b)
        self.assertEqual((self.local_user(b, "anna")["nome"], self.local_user(b, "anna")["attivo"]),
                         ("Anna da B", False))
        pushed = b.ok("sync_push")
        self.assertEqual([(x["messaggio"], x["autore"], x["motivo"]) for x in pushed["accantonate"]],
                         [("mario salva", "Mario", "non_amministratore")])
        self.assertEqual(self.hub_uid("SELECT display_name || '/' || active FROM user_profile WHERE user_uid = 'anna'"),
                         "Anna/0")
        self.sign_in(b, "admin")
        b.ok("sync_accantonata_rifai", {"versione": pushed["accantonate"][0]["versione"]})
        self.assertTrue(b.ok("sync_push")["inviato"])
        self.finish()
        for ws in self.all.values():
            self.assertEqual((self.local_user(ws, "anna")["nome"], self.local_user(ws, "anna")["attivo"]),
                             ("Anna da B", False))

    def test_d_row_naming_a_user_set_aside_waits_with_it(self):
        """A study member naming a user made in a version set aside cannot reach the hub
        before that user: it waits with that version, while the rest of the version travels.
        A redo carries the user and the member; a drop removes both."""
        b = self.b
        for answer in ("rifai", "scarta"):
            uid = f"nuovo-{answer}"
            self.sign_in(b, "admin")
            new = b.ok("utente_crea", {"dati": self.user(uid, ["team_member"]), "password": PASSWORD})
            study = self.create(b, "hazop_study", {"study_id": f"HS-{answer}", "title": f"Studio {answer}"})
            self.create(b, "hazop_study_member", {"study_id": study["id"], "user_profile_id": new})
            self.sign_in(b, "mario")
            self.save(b, "mario salva")
            pushed = b.ok("sync_push")
            self.assertTrue(pushed["inviato"], answer)
            [aside] = pushed["accantonate"]
            self.assertEqual(self.hub_uid(f"SELECT COUNT(*) FROM hazop_study WHERE study_id = 'HS-{answer}'"), 1)
            self.assertEqual(self.hub_uid("SELECT COUNT(*) FROM hazop_study_member m JOIN hazop_study s ON s.id = "
                                          f"m.study_id WHERE s.study_id = 'HS-{answer}'"), 0)
            self.assertFalse(b.ok("sync_push")["inviato"], answer)
            self.sign_in(b, "admin")
            b.ok("sync_accantonata_" + answer, {"versione": aside["versione"]})
            b.ok("sync_push")
        self.finish()
        for name, path in self.files.items():
            db = sqlite3.connect(path)
            try:
                members = db.execute("SELECT s.study_id, u.user_uid FROM hazop_study_member m JOIN hazop_study s ON "
                                     "s.id = m.study_id JOIN user_profile u ON u.id = m.user_profile_id").fetchall()
                users = db.execute("SELECT user_uid FROM user_profile WHERE user_uid LIKE 'nuovo-%'").fetchall()
            finally:
                db.close()
            self.assertEqual((members, users), ([("HS-rifai", "nuovo-rifai")], [("nuovo-rifai",)]), name)

    def test_d_role_given_by_an_administrator_taken_away_in_a_version_set_aside(self):
        """An administrator gives anna safety engineer in place of team member and saves, then
        the administrator role in its place, unsaved, which mario saves. Mario's version is set
        aside; the administrator's, whose role it takes away, travels whole: anna holds safety
        engineer on the hub, never no role, until the redo."""
        b = self.b
        anna = self.local_user(b, "anna")["id"]
        b.ok("utente_aggiorna", {"id": anna, "dati": self.user("anna", ["safety_engineer"])})
        self.save(b, "anna safety engineer")
        b.ok("utente_aggiorna", {"id": anna, "dati": self.user("anna", ["amministratore"])})
        self.sign_in(b, "mario")
        self.save(b, "mario salva")
        pushed = b.ok("sync_push")
        self.assertEqual([x["messaggio"] for x in pushed["accantonate"]], ["mario salva"])
        self.assertEqual(self.hub_uid("SELECT group_concat(r.role) FROM user_role r JOIN user_profile u ON u.id = "
                                      "r.user_profile_id WHERE u.user_uid = 'anna'"), "safety_engineer")
        self.pull(self.c)
        self.assertEqual(self.roles(self.c)["anna"], ["safety_engineer"])
        self.sign_in(b, "admin")
        b.ok("sync_accantonata_rifai", {"versione": pushed["accantonate"][0]["versione"]})
        self.assertTrue(b.ok("sync_push")["inviato"])
        self.assertEqual(self.finish()["anna"], ["amministratore"])

    def test_d_user_kept_here_whose_creation_is_set_aside_redone(self):
        self.user_kept_here_whose_creation_is_set_aside("rifai", ["amministratore", "project_manager"])

    def test_d_user_kept_here_whose_creation_is_set_aside_dropped(self):
        self.user_kept_here_whose_creation_is_set_aside("scarta", ["safety_engineer"])

    def user_kept_here_whose_creation_is_set_aside(self, answer, expected):
        """B's administrator makes "doppio" (administrator, project manager), unsaved, and
        mario saves it; A makes its own "doppio" (safety engineer) and pushes. B's
        administrator pulls keeping B's user, which takes A's role away in the resolution.
        Mario's version is set aside, and the role's removal waits with it: the hub keeps
        A's roles, never none, until the redo gives B's, or the drop leaves A's."""
        a, b, c = self.a, self.b, self.c
        b.ok("utente_crea", {"dati": self.user("doppio", ["amministratore", "project_manager"]),
                             "password": PASSWORD})
        self.sign_in(b, "mario")
        self.save(b, "mario salva")
        a.ok("utente_crea", {"dati": self.user("doppio", ["safety_engineer"]), "password": PASSWORD})
        self.save(a, "doppio di A")
        self.assertTrue(a.ok("sync_push")["inviato"])
        self.sign_in(b, "admin")
        [conflict] = b.ok("sync_anteprima_pull")["conflitti"]
        self.pull(b, {"risoluzioni": [{"entity": conflict["entity"], "entityGlobalUid": conflict["entityGlobalUid"],
                                       "lato": "mio"}], "escludi": []})
        pushed = b.ok("sync_push")
        self.assertEqual([x["messaggio"] for x in pushed["accantonate"]], ["mario salva"])
        self.assertEqual(self.hub_uid("SELECT group_concat(r.role) FROM user_role r JOIN user_profile u ON "
                                      "u.id = r.user_profile_id WHERE u.user_uid = 'doppio'"), "safety_engineer")
        self.pull(c)
        self.assertEqual(self.roles(c)["doppio"], ["safety_engineer"])
        b.ok("sync_accantonata_" + answer, {"versione": pushed["accantonate"][0]["versione"]})
        b.ok("sync_push")
        self.assertEqual(self.finish()["doppio"], expected)

    def test_d_redo_leaves_work_not_saved_to_its_own_save(self):
        """A study made by a user whose creation is set aside travels naming no author. The
        administrator retitles it, unsaved, and redoes the version, which gives the hub the
        study's author back: the new title stays unsaved until its own save, and reaches every
        workstation with it."""
        b = self.b
        b.ok("utente_crea", {"dati": self.user("nuovo", ["safety_engineer"]), "password": PASSWORD})
        self.sign_in(b, "nuovo")
        study = self.create(b, "hazop_study", {"study_id": "HS-N", "title": "Studio di nuovo"})
        self.save(b, "nuovo salva")
        self.sign_in(b, "admin")
        [aside] = b.ok("sync_push")["accantonate"]
        self.assertIsNone(self.hub_uid("SELECT created_by FROM hazop_study WHERE study_id = 'HS-N'"))
        b.ok("entita_aggiorna", {"tabella": "hazop_study", "id": study["id"], "dati": {"title": "Titolo nuovo"}})
        b.ok("sync_accantonata_rifai", {"versione": aside["versione"]})
        self.assertEqual(b.ok("sync_stato")["modificheNonSalvate"], 1)
        self.save(b, "titolo")
        self.assertTrue(b.ok("sync_push")["inviato"])
        self.finish()
        self.assertEqual(self.hub_uid("SELECT title FROM hazop_study WHERE study_id = 'HS-N'"), "Titolo nuovo")
        self.assertEqual(self.hub_uid("SELECT u.user_uid FROM hazop_study s JOIN user_profile u ON u.id = "
                                      "s.created_by WHERE s.study_id = 'HS-N'"), "nuovo")

    # -- the time and author of the last change ------------------------------------------
    def test_stamps_of_a_record_changed_on_both_sides_are_the_hubs(self):
        """luigi changes a study on B, unpushed; ugo changes another field of it on A and
        pushes. B's pull merges the two: the hub will end with the time and author of luigi's
        change, pushed after ugo's, and B holds them too, on record, so that ugo's next change
        on B carries its author to the hub."""
        a, b = self.a, self.b
        a.ok("utente_crea", {"dati": self.user("ugo", ["safety_engineer"]), "password": PASSWORD})
        study = self.create(a, "hazop_study", {"study_id": "HS-T", "title": "Studio"})
        self.save(a, "studio e ugo")
        a.ok("sync_push")
        self.pull(b)
        self.passwords(b)
        here = b.ok("entita_elenco", {"tabella": "hazop_study", "filtri": {"global_uid": study["global_uid"]}})[0]
        self.sign_in(b, "luigi")
        b.ok("entita_aggiorna", {"tabella": "hazop_study", "id": here["id"], "dati": {"title": "Titolo di luigi"}})
        self.save(b, "luigi")
        self.sign_in(a, "ugo")
        a.ok("entita_aggiorna", {"tabella": "hazop_study", "id": study["id"], "dati": {"scope": "Di ugo"}})
        self.save(a, "ugo")
        a.ok("sync_push")
        self.pull(b)
        self.sign_in(b, "ugo")
        b.ok("entita_aggiorna", {"tabella": "hazop_study", "id": here["id"], "dati": {"title": "Titolo di ugo"}})
        self.save(b, "ugo su B")
        self.assertTrue(b.ok("sync_push")["inviato"])
        self.finish()
        stamps = {}
        for name, path in dict(self.files, hub=self.path("hub/hub.velmaro")).items():
            db = sqlite3.connect(path)
            try:
                stamps[name] = db.execute("SELECT u.user_uid, s.updated_at FROM hazop_study s JOIN user_profile u ON "
                                          "u.id = s.updated_by WHERE s.study_id = 'HS-T'").fetchone()
            finally:
                db.close()
        self.assertEqual(stamps["hub"][0], "ugo")
        self.assertEqual(stamps, {name: stamps["hub"] for name in stamps})

    # -- a pusher the hub would hold inactive ----------------------------------------------
    def pusher_inactive_on_the_hub(self, how):
        """mario pushes from B while the hub would hold him inactive once the package is in:
        the push is refused before anything is written, naming mario; an administrator pushes
        B's work meanwhile, and once an administrator makes mario active on the hub his own
        pushes go through again."""
        a, b = self.a, self.b
        mario = self.local_user(b, "mario")["id"]
        if how == "reactivation_set_aside":
            b.ok("utente_aggiorna", {"id": mario, "dati": self.user("mario", ["team_member"], active=False)})
            self.save(b, "mario disattivato")
            b.ok("utente_aggiorna", {"id": mario, "dati": self.user("mario", ["team_member"])})
        else:
            a.ok("utente_aggiorna", {"id": self.ids["mario"], "dati": self.user("mario", ["team_member"], active=False)})
            self.save(a, "mario disattivato")
            a.ok("sync_push")
            uid = self.hub_uid("SELECT global_uid FROM user_profile WHERE user_uid = 'mario'")
            self.pull(b, {"risoluzioni": [], "escludi": [{"entity": "user_profile", "entityGlobalUid": uid}]})
        self.sign_in(b, "mario")
        self.create(b, "pdf_preset", {"name": "di mario", "selection": "{}"})
        self.save(b, "mario salva")
        revision = b.ok("sync_stato")["revisioneHub"]
        self.assertEqual(b.err("sync_push"), {"key": "sync.pusher_disabled", "params": {"user": "mario"}})
        self.assertEqual(b.ok("sync_stato")["revisioneHub"], revision)
        self.assertEqual(self.hub_uid("SELECT COUNT(*) FROM pdf_preset WHERE name = 'di mario'"), 0)
        self.sign_in(b, "admin")
        self.assertTrue(b.ok("sync_push")["inviato"])
        self.assertEqual(self.hub_uid("SELECT COUNT(*) FROM pdf_preset WHERE name = 'di mario'"), 1)
        self.assertEqual(self.hub_uid("SELECT active FROM user_profile WHERE user_uid = 'mario'"), 0)
        if how == "reactivation_set_aside":
            [aside] = self.set_aside(b)
            self.assertEqual((aside["messaggio"], aside["motivo"]), ("mario salva", "disattivato"))
            b.ok("sync_accantonata_rifai", {"versione": aside["versione"]})
            self.assertTrue(b.ok("sync_push")["inviato"])
        else:
            a.ok("utente_aggiorna", {"id": self.ids["mario"], "dati": self.user("mario", ["team_member"])})
            self.save(a, "mario riattivato")
            self.pull(a)
            a.ok("sync_push")
            self.pull(b)
        self.sign_in(b, "mario")
        self.create(b, "pdf_preset", {"name": "ancora di mario", "selection": "{}"})
        self.save(b, "mario salva ancora")
        self.pull(b)
        self.assertTrue(b.ok("sync_push")["inviato"])
        self.finish()
        for ws in self.all.values():
            self.assertTrue(self.local_user(ws, "mario")["attivo"])

    def test_pusher_whose_own_reactivation_is_set_aside(self):
        self.pusher_inactive_on_the_hub("reactivation_set_aside")

    def test_pusher_deactivated_elsewhere_excluded_here(self):
        self.pusher_inactive_on_the_hub("deactivation_excluded")

    # -- e. a pull excluded the role that made a user an administrator --------------------
    def test_e_excluded_administrator_role(self):
        a, b, c = self.a, self.b, self.c
        ing = a.ok("utente_crea", {"dati": self.user("ing", ["team_member"]), "password": PASSWORD})
        self.save(a, "ing")
        a.ok("sync_push")
        for ws in (b, c):
            self.pull(ws)
            self.passwords(ws)
        a.ok("utente_aggiorna", {"id": ing, "dati": self.user("ing", ["amministratore", "team_member"])})
        self.save(a, "ing amministratore")
        a.ok("sync_push")
        role = self.hub_uid("SELECT r.global_uid FROM user_role r JOIN user_profile u ON u.id = r.user_profile_id "
                            "WHERE u.user_uid = 'ing' AND r.role = 'amministratore'")
        self.pull(c, {"risoluzioni": [], "escludi": [{"entity": "user_role", "entityGlobalUid": role}]})
        self.pull(b)
        self.sign_in(b, "ing")
        b.ok("utente_crea", {"dati": self.user("nuovo", ["team_member"]), "password": PASSWORD})
        self.save(b, "nuovo da ing")
        self.assertEqual(b.ok("sync_push")["accantonate"], [])
        # C pulls the user ing made, and pushes its own work.
        self.create(c, "hazard_category", {"name": "di C"})
        self.save(c, "di C")
        self.assertEqual(c.err("sync_push")["key"], "sync.push_rejected")
        self.pull(c)
        self.assertIn("nuovo", self.roles(c))
        self.assertTrue(c.ok("sync_push")["inviato"])
        # C's administrator gives ing back the role C's pull left out.
        c.ok("utente_aggiorna", {"id": self.local_user(c, "ing")["id"],
                                 "dati": self.user("ing", ["amministratore", "team_member"])})
        self.save(c, "ing di nuovo amministratore")
        roles = self.finish()
        self.assertEqual(roles["ing"], ["amministratore", "team_member"])
        self.assertEqual(roles["nuovo"], ["team_member"])

    # -- the version list says what travelled ----------------------------------------------
    def states(self, ws):
        return {v["messaggio"]: v["stato"] for v in ws.ok("versioni_elenco")}

    def check_states(self, decided):
        for name, ws in self.all.items():
            self.assertEqual(version_states_wrong(ws.ok, self.files[name], self.path("hub"), decided), [], name)

    def test_version_list_says_what_travelled(self):
        """Every history a version can have, each workstation's list checked against what its
        commits did at every stage: never pushed, pushed, received; set aside, then redone
        (before and after the redo is pushed) or dropped."""
        a, b, c = self.a, self.b, self.c
        decided = {}
        self.check_states(decided)
        self.create(a, "hazard_category", {"name": "di A"})
        self.save(a, "di A")
        self.assertEqual(self.states(a)["di A"], "locale")
        self.check_states(decided)
        a.ok("sync_push")
        self.pull(b)
        self.pull(c)
        self.assertEqual((self.states(a)["di A"], self.states(c)["di A"]), ("inviata", "pull"))
        self.check_states(decided)
        for how, roles in (("rifai", ["safety_engineer"]), ("scarta", ["project_manager"])):
            message = f"mario salva ({how})"
            hubs_roles = self.roles(c)["anna"]
            self.sign_in(b, "admin")
            b.ok("utente_aggiorna", {"id": self.local_user(b, "anna")["id"], "dati": self.user("anna", roles)})
            self.sign_in(b, "mario")
            self.create(b, "pdf_preset", {"name": f"di mario ({how})", "selection": "{}"})
            self.save(b, message)
            [aside] = b.ok("sync_push")["accantonate"]
            self.pull(c)
            # Mario's own work travelled, not the roles: B lists the version set aside, and C
            # has it from the hub without them.
            self.assertEqual((self.states(b)[message], self.states(c)[message]), ("accantonata", "pull"))
            self.assertEqual(self.roles(c)["anna"], hubs_roles)
            self.check_states(decided)
            self.sign_in(b, "admin")
            b.ok("sync_accantonata_" + how, {"versione": aside["versione"]})
            decided[aside["versione"]] = how
            listed = [(v["messaggio"], v["stato"]) for v in b.ok("versioni_elenco")]
            if how == "rifai":
                # The redo is a new version under the same message, not pushed yet.
                self.assertEqual(listed[:2], [(message, "locale"), (message, "rifatta")])
            else:
                # The records went back to the hub's state, which the hub supplied.
                self.assertEqual(listed[:2], [("Set-aside change dropped", "pull"), (message, "scartata")])
            self.check_states(decided)
            b.ok("sync_push")
            self.pull(c)
            self.check_states(decided)
            if how == "rifai":
                self.assertEqual([(v["messaggio"], v["stato"]) for v in b.ok("versioni_elenco")][:2],
                                 [(message, "inviata"), (message, "rifatta")])
                self.assertEqual(self.roles(c)["anna"], roles)
        self.assertEqual(self.roles(b)["anna"], ["safety_engineer"])
        self.finish()
        self.check_states(decided)

if __name__ == "__main__":
    unittest.main()
