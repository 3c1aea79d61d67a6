"""The base commands through the real command driver."""
import json
import os
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder  # noqa: E402


class Dispatcher(CaseWithFolder):
    def test_version_unknown_names_and_argument_rejections(self):
        self.assertEqual(self.vlm.ok("versione"), "0.1.0")
        self.assertEqual(self.vlm.ok("versione", {"unused": [1]}), "0.1.0")
        self.assertEqual(self.vlm.err("Versione"), "Command Versione not found")
        self.assertEqual(
            self.vlm.err("entita_leggi", {"id": 5}),
            "invalid args `tabella` for command `entita_leggi`: command entita_leggi missing required key tabella")
        self.assertEqual(
            self.vlm.err("entita_leggi", {"tabella": "hazard", "id": "5"}),
            "invalid args `id` for command `entita_leggi`: invalid type: string \"5\", expected i64")
        self.assertEqual(
            self.vlm.err("entita_leggi", {"tabella": "hazard", "id": 5.5}),
            "invalid args `id` for command `entita_leggi`: invalid type: floating point `5.5`, expected i64")
        # A well-formed call reaches the command, which needs a project.
        self.assertEqual(self.vlm.err("entita_leggi", {"tabella": "hazard", "id": 5}), {"key": "project.none_open"})


class Preferences(CaseWithFolder):
    def test_defaults_then_the_exact_file_form(self):
        self.assertEqual(self.vlm.ok("preferenze"),
                         {"lingua": "en", "libreria": None, "recenti": [], "tema": "system"})
        self.assertFalse(os.path.exists(os.path.join(self.config, "preferenze.json")))
        self.assertEqual(self.vlm.ok("imposta_preferenze", {"tema": "dark", "libreria": None}),
                         {"lingua": "en", "libreria": None, "recenti": [], "tema": "dark"})
        self.vlm.ok("imposta_preferenze", {"lingua": "xx", "libreria": "/l/libreria.vlmlib"})
        with open(os.path.join(self.config, "preferenze.json"), encoding="utf-8") as f:
            self.assertEqual(f.read(), '{\n  "lingua": "xx",\n  "libreria": "/l/libreria.vlmlib",\n'
                                       '  "recenti": [],\n  "tema": "dark"\n}')

    def test_a_failed_save_keeps_the_previous_values(self):
        os.makedirs(self.dir, exist_ok=True)
        with open(self.config, "w") as f:  # a file where the folder should be
            f.write("x")
        err = self.vlm.err("imposta_preferenze", {"tema": "dark"})
        self.assertEqual(err["key"], "io.error")
        self.assertEqual(self.vlm.ok("preferenze")["tema"], "system")


