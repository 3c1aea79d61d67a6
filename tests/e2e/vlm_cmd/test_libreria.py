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
        self.assertIn("expected a boolean", v.err("libreria_elenco", {"filtro": {"soloSemplici": 1}}))

    def write(self, name, data):
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_documents_share_one_blob(self):
        v = self.vlm
        a = v.ok("libreria_crea", {"dati": device(model="A")})
        b = v.ok("libreria_crea", {"dati": device(model="B")})
        big = self.path("grande.pdf")
        with open(big, "wb") as f:
            f.truncate(209715201)
        self.assertEqual(v.err("libreria_documento_carica", {"deviceId": a["id"], "percorso": big, "dati": None}),
                         {"key": "file.too_large", "params": {"max": 209715200}})
        self.assertEqual(v.err("libreria_documento_carica", {"deviceId": a["id"], "percorso": self.dir,
                                                             "dati": None})["key"], "io.error")
        pdf = self.write("cert.v2.PDF", b"%PDF-1.4 certificate")
        d1 = v.ok("libreria_documento_carica", {"deviceId": a["id"], "percorso": pdf, "dati": {"title": "  "}})
        self.assertEqual((d1["title"], d1["document_type"], d1["file_size"]), ("cert.v2", "certificate", 20))
        d2 = v.ok("libreria_documento_carica", {"deviceId": b["id"], "percorso": pdf,
                                                "dati": {"document_type": "manual", "file_sha256": "x"}})
        self.assertEqual(d2["file_sha256"], d1["file_sha256"])
        self.assertEqual(v.err("libreria_documento_carica", {"deviceId": a["id"], "percorso": pdf, "dati": []}),
                         {"key": "json.object_expected"})
        self.assertEqual(v.err("libreria_documento_aggiorna", {"id": d1["id"], "dati": {"document_type": "x"}})["key"],
                         "db.invalid_value")
        self.assertEqual(v.ok("libreria_documento_aggiorna", {"id": d1["id"], "dati": {"title": "Cert"}})["title"],
                         "Cert")
        self.assertEqual([d["id"] for d in v.ok("libreria_documenti", {"deviceId": a["id"]})], [d1["id"]])
        self.assertEqual(v.ok("libreria_documenti", {"deviceId": 999}), [])

        # Export: written whole; the library file itself is refused.
        out = self.write("copia.pdf", b"old")
        self.assertIsNone(v.ok("libreria_documento_esporta", {"id": d1["id"], "percorso": out}))
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b"%PDF-1.4 certificate")
        self.assertEqual(v.err("libreria_documento_esporta", {"id": d1["id"], "percorso": self.library_path()})["key"],
                         "io.error")
        self.assertEqual(v.ok("libreria_info")["dispositivi"], 2)

        db = sqlite3.connect(self.library_path())
        try:
            count = lambda: db.execute("SELECT COUNT(*) FROM blob").fetchone()[0]  # noqa: E731
            self.assertEqual(count(), 1)
            v.ok("libreria_documento_elimina", {"id": d1["id"]})
            self.assertEqual(count(), 1)
            v.ok("libreria_documento_elimina", {"id": d2["id"]})
            self.assertEqual(count(), 0)
        finally:
            db.close()


HEADER = ("device_type,manufacturer,model,description,part_number,firmware_version,is_composite,arch_type,route,"
          "hft,sff_hft0,sff_sil,sff_sil_manual,pfd_value,lambda_d,lambda_sd,lambda_su,lambda_dd,lambda_du,"
          "test_interval,mtbf_hours,lambda_du_hdm,diagnostic_test_interval_hours_hdm,pfh_value_hdm,sil_capable,"
          "certification,certificate_number,certification_body,systematic_capability,proof_test_coverage\n")


