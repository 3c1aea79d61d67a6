"""The open project's connection is kept between commands: what other processes do to the
file meanwhile is seen by the next command, with the checks and repairs of opening."""
import json
import os
import shutil
import sqlite3
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, VlmCmd  # noqa: E402

HAZARD = {"hazard_id": "HZ001", "title": "Overpressure", "severity": 2, "likelihood": 2}


class OtherProcesses(CaseWithFolder):
    def test_a_write_by_another_process_is_seen_by_the_next_command(self):
        path = self.new_project()
        other = VlmCmd(self.path("config2"))
        try:
            other.ok("progetto_apri", {"percorso": path})
            other.ok("accedi", {"uid": "admin", "password": "tuvel"})
            self.assertEqual(other.ok("entita_elenco", {"tabella": "hazard"}), [])
            created = self.vlm.ok("entita_crea", {"tabella": "hazard", "dati": HAZARD})
            self.assertEqual(other.ok("entita_elenco", {"tabella": "hazard"}), [created])
            # And the other way round, through a plain SQLite connection as well.
            other.ok("entita_aggiorna", {"tabella": "hazard", "id": created["id"], "dati": {"title": "Changed"}})
            self.assertEqual(self.vlm.ok("entita_leggi", {"tabella": "hazard", "id": created["id"]})["title"], "Changed")
        finally:
            self.assertEqual(other.close(), 0)
        with sqlite3.connect(path) as db:
            db.execute("UPDATE hazard SET title = 'Outside'")
        self.assertEqual(self.vlm.ok("entita_leggi", {"tabella": "hazard", "id": created["id"]})["title"], "Outside")

    def test_a_change_by_another_process_runs_the_repairs_of_opening_again(self):
        path = self.new_project()
        with sqlite3.connect(path) as db:
            db.execute("UPDATE project SET sync_fingerprint = NULL")
        self.vlm.ok("entita_elenco", {"tabella": "hazard"})
        with sqlite3.connect(path) as db:
            self.assertIsNotNone(db.execute("SELECT sync_fingerprint FROM project").fetchone()[0])

    def test_a_header_written_past_sqlite_is_noticed(self):
        path = self.new_project()
        created = self.vlm.ok("entita_crea", {"tabella": "hazard", "dati": HAZARD})
        self.assertEqual(self.vlm.ok("entita_elenco", {"tabella": "hazard"}), [created])
        with open(path, "r+b") as f:
            f.seek(68)
            application_id = f.read(4)
            f.seek(68)
            f.write(b"XXXX")
        for cmd, args in [("entita_elenco", {"tabella": "hazard"}), ("sessione", None)]:
            self.assertEqual(self.vlm.err(cmd, args), {"key": "file.wrong_type"}, cmd)
        with open(path, "r+b") as f:
            f.seek(68)
            f.write(application_id)
        self.assertEqual(self.vlm.ok("entita_elenco", {"tabella": "hazard"}), [created])

    def test_a_file_upgraded_by_a_newer_program_is_refused(self):
        path = self.new_project()
        with sqlite3.connect(path) as db:
            db.execute("PRAGMA user_version = 99")
        for cmd, args in [("entita_elenco", {"tabella": "hazard"}), ("entita_leggi", {"tabella": "hazard", "id": 1}),
                          ("sessione", None)]:
            self.assertEqual(self.vlm.err(cmd, args), {"key": "file.newer_than_app", "params": {"version": 99}}, cmd)
        with sqlite3.connect(path) as db:
            db.execute("PRAGMA user_version = 9")
        self.assertEqual(self.vlm.ok("entita_elenco", {"tabella": "hazard"}), [])


