"""Drives the real vlm-cmd program: one JSON request per line in, one answer per line out."""
import json
import os
import shutil
import sqlite3
import subprocess
import tempfile
import unittest


def parte():
    """The share of a file's cases this run takes, from VLM_E2E_PARTE="k/n" (the k-th of n,
    from 0): a long file runs as several ctest tests, none near its limit on a busy machine.
    Without it, every case."""
    k, n = (int(x) for x in os.environ.get("VLM_E2E_PARTE", "0/1").split("/"))
    if not 0 <= k < n:
        raise ValueError(f"VLM_E2E_PARTE={k}/{n}: the share must be below the count")
    return k, n


def in_parte(i):
    """Whether the i-th case of a file's loop belongs to this run's share."""
    k, n = parte()
    return i % n == k


def dump(path):
    """Every row of a project file, as SQL text: equal dumps mean nothing was written."""
    db = sqlite3.connect(path)
    try:
        return list(db.iterdump())
    finally:
        db.close()


class VlmCmd:
    """One vlm-cmd process, that is one application state, with its own configuration folder.
    With a test hook's variable (VLM_PROVA_*) in `env` the test driver vlm-cmd-prova runs
    instead, the one build of the driver in which the hooks act; `program` names another."""

    def __init__(self, config_dir, env=None, program=None):
        environment = dict(os.environ)
        environment["VLM_CONFIG_DIR"] = config_dir
        environment.update(env or {})
        if program is None:
            hooks = any(name.startswith("VLM_PROVA_") for name in (env or {}))
            program = os.environ["VLM_CMD_PROVA" if hooks else "VLM_CMD"]
        self.proc = subprocess.Popen(
            [program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            env=environment, text=True, encoding="utf-8")

    def call(self, cmd, args=None):
        request = {"cmd": cmd} if args is None else {"cmd": cmd, "args": args}
        return self.call_raw(json.dumps(request))

    def call_raw(self, line):
        """Sends one request line as it is and reads its answer."""
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline()
        if not answer:
            raise RuntimeError("vlm-cmd ended without answering " + line[:80])
        return json.loads(answer)

    def ok(self, cmd, args=None):
        answer = self.call(cmd, args)
        # An answer carrying "err" is a failure, even a list cut short with "ok" beside it.
        if "ok" not in answer or "err" in answer:
            raise AssertionError(f"{cmd} failed: {answer}")
        return answer["ok"]

    def err(self, cmd, args=None):
        answer = self.call(cmd, args)
        if "err" not in answer:
            raise AssertionError(f"{cmd} should have failed: {answer}")
        return answer["err"]

    def close(self):
        self.proc.stdin.close()
        code = self.proc.wait(timeout=60)
        self.proc.stdout.close()
        return code


class CaseWithFolder(unittest.TestCase):
    """A test with a fresh temporary folder and a vlm-cmd started in it."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vlm-e2e-")
        self.config = os.path.join(self.dir, "config")
        self.vlm = VlmCmd(self.config)

    def tearDown(self):
        self.assertEqual(self.vlm.close(), 0)
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def new_project(self, name="impianto", signed_in=True):
        self.vlm.ok("progetto_crea", {"percorso": self.path(name),
                                      "dati": {"name": "Impianto", "projectCode": "P-01", "lingua": "en"}})
        if signed_in:
            self.vlm.ok("accedi", {"uid": "admin", "password": "tuvel"})
        return self.path(name + ".velmaro")