class Csv(CaseWithFolder):
    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def test_export_empty_then_round_trip(self):
        v = self.vlm
        out = self.path("dispositivi.csv")
        with open(out, "wb") as f:
            f.write(b"old content")
        self.assertEqual(v.ok("libreria_esporta_csv", {"percorso": out}), 0)
        self.assertEqual(self.read(out), HEADER.encode())
        self.assertEqual(len(self.read(out)), 390)
        self.assertEqual(v.ok("libreria_importa_csv", {"percorso": out}),
                         {"creati": 0, "aggiornati": 0, "saltati": 0, "errori": []})
        self.assertEqual(v.err("libreria_esporta_csv", {"percorso": os.path.join(self.config, "libreria.vlmlib")})
                         ["key"], "io.error")

        v.ok("libreria_crea", {"dati": device(model="A", lambda_du=150, lambda_dd=1.2e-5, lambda_sd=1e16,
                                              description="=SUM(A1)", sff_sil_manual=1, sff_sil=0)})
        v.ok("libreria_crea", {"dati": device(model="B, \"q\"", is_composite=1)})
        self.assertEqual(v.ok("libreria_esporta_csv", {"percorso": out}), 2)
        lines = self.read(out).decode().split("\n")
        a = lines[1].split(",")
        self.assertEqual(a[3], "=SUM(A1)")
        self.assertEqual((a[18], a[17], a[15]), ("150.0", "1.2e-5", "1e16"))
        self.assertEqual((a[6], a[11], a[12]), ("False", "0", "True"))
        self.assertTrue(lines[2].startswith('input,Acme,"B, ""q""",'))
        self.assertIn(",True,", lines[2])
        before = v.ok("libreria_elenco")
        result = v.ok("libreria_importa_csv", {"percorso": out})
        self.assertEqual(result, {"creati": 0, "aggiornati": 2, "saltati": 0, "errori": []})
        after = v.ok("libreria_elenco")
        for b, c in zip(before, after):
            for k in ("sff_sil", "sff_sil_manual", "is_composite", "lambda_du", "lambda_dd", "lambda_sd"):
                self.assertEqual(b[k], c[k], k)
        # The formula-like text comes back as it went out; a blank description gets the import's text.
        self.assertEqual([d["description"] for d in after], ["=SUM(A1)", "Imported from CSV"])

    def test_sff_sil_cells_follow_the_import_rules(self):
        """An SFF SIL of 0 is ignored and leaves a value typed by hand; a record lacking the manual
        cell leaves the flag alone; a blank manual cell is false."""
        v = self.vlm
        v.ok("libreria_crea", {"dati": device(model="M", sff_sil_manual=1, sff_sil=3)})
        path = self.path("sff.csv")
        header = b"device_type,manufacturer,model,sff_sil,sff_sil_manual\n"
        for rows, expected in ((b"input,Acme,M,0,1\n", (3, 1)), (b"input,Acme,M,0\n", (3, 1)),
                               (b"input,Acme,M,,\n", (None, 0))):
            with open(path, "wb") as f:
                f.write(header + rows)
            self.assertEqual(v.ok("libreria_importa_csv", {"percorso": path})["aggiornati"], 1, rows)
            stored = v.ok("libreria_elenco")[0]
            self.assertEqual(stored["sff_sil_manual"], expected[1], rows)
            if expected[0] is not None:
                self.assertEqual(stored["sff_sil"], expected[0], rows)

    def test_blank_flag_keeps_stored_value_and_latin1_refused(self):
        v = self.vlm
        v.ok("libreria_crea", {"dati": device(model="C", is_composite=1)})
        path = self.path("in.csv")
        with open(path, "wb") as f:
            f.write(b"device_type,manufacturer,model,is_composite\ninput,Acme,C,\n")
        self.assertEqual(v.ok("libreria_importa_csv", {"percorso": path})["aggiornati"], 1)
        self.assertEqual(v.ok("libreria_elenco")[0]["is_composite"], 1)
        big = self.path("grande.csv")
        with open(big, "wb") as f:
            f.truncate(268435457)
        self.assertEqual(v.err("libreria_importa_csv", {"percorso": big}),
                         {"key": "file.too_large", "params": {"max": 268435456}})
        fifo = self.path("coda.csv")
        os.mkfifo(fifo)
        self.assertEqual(v.err("libreria_importa_csv", {"percorso": fifo})["key"], "io.error")
        with open(path, "wb") as f:
            f.write("device_type,manufacturer,model\ninput,Caffè,X\n".encode("latin-1"))
        self.assertEqual(v.err("libreria_importa_csv", {"percorso": path}),
                         {"key": "library.csv_invalid", "params": {"detail": "UTF-8"}})


