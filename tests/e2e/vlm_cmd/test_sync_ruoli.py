"""The roles of a user after synchronisation, on three workstations and a hub through vlm-cmd:
a user made on two workstations under one user id and merged by the pull, with "keep mine",
"take theirs" and some of the other side's roles excluded; an incoming user excluded and made
again here; a role given or taken away elsewhere and excluded here; the roles of a user made
elsewhere excluded where the pull makes it; a role kept here against its delete and given
again there.

Every user ends with the same roles on every workstation and the hub, never with none, and
those roles are the kept side's as a whole: an administrator who excludes any row of another
workstation's role change keeps the user's roles as they are on the own workstation. Every
case ends the same way: each workstation pulls, saves new work and pushes, and every tracked
table (stamps included) is equal on the three workstations and the hub."""
import os
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from test_sync import PASSWORD, published  # noqa: E402
from test_sync_forme import Steps  # noqa: E402
from test_sync_matrice import rows_by_uid  # noqa: E402

AMM, PM, SE, TM = "amministratore", "project_manager", "safety_engineer", "team_member"


def roles_of(path):
    """user id -> sorted roles, read from a project file."""
    db = sqlite3.connect(path)
    try:
        out = {uid: [] for (uid,) in db.execute("SELECT user_uid FROM user_profile")}
        for uid, role in db.execute("SELECT u.user_uid, r.role FROM user_role r "
                                    "JOIN user_profile u ON u.id = r.user_profile_id ORDER BY r.role"):
            out[uid].append(role)
        return out
    finally:
        db.close()


