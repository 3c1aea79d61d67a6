"""A damaged hub database through vlm-cmd: a push, a clone and a pull that must read an attachment
from it name the hub's file, the user's project stays sound and unchanged, pulls still work from
the packages, and the team goes on with the project published to a new hub folder, which the
others clone."""
import os
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, VlmCmd, dump  # noqa: E402
from test_sync import PASSWORD, published  # noqa: E402

NO_ANSWERS = {"risoluzioni": [], "escludi": []}


def page_size(path):
    with open(path, "rb") as f:
        header = f.read(100)
    size = int.from_bytes(header[16:18], "big")
    return 65536 if size == 1 else size


def patch(path, offset, data):
    with open(path, "r+b") as f:
        f.seek(offset)
        f.write(data)


def damage_header(path):
    patch(path, 0, b"SQLite format 9\0")


def damage_page_count(path):
    # The header's page count, valid (its change counter matches), beyond the file's end.
    pages = os.path.getsize(path) // page_size(path)
    with open(path, "rb") as f:
        f.seek(24)
        counter = f.read(4)
    patch(path, 28, (pages + 40).to_bytes(4, "big"))
    patch(path, 92, counter)


def damage_zeroed_pages(path):
    size = page_size(path)
    pages = os.path.getsize(path) // size
    # Every page after the first two: the tables' roots and leaves.
    patch(path, 2 * size, bytes(size * (pages - 2)))


def damage_truncated(path):
    size = page_size(path)
    with open(path, "r+b") as f:
        f.truncate(os.path.getsize(path) - 3 * size)


def damage_blob_pages(path):
    # The blob table's root page holds an impossible number of cells: the file opens, and only
    # reading an attachment from it meets the damage.
    db = sqlite3.connect(path)
    try:
        root = db.execute("SELECT rootpage FROM sqlite_master WHERE name = 'blob'").fetchone()[0]
    finally:
        db.close()
    patch(path, (root - 1) * page_size(path) + 3, b"\xff\xff")


SHAPES = [("header", damage_header), ("page count", damage_page_count), ("zeroed pages", damage_zeroed_pages),
          ("truncated", damage_truncated)]


def quick_check(path):
    db = sqlite3.connect(path)
    try:
        return db.execute("PRAGMA quick_check").fetchone()[0]
    finally:
        db.close()


