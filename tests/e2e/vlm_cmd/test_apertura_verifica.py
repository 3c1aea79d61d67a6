"""The whole-file check at opening, through the real vlm-cmd: a file the program left clean
is remembered by its identity, and any file that is not still exactly that one (changed by
another program, a copy, damaged in place with its size and times kept) is checked whole
and refused when damaged, with nothing written to it."""
import os
import shutil
import sqlite3
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, VlmCmd  # noqa: E402


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def damage_hazard_page(path):
    """Gives the hazard table's page an impossible number of cells, in place: the file keeps
    its size and its header, and only a check that reads the pages finds the fault (opening
    itself never reads that table)."""
    db = sqlite3.connect(path)
    try:
        page_size = db.execute("PRAGMA page_size").fetchone()[0]
        root = db.execute("SELECT rootpage FROM sqlite_master WHERE name = 'hazard'").fetchone()[0]
    finally:
        db.close()
    with open(path, "r+b") as f:
        f.seek((root - 1) * page_size + 3)
        f.write(b"\xff\xff")


def change_with_sqlite(path):
    """A legitimate change committed by a plain SQLite tool, not by the program."""
    db = sqlite3.connect(path)
    try:
        db.execute("UPDATE project SET description = 'edited outside'")
        db.commit()
    finally:
        db.close()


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

    def test_a_file_the_program_left_clean_is_recorded_as_it_is(self):
        path = self.make_project()
        st = os.stat(path)
        with open(os.path.join(self.config, "file-verificati")) as f:
            records = [line.split() for line in f.read().splitlines()]
        self.assertIn([str(st.st_dev), str(st.st_ino), str(st.st_size), str(st.st_mtime_ns), str(st.st_ctime_ns),
                       str(change_counter(path))], records)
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

        cases = [
            ("changed by a plain SQLite tool, then damaged", sqlite_change_then_damage),
            ("damaged in place, same size and modification time", damaged_keeping_size_and_times),
            ("a damaged copy of a recorded file", damaged_copy),
            ("damaged by another program while the program had it open", damaged_while_open),
        ]
        for number, (name, change) in enumerate(cases):
            with self.subTest(name):
                path = self.make_project(f"impianto{number}")
                target = change(path)
                before = read_bytes(target)
                answer = self.open_in_fresh_process(target)
                self.assertEqual(answer.get("err", {}).get("key"), "project.damaged", answer)
                self.assertEqual(read_bytes(target), before)

    def test_a_copy_of_a_clean_file_opens_and_is_recorded_after_its_own_check(self):
        path = self.make_project()
        copy = self.path("copy.velmaro")
        shutil.copy2(path, copy)
        self.assertIn("ok", self.open_in_fresh_process(copy))
        # Checked once, the copy is now recorded too: damaged afterwards it is still refused.
        damage_hazard_page(copy)
        self.assertEqual(self.open_in_fresh_process(copy).get("err", {}).get("key"), "project.damaged")


if __name__ == "__main__":
    unittest.main()