class Roles(Steps):
    def setUp(self):
        super().setUp()
        a = self.vlm
        published(self, a)
        for name in ("mario", "luigi"):
            a.ok("utente_crea", {"dati": {"uid": name, "nome": name.title(), "attivo": True,
                                          "ruoli": [TM]}, "password": "password-" + name})
        a.ok("versione_salva", {"messaggio": "utenti"})
        a.ok("sync_push")
        self.build(self.path("impianto.velmaro"))
        self.folder = self.open_case(1)
        self.a, self.b, self.c = self.ws["a"], self.ws["b"], self.ws["c"]
        self.uid = {}

    # -- steps ----------------------------------------------------------------------------
    def make_user(self, ws, uid, name, roles):
        ws.ok("utente_crea", {"dati": {"uid": uid, "nome": name, "attivo": True, "ruoli": roles},
                              "password": "password-" + uid})

    def set_roles(self, ws, uid, roles):
        user = [u for u in ws.ok("utenti_elenco") if u["uid"] == uid][0]
        ws.ok("utente_aggiorna", {"id": user["id"], "dati": {"uid": uid, "nome": user["nome"], "attivo": True,
                                                              "ruoli": roles}})

    def hub_roles(self, uid):
        return roles_of(os.path.join(self.folder, "hub", "hub.velmaro"))[uid]

    def role_rows(self, uid, roles):
        """The hub's role rows of a user for the roles given, as (table, global uid) pairs."""
        hub = rows_by_uid(os.path.join(self.folder, "hub", "hub.velmaro"))
        user = [k for (t, k), r in hub.items() if t == "user_profile" and r["user_uid"] == uid][0]
        return [("user_role", k) for (t, k), r in hub.items()
                if t == "user_role" and r["user_profile_id"] == user and r["role"] in roles]

    def ws_roles(self, ws, uid):
        return sorted([u for u in ws.ok("utenti_elenco") if u["uid"] == uid][0]["ruoli"])

    def roles_end_equal(self):
        """Everyone settles; then every user holds the same roles everywhere, never none."""
        self.ends_well()
        hub = roles_of(os.path.join(self.folder, "hub", "hub.velmaro"))
        for name in ("a", "b", "c"):
            self.assertEqual(roles_of(os.path.join(self.folder, name + ".velmaro")), hub, name)
        for uid, roles in hub.items():
            self.assertTrue(roles, f"{uid} holds no role")
        return hub

    # -- a user made on two workstations under one user id --------------------------------
    def merged_user(self, same_name, roles_a, roles_b, side, excluded_a=()):
        """A makes "dup" with `roles_a` and pushes; B makes its own "dup" with `roles_b` and
        pulls, answering the user's conflict with `side` and excluding A's role rows of the
        roles `excluded_a`. Returns the roles every workstation ends with."""
        a, b = self.a, self.b
        self.make_user(a, "dup", "Utente dup", roles_a)
        self.save_and_push(a, "dup di A")
        self.make_user(b, "dup", "Utente dup" if same_name else "Utente dup di B", roles_b)
        b.ok("versione_salva", {"messaggio": "dup di B"})
        preview = self.pull_answering(b, side, escludi=self.role_rows("dup", excluded_a))
        # The user is one question, whatever its roles: never one per role.
        self.assertEqual([(k["entity"], k["tipo"]["tipo"]) for k in preview["conflitti"]],
                         [("user_profile", "chiaveDoppia")])
        expected = sorted(roles_b if side == "mio" else roles_a)
        self.assertEqual(self.ws_roles(b, "dup"), expected)
        self.assertTrue(b.ok("sync_push")["inviato"])
        # The hub holds no role that no answer chose, from B's push on.
        self.assertEqual(self.hub_roles("dup"), expected)
        hub = self.roles_end_equal()
        self.assertEqual(hub["dup"], expected)

    def test_keep_mine_keeps_a_role_both_sides_gave(self):
        self.merged_user(False, [TM], [AMM, TM], "mio")

    def test_take_theirs_drops_the_roles_made_here(self):
        self.merged_user(False, [TM], [AMM, TM], "loro")

    def test_same_name_other_roles_is_a_question_keep_mine(self):
        self.merged_user(True, [TM], [AMM, TM], "mio")

    def test_same_name_other_roles_is_a_question_take_theirs(self):
        self.merged_user(True, [TM], [AMM, TM], "loro")

    def test_keep_mine_with_the_shared_role_excluded(self):
        # The role both sides gave is this side's too: excluding the other side's row of it
        # leaves the user holding it, never with no role at all.
        self.merged_user(False, [TM], [TM], "mio", excluded_a=[TM])

    def test_keep_mine_with_the_incoming_administrator_role_excluded(self):
        self.merged_user(False, [AMM], [TM], "mio", excluded_a=[AMM])

    def test_keep_mine_with_every_incoming_role_excluded(self):
        self.merged_user(False, [AMM, PM], [SE], "mio", excluded_a=[AMM, PM])

    def test_take_theirs_brings_their_roles_whole_despite_an_exclusion(self):
        # Taking the other side's user takes its roles as a whole: an exclusion of one of
        # them would leave a user no answer chose (here, one with no role at all).
        self.merged_user(False, [AMM], [SE], "loro", excluded_a=[AMM])

    def test_same_user_same_roles_merges_without_a_question(self):
        a, b = self.a, self.b
        self.make_user(a, "dup", "Utente dup", [SE, TM])
        self.save_and_push(a, "dup di A")
        self.make_user(b, "dup", "Utente dup", [TM, SE])
        b.ok("versione_salva", {"messaggio": "dup di B"})
        self.assertEqual(self.pull_answering(b, "mio")["conflitti"], [])
        # B's user is A's: nothing of it is left to push.
        self.assertFalse(b.ok("sync_push")["inviato"])
        self.assertEqual(self.roles_end_equal()["dup"], [SE, TM])

    # -- an incoming user excluded, then made again here ----------------------------------
    def made_again(self, roles_b):
        a, b = self.a, self.b
        self.make_user(a, "nuovo", "Nuovo di A", [TM])
        self.save_and_push(a, "nuovo di A")
        hub = rows_by_uid(os.path.join(self.folder, "hub", "hub.velmaro"))
        user = [k for (t, k), r in hub.items() if t == "user_profile" and r["user_uid"] == "nuovo"][0]
        excluded = [("user_profile", user)] + self.role_rows("nuovo", [TM])
        self.pull_answering(b, "mio", escludi=excluded)
        self.assertNotIn("nuovo", roles_of(os.path.join(self.folder, "b.velmaro")))
        self.make_user(b, "nuovo", "Nuovo di B", roles_b)
        self.save_and_push(b, "nuovo di B")
        # B's user reaches the hub under the identity the hub knows, with B's roles whole.
        self.assertEqual(self.hub_roles("nuovo"), sorted(roles_b))
        hub = self.roles_end_equal()
        self.assertEqual(hub["nuovo"], sorted(roles_b))

    def test_excluded_user_made_again_with_other_roles(self):
        self.made_again([SE])

    def test_excluded_user_made_again_with_the_same_role_and_more(self):
        self.made_again([SE, TM])

    def made_again_after_a_change_there(self, name, side):
        """As above, but A gives its "nuovo" another role after B's exclusion, so that B's
        next pull meets A's user again: B's answer decides, with the roles the hub holds for
        A's user (the excluded one too) as the other side's."""
        a, b = self.a, self.b
        self.make_user(a, "nuovo", "Nuovo di A", [TM])
        self.save_and_push(a, "nuovo di A")
        hub = rows_by_uid(os.path.join(self.folder, "hub", "hub.velmaro"))
        user = [k for (t, k), r in hub.items() if t == "user_profile" and r["user_uid"] == "nuovo"][0]
        self.pull_answering(b, "mio", escludi=[("user_profile", user)] + self.role_rows("nuovo", [TM]))
        self.set_roles(a, "nuovo", [TM, SE])
        self.save_and_push(a, "nuovo anche ingegnere")
        self.make_user(b, "nuovo", name, [SE])
        b.ok("versione_salva", {"messaggio": "nuovo di B"})
        preview = self.pull_answering(b, side)
        self.assertEqual([(k["entity"], k["tipo"]["tipo"]) for k in preview["conflitti"]],
                         [("user_profile", "chiaveDoppia")])
        expected = [SE] if side == "mio" else [SE, TM]
        self.assertEqual(self.ws_roles(b, "nuovo"), expected)
        self.assertIn("ok", b.call("sync_push"))
        self.assertEqual(self.hub_roles("nuovo"), expected)
        self.assertEqual(self.roles_end_equal()["nuovo"], expected)

    def test_excluded_user_changed_there_made_here_keep_mine(self):
        self.made_again_after_a_change_there("Nuovo di B", "mio")

    def test_excluded_user_changed_there_made_here_take_theirs(self):
        self.made_again_after_a_change_there("Nuovo di B", "loro")

    def test_excluded_user_changed_there_made_here_alike_but_a_role(self):
        # Same data, and B's roles are those the incoming rows bring: the role the hub holds
        # from before the exclusion still makes them differ.
        self.made_again_after_a_change_there("Nuovo di A", "loro")

    # -- a role change made elsewhere and excluded here -----------------------------------
    def test_administrator_role_granted_there_excluded_here(self):
        a, b = self.a, self.b
        self.set_roles(a, "luigi", [TM, AMM])
        self.save_and_push(a, "luigi amministratore")
        self.pull_answering(b, "loro", escludi=self.role_rows("luigi", [AMM]))
        self.assertEqual(self.ws_roles(b, "luigi"), [TM])
        self.assertTrue(b.ok("sync_push")["inviato"])
        self.assertEqual(self.hub_roles("luigi"), [TM])
        self.assertEqual(self.roles_end_equal()["luigi"], [TM])

    def role_change_there_one_row_excluded(self, given, excluded):
        """A gives mario the roles `given` in place of team member and pushes; B pulls
        excluding only A's row of the role `excluded` (team member: its delete). B keeps
        mario's roles as they are on B, as a whole: never a mix of the two sides, never none."""
        a, b = self.a, self.b
        before = self.role_rows("mario", [TM])
        self.set_roles(a, "mario", given)
        self.save_and_push(a, "mario cambia ruoli")
        self.pull_answering(b, "loro", escludi=before if excluded == TM else self.role_rows("mario", [excluded]))
        self.assertEqual(self.ws_roles(b, "mario"), [TM])
        self.assertTrue(b.ok("sync_push")["inviato"])
        self.assertEqual(self.hub_roles("mario"), [TM])
        self.assertEqual(self.roles_end_equal()["mario"], [TM])

    def test_role_taken_away_there_kept_here(self):
        self.role_change_there_one_row_excluded([SE], TM)

    def test_role_given_in_place_of_another_there_excluded_here(self):
        self.role_change_there_one_row_excluded([SE], SE)

    def test_administrator_role_given_in_place_of_another_there_excluded_here(self):
        # Alone, the delete of team member would leave mario with no role at all.
        self.role_change_there_one_row_excluded([AMM], AMM)

    def test_one_of_two_roles_given_in_place_of_another_there_excluded_here(self):
        self.role_change_there_one_row_excluded([PM, SE], PM)

    def new_user_there_roles_excluded_here(self, excluded):
        """A makes "nuovo" (project manager, safety engineer) and pushes; B pulls excluding
        the rows of the roles `excluded`. B held no such user, so it has no roles of its own to
        keep: the user comes with its roles whole, and no push takes any away."""
        a, b = self.a, self.b
        self.make_user(a, "nuovo", "Utente nuovo", [PM, SE])
        self.save_and_push(a, "nuovo")
        self.pull_answering(b, "loro", escludi=self.role_rows("nuovo", excluded))
        self.assertEqual(self.ws_roles(b, "nuovo"), [PM, SE])
        b.ok("sync_push")
        self.assertEqual(self.hub_roles("nuovo"), [PM, SE])
        self.assertEqual(self.roles_end_equal()["nuovo"], [PM, SE])

    def test_new_user_there_one_role_excluded_here(self):
        self.new_user_there_roles_excluded_here([SE])

    def test_new_user_there_every_role_excluded_here(self):
        # Alone, the exclusions would leave the user with no role, on every workstation.
        self.new_user_there_roles_excluded_here([PM, SE])

    def test_role_granted_there_excluded_by_a_third_after_others_pulled(self):
        # C has pulled the grant already when B excludes it: B's choice reaches C too.
        a, b, c = self.a, self.b, self.c
        self.set_roles(a, "luigi", [TM, PM])
        self.save_and_push(a, "luigi project manager")
        c.ok("sync_applica_pull", {"risoluzioni": [], "escludi": []})
        self.assertEqual(self.ws_roles(c, "luigi"), [PM, TM])
        self.pull_answering(b, "loro", escludi=self.role_rows("luigi", [PM]))
        self.assertTrue(b.ok("sync_push")["inviato"])
        self.assertEqual(self.roles_end_equal()["luigi"], [TM])

    def test_role_kept_here_against_its_delete_given_again_there(self):
        """A takes team member from mario and pushes; B pulls excluding that delete, so its
        unpushed resolution makes mario's team member row again for the hub, which deleted
        it. Before B pushes, A gives mario team member again, a new row, and pushes. B's pull
        meets the role twice: the two rows say the same, so they are one, with no question
        and no refusal."""
        a, b = self.a, self.b
        before = self.role_rows("mario", [TM])
        self.set_roles(a, "mario", [SE])
        self.save_and_push(a, "mario safety engineer")
        self.pull_answering(b, "loro", escludi=before)
        self.assertEqual(self.ws_roles(b, "mario"), [TM])
        self.set_roles(a, "mario", [SE, TM])
        self.save_and_push(a, "mario di nuovo team member")
        preview = b.ok("sync_anteprima_pull")
        self.assertEqual(preview["conflitti"], [])
        pulled = b.call("sync_applica_pull", {"risoluzioni": [], "escludi": []})
        self.assertIn("ok", pulled, pulled)
        self.assertEqual(self.ws_roles(b, "mario"), [TM])
        self.assertTrue(b.ok("sync_push")["inviato"])
        self.assertEqual(self.roles_end_equal()["mario"], [TM])

    # -- the roles of one user changed on two workstations --------------------------------
    def roles_changed_on_both_sides(self, side, puller=None):
        """A gives mario the administrator role in place of team member and pushes; B gives
        him safety engineer beside team member and saves. Merged row by row, the two changes
        would leave him administrator and safety engineer, a set neither side chose: B's pull
        asks once, on the user, and the answer keeps one side's set whole everywhere. With
        `puller`, that user of B pulls. Returns the roles every workstation ends with."""
        a, b = self.a, self.b
        self.set_roles(a, "mario", [AMM])
        self.save_and_push(a, "mario amministratore")
        self.set_roles(b, "mario", [SE, TM])
        b.ok("versione_salva", {"messaggio": "mario safety engineer"})
        mario = [k for (t, k), r in rows_by_uid(os.path.join(self.folder, "b.velmaro")).items()
                 if t == "user_profile" and r["user_uid"] == "mario"][0]
        if puller:
            # A clone holds no one's password: B's administrator sets one.
            b.ok("utente_reimposta_password", {"id": self.user_id(b, puller), "nuova": "password-" + puller})
            b.call("esci")
            b.ok("accedi", {"uid": puller, "password": "password-" + puller})
            mine = {"entity": "user_profile", "entityGlobalUid": mario, "lato": "mio"}
            refused = b.call("sync_applica_pull", {"risoluzioni": [mine], "escludi": []})
            self.assertEqual(refused.get("err", {}).get("key"), "auth.forbidden", refused)
        preview = b.ok("sync_anteprima_pull")
        self.assertEqual(preview["conflitti"], [{"entity": "user_profile", "entityGlobalUid": mario, "tipo": {
            "tipo": "ruoliUtente", "ruoliMiei": [SE, TM], "ruoliLoro": [AMM]}}])
        # The user is named in the preview, though no incoming row changes the user's record.
        row = [r for r in preview["righe"] if r["entityGlobalUid"] == mario]
        self.assertEqual([(r["etichetta"], r["inConflitto"]) for r in row], [("mario — Mario", True)])
        self.pull_answering(b, side)
        expected = [SE, TM] if side == "mio" else [AMM]
        self.assertEqual(self.ws_roles(b, "mario"), expected)
        pushed = b.ok("sync_push")
        # Taking theirs leaves nothing of B's change to push.
        self.assertEqual(pushed["inviato"], side == "mio")
        self.assertEqual(self.hub_roles("mario"), expected)
        if puller:
            b.call("esci")
            b.ok("accedi", {"uid": "admin", "password": PASSWORD})
        self.assertEqual(self.roles_end_equal()["mario"], expected)

    def test_roles_changed_on_both_sides_keep_mine(self):
        self.roles_changed_on_both_sides("mio")

    def test_roles_changed_on_both_sides_take_theirs(self):
        self.roles_changed_on_both_sides("loro")

    def test_roles_changed_on_both_sides_a_team_member_pulls(self):
        # Keeping B's roles is an administrator's choice; taking the hub's needs no authority.
        self.roles_changed_on_both_sides("loro", puller="luigi")


if __name__ == "__main__":
    unittest.main()