class DamagedHub(CaseWithFolder):
    def category(self, vlm, name):
        vlm.ok("entita_crea", {"tabella": "hazard_category", "dati": {"name": name}})
        vlm.ok("versione_salva", {"messaggio": name})

    def publish_and_clone(self, a, b, folder, hub):
        # A publishes a project of 40 saved categories to the hub and B clones it.
        a.ok("progetto_crea", {"percorso": os.path.join(folder, "a"),
                               "dati": {"name": "Impianto", "projectCode": "P-01", "lingua": "en"}})
        a.ok("accedi", {"uid": "admin", "password": "tuvel"})
        a.ok("cambia_password", {"attuale": "tuvel", "nuova": PASSWORD})
        for i in range(40):
            self.category(a, f"C{i:02}")
        a.ok("sync_pubblica", {"cartella": hub})
        b.ok("sync_clona", {"cartella": hub, "destinazione": os.path.join(folder, "b")})
        b.ok("accedi", {"uid": "admin", "password": PASSWORD})

    def test_each_damage_of_the_hub_names_the_hub_not_the_project(self):
        for name, damage in SHAPES:
            with self.subTest(name):
                folder = self.path(name.replace(" ", "-"))
                os.mkdir(folder)
                hub = os.path.join(folder, "hub")
                a = VlmCmd(os.path.join(folder, "config-a"))
                b = VlmCmd(os.path.join(folder, "config-b"))
                try:
                    self.publish_and_clone(a, b, folder, hub)
                    self.category(a, "pushed before")
                    self.assertTrue(a.ok("sync_push")["inviato"])
                    self.category(a, "waiting")

                    hub_file = os.path.join(hub, "hub.velmaro")
                    damage(hub_file)
                    project = os.path.join(folder, "a.velmaro")
                    before = dump(project)
                    pushed = a.err("sync_push")
                    self.assertEqual(pushed["key"], "sync.hub_damaged", pushed)
                    self.assertEqual(pushed["params"]["path"], hub_file)
                    self.assertNotEqual(pushed["params"]["detail"], "")
                    cloned = b.err("sync_clona", {"cartella": hub, "destinazione": os.path.join(folder, "c")})
                    self.assertEqual(cloned["key"], "sync.hub_damaged", cloned)
                    self.assertEqual(cloned["params"]["path"], hub_file)
                    self.assertFalse(os.path.exists(os.path.join(folder, "c.velmaro")))

                    # The user's project is sound, unchanged, and still has its change to push.
                    self.assertEqual(quick_check(project), "ok")
                    self.assertEqual(dump(project), before)
                    self.assertEqual(a.ok("sync_stato")["commitInAttesa"], 1)
                    # The other workstation still pulls what was pushed, from the packages.
                    b.ok("progetto_apri", {"percorso": os.path.join(folder, "b.velmaro")})
                    b.ok("accedi", {"uid": "admin", "password": PASSWORD})
                    self.assertEqual(b.ok("sync_applica_pull", NO_ANSWERS)["pacchettiApplicati"], 1)
                    names = [r["name"] for r in b.ok("entita_elenco", {"tabella": "hazard_category"})]
                    self.assertIn("pushed before", names)
                    # With the damaged file moved aside, the project is published to a new hub
                    # folder and the other workstation clones it.
                    os.rename(hub_file, hub_file + ".damaged")
                    a.ok("sync_pubblica", {"cartella": os.path.join(folder, "hub-2")})
                    self.assertEqual(quick_check(os.path.join(folder, "hub-2", "hub.velmaro")), "ok")
                    b.ok("sync_clona", {"cartella": os.path.join(folder, "hub-2"), "destinazione": os.path.join(folder, "b2")})
                    b.ok("accedi", {"uid": "admin", "password": PASSWORD})
                    names = [r["name"] for r in b.ok("entita_elenco", {"tabella": "hazard_category"})]
                    self.assertIn("waiting", names)
                finally:
                    self.assertEqual(a.close(), 0)
                    self.assertEqual(b.close(), 0)

    def test_a_pull_reading_an_attachment_from_a_damaged_hub_names_the_hub(self):
        # The package's attachment has lost its file in the hub's blobs folder, so the pull
        # falls back to the hub database, which is damaged.
        for name, damage in SHAPES + [("blob pages", damage_blob_pages)]:
            with self.subTest(name):
                folder = self.path("attachment-" + name.replace(" ", "-"))
                os.mkdir(folder)
                hub = os.path.join(folder, "hub")
                a = VlmCmd(os.path.join(folder, "config-a"))
                b = VlmCmd(os.path.join(folder, "config-b"))
                try:
                    self.publish_and_clone(a, b, folder, hub)
                    sheet = os.path.join(folder, "ds.pdf")
                    with open(sheet, "wb") as f:
                        f.write(b"%PDF-1.4 datasheet")
                    sha = a.ok("documento_crea", {"dati": {"documento": {"title": "DS", "document_type": "datasheet"}},
                                                  "percorsoFile": sheet})["file_sha256"]
                    a.ok("versione_salva", {"messaggio": "datasheet"})
                    self.assertTrue(a.ok("sync_push")["inviato"])

                    os.remove(os.path.join(hub, "blobs", sha))
                    hub_file = os.path.join(hub, "hub.velmaro")
                    damage(hub_file)
                    project = os.path.join(folder, "b.velmaro")
                    with open(project, "rb") as f:
                        before = f.read()
                    pulled = b.err("sync_applica_pull", NO_ANSWERS)
                    self.assertEqual(pulled["key"], "sync.hub_damaged", pulled)
                    self.assertEqual(pulled["params"]["path"], hub_file)
                    self.assertNotEqual(pulled["params"]["detail"], "")
                    # The user's project is left byte for byte, and still works.
                    with open(project, "rb") as f:
                        self.assertEqual(f.read(), before)
                    self.assertEqual(quick_check(project), "ok")
                    self.assertEqual(b.ok("entita_elenco", {"tabella": "document"}), [])
                finally:
                    self.assertEqual(a.close(), 0)
                    self.assertEqual(b.close(), 0)


if __name__ == "__main__":
    unittest.main()
