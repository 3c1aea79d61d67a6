"""Argument rules, preferences, the project lifecycle and the user commands through the real command driver."""
import os
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, VlmCmd  # noqa: E402


def invalid(key, cmd, description):
    return f"invalid args `{key}` for command `{cmd}`: {description}"


class ArgumentKinds(CaseWithFolder):
    def test_integers_texts_and_records_are_checked_before_the_command_runs(self):
        v = self.vlm
        self.assertEqual(v.err("versione "), "Command versione  not found")
        cases = [
            ("entita_leggi", {"tabella": "hazard", "id": 9223372036854775808}, "id"),
            ("entita_leggi", {"tabella": "hazard", "id": None}, "id"),
            ("entita_leggi", {"tabella": "hazard", "id": 1e2}, "id"),
            ("entita_leggi", {"tabella": 5, "id": "x"}, "tabella"),
            ("versioni_elenco", {"limite": 2.5}, "limite"),
            ("versioni_elenco", {"limite": "1"}, "limite"),
            ("imposta_preferenze", {"lingua": 1}, "lingua"),
            ("progetto_crea", {"percorso": self.path("p"), "dati": {"name": "N", "projectCode": None}}, "dati"),
            ("progetto_crea", {"percorso": self.path("p"), "dati": None}, "dati"),
            ("utente_crea", {"dati": {"uid": "u", "attivo": "yes"}, "password": "pass1"}, "dati"),
            ("utente_crea", {"dati": ["u", "U", "", "", "", "", True, [], "x"], "password": "pass1"}, "dati"),
            ("utente_aggiorna", {"id": 1.5, "dati": 7}, "id"),
        ]
        for cmd, args, key in cases:
            err = v.err(cmd, args)
            self.assertIsInstance(err, str, (cmd, args))
            self.assertTrue(err.startswith(f"invalid args `{key}` for command `{cmd}`: "), err)
        self.assertEqual(v.err("utente_crea", {"dati": {"uid": "u"}}),
                         invalid("password", "utente_crea", "command utente_crea missing required key password"))
        self.assertEqual(v.err("versione_salva", {}),
                         invalid("messaggio", "versione_salva", "command versione_salva missing required key messaggio"))
        # Nothing was created by the refused calls.
        self.assertFalse(os.path.exists(self.path("p.velmaro")))
        # Optional arguments accept null and absence; the command then runs.
        self.assertEqual(v.err("versioni_elenco", {"limite": None}), {"key": "project.none_open"})
        self.assertEqual(v.err("entita_elenco", {"tabella": "hazard", "filtri": None}), {"key": "project.none_open"})


class PreferencesFile(CaseWithFolder):
    def start_with(self, text):
        self.assertEqual(self.vlm.close(), 0)
        os.makedirs(self.config, exist_ok=True)
        with open(os.path.join(self.config, "preferenze.json"), "wb") as f:
            f.write(text)
        self.vlm = VlmCmd(self.config)

    def test_lenient_reading_of_the_file(self):
        empty = {"lingua": "", "libreria": None, "recenti": [], "tema": ""}
        defaults = {"lingua": "en", "libreria": None, "recenti": [], "tema": "system"}
        for text, expected in [
            (b"{}", empty),
            (b" [] \n", empty),
            (b'["it", "/l.vlmlib"]', dict(empty, lingua="it", libreria="/l.vlmlib")),
            (b'{"tema": "dark", "zz": {"a": 1, "a": 2}, "zz": 3}', dict(empty, tema="dark")),
            (b'{"lingua": null}', defaults),
            (b'{"tema": "a", "tema": "b"}', defaults),
            (b'{"tema": "a"} x', defaults),
            (b'\xef\xbb\xbf{"tema": "a"}', defaults),
            (b'["it", null, [], "dark", 5]', defaults),
            (b"\xff", defaults),
        ]:
            self.start_with(text)
            self.assertEqual(self.vlm.ok("preferenze"), expected, text)

    def test_recent_list_read_unchanged_then_cut_to_ten(self):
        recent = [f"/p/{i}.velmaro" for i in range(15)]
        self.start_with(('{"lingua":"it","recenti":[' + ",".join(f'"{r}"' for r in recent) + "]}").encode())
        self.assertEqual(self.vlm.ok("preferenze")["recenti"], recent)
        path = self.path("nuovo.velmaro")
        self.vlm.ok("progetto_crea", {"percorso": path, "dati": {"name": "N", "projectCode": "C"}})
        self.assertEqual(self.vlm.ok("preferenze")["recenti"], [path] + recent[:9])
        # Opening the same file through a path with redundant separators keeps one entry.
        self.vlm.ok("progetto_apri", {"percorso": self.dir + "//./nuovo.velmaro"})
        listed = self.vlm.ok("preferenze")["recenti"]
        self.assertEqual(listed[0], self.dir + "//./nuovo.velmaro")
        self.assertNotIn(path, listed)
        with open(os.path.join(self.config, "preferenze.json"), encoding="utf-8") as f:
            text = f.read()
        self.assertTrue(text.startswith('{\n  "lingua": "it",\n  "libreria": null,\n  "recenti": [\n    "'), text)
        self.assertTrue(text.endswith('"\n  ],\n  "tema": ""\n}'), text)

    def test_settings_are_stored_as_received_and_null_leaves_them(self):
        v = self.vlm
        v.ok("imposta_preferenze", {"libreria": "/l/uno.vlmlib"})
        self.assertEqual(v.ok("imposta_preferenze", {"lingua": "klingon", "libreria": None, "tema": None}),
                         {"lingua": "klingon", "libreria": "/l/uno.vlmlib", "recenti": [], "tema": "system"})


