"""The test hooks act only in the tests' driver vlm-cmd-prova. Run as a user runs it, vlm-cmd
(the same libraries as velmaro, whose start-up never switches the hooks on either) ignores
every hook's variable: the pause never holds a command, the clock offset never changes how a
record is made, and nothing is logged."""
import ctypes
import os
import struct
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, VlmCmd  # noqa: E402

IN_CREATE = 0x100
IN_NONBLOCK = 0o4000


class Watch:
    """The names created in a folder, as the kernel reports them (inotify)."""

    def __init__(self, folder):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(IN_NONBLOCK)
        assert self.fd >= 0
        assert self.libc.inotify_add_watch(self.fd, folder.encode(), IN_CREATE) >= 0

    def created(self):
        names = []
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return names
            offset = 0
            while offset < len(data):
                _, _, _, length = struct.unpack_from("iIII", data, offset)
                name = data[offset + 16:offset + 16 + length].rstrip(b"\0").decode()
                names.append(name)
                offset += 16 + length

    def close(self):
        os.close(self.fd)


class HooksOnlyInTheTestDriver(CaseWithFolder):
    POINTS = ("progetto", "controllo", "progetto_nascosto", "progetto_collocato")

    def run_as(self, program, name):
        """Creates, writes and closes a project with every hook's variable set and every pause
        armed; returns the names the closing's record created beside the project."""
        pauses = self.path(f"pauses-{name}")
        os.mkdir(pauses)
        for point in self.POINTS:
            open(os.path.join(pauses, point), "w").close()
        events = self.path(f"events-{name}")
        env = {"VLM_PROVA_PAUSA": pauses, "VLM_PROVA_EVENTI": events, "VLM_PROVA_OROLOGIO": "-5000"}
        v = VlmCmd(self.path(f"config-{name}"), env, program=program)
        # A command held by a pause would never answer: the process is ended instead.
        guard = threading.Timer(60, v.proc.kill)
        guard.start()
        try:
            if program is None:
                # The hooks act in the driver: the pauses are disarmed first.
                for point in self.POINTS:
                    os.remove(os.path.join(pauses, point))
            v.ok("progetto_crea", {"percorso": self.path(name),
                                   "dati": {"name": "Impianto", "projectCode": "P-01", "lingua": "en"}})
            v.ok("accedi", {"uid": "admin", "password": "tuvel"})
            v.ok("entita_crea", {"tabella": "hazard", "dati": {"hazard_id": "HZ001", "title": "Hazard",
                                                            "severity": 4, "likelihood": 2}})
            watch = Watch(self.dir)
            try:
                v.ok("progetto_chiudi")
                created = [n for n in watch.created() if n.endswith(".tmp")]
            finally:
                watch.close()
        finally:
            guard.cancel()
            self.assertEqual(v.close(), 0)
        return pauses, events, created

    def test_vlm_cmd_ignores_every_hook_variable(self):
        pauses, events, created = self.run_as(os.environ["VLM_CMD"], "utente")
        # No pause held a command: every arming file is still there, and no stop file.
        self.assertEqual(sorted(os.listdir(pauses)), sorted(self.POINTS))
        self.assertFalse(os.path.exists(events))
        # With this workstation's clock where it is, the record follows it at once: the file
        # system's clock is never read through a file made beside the project.
        self.assertEqual(created, [])

    def test_the_test_driver_acts_on_the_same_variables(self):
        _, events, created = self.run_as(None, "prova")
        with open(events) as f:
            self.assertIn("orologio del file system", f.read().splitlines())
        # One probe, or a few where the first fell within the file's own clock tick.
        self.assertGreaterEqual(len(created), 1, created)
        self.assertTrue(all(n.startswith(".prova.velmaro.") for n in created), created)


if __name__ == "__main__":
    unittest.main()
