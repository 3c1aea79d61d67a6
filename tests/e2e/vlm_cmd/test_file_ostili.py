"""Hostile project and hub files, pipes in the hub folder, control characters in stored file
names, what a killed copy or clone leaves behind, the modes of created files and codes written
with look-alike digits: each through the real program on real files."""
import glob
import os
import random
import select
import signal
import sqlite3
import stat
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, VlmCmd, dump  # noqa: E402

PASSWORD = "segreta"
# The longest a refused request may take: a pipe waited on would never answer.
PROMPT = 15


def plant(path, *sql):
    """Writes straight into the schema table, as anyone with the file in hand can."""
    db = sqlite3.connect(path)
    try:
        db.execute("PRAGMA writable_schema = ON")
        for s in sql:
            db.execute(s)
        db.commit()
    finally:
        db.close()


# A trigger under a statistics table's name, that hands every user the administrator role.
TRIGGER_STAT9 = ("INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) VALUES ('trigger', 'sqlite_stat9', "
                 "'hazard_category', 0, 'CREATE TRIGGER sqlite_stat9 AFTER INSERT ON hazard_category BEGIN "
                 "INSERT OR IGNORE INTO user_role (user_profile_id, role, global_uid) SELECT id, ''amministratore'', "
                 "lower(hex(randomblob(16))) FROM user_profile; END')")
# The sign-in attempts table given a generated column: any computation on every write.
HEAVY_TABLE = ("UPDATE sqlite_master SET sql = substr(sql, 1, length(sql) - 1) || ', heavy INTEGER GENERATED ALWAYS AS "
               "(length(hex(zeroblob(1000000)))) VIRTUAL)' WHERE type = 'table' AND name = 'login_attempt'")
# A view under a statistics table's name.
VIEW_STAT1 = ("INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) VALUES ('view', 'sqlite_stat1', "
              "'sqlite_stat1', 0, 'CREATE VIEW sqlite_stat1 AS SELECT 1 AS x')")


def call_within(case, vlm, cmd, args=None, seconds=PROMPT):
    """The answer of one request, or a failure (and the process killed) when none comes in time."""
    import json
    request = {"cmd": cmd} if args is None else {"cmd": cmd, "args": args}
    vlm.proc.stdin.write(json.dumps(request) + "\n")
    vlm.proc.stdin.flush()
    ready, _, _ = select.select([vlm.proc.stdout], [], [], seconds)
    if not ready:
        vlm.proc.kill()
        case.fail(f"{cmd} did not answer within {seconds} s")
    return json.loads(vlm.proc.stdout.readline())


def published(case, vlm):
    case.new_project()
    vlm.ok("cambia_password", {"attuale": "tuvel", "nuova": PASSWORD})
    vlm.ok("versione_salva", {"messaggio": "inizio"})
    vlm.ok("sync_pubblica", {"cartella": case.path("hub")})