class ProjectCommands(CaseWithFolder):
    def test_extension_forcing(self):
        v = self.vlm
        for given, created in [("a.VELMARO", "a.velmaro"), (".velmaro", ".velmaro.velmaro"),
                               ("b.", "b.velmaro"), ("c.tar.gz", "c.tar.velmaro"), ("d.velmaro", "d.velmaro")]:
            self.assertIsNone(v.ok("progetto_crea", {"percorso": self.path(given),
                                                     "dati": {"name": "N", "projectCode": "C"}}))
            self.assertEqual(v.ok("sessione")["percorso"], self.path(created), given)
            self.assertTrue(os.path.isfile(self.path(created)), given)
        self.assertFalse(os.path.exists(self.path("a.VELMARO")))

    def test_create_over_an_existing_file_keeps_the_open_project_and_user(self):
        v = self.vlm
        first = self.new_project("primo")
        self.new_project("secondo", signed_in=False)
        v.ok("progetto_apri", {"percorso": first})
        v.ok("accedi", {"uid": "admin", "password": "tuvel"})
        before = v.ok("sessione")
        self.assertEqual(v.err("progetto_crea", {"percorso": self.path("secondo.db"),
                                                 "dati": {"name": "N", "projectCode": "C"}}),
                         {"key": "project.file_exists", "params": {"path": self.path("secondo.velmaro")}})
        self.assertEqual(v.err("progetto_crea", {"percorso": self.path("terzo"),
                                                 "dati": {"name": " ", "projectCode": "C"}}),
                         {"key": "project.name_required"})
        self.assertEqual(v.ok("sessione"), before)
        # Opening the open project again signs the user out and keeps it open.
        v.ok("progetto_apri", {"percorso": first})
        self.assertEqual(v.ok("sessione"), {"percorso": first, "attore": None, "modificheNonSalvate": 0, "passwordIniziale": False, "passwordInizialePredefinita": True})

    def test_session_of_a_deleted_file(self):
        v = self.vlm
        path = self.new_project(signed_in=False)
        os.remove(path)
        self.assertEqual(v.ok("sessione"), {"percorso": path, "attore": None, "modificheNonSalvate": 0, "passwordIniziale": False, "passwordInizialePredefinita": True})
        self.new_project("altro")
        os.remove(self.path("altro.velmaro"))
        self.assertEqual(v.err("sessione"),
                         {"key": "project.file_not_found", "params": {"path": self.path("altro.velmaro")}})
        self.assertEqual(v.err("entita_elenco", {"tabella": "hazard"})["key"], "project.file_not_found")
        # The session still names the file; closing clears it.
        self.assertIsNone(v.ok("progetto_chiudi"))
        self.assertEqual(v.ok("sessione"), {"percorso": None, "attore": None, "modificheNonSalvate": 0, "passwordIniziale": False, "passwordInizialePredefinita": True})

    def test_clean_copy_keeps_every_other_row(self):
        v = self.vlm
        path = self.new_project()
        v.ok("entita_crea", {"tabella": "hazard", "dati": {"hazard_id": "HZ001", "title": "T", "severity": 2, "likelihood": 2}})
        v.ok("progetto_esporta_copia", {"percorso": self.path("copia.db")})
        copy = self.path("copia.velmaro")
        self.assertEqual(v.ok("sessione")["percorso"], path)
        self.assertNotIn(copy, v.ok("preferenze")["recenti"])
        with sqlite3.connect(path) as a, sqlite3.connect(copy) as b:
            self.assertEqual(b.execute("PRAGMA user_version").fetchone(), a.execute("PRAGMA user_version").fetchone())
            for table in ("hazard", "user_profile", "safety_document", "audit_log", "version"):
                self.assertEqual(b.execute(f"SELECT * FROM {table} ORDER BY 1").fetchall(),
                                 a.execute(f"SELECT * FROM {table} ORDER BY 1").fetchall(), table)
            self.assertGreater(a.execute("SELECT COUNT(*) FROM dirty_entity").fetchone()[0], 0)
            self.assertEqual(b.execute("SELECT COUNT(*) FROM dirty_entity").fetchone()[0], 0)
            self.assertRegex(b.execute("SELECT sync_secret FROM project").fetchone()[0],
                             r"^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{27}4[0-9a-f]{3}[89ab][0-9a-f]{15}$")


