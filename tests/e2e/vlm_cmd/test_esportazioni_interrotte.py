"""A publish and a workbook export killed (SIGKILL) at moments spread over their run, and what
killed exports leave beside their destination: after a start-up the hub folder holds no hub or
a whole one, no file beside it and none in the program's private folder holds a secret or the
project's data, and the next export into a folder removes the hidden partial files there."""
import fcntl
import json
import os
import re
import select
import shutil
import sqlite3
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, VlmCmd  # noqa: E402

KILLS = 10
PASSWORD = "segreta"
# A killed publish may leave its hub lock behind: it goes stale quickly here.
HUB_TIMES = {"VLM_PROVA_HUB": "pausa=20,stale=300"}


def secret_of(path):
    db = sqlite3.connect(path)
    try:
        return db.execute("SELECT sync_secret FROM project").fetchone()[0].encode()
    finally:
        db.close()


def whole_hub(path):
    db = sqlite3.connect(path)
    try:
        return (db.execute("PRAGMA quick_check").fetchone()[0], db.execute("SELECT COUNT(*) FROM project").fetchone()[0],
                db.execute("SELECT COUNT(*) FROM hazard").fetchone()[0])
    finally:
        db.close()


def files_under(folder):
    for root, _, names in os.walk(folder):
        for name in names:
            yield os.path.join(root, name)


def content(path):
    with open(path, "rb") as f:
        return f.read()