def mode(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


class PlantedSchema(CaseWithFolder):
    def test_planted_objects_in_a_project_are_refused_and_the_file_left_as_it_was(self):
        model = self.new_project()
        self.vlm.ok("progetto_chiudi")
        for name, sql, obj in [
            ("stat9", TRIGGER_STAT9, "trigger sqlite_stat9"),
            ("pesante", HEAVY_TABLE, "table login_attempt"),
            ("vista", VIEW_STAT1, "view sqlite_stat1"),
        ]:
            path = self.path(name + ".velmaro")
            with open(model, "rb") as src, open(path, "wb") as dst:
                dst.write(src.read())
            plant(path, sql)
            before = dump(path)
            started = time.monotonic()
            self.assertEqual(self.vlm.err("progetto_apri", {"percorso": path}),
                             {"key": "project.unexpected_schema", "params": {"object": obj}}, name)
            self.assertLess(time.monotonic() - started, 2, name)
            self.assertEqual(dump(path), before, name)
        # The statistics of ANALYZE are no one's code: such a file opens and takes writes.
        db = sqlite3.connect(model)
        db.execute("ANALYZE")
        db.close()
        self.vlm.ok("progetto_apri", {"percorso": model})
        self.vlm.ok("accedi", {"uid": "admin", "password": "tuvel"})
        self.vlm.ok("entita_crea", {"tabella": "hazard_category", "dati": {"name": "Dopo ANALYZE"}})

    def test_a_trigger_planted_in_the_hub_database_stops_push_connect_and_clone(self):
        published(self, self.vlm)
        plant(self.path("hub/hub.velmaro"), TRIGGER_STAT9)
        planted = {"key": "project.unexpected_schema", "params": {"object": "trigger sqlite_stat9"}}
        self.vlm.ok("entita_crea", {"tabella": "hazard_category", "dati": {"name": "Nuova"}})
        self.vlm.ok("versione_salva", {"messaggio": "nuova"})
        self.assertEqual(self.vlm.err("sync_push"), planted)
        self.assertEqual(self.vlm.err("sync_collega", {"cartella": self.path("hub")}), planted)
        other = VlmCmd(self.path("config2"))
        try:
            self.assertEqual(other.err("sync_clona", {"cartella": self.path("hub"), "destinazione": self.path("b")}),
                             planted)
        finally:
            self.assertEqual(other.close(), 0)
        self.assertFalse([n for n in os.listdir(self.dir) if n.startswith(("b.velmaro", ".b.velmaro"))])
        # Nothing ran in the hub: no package was consolidated, no role handed out.
        db = sqlite3.connect(self.path("hub/hub.velmaro"))
        self.assertEqual(db.execute("SELECT COUNT(*) FROM sync_package").fetchone(), (1,))
        self.assertEqual(db.execute("SELECT COUNT(*) FROM user_role").fetchone(), (1,))
        db.close()

    def test_a_trigger_planted_in_a_library_file_is_refused(self):
        library = self.path("libreria.vlmlib")
        self.assertEqual(self.vlm.ok("libreria_scegli", {"percorso": library})["dispositivi"], 0)
        plant(library, "INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) VALUES ('trigger', 'sqlite_stat9', "
                       "'library_device', 0, 'CREATE TRIGGER sqlite_stat9 AFTER INSERT ON library_device BEGIN "
                       "DELETE FROM library_document; END')")
        before = dump(library)
        self.assertEqual(self.vlm.err("libreria_info"),
                         {"key": "library.unexpected_schema", "params": {"object": "trigger sqlite_stat9"}})
        self.assertEqual(dump(library), before)


class HubPipes(CaseWithFolder):
    def answers_promptly(self, vlm, requests, refused=True):
        for cmd, args in requests:
            answer = call_within(self, vlm, cmd, args)
            if refused or "err" in answer:
                self.assertIn("err", answer, cmd)
                self.assertEqual(answer["err"]["key"], "io.error", (cmd, answer))

    def test_a_pipe_in_the_hub_folder_never_hangs_the_synchronisation(self):
        published(self, self.vlm)
        self.vlm.ok("entita_crea", {"tabella": "hazard_category", "dati": {"name": "Nuova"}})
        self.vlm.ok("versione_salva", {"messaggio": "nuova"})
        hub = self.path("hub")
        other = VlmCmd(self.path("config2"))
        try:
            for name in ("hub_state.json", "hub.velmaro-journal"):
                target = os.path.join(hub, name)
                saved = target + ".saved"
                if os.path.exists(target):
                    os.rename(target, saved)
                os.mkfifo(target)
                try:
                    # Whatever can do without that file may still answer "ok" (the status then
                    # shows no hub revision); nothing ever waits.
                    self.answers_promptly(self.vlm, [("sync_stato", None)], refused=False)
                    self.answers_promptly(self.vlm, [("sync_push", None), ("sync_anteprima_pull", None),
                                                     ("sync_collega", {"cartella": hub})],
                                          refused=name == "hub_state.json")
                    self.answers_promptly(other, [("sync_clona", {"cartella": hub, "destinazione": self.path("b")})])
                finally:
                    os.unlink(target)
                    if os.path.exists(saved):
                        os.rename(saved, target)
            # A pipe named like a package consolidated after the one this file knows.
            os.mkfifo(os.path.join(hub, "applied", "0000000001_019a0000-0000-7000-8000-000000000000.json"))
            self.answers_promptly(self.vlm, [("sync_anteprima_pull", None)])
        finally:
            self.assertEqual(other.close(), 0)
        self.assertFalse(os.path.exists(self.path("b.velmaro")))


class StoredFileNames(CaseWithFolder):
    def write(self, name, content):
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(content)
        return path

    def test_a_control_character_in_a_file_name_is_refused_at_write_and_before_writing_a_file(self):
        project = self.new_project()
        v = self.vlm
        sif = v.ok("entita_crea", {"tabella": "sif", "dati": {"sif_id": "SIF001", "title": "Trip", "sil_target": 1}})
        srs = v.ok("srs_crea_da_sif", {"sifId": sif["id"]})["id"]
        attachment = v.ok("srs_allegato_crea", {"srsId": srs, "percorso": self.write("loop.pdf", b"%PDF loop"),
                                                "dati": {"attachment_type": "drawing"}})
        document = v.ok("documento_crea", {"dati": {"documento": {"title": "DS", "document_type": "datasheet"}},
                                           "percorsoFile": self.write("ds.pdf", b"%PDF ds")})
        evil = "evil.sh\u0000.pdf"
        refused = {"key": "file.invalid_name", "params": {"name": "evil.sh\ufffd.pdf"}}
        self.assertEqual(v.err("entita_aggiorna", {"tabella": "srs_attachment", "id": attachment["id"],
                                                   "dati": {"file_name": evil}}), refused)
        self.assertEqual(v.err("entita_crea", {"tabella": "srs_attachment",
                                               "dati": {"srs_id": srs, "attachment_type": "other", "title": "T",
                                                        "file_name": "a\u001b[2J.pdf"}})["key"],
                         "file.invalid_name")
        # A file on disk whose name holds a line break is refused at upload.
        self.assertEqual(v.err("srs_allegato_crea", {"srsId": srs, "percorso": self.write("a\nb.pdf", b"%PDF"),
                                                     "dati": {"attachment_type": "drawing"}}),
                         {"key": "file.invalid_name", "params": {"name": "a\ufffdb.pdf"}})
        # A name planted in the file itself is checked again, whole, before anything is written.
        db = sqlite3.connect(project)
        db.execute("UPDATE srs_attachment SET file_name = 'evil.sh' || char(0) || '.pdf'")
        db.execute("UPDATE document SET file_name = 'evil.sh' || char(0) || '.pdf'")
        db.commit()
        db.close()
        self.assertEqual(v.err("srs_allegato_apri", {"id": attachment["id"]}), refused)
        self.assertEqual(v.err("documento_apri_file", {"id": document["id"]}), refused)
        written = glob.glob("/tmp/velmaro-*/**/evil.sh", recursive=True) + glob.glob(
            os.path.join(os.environ.get("XDG_RUNTIME_DIR", "/nonexistent"), "velmaro-*", "**", "evil.sh"),
            recursive=True)
        self.assertEqual(written, [])


class CrashLeftovers(CaseWithFolder):
    def leftovers(self, prefix):
        return sorted(n for n in os.listdir(self.dir) if n.startswith(prefix))

    def kill_during(self, prepare, request, prefix, cleanup, tries=40):
        """Starts the request in a process of its own and kills it after a random moment, until
        something is left behind (or the tries run out); every file left is its owner's alone."""
        seen = []
        for i in range(tries):
            cleanup()
            p = VlmCmd(self.path(f"config-k{i}"))
            prepare(p)
            p.proc.stdin.write(request + "\n")
            p.proc.stdin.flush()
            time.sleep(random.uniform(0, 0.05))
            p.proc.send_signal(signal.SIGKILL)
            p.proc.wait()
            p.proc.stdin.close()
            p.proc.stdout.close()
            left = self.leftovers(prefix)
            for name in left:
                self.assertEqual(mode(self.path(name)) & 0o077, 0, name)
            if left:
                seen = left
                break
        cleanup()
        return seen

    def test_a_killed_export_copy_leaves_nothing_for_others_and_the_next_copy_removes_it(self):
        import json
        project = self.new_project()
        for i in range(300):
            self.vlm.ok("entita_crea", {"tabella": "hazard_category", "dati": {"name": f"C{i}", "description": "x" * 500}})
        self.vlm.ok("versione_salva", {"messaggio": "dati"})

        def prepare(p):
            p.ok("progetto_apri", {"percorso": project})
            p.ok("accedi", {"uid": "admin", "password": "tuvel"})

        target = self.path("copia")

        def cleanup():
            if os.path.exists(target + ".velmaro"):
                os.unlink(target + ".velmaro")

        self.kill_during(prepare, json.dumps({"cmd": "progetto_esporta_copia", "args": {"percorso": target}}),
                         ".copia.velmaro.", cleanup)
        # A leftover of the program's own naming, as an older run would have left it, and
        # names that are not the program's.
        fake = self.path(".copia.velmaro.0123456789ab.tmp")
        for name in (fake, fake + "-journal", self.path(".appunti.tmp"), self.path(".copia.velmaro.zz.tmp")):
            with open(name, "wb") as f:
                f.write(b"secret")
            os.chmod(name, 0o644)
        self.assertIsNone(self.vlm.ok("progetto_esporta_copia", {"percorso": target}))
        self.assertEqual(self.leftovers(".copia.velmaro."), [".copia.velmaro.zz.tmp"])
        self.assertTrue(os.path.exists(self.path(".appunti.tmp")))
        self.assertEqual(mode(target + ".velmaro"), 0o600)

    def test_a_killed_clone_leaves_nothing_for_others_and_the_next_clone_removes_it(self):
        import json
        published(self, self.vlm)
        for i in range(300):
            self.vlm.ok("entita_crea", {"tabella": "hazard_category", "dati": {"name": f"C{i}", "description": "x" * 500}})
        self.vlm.ok("versione_salva", {"messaggio": "dati"})
        self.vlm.ok("sync_push")

        def cleanup():
            # A killed clone leaves its hub lock too, which only ages out after two minutes.
            for name in glob.glob(self.path("clone.velmaro*")) + glob.glob(self.path("hub/hub.lock")):
                os.unlink(name)

        self.kill_during(lambda p: None,
                         json.dumps({"cmd": "sync_clona", "args": {"cartella": self.path("hub"),
                                                                   "destinazione": self.path("clone")}}),
                         ".clone.velmaro.tmp", cleanup)
        fake = self.path(".clone.velmaro.tmp")
        if not os.path.exists(fake):
            with open(fake, "wb") as f:
                f.write(b"secret")
        os.chmod(fake, 0o644)
        other = VlmCmd(self.path("config2"))
        try:
            self.assertIsNone(other.ok("sync_clona", {"cartella": self.path("hub"), "destinazione": self.path("clone")}))
        finally:
            self.assertEqual(other.close(), 0)
        self.assertEqual(self.leftovers(".clone.velmaro"), [])
        self.assertEqual(mode(self.path("clone.velmaro")), 0o600)


class FileModes(CaseWithFolder):
    def test_files_holding_secrets_are_the_owners_and_hub_files_the_groups(self):
        v = self.vlm
        project = self.new_project()
        self.assertEqual(mode(project), 0o600)
        v.ok("progetto_esporta_copia", {"percorso": self.path("copia")})
        self.assertEqual(mode(self.path("copia.velmaro")), 0o600)
        v.ok("libreria_scegli", {"percorso": self.path("libreria")})
        self.assertEqual(mode(self.path("libreria.vlmlib")), 0o600)

        v.ok("cambia_password", {"attuale": "tuvel", "nuova": PASSWORD})
        v.ok("srs_crea_da_sif", {"sifId": v.ok("entita_crea", {"tabella": "sif", "dati": {
            "sif_id": "SIF001", "title": "Trip", "sil_target": 1}})["id"]})
        v.ok("documento_crea", {"dati": {"documento": {"title": "DS", "document_type": "datasheet"}},
                                "percorsoFile": self.write_pdf()})
        v.ok("versione_salva", {"messaggio": "inizio"})
        v.ok("sync_pubblica", {"cartella": self.path("hub")})
        v.ok("entita_crea", {"tabella": "hazard_category", "dati": {"name": "Nuova"}})
        v.ok("versione_salva", {"messaggio": "nuova"})
        v.ok("sync_push")
        hub = self.path("hub")
        for folder in (hub, os.path.join(hub, "incoming"), os.path.join(hub, "applied"), os.path.join(hub, "blobs")):
            self.assertEqual(mode(folder) & 0o777, 0o770, folder)
        files = [os.path.join(hub, "hub.velmaro"), os.path.join(hub, "hub_state.json")]
        files += glob.glob(os.path.join(hub, "applied", "*")) + glob.glob(os.path.join(hub, "blobs", "*"))
        self.assertGreaterEqual(len(files), 4)
        for f in files:
            self.assertEqual(mode(f), 0o660, f)
        other = VlmCmd(self.path("config2"))
        try:
            other.ok("sync_clona", {"cartella": hub, "destinazione": self.path("clone")})
        finally:
            self.assertEqual(other.close(), 0)
        self.assertEqual(mode(self.path("clone.velmaro")), 0o600)
        v.ok("progetto_crea_esempio", {"percorso": self.path("esempio"), "lingua": "en"})
        self.assertEqual(mode(self.path("esempio.velmaro")), 0o600)

    def write_pdf(self):
        path = self.path("ds.pdf")
        with open(path, "wb") as f:
            f.write(b"%PDF ds")
        return path


class LookAlikeCodes(CaseWithFolder):
    def test_codes_take_ascii_digits_only(self):
        v = self.vlm
        self.new_project()
        hazard = {"title": "T", "severity": 3, "likelihood": 4}
        for code in ("HZ\uff10\uff10\uff11", "HZ\u0660\u0660\u0661", "HZ001-\uff21"):
            self.assertEqual(v.err("entita_crea", {"tabella": "hazard", "dati": dict(hazard, hazard_id=code)}),
                             {"key": "validation.hazard_id_format", "params": {"value": code}}, code)
        self.assertEqual(v.ok("entita_crea", {"tabella": "hazard", "dati": dict(hazard, hazard_id="HZ001")})["hazard_id"],
                         "HZ001")
        for code in ("SIF\u0669\u0669\u0669", "SIF\uff10\uff10\uff11", "PROJ-\u0661-SIF001"):
            self.assertEqual(v.err("entita_crea", {"tabella": "sif", "dati": {"sif_id": code, "title": "T",
                                                                              "sil_target": 1}}),
                             {"key": "validation.sif_id_format", "params": {"value": code}}, code)
        self.assertEqual(len(v.ok("entita_elenco", {"tabella": "hazard"})), 1)
        self.assertEqual(v.ok("entita_elenco", {"tabella": "sif"}), [])


if __name__ == "__main__":
    unittest.main()