class Users(CaseWithFolder):
    def test_order_refresh_of_the_signed_in_user_and_password_rules(self):
        v = self.vlm
        path = self.new_project()
        bob = v.ok("utente_crea", {"dati": {"uid": "bob", "nome": "Bob", "attivo": True, "ruoli": ["team_member"]},
                                   "password": "pass1"})
        alice = v.ok("utente_crea", {"dati": ["alice", "alice", "", "", "", "", True, ["amministratore"]],
                                     "password": "pass1"})
        users = v.ok("utenti_elenco")
        self.assertEqual([u["nome"] for u in users], ["Administrator", "alice", "Bob"])
        self.assertEqual(list(users[0].keys()), ["id", "globalUid", "uid", "nome", "email", "jobTitle", "department",
                                                 "phone", "attivo", "haPassword", "ruoli"])
        # A user without roles is refused before the password is looked at.
        self.assertEqual(v.err("utente_crea", {"dati": {"uid": "x", "nome": "X"}, "password": "1"}),
                         {"key": "user.roles_required"})
        self.assertEqual(v.err("utente_aggiorna", {"id": 999, "dati": {"uid": "z", "nome": "Z",
                                                                       "ruoli": ["team_member"]}}),
                         {"key": "user.not_found"})
        # Renaming the signed-in administrator changes the session at once.
        me = v.ok("sessione")["attore"]
        v.ok("utente_aggiorna", {"id": me["id"], "dati": {"uid": " capo ", "nome": "Capo", "attivo": True,
                                                         "ruoli": ["amministratore", "project_manager"]}})
        self.assertEqual(v.ok("sessione")["attore"],
                         dict(me, uid="capo", nome="Capo", ruoli=["amministratore", "project_manager"]))
        # The new password is checked before the current one.
        self.assertEqual(v.err("cambia_password", {"attuale": "sbagliata", "nuova": "abc"}),
                         {"key": "auth.password_too_short", "params": {"min": 4}})
        self.assertEqual(v.err("cambia_password", {"attuale": "sbagliata", "nuova": "abcd"}),
                         {"key": "auth.wrong_current_password"})
        self.assertIsNone(v.ok("cambia_password", {"attuale": "tuvel", "nuova": "abcd"}))
        # A user without a password cannot sign in until an administrator sets one.
        with sqlite3.connect(path) as db:
            db.execute("UPDATE user_profile SET password_hash = NULL WHERE id = ?", (bob,))
        self.assertFalse([u for u in v.ok("utenti_elenco") if u["id"] == bob][0]["haPassword"])
        self.assertEqual(v.err("utente_reimposta_password", {"id": 999, "nuova": "pass2"}), {"key": "user.not_found"})
        self.assertIsNone(v.ok("utente_reimposta_password", {"id": bob, "nuova": "pass2"}))
        self.assertEqual(v.ok("accedi", {"uid": "bob", "password": "pass2"})["uid"], "bob")
        # A failed sign-in keeps the user signed in before.
        self.assertEqual(v.err("accedi", {"uid": "alice", "password": "x"}), {"key": "auth.invalid_credentials"})
        self.assertEqual(v.ok("sessione")["attore"]["uid"], "bob")
        with sqlite3.connect(path) as db:
            reasons = db.execute("SELECT user_uid, success, failure_reason FROM login_attempt ORDER BY id").fetchall()
        self.assertEqual(reasons[-2:], [("bob", 1, ""), ("alice", 0, "wrong_password")])
        self.assertNotEqual(alice, bob)

    def test_a_listed_user_sent_back_as_it_stands_is_saved_and_its_identity_ignored(self):
        # The users' form sends the user it was opened on with the edits made: the listed
        # members `id`, `globalUid` and `haPassword` come along and change nothing.
        v = self.vlm
        self.new_project()
        bob = v.ok("utente_crea", {"dati": {"uid": "bob", "nome": "Bob", "attivo": True, "ruoli": ["team_member"],
                                            "id": 77, "globalUid": "x", "haPassword": False},
                                   "password": "pass1"})
        listed = [u for u in v.ok("utenti_elenco") if u["id"] == bob][0]
        self.assertTrue(listed["haPassword"])
        other = dict(listed, id=1, globalUid="altro", haPassword=False, email=" bob@example.com ",
                     ruoli=["team_member", "safety_engineer"])
        self.assertIsNone(v.ok("utente_aggiorna", {"id": bob, "dati": other}))
        self.assertEqual([u for u in v.ok("utenti_elenco") if u["id"] == bob],
                         [dict(listed, email="bob@example.com", ruoli=["safety_engineer", "team_member"])])
        # A member a user does not have is still refused.
        self.assertEqual(v.err("utente_aggiorna", {"id": bob, "dati": dict(listed, haPasword=True)}),
                         "invalid args `dati` for command `utente_aggiorna`: unknown field `haPasword`, expected one "
                         "of `uid`, `nome`, `email`, `jobTitle`, `department`, `phone`, `attivo`, `ruoli`, `id`, "
                         "`globalUid`, `haPassword`")