class ConcurrentWriters(CaseWithFolder):
    def test_writers_on_one_file_wait_for_each_other_and_lose_nothing(self):
        path = self.new_project()
        writers = [self.vlm] + [VlmCmd(self.path(f"config{k}")) for k in range(1, 4)]
        for w in writers[1:]:
            w.ok("progetto_apri", {"percorso": path})
            w.ok("accedi", {"uid": "admin", "password": "tuvel"})
        answers = {}

        def write(k, w):
            answers[k] = [w.call("entita_crea", {"tabella": "hazard", "dati": dict(
                HAZARD, hazard_id=f"HZ{k + 1:03d}-{i:03d}", title=f"Writer {k} row {i}")}) for i in range(300)]

        threads = [threading.Thread(target=write, args=(k, w)) for k, w in enumerate(writers)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for w in writers[1:]:
            self.assertEqual(w.close(), 0)
        failed = [a for rows in answers.values() for a in rows if "ok" not in a]
        self.assertEqual(failed, [])
        with sqlite3.connect(path) as db:
            self.assertEqual(db.execute("SELECT COUNT(*) FROM hazard").fetchone()[0], 1200)
            self.assertEqual(db.execute("PRAGMA integrity_check").fetchone()[0], "ok")
        self.assertEqual(len(self.vlm.ok("entita_elenco", {"tabella": "hazard"})), 1200)


class ReplacedFiles(CaseWithFolder):
    def test_a_file_replaced_behind_the_program_is_opened_afresh(self):
        path = self.new_project()
        self.vlm.ok("entita_crea", {"tabella": "hazard", "dati": HAZARD})
        # Another project moved over the open one: the next command reads the new file.
        other = self.path("altro.velmaro")
        setup = VlmCmd(self.path("config2"))
        setup.ok("progetto_crea", {"percorso": other, "dati": {"name": "Altro", "projectCode": "A-1"}})
        self.assertEqual(setup.close(), 0)
        os.replace(other, path)
        self.assertEqual(self.vlm.ok("entita_elenco", {"tabella": "hazard"}), [])
        self.assertEqual(self.vlm.ok("entita_elenco", {"tabella": "project"})[0]["name"], "Altro")

    def test_a_file_replaced_by_something_else_is_refused_and_left_as_it_is(self):
        path = self.new_project()
        backup = self.path("backup.velmaro")
        shutil.copyfile(path, backup)
        with sqlite3.connect(self.path("estraneo.db")) as db:
            db.execute("CREATE TABLE t (x)")
        os.replace(self.path("estraneo.db"), path)
        with open(path, "rb") as f:
            before = f.read()
        self.assertEqual(self.vlm.err("entita_elenco", {"tabella": "hazard"}), {"key": "file.wrong_type"})
        with open(path, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(self.vlm.err("sessione"), {"key": "file.wrong_type"})
        # The project comes back: the same session, still signed in, works again.
        os.replace(backup, path)
        self.assertEqual(self.vlm.ok("entita_elenco", {"tabella": "hazard"}), [])

    def test_a_removed_file_fails_until_it_comes_back(self):
        path = self.new_project()
        os.rename(path, self.path("via.velmaro"))
        self.assertEqual(self.vlm.err("entita_leggi", {"tabella": "hazard", "id": 1}),
                         {"key": "project.file_not_found", "params": {"path": path}})
        os.rename(self.path("via.velmaro"), path)
        self.assertEqual(self.vlm.err("entita_leggi", {"tabella": "hazard", "id": 1})["key"], "db.not_found")

    def test_closing_and_opening_another_project_switches_the_connection(self):
        first = self.new_project("primo")
        self.vlm.ok("entita_crea", {"tabella": "hazard", "dati": HAZARD})
        second = self.new_project("secondo")
        self.assertEqual(self.vlm.ok("entita_elenco", {"tabella": "hazard"}), [])
        self.vlm.ok("progetto_chiudi")
        self.assertEqual(self.vlm.err("entita_elenco", {"tabella": "hazard"}), {"key": "project.none_open"})
        self.vlm.ok("progetto_apri", {"percorso": first})
        self.vlm.ok("accedi", {"uid": "admin", "password": "tuvel"})
        self.assertEqual(len(self.vlm.ok("entita_elenco", {"tabella": "hazard"})), 1)
        # A failed open keeps the project that was open.
        self.assertEqual(self.vlm.err("progetto_apri", {"percorso": self.path("manca.velmaro")})["key"],
                         "project.file_not_found")
        self.assertEqual(self.vlm.ok("sessione")["percorso"], first)
        self.assertEqual(len(self.vlm.ok("entita_elenco", {"tabella": "hazard"})), 1)
        self.assertTrue(os.path.isfile(second))


class Requests(CaseWithFolder):
    def test_a_member_named_twice_in_an_argument_is_refused_and_nothing_changes(self):
        self.new_project()
        line = ('{"cmd":"utente_crea","args":{"password":"abcd","dati":{"uid":"alice","uid":"admin2",'
                '"nome":"A","ruoli":["team_member"],"ruoli":["amministratore"]}}}')
        self.assertEqual(self.vlm.call_raw(line),
                         {"err": "invalid args `dati` for command `utente_crea`: duplicate field `uid`"})
        self.assertEqual([u["uid"] for u in self.vlm.ok("utenti_elenco")], ["admin"])
        line = '{"cmd":"entita_crea","args":{"tabella":"hazard","dati":{"title":"A","title":"B"}}}'
        self.assertEqual(self.vlm.call_raw(line),
                         {"err": "invalid args `dati` for command `entita_crea`: duplicate field `title`"})
        self.assertEqual(self.vlm.call_raw('{"cmd":"versione","cmd":"sessione"}'),
                         {"err": "invalid message: duplicate field `cmd`"})
        self.assertEqual(self.vlm.call_raw('{"cmd":"versione","args":[1]}'),
                         {"err": "invalid args for command versione: expected an object"})
        self.assertEqual(self.vlm.call_raw('not json'), {"err": "invalid message: not JSON"})



class InitialPassword(CaseWithFolder):
    def test_the_session_tells_whether_the_initial_password_is_in_use_never_the_password(self):
        self.new_project()
        session = self.vlm.ok("sessione")
        self.assertEqual((session["passwordIniziale"], session["passwordInizialePredefinita"]), (True, True))
        self.assertNotIn("tuvel", json.dumps(session))
        self.vlm.ok("cambia_password", {"attuale": "tuvel", "nuova": "Another-pass-1"})
        self.assertFalse(self.vlm.ok("sessione")["passwordIniziale"])
        self.vlm.ok("esci")
        self.assertFalse(self.vlm.ok("sessione")["passwordIniziale"])
        self.vlm.ok("accedi", {"uid": "admin", "password": "Another-pass-1"})
        self.assertFalse(self.vlm.ok("sessione")["passwordIniziale"])

    def test_a_password_set_by_the_installation_is_the_initial_one(self):
        other = VlmCmd(self.path("config2"), env={"VLM_INITIAL_ADMIN_PASSWORD": "Installed-pass-1"})
        try:
            other.ok("progetto_crea", {"percorso": self.path("inst"), "dati": {"name": "I", "projectCode": "I-1"}})
            self.assertEqual(other.ok("sessione")["passwordInizialePredefinita"], False)
            other.ok("accedi", {"uid": "admin", "password": "Installed-pass-1"})
            session = other.ok("sessione")
            self.assertTrue(session["passwordIniziale"])
            self.assertNotIn("Installed-pass-1", json.dumps(session))
        finally:
            self.assertEqual(other.close(), 0)


if __name__ == "__main__":
    unittest.main()