class KilledExports(CaseWithFolder):
    def setUp(self):
        # The program's private folder lies under the runtime folder: one of this test's own.
        self.runtime = tempfile.mkdtemp(prefix="vlm-run-")
        self.saved_runtime = os.environ.get("XDG_RUNTIME_DIR")
        os.environ["XDG_RUNTIME_DIR"] = self.runtime
        super().setUp()

    def tearDown(self):
        super().tearDown()
        if self.saved_runtime is None:
            del os.environ["XDG_RUNTIME_DIR"]
        else:
            os.environ["XDG_RUNTIME_DIR"] = self.saved_runtime
        shutil.rmtree(self.runtime, ignore_errors=True)

    def private_files(self):
        folder = os.path.join(self.runtime, f"velmaro-{os.geteuid()}")
        return sorted(files_under(folder)) if os.path.isdir(folder) else []

    def start_up(self, name):
        other = VlmCmd(self.path("config-" + name))
        other.ok("versione")
        self.assertEqual(other.close(), 0)

    def started(self, name, project, request):
        p = VlmCmd(self.path("config-" + name), HUB_TIMES)
        p.ok("progetto_apri", {"percorso": project})
        p.ok("accedi", {"uid": "admin", "password": PASSWORD})
        p.proc.stdin.write(json.dumps(request) + "\n")
        p.proc.stdin.flush()
        return p

    def uncut(self, name, project, request):
        p = self.started(name, project, request)
        begin = time.monotonic()
        answer = json.loads(p.proc.stdout.readline())
        duration = time.monotonic() - begin
        self.assertEqual(p.close(), 0)
        self.assertIn("ok", answer, answer)
        return duration

    def killed(self, name, project, request, after):
        p = self.started(name, project, request)
        time.sleep(after)
        p.proc.kill()
        p.proc.wait(timeout=30)
        p.proc.stdin.close()
        p.proc.stdout.close()

    def base_project(self, rows):
        self.new_project("base")
        v = self.vlm
        v.ok("cambia_password", {"attuale": "tuvel", "nuova": PASSWORD})
        for i in range(rows):
            v.ok("entita_crea", {"tabella": "hazard", "dati": {"hazard_id": f"HZ{i:03}", "title": f"Hazard {i}", "severity": 2, "likelihood": 2,
                                                               "description": "riservato " * 3000}})
        v.ok("versione_salva", {"messaggio": "dati"})
        v.ok("progetto_chiudi")
        return self.path("base.velmaro")

    def test_a_killed_publish_leaves_no_hub_or_a_whole_one_and_no_secret_after_a_start_up(self):
        base = self.base_project(400)
        secret = secret_of(base)
        hazards = whole_hub(base)[2]

        def project(k):
            # Each run publishes its own copy: a published copy is linked for good.
            path = self.path(f"p{k}.velmaro")
            shutil.copyfile(base, path)
            return path

        duration = self.uncut("t", project("t"), {"cmd": "sync_pubblica", "args": {"cartella": self.path("hub-t")}})
        self.assertEqual(whole_hub(self.path("hub-t/hub.velmaro")), ("ok", 1, hazards))
        for k in range(KILLS):
            with self.subTest(kill=k):
                hub = self.path(f"hub-{k}")
                self.killed(str(k), project(k), {"cmd": "sync_pubblica", "args": {"cartella": hub}},
                            duration * (k + 0.5) / KILLS)
                self.start_up(f"{k}-s")
                if os.path.exists(os.path.join(hub, "hub.velmaro")):
                    self.assertEqual(whole_hub(os.path.join(hub, "hub.velmaro")), ("ok", 1, hazards))
                for path in files_under(hub) if os.path.isdir(hub) else []:
                    if os.path.basename(path) != "hub.velmaro":
                        self.assertFalse(secret in content(path), path)
                for path in self.private_files():
                    self.assertFalse(secret in content(path), path)
        # Published again into a folder a killed run left without a hub, the hub is whole.
        for k in range(KILLS):
            hub = self.path(f"hub-{k}")
            if not os.path.exists(os.path.join(hub, "hub.velmaro")):
                self.uncut(f"{k}-again", self.path(f"p{k}.velmaro"), {"cmd": "sync_pubblica", "args": {"cartella": hub}})
                self.assertEqual(whole_hub(os.path.join(hub, "hub.velmaro")), ("ok", 1, hazards))
                self.assertEqual(sorted(os.listdir(hub)), ["applied", "blobs", "hub.velmaro", "hub_state.json",
                                                           "incoming"])

    def test_a_start_up_removes_the_copy_a_run_killed_while_placing_a_finished_file_left(self):
        # What a run killed while it copied a finished hub database into the hub folder leaves:
        # its note in the private folder and the partial copy beside the destination.
        private = os.path.join(self.runtime, f"velmaro-{os.geteuid()}")
        os.makedirs(private, mode=0o700, exist_ok=True)
        hub = self.path("hub")
        os.mkdir(hub)
        with open(os.path.join(private, ".hub.velmaro.0123456789ab.place"), "w") as f:
            f.write(f"{hub}\n.tmp\n.velmaro\n")
        kept = ["hub.velmaro", ".hub.velmaro.tmp", ".altro.txt.0123456789ab.tmp"]
        for name in [".hub.velmaro.fedcba987654.tmp", ".hub.velmaro.fedcba987654.tmp-journal"] + kept:
            with open(os.path.join(hub, name), "wb") as f:
                f.write(b"secret")
        self.start_up("s")
        self.assertEqual(sorted(os.listdir(hub)), sorted(kept))
        self.assertEqual(os.listdir(private), [])

    def test_a_killed_workbook_export_leaves_nothing_after_a_start_up(self):
        base = self.base_project(600)
        out = self.path("out")
        os.mkdir(out)
        request = {"cmd": "excel_esporta", "args": {"tipo": "hazards", "lingua": "en", "params": None,
                                                    "percorso": os.path.join(out, "pericoli.xlsx")}}
        duration = self.uncut("t", base, request)
        os.unlink(os.path.join(out, "pericoli.xlsx"))
        for k in range(KILLS):
            with self.subTest(kill=k):
                self.killed(str(k), base, request, duration * (k + 0.5) / KILLS)
                self.start_up(f"{k}-s")
                self.assertEqual(self.private_files(), [])
                for name in os.listdir(out):
                    self.assertTrue(name == "pericoli.xlsx" or name.startswith(".pericoli.xlsx."), name)
        # The next export into the folder removes the partial files killed ones left there.
        self.uncut("fine", base, request)
        self.assertEqual(os.listdir(out), ["pericoli.xlsx"])
        self.assertEqual(self.private_files(), [])

    def test_the_next_export_into_a_folder_removes_what_killed_ones_left_there(self):
        v = self.vlm
        self.new_project()
        v.ok("libreria_scegli", {"percorso": self.path("dispositivi")})
        v.ok("libreria_crea", {"dati": {"device_type": "input", "manufacturer": "Acme", "model": "PT-1",
                                        "sil_capable": 2}})
        out = self.path("out")
        os.mkdir(out)
        signatures = {"sezioni": [{"id": "signatures"}], "opzioni": {"copertina": False, "indice": False}}
        cases = [
            ("report.pdf", ".vecchio.pdf.0123456789ab.tmp",
             lambda p: v.ok("report_salva", {"selezione": signatures, "percorso": p})),
            ("dispositivi.zip", ".altro.zip.0123456789ab.tmp",
             lambda p: v.ok("libreria_esporta_zip", {"percorso": p})),
            ("registro.xlsx", ".registro.xlsx.fedcba987654.tmp",
             lambda p: v.ok("excel_esporta", {"tipo": "documents", "lingua": "en", "percorso": p, "params": None})),
            ("senza", ".senza.0123456789ab.tmp",
             lambda p: v.ok("report_salva", {"selezione": signatures, "percorso": p})),
        ]
        for dest, left, export in cases:
            with self.subTest(dest=dest):
                for name in os.listdir(out):
                    os.unlink(os.path.join(out, name))
                # Left by killed exports; one still being written by a live export (locked); and
                # files that are not an export's partial files.
                kept = [".note.txt.0123456789ab.tmp", ".x.pdf.tmp", "a.pdf.0123456789ab.tmp",
                        ".altro.0123456789ab.tmp"]
                for name in [left, left + "-journal"] + kept:
                    with open(os.path.join(out, name), "wb") as f:
                        f.write(b"project data")
                live = os.path.join(out, left.replace("0123456789ab", "aaaaaaaaaaaa").replace("fedcba987654",
                                                                                            "aaaaaaaaaaaa"))
                with open(live, "wb") as held:
                    fcntl.flock(held, fcntl.LOCK_EX)
                    export(os.path.join(out, dest))
                    self.assertEqual(sorted(os.listdir(out)), sorted([dest, os.path.basename(live)] + kept))


    def test_a_killed_library_document_export_leaves_what_the_next_export_removes(self):
        v = self.vlm
        library = self.path("dispositivi.vlmlib")
        v.ok("libreria_scegli", {"percorso": library})
        device = v.ok("libreria_crea", {"dati": {"device_type": "input", "manufacturer": "Acme", "model": "PT-1",
                                                 "sil_capable": 2}})
        # Large enough that its export is seen at work.
        manual = self.path("manuale.pdf")
        with open(manual, "wb") as f:
            f.write(os.urandom(48 * 1024 * 1024))
        document = v.ok("libreria_documento_carica", {"deviceId": device["id"], "percorso": manual, "dati": None})
        out = self.path("out")
        os.mkdir(out)
        destination = os.path.join(out, "out.pdf")
        request = {"cmd": "libreria_documento_esporta", "args": {"id": document["id"], "percorso": destination}}
        partial = re.compile(r"^\.out\.pdf\.[0-9a-f]{12}\.tmp$")
        # Killed the moment its partial file is there; a run that ended first is tried again.
        for attempt in range(20):
            p = VlmCmd(self.path(f"config-{attempt}"))
            p.ok("libreria_scegli", {"percorso": library})
            p.proc.stdin.write(json.dumps(request) + "\n")
            p.proc.stdin.flush()
            while not any(partial.match(n) for n in os.listdir(out)):
                if select.select([p.proc.stdout], [], [], 0)[0]:
                    break  # answered: the export ended before it was seen
            p.proc.kill()
            p.proc.wait(timeout=30)
            p.proc.stdin.close()
            p.proc.stdout.close()
            left = [n for n in os.listdir(out) if partial.match(n)]
            if left:
                break
            if os.path.exists(destination):
                os.unlink(destination)
        self.assertEqual(len(left), 1, os.listdir(out))
        # The next export into that folder removes it, as the other exports do theirs.
        self.assertIsNone(v.ok("libreria_documento_esporta", {"id": document["id"], "percorso": destination}))
        self.assertEqual(os.listdir(out), ["out.pdf"])
        self.assertEqual(content(destination), content(manual))

if __name__ == "__main__":
    unittest.main()
