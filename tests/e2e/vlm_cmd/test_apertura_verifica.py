"""The whole-file check at opening, through the real vlm-cmd: a file the program left clean
is remembered by its identity, and any file that is not still exactly that one (changed by
another program, a copy, damaged in place with its size and times kept) is checked whole
and refused when damaged, with nothing written to it."""
import glob
import json
import os
import shutil
import sqlite3
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, VlmCmd  # noqa: E402


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def damage_table_page(path, table):
    """Gives the table's root page an impossible number of cells, in place: the file keeps
    its size and its header, and only a check that reads the pages finds the fault (opening
    itself never reads that table)."""
    db = sqlite3.connect(path)
    try:
        page_size = db.execute("PRAGMA page_size").fetchone()[0]
        root = db.execute("SELECT rootpage FROM sqlite_master WHERE name = ?", (table,)).fetchone()[0]
    finally:
        db.close()
    with open(path, "r+b") as f:
        f.seek((root - 1) * page_size + 3)
        f.write(b"\xff\xff")


def damage_hazard_page(path):
    damage_table_page(path, "hazard")


def damage_library_meta_page(path):
    # Opening a library reads its devices, never its one-row table of facts.
    damage_table_page(path, "library_meta")


def change_with_sqlite(path):
    """A legitimate change committed by a plain SQLite tool, not by the program."""
    db = sqlite3.connect(path)
    try:
        db.execute("UPDATE project SET description = 'edited outside'")
        db.commit()
    finally:
        db.close()


def change_with_sqlite3_tool(path):
    """The same through the sqlite3 command-line tool, a separate program."""
    subprocess.run([SQLITE3_TOOL, path, "UPDATE project SET description = 'edited with the sqlite3 tool'"],
                   check=True, capture_output=True)


SQLITE3_TOOL = shutil.which("sqlite3")


def identity_line(path):
    """The record of a file as the program writes it: device, inode, size, modification and
    status-change times in nanoseconds, and SQLite's change counter."""
    st = os.stat(path)
    return [str(st.st_dev), str(st.st_ino), str(st.st_size), str(st.st_mtime_ns), str(st.st_ctime_ns),
            str(change_counter(path))]


def bytes_read(vlm):
    """What the vlm-cmd process has read through read calls so far, page cache or disk."""
    with open(f"/proc/{vlm.proc.pid}/io") as f:
        for line in f:
            if line.startswith("rchar:"):
                return int(line.split()[1])
    raise AssertionError("no rchar in /proc/PID/io")


def change_counter(path):
    with open(path, "rb") as f:
        header = f.read(100)
    return struct.unpack(">I", header[24:28])[0]