class ProjectDevices(CaseWithFolder):
    def library_path(self):
        return os.path.join(self.config, "libreria.vlmlib")

    def test_copy_compare_refresh_and_roles(self):
        v = self.vlm
        sensor = v.ok("libreria_crea", {"dati": device(model="S", lambda_du=100)})
        composite = v.ok("libreria_crea", {"dati": device(model="C", is_composite=1)})
        v.ok("libreria_componente_crea", {"dati": {"parent_id": composite["id"], "device_id": sensor["id"]}})
        self.new_project()
        first = v.ok("dispositivo_da_libreria", {"libraryUid": composite["global_uid"]})
        row = v.ok("entita_leggi", {"tabella": "device", "id": first})
        self.assertEqual(v.ok("dispositivo_da_libreria", {"libraryUid": composite["global_uid"]}), first)
        self.assertEqual(v.ok("entita_leggi", {"tabella": "device", "id": first})["library_synced_at"],
                         row["library_synced_at"])
        detail = v.ok("dispositivo_dettaglio_composito", {"id": first})
        self.assertEqual([(r["m"], r["n"], r["kPfh"], r["betaApplicato"]) for r in detail["righe"]], [(1, 1, 1, 0)])
        compared = v.ok("dispositivo_confronta_libreria", {"id": first})
        self.assertEqual(list(compared), ["libraryUid", "inLibreria", "librarySyncedAt", "libraryUpdatedAt",
                                          "differenze", "componentiDiversi"])
        self.assertEqual((compared["inLibreria"], compared["differenze"], compared["componentiDiversi"]),
                         (True, [], False))
        v.ok("libreria_aggiorna", {"id": sensor["id"], "dati": {"description": "Nuovo"}})
        compared = v.ok("dispositivo_confronta_libreria", {"id": first})
        self.assertTrue(compared["componentiDiversi"])
        self.assertIsNone(v.ok("dispositivo_aggiorna_da_libreria", {"id": first}))
        self.assertFalse(v.ok("dispositivo_confronta_libreria", {"id": first})["componentiDiversi"])

        plain = v.ok("entita_crea", {"tabella": "device", "dati": device(model="P", library_uid="   ")})["id"]
        self.assertEqual(v.err("dispositivo_aggiorna_da_libreria", {"id": plain}), {"key": "device.not_from_library"})
        self.assertEqual(v.err("dispositivo_confronta_libreria", {"id": plain}), {"key": "device.not_from_library"})

        # A library device deleted: the comparison reports it gone.
        lone = v.ok("libreria_crea", {"dati": device(model="L")})
        copied = v.ok("dispositivo_da_libreria", {"libraryUid": lone["global_uid"]})
        v.ok("libreria_elimina", {"id": lone["id"]})
        gone = v.ok("dispositivo_confronta_libreria", {"id": copied})
        self.assertEqual((gone["inLibreria"], gone["differenze"], gone["componentiDiversi"],
                          gone["libraryUpdatedAt"]), (False, [], False, None))
        self.assertIsNotNone(gone["librarySyncedAt"])

        v.ok("utente_crea", {"dati": {"uid": "pm", "nome": "PM", "attivo": True, "ruoli": ["project_manager"]},
                             "password": "pass1"})
        v.ok("accedi", {"uid": "pm", "password": "pass1"})
        self.assertEqual(v.err("dispositivo_da_libreria", {"libraryUid": sensor["global_uid"]}),
                         {"key": "auth.forbidden", "params": {"roles": "amministratore, safety_engineer"}})

    def test_composite_copy_links_existing_components_and_refresh_follows_library_order(self):
        v = self.vlm
        a = v.ok("libreria_crea", {"dati": device(model="A", lambda_du=10)})
        b = v.ok("libreria_crea", {"dati": device(model="B", lambda_du=20)})
        c = v.ok("libreria_crea", {"dati": device(model="C", is_composite=1)})
        for dev, order in ((a, 2), (b, 1), (a, 3)):
            v.ok("libreria_componente_crea", {"dati": {"parent_id": c["id"], "device_id": dev["id"],
                                                       "sort_order": order}})
        path = self.new_project()
        pa = v.ok("dispositivo_da_libreria", {"libraryUid": a["global_uid"]})
        v.ok("entita_aggiorna", {"tabella": "device", "id": pa, "dati": {"description": "kept"}})
        pc = v.ok("dispositivo_da_libreria", {"libraryUid": c["global_uid"]})

        def links():
            db = sqlite3.connect(path)
            try:
                return db.execute("SELECT d.model, c.sort_order FROM device_component c JOIN device d "
                                  "ON d.id = c.device_id WHERE c.parent_id = ? ORDER BY c.id", (pc,)).fetchall()
            finally:
                db.close()

        self.assertEqual(links(), [("B", 1), ("A", 2), ("A", 3)])
        self.assertEqual(v.ok("entita_leggi", {"tabella": "device", "id": pa})["description"], "kept")
        db = sqlite3.connect(path)
        self.assertEqual(db.execute("SELECT COUNT(*) FROM device WHERE model = 'A'").fetchone()[0], 1)
        db.close()
        # The library reorders its components: the refresh replaces the links in the new order and
        # refreshes the component devices found by their library uid.
        listed = v.ok("libreria_componenti", {"padre": c["id"]})
        v.ok("libreria_componente_aggiorna", {"id": listed[0]["id"], "dati": {"sort_order": 9}})
        self.assertTrue(v.ok("dispositivo_confronta_libreria", {"id": pc})["componentiDiversi"])
        v.ok("dispositivo_aggiorna_da_libreria", {"id": pc})
        self.assertEqual(links(), [("A", 2), ("A", 3), ("B", 9)])
        self.assertEqual(v.ok("entita_leggi", {"tabella": "device", "id": pa})["description"], "")
        self.assertFalse(v.ok("dispositivo_confronta_libreria", {"id": pc})["componentiDiversi"])

    def test_refresh_of_composites_containing_each_other_ends(self):
        v = self.vlm
        a = v.ok("libreria_crea", {"dati": device(model="A")})
        b = v.ok("libreria_crea", {"dati": device(model="B", is_composite=1)})
        v.ok("libreria_componente_crea", {"dati": {"parent_id": b["id"], "device_id": a["id"]}})
        self.new_project()
        pb = v.ok("dispositivo_da_libreria", {"libraryUid": b["global_uid"]})
        # A library file made elsewhere: A is also a composite holding B.
        db = sqlite3.connect(self.library_path())
        db.execute("UPDATE library_device SET is_composite = 1 WHERE id = ?", (a["id"],))
        db.execute("INSERT INTO library_component (global_uid, parent_id, device_id) VALUES ('k', ?, ?)",
                   (a["id"], b["id"]))
        db.commit()
        db.close()
        before = v.ok("entita_leggi", {"tabella": "device", "id": pb})
        self.assertEqual(v.err("dispositivo_aggiorna_da_libreria", {"id": pb})["key"], "validation.nested_composite")
        self.assertEqual(v.ok("entita_leggi", {"tabella": "device", "id": pb}), before)

    def test_documents_copied_into_the_project(self):
        v = self.vlm
        dev = v.ok("libreria_crea", {"dati": device(model="D")})
        pdf = os.path.join(self.dir, "m.pdf")
        with open(pdf, "wb") as f:
            f.write(b"%PDF manual")
        v.ok("libreria_documento_carica", {"deviceId": dev["id"], "percorso": pdf,
                                           "dati": {"document_type": "manual"}})
        cert = v.ok("libreria_documento_carica", {"deviceId": dev["id"], "percorso": pdf, "dati": None})
        path = self.new_project()
        pid = v.ok("dispositivo_da_libreria", {"libraryUid": dev["global_uid"]})
        self.assertEqual(v.ok("dispositivo_importa_documenti", {"id": pid}), {"importati": 2, "giaPresenti": 0})
        self.assertEqual(v.ok("dispositivo_importa_documenti", {"id": pid}), {"importati": 0, "giaPresenti": 2})
        db = sqlite3.connect(path)
        try:
            self.assertEqual(db.execute("SELECT COUNT(*) FROM document WHERE status = 'approved'").fetchone()[0], 2)
            self.assertEqual(db.execute("SELECT certificate_number, issuing_authority, scope_of_certificate "
                                        "FROM document_certificate").fetchone(), ("N/A", "N/A", "N/A"))
            self.assertEqual(db.execute("SELECT manual_type, model_number FROM document_manual").fetchone(),
                             ("user", "D"))
        finally:
            db.close()
        # A content missing from the library fails the whole call and leaves the project unchanged.
        other = v.ok("libreria_crea", {"dati": device(model="E")})
        v.ok("libreria_documento_carica", {"deviceId": other["id"], "percorso": pdf, "dati": None})
        v.ok("libreria_documento_carica", {"deviceId": other["id"], "percorso": pdf, "dati": None})
        lib = sqlite3.connect(self.library_path())
        lib.execute("PRAGMA foreign_keys = OFF")
        lib.execute("DELETE FROM blob")
        lib.commit()
        lib.close()
        pid2 = v.ok("dispositivo_da_libreria", {"libraryUid": other["global_uid"]})
        db = sqlite3.connect(path)
        count = db.execute("SELECT COUNT(*) FROM document").fetchone()[0]
        db.close()
        self.assertEqual(v.err("dispositivo_importa_documenti", {"id": pid2}),
                         {"key": "file.content_missing", "params": {"sha256": cert["file_sha256"]}})
        db = sqlite3.connect(path)
        self.assertEqual(db.execute("SELECT COUNT(*) FROM document").fetchone()[0], count)
        db.close()


if __name__ == "__main__":
    unittest.main()
