"""The device library through the real command driver: the file, devices, components,
documents, CSV exchange and project devices taken from the library."""
import os
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder  # noqa: E402


def device(manufacturer="Acme", model="PT-1", **extra):
    data = {"device_type": "input", "manufacturer": manufacturer, "model": model, "sil_capable": 2}
    data.update(extra)
    return data


class Library(CaseWithFolder):
    def library_path(self):
        # VLM_CONFIG_DIR is both the configuration and the data folder.
        return os.path.join(self.config, "libreria.vlmlib")

    def test_info_creates_the_library_in_the_data_folder(self):
        v = self.vlm
        self.assertEqual(v.ok("libreria_info"), {"percorso": self.library_path(), "dispositivi": 0})
        db = sqlite3.connect(self.library_path())
        try:
            self.assertEqual(db.execute("PRAGMA application_id").fetchone()[0], 1447841100)
            self.assertEqual(db.execute("PRAGMA user_version").fetchone()[0], 4)
            columns = [r[1] for r in db.execute("PRAGMA table_info(library_device)")]
            self.assertEqual(len(columns), 39)
            self.assertEqual(columns[:3], ["id", "global_uid", "device_type"])
            self.assertEqual(columns[-4:], ["created_at", "updated_at", "systematic_capability",
                                            "proof_test_coverage"])
            self.assertEqual([r[0] for r in db.execute("SELECT key FROM library_meta")], ["created_at"])
        finally:
            db.close()

    def test_choose_empty_file_and_project_file(self):
        v = self.vlm
        empty = self.path("vuota.vlmlib")
        open(empty, "wb").close()
        self.assertEqual(v.ok("libreria_scegli", {"percorso": empty}), {"percorso": empty, "dispositivi": 0})
        db = sqlite3.connect(empty)
        try:
            self.assertEqual(db.execute("PRAGMA user_version").fetchone()[0], 4)
            self.assertEqual(db.execute("SELECT COUNT(*) FROM library_meta").fetchone()[0], 0)
        finally:
            db.close()
        # A name without extension gets .vlmlib, in a folder created for it.
        chosen = self.path("sub/mia")
        self.assertEqual(v.ok("libreria_scegli", {"percorso": chosen})["percorso"], chosen + ".vlmlib")
        self.assertEqual(v.ok("preferenze")["libreria"], chosen + ".vlmlib")
        # A project file is refused, left byte for byte, and the preference keeps its value.
        project = self.new_project()
        v.ok("progetto_chiudi")
        with open(project, "rb") as f:
            before = f.read()
        self.assertEqual(v.err("libreria_scegli", {"percorso": project}), {"key": "file.wrong_type"})
        with open(project, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(v.ok("libreria_info")["percorso"], chosen + ".vlmlib")

    def test_choose_keeps_old_path_when_preferences_cannot_be_saved(self):
        v = self.vlm
        v.ok("libreria_info")
        # A folder where the preferences file should be makes saving fail.
        os.makedirs(os.path.join(self.config, "preferenze.json"))
        self.assertEqual(v.err("libreria_scegli", {"percorso": self.path("altra")})["key"], "io.error")
        self.assertEqual(v.ok("libreria_info")["percorso"], self.library_path())

    def test_devices_and_components(self):
        v = self.vlm
        created = v.ok("libreria_crea", {"dati": device()})
        self.assertEqual((created["arch_type"], created["route"], created["test_interval"]), ("B", "1H", 12))
        self.assertEqual(created["created_at"], created["updated_at"])
        self.assertEqual(v.err("libreria_crea", {"dati": device()}),
                         {"key": "validation.duplicate_device", "params": {"manufacturer": "Acme", "model": "PT-1"}})
        self.assertEqual(v.ok("libreria_info")["dispositivi"], 1)
        self.assertEqual(v.err("libreria_crea", {"dati": []}), {"key": "json.object_expected"})

        composite = v.ok("libreria_crea", {"dati": device(model="C-1", is_composite=1)})
        component = v.ok("libreria_componente_crea", {"dati": {"parent_id": composite["id"],
                                                               "device_id": created["id"], "voting": "1oo1"}})
        listed = v.ok("libreria_componenti", {"padre": composite["id"]})
        self.assertEqual([c["device_model"] for c in listed], ["PT-1"])
        detail = v.ok("libreria_dettaglio_composito", {"id": composite["id"]})
        row = detail["righe"][0]
        self.assertEqual((row["m"], row["n"], row["kPfh"], row["betaApplicato"]), (1, 1, 1, 0))
        self.assertEqual(v.err("libreria_elimina", {"id": created["id"]}), {"key": "library.device_in_composite"})
        self.assertIsNone(v.ok("libreria_componente_elimina", {"id": component["id"]}))
        self.assertIsNone(v.ok("libreria_dettaglio_composito", {"id": composite["id"]}))
        self.assertEqual(v.ok("libreria_componenti", {"padre": composite["id"]}), [])
        self.assertIsNone(v.ok("libreria_elimina", {"id": created["id"]}))
        self.assertEqual(v.err("libreria_leggi", {"id": created["id"]}),
                         {"key": "db.not_found", "params": {"entity": "library_device", "id": created["id"]}})
        updated = v.ok("libreria_aggiorna", {"id": composite["id"], "dati": {"description": "Loop"}})
        self.assertEqual(updated["description"], "Loop")
        self.assertEqual([d["model"] for d in v.ok("libreria_elenco", {"filtro": {"ricerca": " c-"}})], ["C-1"])
        self.assertEqual(v.ok("libreria_elenco", {"filtro": {"soloSemplici": True}}), [])


if __name__ == "__main__":
    unittest.main()