class EntityAndVersionRules(CaseWithFolder):
    def test_fixed_tables_roles_and_version_limits(self):
        v = self.vlm
        self.new_project()
        v.ok("utente_crea", {"dati": {"uid": "tm", "nome": "TM", "attivo": True, "ruoli": ["team_member"]},
                             "password": "pass1"})
        for i in range(3):
            v.ok("entita_crea", {"tabella": "hazard", "dati": {"hazard_id": f"HZ00{i}", "title": f"T{i}", "severity": 1, "likelihood": 1}})
            v.ok("versione_salva", {"messaggio": f"v{i}"})
        self.assertEqual([x["messaggio"] for x in v.ok("versioni_elenco", {"limite": 1})], ["v2"])
        self.assertEqual([x["messaggio"] for x in v.ok("versioni_elenco", {"limite": -1})], ["v2", "v1", "v0"])
        self.assertEqual(v.ok("versioni_elenco", {"limite": 0}), [])
        self.assertEqual(v.err("storia_entita", {"tabella": "blob", "id": 1}),
                         {"key": "db.unknown_table", "params": {"table": "blob"}})
        v.ok("accedi", {"uid": "tm", "password": "pass1"})
        self.assertEqual(v.err("entita_crea", {"tabella": "project", "dati": {}}),
                         {"key": "db.create_not_allowed", "params": {"entity": "project"}})
        self.assertEqual(v.err("entita_aggiorna", {"tabella": "project", "id": 1, "dati": {"name": "X"}})["key"],
                         "auth.forbidden")
        self.assertEqual(v.err("entita_elimina", {"tabella": "hazard", "id": 999})["key"], "auth.forbidden")
        self.assertEqual(len(v.ok("entita_elenco", {"tabella": "hazard", "filtri": {}})), 3)
        # A team member may save a version.
        self.assertIsNone(v.ok("versione_salva", {"messaggio": ""})["versionUid"])

    def test_list_of_chosen_columns(self):
        v = self.vlm
        self.new_project()
        for code, sev in (("HZ002", 4), ("HZ001", 1), ("HZ003", 4)):
            v.ok("entita_crea", {"tabella": "hazard",
                                 "dati": {"hazard_id": code, "title": code, "severity": sev, "likelihood": 4}})
        full = v.ok("entita_elenco", {"tabella": "hazard"})
        # The same rows in the same order, holding only the columns asked for (in byte order,
        # a name asked twice once); filters still apply; no columns gives empty rows.
        cases = [
            ({"colonne": ["risk_level", "id", "hazard_id"]}, ["hazard_id", "id", "risk_level"], full),
            ({"colonne": ["id", "id"]}, ["id"], full),
            ({"colonne": None}, sorted(full[0].keys()), full),
            ({"colonne": [], "filtri": {"severity": 4}}, [], [r for r in full if r["severity"] == 4]),
        ]
        for args, keys, rows in cases:
            got = v.ok("entita_elenco", {"tabella": "hazard", **args})
            self.assertEqual(got, [{k: r[k] for k in keys} for r in rows], args)
            self.assertEqual([list(r.keys()) for r in got], [keys] * len(rows), args)
        self.assertEqual([r["hazard_id"] for r in full], ["HZ001", "HZ002", "HZ003"])
        # A name the rows do not show is refused, the first in byte order; a wrong shape is
        # refused before the command runs.
        self.assertEqual(v.err("entita_elenco", {"tabella": "project", "colonne": ["name", "zz", "sync_secret"]}),
                         {"key": "db.unknown_field", "params": {"field": "sync_secret"}})
        self.assertEqual(v.err("entita_elenco", {"tabella": "hazard", "colonne": ["id", "nope"]}),
                         {"key": "db.unknown_field", "params": {"field": "nope"}})
        self.assertEqual(v.err("entita_elenco", {"tabella": "hazard", "colonne": "id"}),
                         invalid("colonne", "entita_elenco", 'invalid type: string "id", expected a sequence'))
        self.assertEqual(v.err("entita_elenco", {"tabella": "hazard", "colonne": ["id", 3]}),
                         invalid("colonne", "entita_elenco", "invalid type: integer `3`, expected a string"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
