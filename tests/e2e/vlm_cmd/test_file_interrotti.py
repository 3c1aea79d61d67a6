"""The commands that make a new project file, killed (SIGKILL) at moments spread over their
run: the destination's name is then free or holds a whole project the program opens, no file
beside it holds a secret the finished file would not hold, and the next run leaves nothing
behind, neither beside the destination nor in the program's private folder."""
import json
import os
import shutil
import sqlite3
import stat
import sys
import tempfile
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, VlmCmd  # noqa: E402

KILLS = 6
# A killed clone leaves its hub lock behind: it goes stale quickly here.
HUB_TIMES = {"VLM_PROVA_HUB": "pausa=20,stale=300"}
DATI = {"name": "Impianto", "projectCode": "P-01", "lingua": "en"}


def mode(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


def secret_of(path):
    db = sqlite3.connect(path)
    try:
        return db.execute("SELECT sync_secret FROM project").fetchone()[0].encode()
    finally:
        db.close()


def whole_project(path):
    db = sqlite3.connect(path)
    try:
        return (db.execute("PRAGMA quick_check").fetchone()[0], db.execute("SELECT COUNT(*) FROM project").fetchone()[0])
    finally:
        db.close()


def published(vlm, hub):
    vlm.ok("cambia_password", {"attuale": "tuvel", "nuova": "segreta"})
    vlm.ok("versione_salva", {"messaggio": "inizio"})
    vlm.ok("sync_pubblica", {"cartella": hub})


def filled(vlm, rows=300):
    for i in range(rows):
        vlm.ok("entita_crea", {"tabella": "hazard_category", "dati": {"name": f"C{i}", "description": "x" * 500}})
    vlm.ok("versione_salva", {"messaggio": "dati"})


class Interrupted(CaseWithFolder):
    def setUp(self):
        # The program's private folder lies under the runtime folder: one of this test's own.
        self.runtime = tempfile.mkdtemp(prefix="vlm-run-")
        self.saved_runtime = os.environ.get("XDG_RUNTIME_DIR")
        os.environ["XDG_RUNTIME_DIR"] = self.runtime
        super().setUp()
        self.out = self.path("out")
        os.mkdir(self.out)

    def tearDown(self):
        super().tearDown()
        if self.saved_runtime is None:
            del os.environ["XDG_RUNTIME_DIR"]
        else:
            os.environ["XDG_RUNTIME_DIR"] = self.saved_runtime
        shutil.rmtree(self.runtime, ignore_errors=True)

    def private(self):
        folder = os.path.join(self.runtime, f"velmaro-{os.geteuid()}")
        return folder, sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    # ------------------------------------------------------------------ the cases

    def case_create(self):
        return {"cmd": "progetto_crea", "args": {"percorso": os.path.join(self.out, "nuovo"), "dati": DATI},
                "dest": "nuovo.velmaro"}

    def case_copy(self):
        project = self.new_project("sorgente-copia")
        published(self.vlm, self.path("hub-copia"))
        filled(self.vlm)
        self.vlm.ok("progetto_chiudi")

        def start(p):
            p.ok("progetto_apri", {"percorso": project})
            p.ok("accedi", {"uid": "admin", "password": "segreta"})

        # The live secret of the hub-linked project: the finished copy holds a new one.
        return {"cmd": "progetto_esporta_copia", "args": {"percorso": os.path.join(self.out, "copia")},
                "dest": "copia.velmaro", "start": start, "forbidden": [secret_of(project)]}

    def case_clone(self):
        self.new_project("sorgente-clone")
        published(self.vlm, self.path("hub"))
        filled(self.vlm)
        self.vlm.ok("sync_push")
        self.vlm.ok("progetto_chiudi")
        return {"cmd": "sync_clona",
                "args": {"cartella": self.path("hub"), "destinazione": os.path.join(self.out, "clone")},
                "dest": "clone.velmaro"}

    def case_example(self):
        return {"cmd": "progetto_crea_esempio", "args": {"percorso": os.path.join(self.out, "esempio"), "lingua": "it"},
                "dest": "esempio.velmaro"}

    def case_import(self):
        archive = self.path("quorvan.zip")
        hazards = [{"hazard_id": f"HZ{i:04}", "title": f"H{i}", "severity": 2, "likelihood": 2,
                    "description": "y" * 300} for i in range(1500)]
        data = {"format_version": 2, "version": "9", "project": {"name": "Plant", "project_code": "PL-1"},
                "hazards": hazards}
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("project_data.json", json.dumps(data))
        return {"cmd": "quorvan_importa",
                "args": {"percorso": archive, "destinazione": os.path.join(self.out, "importato")},
                "dest": "importato.velmaro"}

    # ------------------------------------------------------------------ the runs

    def started(self, case, i):
        p = VlmCmd(self.path(f"config-{i}"), HUB_TIMES)
        p.ok("versione")
        case.get("start", lambda _: None)(p)
        p.proc.stdin.write(json.dumps({"cmd": case["cmd"], "args": case["args"]}) + "\n")
        p.proc.stdin.flush()
        return p

    def check_after(self, case, why):
        dest = os.path.join(self.out, case["dest"])
        if os.path.exists(dest):
            self.assertEqual(whole_project(dest), ("ok", 1), why)
            self.vlm.ok("progetto_apri", {"percorso": dest})
            self.vlm.ok("progetto_chiudi")
            os.unlink(dest)
        for name in os.listdir(self.out):
            with open(os.path.join(self.out, name), "rb") as f:
                content = f.read()
            self.assertEqual(mode(os.path.join(self.out, name)) & 0o077, 0, f"{why}: {name}")
            for secret in case.get("forbidden", []):
                self.assertNotIn(secret, content, f"{why}: {name}")
        folder, names = self.private()
        if names:
            self.assertEqual(mode(folder), 0o700, why)
        for name in names:
            self.assertEqual(mode(os.path.join(folder, name)) & 0o077, 0, f"{why}: {name}")

    def test_killed_builds_leave_a_whole_file_or_none_and_no_secret(self):
        for name in ("create", "copy", "clone", "example", "import"):
            with self.subTest(name):
                for entry in os.listdir(self.out):
                    os.unlink(os.path.join(self.out, entry))
                case = getattr(self, "case_" + name)()
                # How long an uncut run takes, to spread the kills over it.
                p = self.started(case, f"{name}-t")
                begin = time.monotonic()
                answer = json.loads(p.proc.stdout.readline())
                duration = time.monotonic() - begin
                self.assertEqual(p.close(), 0)
                self.assertIn("ok", answer, answer)
                self.check_after(case, f"{name} uncut")
                for k in range(KILLS):
                    p = self.started(case, f"{name}-{k}")
                    time.sleep(duration * (k + 0.5) / KILLS)
                    p.proc.kill()
                    p.proc.wait(timeout=30)
                    p.proc.stdin.close()
                    p.proc.stdout.close()
                    self.check_after(case, f"{name} killed at {k + 0.5}/{KILLS}")
                    # A killed clone's hub lock goes stale, then the next clone takes it.
                    time.sleep(0.35 if name == "clone" else 0)
                # The next run removes what the killed ones left, beside the destination and in
                # the private folder.
                p = self.started(case, f"{name}-fine")
                answer = json.loads(p.proc.stdout.readline())
                self.assertEqual(p.close(), 0)
                self.assertIn("ok", answer, answer)
                self.assertEqual(sorted(os.listdir(self.out)), [case["dest"]])
                self.assertEqual([n for n in self.private()[1] if n.endswith(".build")], [])

    def test_what_a_killed_build_left_in_the_private_folder_goes_at_start_up(self):
        folder = os.path.join(self.runtime, f"velmaro-{os.geteuid()}")
        os.makedirs(folder, mode=0o700, exist_ok=True)
        left = os.path.join(folder, ".copia.velmaro.0123456789ab.build")
        for name in (left, left + "-journal", os.path.join(folder, "appunti.txt")):
            with open(name, "wb") as f:
                f.write(b"secret")
        other = VlmCmd(self.path("config-2"))
        other.ok("versione")
        self.assertEqual(other.close(), 0)
        self.assertEqual(sorted(os.listdir(folder)), ["appunti.txt"])


if __name__ == "__main__":
    unittest.main()