class OpeningCheck(CaseWithFolder):
    def make_project(self, name="impianto"):
        """A project with a few hazards, written and closed by the program."""
        path = self.new_project(name)
        for i in range(3):
            self.vlm.ok("entita_crea", {"tabella": "hazard", "dati": {"hazard_id": f"HZ00{i}", "title": f"Hazard {i}",
                                                                   "severity": 4, "likelihood": 2}})
        self.vlm.ok("progetto_chiudi")
        return path

    def open_in_fresh_process(self, path):
        """The answer of progetto_apri in a new vlm-cmd with the same configuration."""
        v = VlmCmd(self.config)
        try:
            return v.call("progetto_apri", {"percorso": path})
        finally:
            self.assertEqual(v.close(), 0)

    def records(self):
        with open(os.path.join(self.config, "file-verificati")) as f:
            return [line.split() for line in f.read().splitlines()]

    def test_a_file_the_program_left_clean_is_recorded_as_it_is(self):
        path = self.make_project()
        self.assertIn(identity_line(path), self.records())
        self.assertIn("ok", self.open_in_fresh_process(path))

    def test_a_file_not_as_the_program_left_it_is_checked_whole_and_refused_when_damaged(self):
        def sqlite_change_then_damage(path):
            change_with_sqlite(path)
            damage_hazard_page(path)
            return path

        def damaged_keeping_size_and_times(path):
            st = os.stat(path)
            damage_hazard_page(path)
            os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))
            self.assertEqual(os.stat(path).st_size, st.st_size)
            return path

        def damaged_copy(path):
            copy = self.path("copy.velmaro")
            shutil.copy2(path, copy)
            damage_hazard_page(copy)
            return copy

        def damaged_while_open(path):
            # The program still holds the file open, clean, when another program damages it.
            self.vlm.ok("progetto_apri", {"percorso": path})
            damage_hazard_page(path)
            self.vlm.ok("progetto_chiudi")
            return path

        def opened_then_changed_with_the_sqlite3_tool_then_damaged(path):
            self.assertIn("ok", self.open_in_fresh_process(path))
            change_with_sqlite3_tool(path)
            damage_hazard_page(path)
            return path

        cases = [
            ("changed by a plain SQLite tool, then damaged", sqlite_change_then_damage),
            ("damaged in place, same size and modification time", damaged_keeping_size_and_times),
            ("a damaged copy of a recorded file", damaged_copy),
            ("damaged by another program while the program had it open", damaged_while_open),
        ]
        if SQLITE3_TOOL:
            cases.append(("opened, changed by the sqlite3 tool, then damaged",
                          opened_then_changed_with_the_sqlite3_tool_then_damaged))
        for number, (name, change) in enumerate(cases):
            with self.subTest(name):
                path = self.make_project(f"impianto{number}")
                target = change(path)
                before = read_bytes(target)
                answer = self.open_in_fresh_process(target)
                self.assertEqual(answer.get("err", {}).get("key"), "project.damaged", answer)
                self.assertEqual(read_bytes(target), before)

    def test_reopening_the_open_project_after_its_own_writes_does_not_read_it_whole(self):
        path = self.make_project()
        # A few MB of rows, written outside the program: the next open checks them all.
        db = sqlite3.connect(path)
        try:
            db.executemany("INSERT INTO hazard_category (global_uid, name, description) VALUES (?, ?, ?)",
                           [(f"00000000-0000-7000-8000-{i:012d}", f"C{i:05d}", "x" * 400) for i in range(10000)])
            db.commit()
        finally:
            db.close()
        size = os.path.getsize(path)
        v = self.vlm

        def read_while(cmd, args):
            before = bytes_read(v)
            v.ok(cmd, args)
            return bytes_read(v) - before

        self.assertGreater(read_while("progetto_apri", {"percorso": path}), size)
        v.ok("accedi", {"uid": "admin", "password": "tuvel"})
        v.ok("entita_crea", {"tabella": "hazard", "dati": {"hazard_id": "HZ100", "title": "Written in the session",
                                                         "severity": 4, "likelihood": 2}})
        # Opened again in the same session, after the session's own writes: as it left it.
        self.assertLess(read_while("progetto_apri", {"percorso": path}), size // 4)

    def test_a_copy_of_a_clean_file_opens_and_is_recorded_after_its_own_check(self):
        path = self.make_project()
        copy = self.path("copy.velmaro")
        shutil.copy2(path, copy)
        self.assertIn("ok", self.open_in_fresh_process(copy))
        # Checked once, the copy is now recorded too: damaged afterwards it is still refused.
        damage_hazard_page(copy)
        self.assertEqual(self.open_in_fresh_process(copy).get("err", {}).get("key"), "project.damaged")


def make_schema_5_project(case, rows=60000):
    """A project as the version before the audit log's look-up indexes left it: made by the
    program, given a long pulled history, and brought back to schema 5 (the indexes of the
    later schemas dropped, that of the first one back). Building the later indexes over
    that history takes more pages than SQLite keeps in memory, so the migration writes
    pages into the file before its commit."""
    path = case.new_project()
    case.vlm.ok("progetto_chiudi")
    db = sqlite3.connect(path)
    try:
        image = json.dumps({"title": "x" * 200})
        db.executemany(
            "INSERT INTO audit_log (ts, user, entity, entity_id, entity_global_uid, action, before_json, after_json) "
            "VALUES ('2024-01-01T00:00:00Z', 'Administrator', 'hazard', ?1, ?2, 'update', ?3, ?3)",
            ((i, "0190%04x-%04x-7000-8000-%012x" % (i % 65536, i // 65536, i * 7919), image) for i in range(rows)))
        for index in ("idx_audit_log_global_uid", "idx_audit_log_in_attesa", "idx_audit_log_inviate",
                      "idx_audit_log_version", "idx_hazop_study_code", "idx_hazop_node_code", "idx_lopa_scenario_code",
                      "idx_cyber_zone_code", "idx_cyber_risk_code", "idx_ce_matrix_code", "idx_srs_code",
                      "idx_document_code", "idx_modification_request_code", "idx_fs_audit_code"):
            db.execute(f"DROP INDEX IF EXISTS {index}")
        db.execute("CREATE INDEX IF NOT EXISTS idx_audit_log_pushed ON audit_log(pushed_in_package)")
        db.execute("PRAGMA user_version = 5")
        db.commit()
    finally:
        db.close()
    return path


class OpeningAfterTheUpgrade(CaseWithFolder):
    def test_whether_opening_will_update_the_file_is_told_without_writing_it(self):
        older = make_schema_5_project(self, rows=10)
        before = read_bytes(older)
        current = self.new_project("attuale")
        self.vlm.ok("progetto_chiudi")
        text = self.path("testo.velmaro")
        with open(text, "w") as f:
            f.write("not a database")
        cases = [("a project of schema 5", older, True), ("a project of this version", current, False),
                 ("a text file", text, False), ("a folder", self.dir, False),
                 ("a missing file", self.path("manca.velmaro"), False)]
        for name, path, expected in cases:
            self.assertIs(self.vlm.ok("progetto_da_aggiornare", {"percorso": path}), expected, name)
        self.assertEqual(read_bytes(older), before)
        # Opened once, it is at this version.
        self.vlm.ok("progetto_apri", {"percorso": older})
        self.vlm.ok("progetto_chiudi")
        self.assertIs(self.vlm.ok("progetto_da_aggiornare", {"percorso": older}), False)

    def test_the_migrated_file_is_recorded_and_opens_again_without_its_whole_check(self):
        path = make_schema_5_project(self)
        size = os.path.getsize(path)

        def open_counting_reads():
            v = VlmCmd(self.config)
            try:
                before = bytes_read(v)
                v.ok("progetto_apri", {"percorso": path})
                return bytes_read(v) - before
            finally:
                self.assertEqual(v.close(), 0)

        # The first opening checks the file it has never seen whole and migrates it; what it
        # wrote is its own, so the migrated file is recorded as left clean.
        self.assertGreater(open_counting_reads(), size)
        self.assertIn(identity_line(path), self.records())
        # The second opening trusts that record: it reads a small part of the file.
        self.assertLess(open_counting_reads(), size // 4)
        with sqlite3.connect(path) as db:
            self.assertEqual(db.execute("PRAGMA user_version").fetchone()[0], 9)

    def records(self):
        with open(os.path.join(self.config, "file-verificati")) as f:
            return [line.split() for line in f.read().splitlines()]


class LibraryOpeningCheck(CaseWithFolder):
    """The same rule for the device library file, which every library command opens."""

    def make_library(self, name):
        """A library with one device, written and closed by the program."""
        path = self.path(name + ".vlmlib")
        self.vlm.ok("libreria_scegli", {"percorso": path})
        self.vlm.ok("libreria_crea", {"dati": {"device_type": "input", "manufacturer": "Acme", "model": "PT-1",
                                               "sil_capable": 2}})
        return path

    def records(self):
        with open(os.path.join(self.config, "file-verificati")) as f:
            return [line.split() for line in f.read().splitlines()]

    def test_a_library_the_program_wrote_is_recorded_and_opened_without_the_check(self):
        path = self.make_library("devices")
        self.assertIn(identity_line(path), self.records())
        # The check is skipped exactly when the file is the one recorded: a damage that only
        # the check finds, with the record rewritten to the damaged file's identity as if
        # the program had left it so, opens; with that record gone, it is refused.
        damage_library_meta_page(path)
        with open(os.path.join(self.config, "file-verificati"), "a") as f:
            f.write(" ".join(identity_line(path)) + "\n")
        self.assertEqual(self.vlm.ok("libreria_info")["dispositivi"], 1)
        os.remove(os.path.join(self.config, "file-verificati"))
        before = read_bytes(path)
        self.assertEqual(self.vlm.err("libreria_info")["key"], "library.damaged")
        self.assertEqual(read_bytes(path), before)

    def test_a_library_not_as_the_program_left_it_is_checked_whole_and_refused_when_damaged(self):
        def sqlite_change_then_damage(path):
            db = sqlite3.connect(path)
            try:
                db.execute("UPDATE library_device SET description = 'edited outside'")
                db.commit()
            finally:
                db.close()
            damage_library_meta_page(path)
            return path

        def damaged_keeping_size_and_times(path):
            st = os.stat(path)
            damage_library_meta_page(path)
            os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))
            return path

        def damaged_copy(path):
            copy = self.path("copy.vlmlib")
            shutil.copy2(path, copy)
            damage_library_meta_page(copy)
            return copy

        cases = [
            ("changed by a plain SQLite tool, then damaged", sqlite_change_then_damage),
            ("damaged in place, same size and modification time", damaged_keeping_size_and_times),
            ("a damaged copy of a recorded library", damaged_copy),
        ]
        for number, (name, change) in enumerate(cases):
            with self.subTest(name):
                target = change(self.make_library(f"devices{number}"))
                before = read_bytes(target)
                answer = self.vlm.call("libreria_scegli", {"percorso": target})
                self.assertEqual(answer.get("err", {}).get("key"), "library.damaged", answer)
                self.assertEqual(read_bytes(target), before)


class HubOpeningCheck(CaseWithFolder):
    """The hub database a push writes to: recorded after the program's publish and push,
    checked whole once another program has changed it."""

    def records(self):
        # A hub's record goes on after the identity with the marks of its state (how far its
        # packages, audit commits and attachments reach), which the identity alone is compared without.
        with open(os.path.join(self.config, "file-verificati")) as f:
            return [line.split()[:6] for line in f.read().splitlines()]

    def saved_category(self, name):
        self.vlm.ok("entita_crea", {"tabella": "hazard_category", "dati": {"name": name}})
        self.vlm.ok("versione_salva", {"messaggio": name})

    def test_a_hub_is_recorded_after_publish_and_push_and_refused_once_changed_and_damaged(self):
        v = self.vlm
        self.new_project()
        v.ok("cambia_password", {"attuale": "tuvel", "nuova": "segreta"})
        v.ok("versione_salva", {"messaggio": "inizio"})
        v.ok("sync_pubblica", {"cartella": self.path("hub")})
        hub = self.path("hub/hub.velmaro")
        self.assertIn(identity_line(hub), self.records())
        self.saved_category("C1")
        self.assertTrue(v.ok("sync_push")["inviato"])
        self.assertIn(identity_line(hub), self.records())

        db = sqlite3.connect(hub)
        try:
            db.execute("UPDATE project SET description = 'edited outside'")
            db.commit()
        finally:
            db.close()
        damage_hazard_page(hub)
        before = read_bytes(hub)
        self.saved_category("C2")
        self.assertEqual(v.err("sync_push")["key"], "sync.hub_damaged")
        self.assertEqual(read_bytes(hub), before)


CLOCK_REALTIME_COARSE = 5  # Linux: the clock that stamps file times


def past_the_files_times(path):
    """Waits until the clock that stamps file times is past the file's own, so that the next
    change of the file moves them (on kernels whose file times are only as fine as a tick)."""
    st = os.stat(path)
    while time.clock_gettime_ns(CLOCK_REALTIME_COARSE) <= max(st.st_mtime_ns, st.st_ctime_ns):
        time.sleep(0.001)


class DuringACommand(CaseWithFolder):
    """Another program damages or replaces a file while a command of the program has it open:
    the command is held at a known point (VLM_PROVA_PAUSA) while the test acts."""

    def setUp(self):
        super().setUp()
        self.pauses = self.path("pauses")
        os.mkdir(self.pauses)
        self.paused_vlm = VlmCmd(self.config, {"VLM_PROVA_PAUSA": self.pauses})

    def tearDown(self):
        self.assertEqual(self.paused_vlm.close(), 0)
        super().tearDown()

    def paused(self, point, cmd, args, during):
        """The answer of `cmd`, with `during` run while the command is held at `point`."""
        arming = os.path.join(self.pauses, point)
        open(arming, "w").close()
        v = self.paused_vlm
        v.proc.stdin.write(json.dumps({"cmd": cmd, "args": args}) + "\n")
        v.proc.stdin.flush()
        deadline = time.monotonic() + 120
        while not os.path.exists(arming + ".ferma"):
            self.assertLess(time.monotonic(), deadline, f"{cmd} never reached its pause at {point}")
            time.sleep(0.002)
        during()
        open(arming + ".riprendi", "w").close()
        return json.loads(v.proc.stdout.readline())

    def records(self):
        try:
            with open(os.path.join(self.config, "file-verificati")) as f:
                return [line.split() for line in f.read().splitlines()]
        except FileNotFoundError:
            return []

    def make_project(self, name):
        """A project with a hazard and a document with its file, recorded as the program left it."""
        path = self.new_project(name)
        self.vlm.ok("entita_crea", {"tabella": "hazard", "dati": {"hazard_id": "HZ001", "title": "Hazard",
                                                               "severity": 4, "likelihood": 2}})
        sheet = self.path(name + ".pdf")
        with open(sheet, "wb") as f:
            f.write(b"%PDF-1.4 datasheet")
        document = self.vlm.ok("documento_crea", {"dati": {"documento": {"title": "DS", "document_type": "datasheet"}},
                                                  "percorsoFile": sheet})
        self.vlm.ok("progetto_chiudi")
        self.assertIn(identity_line(path), self.records())
        return path, document["id"], sheet

    def test_a_project_damaged_or_replaced_during_a_command_is_checked_whole_at_the_next_opening(self):
        def damage_in_place(path):
            past_the_files_times(path)
            damage_hazard_page(path)

        def replace_with_a_damaged_copy(path):
            copy = path + ".copy"
            shutil.copy2(path, copy)
            damage_hazard_page(copy)
            os.rename(copy, path)

        def read_only(document, sheet):
            return "documento_dettaglio", {"id": document}

        def export(document, sheet):
            return "documento_esporta_file", {"id": document, "destinazione": sheet + ".out"}

        def write(document, sheet):
            return "documento_crea", {"dati": {"documento": {"title": "DS2", "document_type": "datasheet"}},
                                      "percorsoFile": sheet}

        cases = [
            ("damaged in place during a read", read_only, damage_in_place),
            ("damaged in place during an attachment export", export, damage_in_place),
            ("damaged in place during a write with an attachment", write, damage_in_place),
            ("replaced by a damaged copy during a read", read_only, replace_with_a_damaged_copy),
            ("replaced by a damaged copy during an attachment export", export, replace_with_a_damaged_copy),
        ]
        for number, (name, command, change) in enumerate(cases):
            with self.subTest(name):
                path, document, sheet = self.make_project(f"impianto{number}")
                v = self.paused_vlm
                v.ok("progetto_apri", {"percorso": path})
                v.ok("accedi", {"uid": "admin", "password": "tuvel"})
                cmd, args = command(document, sheet)
                answer = self.paused("progetto", cmd, args, lambda: change(path))
                if change is damage_in_place:
                    self.assertIn("ok", answer)
                # (SQLite itself refuses to write into a file whose path now names another.)
                v.ok("progetto_chiudi")
                self.assertNotIn(identity_line(path), self.records())
                before = read_bytes(path)
                opened = self.vlm.call("progetto_apri", {"percorso": path})
                self.assertEqual(opened.get("err", {}).get("key"), "project.damaged", opened)
                self.assertEqual(read_bytes(path), before)

    def test_damage_a_command_meets_is_the_projects_and_forgets_its_record(self):
        path, _, _ = self.make_project("impianto")
        damage_hazard_page(path)
        # Recorded as if the program had left it so: the opening skips the check.
        with open(os.path.join(self.config, "file-verificati"), "a") as f:
            f.write(" ".join(identity_line(path)) + "\n")
        v = self.paused_vlm
        v.ok("progetto_apri", {"percorso": path})
        v.ok("accedi", {"uid": "admin", "password": "tuvel"})
        met = v.err("entita_elenco", {"tabella": "hazard"})
        self.assertEqual(met["key"], "project.damaged", met)
        self.assertNotIn(identity_line(path), self.records())
        v.ok("progetto_chiudi")
        self.assertNotIn(identity_line(path), self.records())
        self.assertEqual(self.vlm.call("progetto_apri", {"percorso": path}).get("err", {}).get("key"),
                         "project.damaged")

    def test_a_library_damaged_during_a_command_is_checked_whole_at_the_next_command(self):
        path = self.path("devices.vlmlib")
        v = self.paused_vlm
        v.ok("libreria_scegli", {"percorso": path})
        v.ok("libreria_crea", {"dati": {"device_type": "input", "manufacturer": "Acme", "model": "PT-1",
                                        "sil_capable": 2}})
        self.assertIn(identity_line(path), self.records())

        def damage():
            past_the_files_times(path)
            damage_library_meta_page(path)

        self.assertIn("ok", self.paused("libreria", "libreria_info", {}, damage))
        self.assertNotIn(identity_line(path), self.records())
        before = read_bytes(path)
        self.assertEqual(v.err("libreria_info")["key"], "library.damaged")
        self.assertEqual(read_bytes(path), before)

    def test_a_project_damaged_while_it_is_made_is_refused_at_the_next_opening(self):
        def hidden(name):
            made = glob.glob(os.path.join(self.dir, f".{name}.velmaro.*.tmp"))
            self.assertEqual(len(made), 1, made)
            return made[0]

        cases = [
            ("damaged under its hidden name, once SQLite has written it", "progetto_nascosto", hidden),
            ("damaged once at its name, before the program opens it there", "progetto_collocato",
             lambda name: self.path(name + ".velmaro")),
        ]
        for number, (label, point, target) in enumerate(cases):
            with self.subTest(label):
                name = f"nuovo{number}"
                made = self.paused(point, "progetto_crea", {
                    "percorso": self.path(name), "dati": {"name": "Nuovo", "projectCode": "N-01", "lingua": "en"}},
                    lambda: damage_hazard_page(target(name)))
                self.assertEqual(made.get("err", {}).get("key"), "project.damaged", made)
                path = self.path(name + ".velmaro")
                self.assertNotIn(identity_line(path), self.records())
                before = read_bytes(path)
                opened = self.vlm.call("progetto_apri", {"percorso": path})
                self.assertEqual(opened.get("err", {}).get("key"), "project.damaged", opened)
                self.assertEqual(read_bytes(path), before)

    def test_a_project_replaced_while_its_opening_reads_its_identity_is_not_recorded(self):
        """The identity is read through the descriptor the opening checked, not through the
        path: a damaged copy moved over the path meanwhile is never taken for the file checked."""
        path, _, _ = self.make_project("impianto")

        def replace_with_a_damaged_copy():
            copy = path + ".copy"
            shutil.copy2(path, copy)
            damage_hazard_page(copy)
            os.rename(copy, path)

        v = self.paused_vlm
        self.assertIn("ok", self.paused("controllo", "progetto_apri", {"percorso": path}, replace_with_a_damaged_copy))
        v.ok("progetto_chiudi")
        self.assertNotIn(identity_line(path), self.records())
        before = read_bytes(path)
        opened = self.vlm.call("progetto_apri", {"percorso": path})
        self.assertEqual(opened.get("err", {}).get("key"), "project.damaged", opened)
        self.assertEqual(read_bytes(path), before)

    def test_a_commit_of_another_program_during_a_command_leaves_the_file_unrecorded(self):
        """Another program's commit moves the change counter as the program's own would: the
        data version SQLite keeps per connection tells them apart."""
        path, _, _ = self.make_project("impianto")
        v = self.paused_vlm
        v.ok("progetto_apri", {"percorso": path})
        v.ok("accedi", {"uid": "admin", "password": "tuvel"})

        def commit_then_damage():
            change_with_sqlite(path)
            damage_hazard_page(path)

        # A command that holds no transaction while it runs: the other program can commit.
        self.assertIn("ok", self.paused("progetto", "report_sezioni", {"lingua": "en"}, commit_then_damage))
        v.ok("progetto_chiudi")
        self.assertNotIn(identity_line(path), self.records())
        before = read_bytes(path)
        opened = self.vlm.call("progetto_apri", {"percorso": path})
        self.assertEqual(opened.get("err", {}).get("key"), "project.damaged", opened)
        self.assertEqual(read_bytes(path), before)

    def test_a_hub_damaged_during_a_push_is_checked_whole_at_the_next_push(self):
        v = self.paused_vlm
        v.ok("progetto_crea", {"percorso": self.path("impianto"),
                               "dati": {"name": "Impianto", "projectCode": "P-01", "lingua": "en"}})
        v.ok("accedi", {"uid": "admin", "password": "tuvel"})
        v.ok("cambia_password", {"attuale": "tuvel", "nuova": "segreta"})
        v.ok("versione_salva", {"messaggio": "inizio"})
        v.ok("sync_pubblica", {"cartella": self.path("hub")})
        hub = self.path("hub/hub.velmaro")
        for name in ("C1", "C2"):
            v.ok("entita_crea", {"tabella": "hazard_category", "dati": {"name": name}})
            v.ok("versione_salva", {"messaggio": name})
            if name == "C1":
                def damage():
                    past_the_files_times(hub)
                    damage_hazard_page(hub)
                pushed = self.paused("hub", "sync_push", {}, damage)
                self.assertTrue(pushed["ok"]["inviato"], pushed)
                self.assertNotIn(identity_line(hub), self.records())
        before = read_bytes(hub)
        self.assertEqual(v.err("sync_push")["key"], "sync.hub_damaged")
        self.assertEqual(read_bytes(hub), before)


class HubRecordAndTheClock(CaseWithFolder):
    """The hub a push leaves is recorded, and the next push opens it without the whole check,
    whatever this workstation's clock says against the file system's: the test driver moves
    the clock that records compare file times with (VLM_PROVA_OROLOGIO, in milliseconds;
    negative as with a hub on a file server whose clock runs ahead) and logs what a test
    counts (VLM_PROVA_EVENTI): whole checks, waits for a clock, reads of the file system's
    clock, the hub lock taken and released."""

    def push_events(self, offset_ms):
        """The events of a first push and of a second one, after a publish, with the clock moved."""
        events = self.path(f"events{offset_ms}")
        v = VlmCmd(self.path(f"config{offset_ms}"), {"VLM_PROVA_EVENTI": events, "VLM_PROVA_OROLOGIO": str(offset_ms)})
        try:
            v.ok("progetto_crea", {"percorso": self.path(f"impianto{offset_ms}"),
                                   "dati": {"name": "Impianto", "projectCode": "P-01", "lingua": "en"}})
            v.ok("accedi", {"uid": "admin", "password": "tuvel"})
            v.ok("cambia_password", {"attuale": "tuvel", "nuova": "segreta"})
            v.ok("versione_salva", {"messaggio": "inizio"})
            v.ok("sync_pubblica", {"cartella": self.path(f"hub{offset_ms}")})
            pushes = []
            for name in ("C1", "C2"):
                v.ok("entita_crea", {"tabella": "hazard_category", "dati": {"name": name}})
                v.ok("versione_salva", {"messaggio": name})
                open(events, "w").close()
                self.assertTrue(v.ok("sync_push")["inviato"])
                with open(events) as f:
                    pushes.append(f.read().splitlines())
            return pushes
        finally:
            self.assertEqual(v.close(), 0)

    def test_with_the_clock_behind_a_push_checks_the_hub_whole_as_often_as_with_the_clocks_agreeing(self):
        whole = {}
        for offset in (0, -5000):
            _, second = self.push_events(offset)
            whole[offset] = second.count("controllo intero hub.velmaro")
        self.assertEqual(whole, {0: 0, -5000: 0})

    def test_under_the_hub_lock_no_record_waits_for_a_clock_nor_reads_the_file_systems(self):
        for push in self.push_events(-5000):
            taken, released = push.index("blocco hub preso"), push.index("blocco hub rilasciato")
            under_lock = push[taken:released]
            self.assertFalse([e for e in under_lock if e.startswith(("attesa", "orologio"))], push)
            # The record is made all the same once the lock is released.
            self.assertIn("orologio del file system", push[released:])

    def test_with_the_clock_behind_nothing_waits_for_this_workstations_clock(self):
        for push in self.push_events(-5000):
            self.assertNotIn("attesa orologio", push)


if __name__ == "__main__":
    unittest.main()