class ProjectLifecycle(CaseWithFolder):
    def test_create_sign_in_edit_save_and_history(self):
        v = self.vlm
        self.assertIsNone(v.ok("progetto_crea", {"percorso": self.path("impianto.db"),
                                                 "dati": {"name": " Impianto ", "projectCode": "P-01"}}))
        path = self.path("impianto.velmaro")
        self.assertEqual(v.ok("sessione"), {"percorso": path, "attore": None, "modificheNonSalvate": 0, "passwordIniziale": False, "passwordInizialePredefinita": True})
        self.assertEqual(v.ok("preferenze")["recenti"], [path])
        self.assertEqual(v.err("entita_elenco", {"tabella": "hazard"}), {"key": "auth.not_logged_in"})
        self.assertEqual(v.err("accedi", {"uid": "admin", "password": "wrong"}), {"key": "auth.invalid_credentials"})
        self.assertEqual(v.err("accedi", {"uid": "nobody", "password": "tuvel"}), {"key": "auth.invalid_credentials"})
        attore = v.ok("accedi", {"uid": " admin ", "password": "tuvel"})
        self.assertEqual(list(attore.keys()), ["id", "uid", "nome", "globalUid", "ruoli"])
        self.assertEqual((attore["uid"], attore["ruoli"]), ("admin", ["amministratore"]))
        self.assertEqual(v.ok("sessione")["modificheNonSalvate"], 43)

        hazard = v.ok("entita_crea", {"tabella": "hazard",
                                      "dati": {"hazard_id": " hz001-a ", "title": "T", "severity": 3, "likelihood": 4}})
        self.assertEqual((hazard["hazard_id"], hazard["risk_level"], hazard["sil_target"]), ("HZ001-A", "high", 2))
        self.assertNotIn("sync_secret", v.ok("entita_leggi", {"tabella": "project", "id": 1}))
        updated = v.ok("entita_aggiorna", {"tabella": "hazard", "id": hazard["id"], "dati": {"title": "T2"}})
        self.assertEqual(updated["title"], "T2")
        self.assertEqual(v.err("entita_crea", {"tabella": "hazard", "dati": 5}), {"key": "json.object_expected"})
        self.assertEqual(v.err("entita_elenco", {"tabella": "hazard", "filtri": []}), {"key": "json.object_expected"})
        self.assertEqual(v.err("entita_leggi", {"tabella": "user_profile", "id": 1}),
                         {"key": "db.unknown_entity", "params": {"entity": "user_profile"}})
        self.assertEqual(v.err("entita_elimina", {"tabella": "safety_document", "id": 1}),
                         {"key": "db.delete_not_allowed", "params": {"entity": "safety_document"}})

        first = v.ok("versione_salva", {"messaggio": "prima"})
        self.assertIsNotNone(first["versionUid"])
        self.assertEqual(first["entitaVersionate"], 44)
        self.assertEqual(v.ok("versione_salva", {"messaggio": "niente"}),
                         {"versionUid": None, "entitaVersionate": 0, "entitaSenzaModificheNette": 0})
        versions = v.ok("versioni_elenco", {"limite": None})
        self.assertEqual([x["messaggio"] for x in versions], ["prima"])
        self.assertEqual(list(versions[0].keys()),
                         ["versionUid", "creataIl", "autore", "messaggio", "origine", "modifiche", "inviata", "stato"])
        v.ok("entita_aggiorna", {"tabella": "hazard", "id": hazard["id"], "dati": {"title": "T3"}})
        v.ok("versione_salva", {"messaggio": "seconda"})
        history = v.ok("storia_entita", {"tabella": "hazard", "id": hazard["id"]})
        self.assertEqual([h["azione"] for h in history], ["update", "create"])
        self.assertEqual(history[0]["etichetta"], "HZ001-A \u2014 T3")
        self.assertEqual(history[0]["campi"][0]["campo"], "title")
        self.assertEqual(v.err("storia_entita", {"tabella": "audit_log", "id": 1}),
                         {"key": "db.unknown_table", "params": {"table": "audit_log"}})
        detail = v.ok("versione_dettaglio", {"versionUid": first["versionUid"]})
        self.assertEqual(len(detail), 44)
        self.assertEqual(v.ok("versione_dettaglio", {"versionUid": "nessuna"}), [])

    def test_users_roles_and_forbidden_writes(self):
        v = self.vlm
        self.new_project()
        member = v.ok("utente_crea", {"dati": {"uid": " mario ", "nome": "Mario", "attivo": True,
                                               "ruoli": ["team_member", "team_member"]},
                                      "password": "pass1"})
        self.assertEqual(v.err("utente_crea", {"dati": {"uid": "mario", "nome": "M", "ruoli": ["team_member"]},
                                               "password": "pass1"}),
                         {"key": "user.uid_taken", "params": {"uid": "mario"}})
        users = v.ok("utenti_elenco")
        self.assertEqual([u["uid"] for u in users], ["admin", "mario"])
        self.assertEqual(users[1]["ruoli"], ["team_member"])
        v.ok("accedi", {"uid": "mario", "password": "pass1"})
        self.assertEqual(v.err("entita_crea", {"tabella": "hazard", "dati": {"title": "x"}}),
                         {"key": "auth.forbidden",
                          "params": {"roles": "amministratore, project_manager, safety_engineer"}})
        self.assertEqual(v.err("progetto_esporta_copia", {"percorso": self.path("copia")})["key"], "auth.forbidden")
        self.assertEqual(v.err("utente_crea", {"dati": {"uid": "x", "nome": "X", "ruoli": ["team_member"]},
                                               "password": "pass1"}),
                         {"key": "auth.forbidden", "params": {"roles": "amministratore"}})
        # An administrator deactivates the member, who stays signed in but can change nothing.
        v.ok("accedi", {"uid": "admin", "password": "tuvel"})
        v.ok("utente_aggiorna", {"id": member, "dati": {"uid": "mario", "nome": "Mario", "attivo": False,
                                                         "ruoli": ["team_member"]}})
        self.assertEqual(v.err("utente_aggiorna", {"id": 1, "dati": {"uid": "admin", "nome": "A", "attivo": True,
                                                                     "ruoli": ["project_manager"]}}),
                         {"key": "user.last_admin"})
        self.assertEqual(v.err("accedi", {"uid": "mario", "password": "pass1"}), {"key": "auth.invalid_credentials"})

    def test_deactivated_user_still_signed_in_cannot_save_or_change_password(self):
        v = self.vlm
        path = self.new_project()
        member = v.ok("utente_crea", {"dati": {"uid": "eng", "nome": "Eng", "attivo": True,
                                               "ruoli": ["safety_engineer"]}, "password": "pass1"})
        v.ok("accedi", {"uid": "eng", "password": "pass1"})
        with sqlite3.connect(path) as db:
            db.execute("UPDATE user_profile SET active = 0 WHERE id = ?", (member,))
        self.assertEqual(v.err("versione_salva", {"messaggio": "x"}), {"key": "auth.user_not_active"})
        self.assertEqual(v.err("cambia_password", {"attuale": "pass1", "nuova": "pass2"}),
                         {"key": "auth.user_not_active"})

    def test_clean_copy(self):
        v = self.vlm
        path = self.new_project()
        self.assertIsNone(v.ok("progetto_esporta_copia", {"percorso": self.path("copia")}))
        copy = self.path("copia.velmaro")
        self.assertEqual(v.err("progetto_esporta_copia", {"percorso": copy}),
                         {"key": "project.file_exists", "params": {"path": copy}})
        self.assertEqual(v.err("progetto_esporta_copia", {"percorso": path})["key"], "project.file_exists")
        with sqlite3.connect(path) as a, sqlite3.connect(copy) as b:
            for table in ("login_attempt", "dirty_entity", "hub_sync_state", "document_access"):
                self.assertEqual(b.execute(f"SELECT COUNT(*) FROM {table}").fetchone()[0], 0, table)
            self.assertGreater(a.execute("SELECT COUNT(*) FROM login_attempt").fetchone()[0], 0)
            sa, fa = a.execute("SELECT sync_secret, sync_fingerprint FROM project").fetchone()
            sb, fb = b.execute("SELECT sync_secret, sync_fingerprint FROM project").fetchone()
            self.assertNotEqual(sa, sb)
            self.assertNotEqual(fa, fb)
            self.assertEqual(len(sb), 64)
            self.assertEqual(a.execute("SELECT COUNT(*) FROM risk_matrix").fetchone()[0],
                             b.execute("SELECT COUNT(*) FROM risk_matrix").fetchone()[0])
        self.assertEqual([f for f in os.listdir(self.dir) if f.endswith(".tmp")], [])

    def test_session_commands_without_a_project(self):
        v = self.vlm
        self.assertIsNone(v.ok("progetto_chiudi"))
        self.assertIsNone(v.ok("esci"))
        self.assertEqual(v.err("accedi", {"uid": "admin", "password": "tuvel"}), {"key": "project.none_open"})
        self.assertEqual(v.err("progetto_apri", {"percorso": self.path("manca.velmaro")}),
                         {"key": "project.file_not_found", "params": {"path": self.path("manca.velmaro")}})
        for cmd, args in (("versione_salva", {"messaggio": ""}), ("versioni_elenco", {}), ("utenti_elenco", {}),
                          ("entita_elenco", {"tabella": "hazard", "filtri": 3})):
            self.assertEqual(v.err(cmd, args), {"key": "project.none_open"}, cmd)


if __name__ == "__main__":
    unittest.main(verbosity=2)
