"""Library exchange archives through the real command driver: export, preview and
import, with the archives read and written by Python's zipfile."""
import datetime
import hashlib
import json
import os
import sqlite3
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, VlmCmd  # noqa: E402

TABLES = ("library_device", "library_component", "library_document", "blob")


def device(manufacturer="Acme", model="PT-1", **extra):
    data = {"device_type": "input", "manufacturer": manufacturer, "model": model, "sil_capable": 2}
    data.update(extra)
    return data


def manifest(devices=0, **extra):
    m = {"format": "velmaro-device-library", "formatVersion": 1, "createdAt": "2026-01-02T03:04:05.000000Z",
         "appVersion": "0.1.0", "devices": devices, "components": 0, "documents": 0, "files": 0}
    m.update(extra)
    return m


def record(uid, manufacturer="Acme", model="PT-1", device_type="input", components=(), documents=(), **data):
    r = {"global_uid": uid, "components": list(components), "documents": list(documents),
         "device_type": device_type, "manufacturer": manufacturer, "model": model, "sil_capable": 2}
    r.update(data)
    return r


def component(uid, device_uid, **data):
    c = {"global_uid": uid, "device_uid": device_uid, "quantity": 1, "voting": "1oo1", "beta_factor": 0.05,
         "sort_order": 0}
    c.update(data)
    return c


def document(uid, content, title="Cert", file_name="cert.pdf", **data):
    d = {"global_uid": uid, "file_name": file_name, "file_sha256": hashlib.sha256(content).hexdigest(),
         "file_size": len(content), "document_type": "certificate", "title": title}
    d.update(data)
    return d


class LibraryZip(CaseWithFolder):
    def library_path(self):
        return os.path.join(self.config, "libreria.vlmlib")

    def archive(self, name, devices=None, man=None, files=None, raw=None):
        """A library archive; `raw` maps entry names to bytes written as they are."""
        path = self.path(name)
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            entries = {}
            if man is not False:
                entries["manifest.json"] = json.dumps(man if man is not None else manifest(len(devices or [])))
            if devices is not None:
                entries["devices.json"] = json.dumps({"devices": devices})
            for k, v in (files or {}).items():
                entries["files/" + hashlib.sha256(v).hexdigest()] = v
            entries.update(raw or {})
            for k, v in entries.items():
                z.writestr(k, v)
        return path

    def tables(self):
        db = sqlite3.connect(self.library_path())
        try:
            return {t: db.execute("SELECT * FROM %s ORDER BY id" % t if t != "blob" else
                                  "SELECT * FROM blob ORDER BY 1").fetchall() for t in TABLES}
        finally:
            db.close()

    def sql(self, statement, *params):
        db = sqlite3.connect(self.library_path())
        try:
            rows = db.execute(statement, params).fetchall()
            db.commit()
            return rows
        finally:
            db.close()

    # ------------------------------------------------------------------ export

    def test_export_of_an_empty_library(self):
        v = self.vlm
        out = self.path("vuota.zip")
        with open(out, "wb") as f:
            f.write(b"old")
        m = v.ok("libreria_esporta_zip", {"percorso": out})
        self.assertEqual(list(m), ["format", "formatVersion", "createdAt", "appVersion", "devices", "components",
                                   "documents", "files"])
        with zipfile.ZipFile(out) as z:
            self.assertEqual(z.namelist(), ["manifest.json", "devices.json"])
            text = z.read("manifest.json")
            self.assertEqual(text.decode(), (
                '{\n  "format": "velmaro-device-library",\n  "formatVersion": 1,\n  "createdAt": "%s",\n'
                '  "appVersion": "0.1.0",\n  "devices": 0,\n  "components": 0,\n  "documents": 0,\n  "files": 0\n}'
            ) % m["createdAt"])
            self.assertEqual(len(text), 200)
            self.assertEqual(json.loads(text), m)
            self.assertEqual(z.read("devices.json"), b'{\n  "devices": []\n}')
            t = datetime.datetime.strptime(m["createdAt"][:19], "%Y-%m-%dT%H:%M:%S")
            for i in z.infolist():
                self.assertEqual((i.compress_type, i.extra, i.comment), (8, b"", b""))
                self.assertEqual(i.date_time, (t.year, t.month, t.day, t.hour, t.minute, t.second - t.second % 2))
            self.assertEqual(z.comment, b"")
        self.assertTrue(m["createdAt"].endswith("Z"))
        self.assertEqual(sorted(os.listdir(self.dir)), ["config", "vuota.zip"])

    def test_export_failures_leave_the_old_file(self):
        v = self.vlm
        a = v.ok("libreria_crea", {"dati": device(model="A")})
        pdf = self.path("cert.pdf")
        with open(pdf, "wb") as f:
            f.write(b"%PDF certificate")
        doc = v.ok("libreria_documento_carica", {"deviceId": a["id"], "percorso": pdf, "dati": None})
        self.assertEqual(v.err("libreria_esporta_zip", {"percorso": self.path("manca/x.zip")})["key"], "io.error")
        self.assertEqual(v.err("libreria_esporta_zip", {"percorso": self.library_path()})["key"], "io.error")
        self.assertIn("args `ids`", v.err("libreria_esporta_zip", {"percorso": self.path("x.zip"), "ids": "1"}))
        out = self.path("vecchio.zip")
        with open(out, "wb") as f:
            f.write(b"old bytes")
        self.sql("DELETE FROM blob")
        self.assertEqual(v.err("libreria_esporta_zip", {"percorso": out}),
                         {"key": "file.content_missing", "params": {"sha256": doc["file_sha256"]}})
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b"old bytes")
        self.assertEqual(sorted(os.listdir(self.dir)), ["cert.pdf", "config", "vecchio.zip"])

    def test_export_shared_file_and_composite_selection(self):
        v = self.vlm
        b = v.ok("libreria_crea", {"dati": device(manufacturer="Beta", model="B")})
        a2 = v.ok("libreria_crea", {"dati": device(manufacturer="Acme", model="Z")})
        a1 = v.ok("libreria_crea", {"dati": device(manufacturer="Acme", model="A")})
        comp = v.ok("libreria_crea", {"dati": device(manufacturer="Acme", model="M", is_composite=1)})
        for child in (b, a2):
            v.ok("libreria_componente_crea", {"dati": {"parent_id": comp["id"], "device_id": child["id"],
                                                       "voting": "1oo1"}})
        pdf = self.path("cert.pdf")
        with open(pdf, "wb") as f:
            f.write(b"%PDF shared")
        for d in (a1, b):
            v.ok("libreria_documento_carica", {"deviceId": d["id"], "percorso": pdf, "dati": None})
        out = self.path("tutto.zip")
        m = v.ok("libreria_esporta_zip", {"percorso": out, "ids": None})
        self.assertEqual((m["devices"], m["components"], m["documents"], m["files"]), (4, 2, 2, 1))
        sha = hashlib.sha256(b"%PDF shared").hexdigest()
        with zipfile.ZipFile(out) as z:
            self.assertEqual(z.namelist(), ["manifest.json", "devices.json", "files/" + sha])
            self.assertEqual(z.read("files/" + sha), b"%PDF shared")
            devices = json.loads(z.read("devices.json"))["devices"]
            first = list(devices[0])
            self.assertEqual(first[:3], ["global_uid", "components", "documents"])
            self.assertEqual(first[3:], sorted(first[3:]))
            self.assertEqual(first[-1], "updated_at")
            self.assertNotIn("id", first)
            doc = devices[0]["documents"][0]
            self.assertEqual(list(doc)[:4], ["global_uid", "file_name", "file_sha256", "file_size"])
        # A composite alone brings its components, in manufacturer, model, id order.
        m = v.ok("libreria_esporta_zip", {"percorso": out, "ids": [comp["id"], 999, comp["id"]]})
        self.assertEqual((m["devices"], m["components"], m["documents"], m["files"]), (3, 2, 1, 1))
        with zipfile.ZipFile(out) as z:
            devices = json.loads(z.read("devices.json"))["devices"]
            self.assertEqual([(d["manufacturer"], d["model"]) for d in devices],
                             [("Acme", "M"), ("Acme", "Z"), ("Beta", "B")])
            self.assertEqual([c["device_uid"] for c in devices[0]["components"]], [b["global_uid"], a2["global_uid"]])
        m = v.ok("libreria_esporta_zip", {"percorso": out, "ids": []})
        self.assertEqual(m["devices"], 0)

    # ------------------------------------------------------------------ preview

    def test_preview_reading_and_classification(self):
        v = self.vlm
        self.assertEqual(v.err("libreria_anteprima_zip", {"percorso": self.archive("a.zip", [], man=False)}),
                         {"key": "library.zip_not_a_library"})
        for bad in (manifest(format="Velmaro-device-library"), [1, 2], {"format": "velmaro-device-library"}):
            self.assertEqual(v.err("libreria_anteprima_zip", {"percorso": self.archive("b.zip", [], man=bad)}),
                             {"key": "library.zip_not_a_library"})
        self.assertEqual(v.err("libreria_anteprima_zip", {"percorso": self.archive("c.zip", [],
                                                                                  man=manifest(formatVersion=2))}),
                         {"key": "library.zip_newer_format", "params": {"version": 2}})
        self.assertEqual(v.err("libreria_anteprima_zip", {"percorso": self.archive("d.zip", None)}),
                         {"key": "library.zip_not_a_library"})
        err = v.err("libreria_anteprima_zip", {"percorso": self.archive("e.zip", raw={"devices.json": "{}"})})
        self.assertEqual(err, {"key": "library.zip_invalid", "params": {"detail": "missing field `devices` at line 1 column 2"}})
        err = v.err("libreria_anteprima_zip", {"percorso": self.path("e.zip") + ".none"})
        self.assertEqual(err["key"], "io.error")
        with open(self.path("f.zip"), "wb") as f:
            f.write(b"not a zip at all, just some text")
        self.assertEqual(v.err("libreria_anteprima_zip", {"percorso": self.path("f.zip")})["key"], "library.zip_invalid")

        lib = v.ok("libreria_crea", {"dati": device(model="L", lambda_du=100)})
        lib_comp = v.ok("libreria_crea", {"dati": device(model="LC", is_composite=1)})
        x = v.ok("libreria_crea", {"dati": device(model="X")})
        y = v.ok("libreria_crea", {"dati": device(model="Y")})
        for child in (x, y):
            v.ok("libreria_componente_crea", {"dati": {"parent_id": lib_comp["id"], "device_id": child["id"],
                                                       "voting": "1oo1", "quantity": 1}})
        rows = v.ok("libreria_componenti", {"padre": lib_comp["id"]})
        devices = [
            record("u1", model=" L ", lambda_du="100,0"),                                   # existing, same values
            record("u2", model="N", device_type="sensor"),                                   # invalid_data
            record(lib["global_uid"], model="New"),                                          # uid_in_use
            record("u4", model="L", manufacturer="Acme", device_type="output"),              # different_type
            record("u5", model="LC", is_composite=1, components=[                            # reordered components
                {"global_uid": "c1", "device_uid": y["global_uid"], "voting": "1oo1", "quantity": 1,
                 "sort_order": rows[0].get("sort_order")},
                {"global_uid": "c2", "device_uid": x["global_uid"], "voting": "1oo1", "quantity": 1,
                 "sort_order": rows[1].get("sort_order")}]),
            record("u6", model="K1", is_composite=1, components=[{"global_uid": "c", "device_uid": "u2"}]),
            record("u7", model="K2", is_composite=1, components=[{"global_uid": "c", "device_uid": "u5"}]),
            record("u8", model="K3", is_composite=1, components=[{"global_uid": "c", "device_uid": "nowhere"}]),
            record("u9", model="K4", is_composite=1, components=[{"global_uid": "c", "device_uid": x["global_uid"]}]),
            record("u10", model="Twin"),
            record("u11", model="Twin"),                                                     # a second "new" twin
            record("u10", model="Other"),                                                    # a second "new" uid
            record("   ", model="Spaces"),
            record("", model="Empty"),
        ]
        before = self.tables()
        p = v.ok("libreria_anteprima_zip", {"percorso": self.archive("g.zip", devices, man=manifest(devices=5))})
        self.assertEqual(p["manifest"]["devices"], 5)
        voci = p["voci"]
        self.assertEqual(len(voci), len(devices))
        self.assertEqual(list(voci[0]), ["globalUid", "manufacturer", "model", "deviceType", "isComposite", "stato",
                                         "motivo", "idLocale", "campiDiversi", "documenti", "documentiNuovi"])
        got = [(e["globalUid"], e["stato"], e["motivo"], e["campiDiversi"]) for e in voci]
        self.assertEqual(got, [
            ("u1", "existing", None, ["model"]),
            ("u2", "conflict", "invalid_data", []),
            (lib["global_uid"], "conflict", "uid_in_use", []),
            ("u4", "conflict", "different_type", []),
            ("u5", "existing", None, ["components"]),
            ("u6", "conflict", "missing_component", []),
            ("u7", "conflict", "missing_component", []),
            ("u8", "conflict", "missing_component", []),
            ("u9", "new", None, []),
            ("u10", "new", None, []),
            ("u11", "conflict", "invalid_data", []),
            ("u10", "conflict", "invalid_data", []),
            ("   ", "new", None, []),
            ("", "conflict", "invalid_data", []),
        ])
        self.assertEqual((voci[0]["model"], voci[0]["idLocale"]), ("L", lib["id"]))
        self.assertEqual(self.tables(), before)

    # ------------------------------------------------------------------ import

    def test_import_modes_components_and_documents(self):
        v = self.vlm
        x = v.ok("libreria_crea", {"dati": device(model="X")})
        y = v.ok("libreria_crea", {"dati": device(model="Y")})
        comp = v.ok("libreria_crea", {"dati": device(model="C", is_composite=1)})
        for child in (x, y):
            v.ok("libreria_componente_crea", {"dati": {"parent_id": comp["id"], "device_id": child["id"],
                                                       "voting": "1oo1"}})
        # All conflicts: only conflitti.
        path = self.archive("k.zip", [record("k1", model="Q", device_type="sensor"), record("", model="R")])
        before = self.tables()
        self.assertEqual(v.ok("libreria_importa_zip", {"percorso": path, "modo": "update"}),
                         {"creati": 0, "aggiornati": 0, "saltati": 0, "conflitti": 2, "documentiImportati": 0})
        self.assertEqual(self.tables(), before)
        self.assertIn("args `modo`", v.err("libreria_importa_zip", {"percorso": path, "modo": "merge"}))

        content = b"%PDF one content"
        archive_devices = [
            record("x-other", model="X", description="changed",
                   documents=[document("dx", content, title="New doc")]),
            record("c-arch", model="C", is_composite=1, components=[component("k1", y["global_uid"])]),
            record("nc", model="NC", is_composite=1, components=[
                component("k2", "n1", voting="1oo2", quantity=2), component("k3", "n2", sort_order=1)]),
            record("n1", model="N1", documents=[document("d1", content, title="A"), document("d2", content, title="B")]),
            record("n2", model="N2"),
        ]
        path = self.archive("m.zip", archive_devices, files={"c": content})
        # Skip: the existing devices stay as they are.
        before_x = v.ok("libreria_leggi", {"id": x["id"]})
        self.assertEqual(v.ok("libreria_importa_zip", {"percorso": path, "modo": "skip"}),
                         {"creati": 3, "aggiornati": 0, "saltati": 2, "conflitti": 0, "documentiImportati": 2})
        self.assertEqual(v.ok("libreria_leggi", {"id": x["id"]}), before_x)
        self.assertEqual(len(v.ok("libreria_documenti", {"deviceId": x["id"]})), 0)
        self.assertEqual(len(self.sql("SELECT * FROM blob")), 1)
        nc = self.sql("SELECT id FROM library_device WHERE model = 'NC'")[0][0]
        listed = v.ok("libreria_componenti", {"padre": nc})
        self.assertEqual([c["device_model"] for c in listed], ["N1", "N2"])
        self.assertEqual(len(v.ok("libreria_componenti", {"padre": comp["id"]})), 2)
        # Update: X gets its column and its document; C keeps its row and gets one component.
        comp_row = v.ok("libreria_leggi", {"id": comp["id"]})
        result = v.ok("libreria_importa_zip", {"percorso": path, "modo": "update"})
        self.assertEqual(result, {"creati": 0, "aggiornati": 2, "saltati": 3, "conflitti": 0, "documentiImportati": 1})
        self.assertEqual(v.ok("libreria_leggi", {"id": x["id"]})["description"], "changed")
        self.assertEqual(v.ok("libreria_leggi", {"id": x["id"]})["global_uid"], x["global_uid"])
        self.assertEqual([c["device_id"] for c in v.ok("libreria_componenti", {"padre": comp["id"]})], [y["id"]])
        self.assertEqual(v.ok("libreria_leggi", {"id": comp["id"]})["global_uid"], comp_row["global_uid"])
        # Importing again creates nothing.
        before = self.tables()
        self.assertEqual(v.ok("libreria_importa_zip", {"percorso": path, "modo": "update"}),
                         {"creati": 0, "aggiornati": 0, "saltati": 5, "conflitti": 0, "documentiImportati": 0})
        self.assertEqual(self.tables(), before)

    def test_import_takes_only_the_device_columns_of_a_record(self):
        v = self.vlm
        old = "2000-01-01T00:00:00.000000Z"
        # The shape the program writes (its times among the columns), and a record with an
        # id and a member of no column: the library sets ids and times itself.
        path = self.archive("cols.zip", [
            record("u-a", model="A", description="kept", created_at=old, updated_at=old),
            record("u-b", model="B", id=999, zeta=1, created_at=old, description="kept too"),
        ])
        self.assertEqual(v.ok("libreria_importa_zip", {"percorso": path, "modo": "skip"})["creati"], 2)
        rows = self.sql("SELECT global_uid, id, description, created_at, updated_at FROM library_device ORDER BY model")
        self.assertEqual([(r[0], r[2]) for r in rows], [("u-a", "kept"), ("u-b", "kept too")])
        self.assertNotIn(999, [r[1] for r in rows])
        for r in rows:
            self.assertNotEqual(r[3], old)
            self.assertEqual(r[3], r[4])

    def test_failed_import_changes_nothing(self):
        v = self.vlm
        v.ok("libreria_crea", {"dati": device(model="A")})
        content = b"%PDF content"
        cases = [
            (self.archive("h.zip", [record("n", model="N"), record("m", model="M", documents=[
                document("d", content)])], files={"x": b"other"},
                raw={"files/" + hashlib.sha256(content).hexdigest(): b"tampered"}),
             {"key": "file.hash_mismatch", "params": {"sha256": hashlib.sha256(content).hexdigest()}}),
            (self.archive("i.zip", [record("n", model="N"), record("m", model="M", documents=[
                document("d", content, file_name="dir/cert.pdf")])]),
             {"key": "library.zip_file_missing", "params": {"name": "dir/cert.pdf"}}),
            (self.archive("j.zip", [record("n", model="N"), record("m", model="M", documents=[
                document("d", content, file_name="../../evil.sh")])], files={"c": content}),
             {"key": "file.extension_not_allowed", "params": {"name": "evil.sh"}}),
        ]
        before = self.tables()
        for path, error in cases:
            self.assertEqual(v.err("libreria_importa_zip", {"percorso": path, "modo": "update"}), error)
            self.assertEqual(self.tables(), before)
        # A document name keeps only its last component.
        path = self.archive("ok.zip", [record("m", model="M", documents=[
            document("d", content, file_name="a/b\\cert.pdf")])], files={"c": content})
        self.assertEqual(v.ok("libreria_importa_zip", {"percorso": path, "modo": "skip"})["documentiImportati"], 1)
        self.assertEqual(self.sql("SELECT file_name, file_size FROM library_document"), [("cert.pdf", len(content))])

    def test_well_compressing_document_round_trip(self):
        """A legal text of repeated characters compresses more than a thousand times: the library's
        own archive reads back, into another library, whole."""
        v = self.vlm
        a = v.ok("libreria_crea", {"dati": device(model="A")})
        content = b"a" * (5 * 1024 * 1024)
        txt = self.path("ripetuto.txt")
        with open(txt, "wb") as f:
            f.write(content)
        v.ok("libreria_documento_carica", {"deviceId": a["id"], "percorso": txt, "dati": None})
        out = self.path("ripetuto.zip")
        self.assertEqual(v.ok("libreria_esporta_zip", {"percorso": out})["files"], 1)
        with zipfile.ZipFile(out) as z:
            info = z.getinfo("files/" + hashlib.sha256(content).hexdigest())
            self.assertGreater(info.file_size, 1000 * info.compress_size)
        other = VlmCmd(os.path.join(self.dir, "other"))
        try:
            self.assertEqual(other.ok("libreria_anteprima_zip", {"percorso": out})["manifest"]["files"], 1)
            self.assertEqual(other.ok("libreria_importa_zip", {"percorso": out, "modo": "skip"}),
                             {"creati": 1, "aggiornati": 0, "saltati": 0, "conflitti": 0, "documentiImportati": 1})
        finally:
            self.assertEqual(other.close(), 0)
        db = sqlite3.connect(os.path.join(self.dir, "other", "libreria.vlmlib"))
        try:
            self.assertEqual(db.execute("SELECT file_name, file_size FROM library_document").fetchall(),
                             [("ripetuto.txt", len(content))])
            self.assertEqual(db.execute("SELECT content FROM blob").fetchall(), [(content,)])
        finally:
            db.close()


    def test_a_library_of_fifty_thousand_devices_goes_out_and_back_whole(self):
        """The program's own archive of a large library (its "devices.json" holds more than two
        million values) reads back into another library whole; an archive of the same size packed
        with tiny values is still refused."""
        v = self.vlm
        v.ok("libreria_crea", {"dati": device(model="M00000", description="Pressure transmitter", lambda_du=1.5e-7,
                                              sff_sil=2, proof_test_coverage=0.9, certification="TÜV")})
        # The other 49 999 devices, copies of the first with their own identity and model: the
        # first identity ends in 00000, the others in their number.
        self.sql("UPDATE library_device SET global_uid = substr(global_uid, 1, length(global_uid) - 5) || '00000'")
        columns = [r[0] for r in self.sql("SELECT name FROM pragma_table_info('library_device')") if r[0] != "id"]
        values = ["printf('%s%05d', substr(global_uid, 1, length(global_uid) - 5), n.i)" if c == "global_uid" else
                  "printf('M%05d', n.i)" if c == "model" else c for c in columns]
        self.sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 49999) "
                 "INSERT INTO library_device (%s) SELECT %s FROM n, library_device" % (", ".join(columns),
                                                                                      ", ".join(values)))
        self.assertEqual(self.sql("SELECT COUNT(*) FROM library_device"), [(50000,)])
        out = self.path("grande.zip")
        self.assertEqual(v.ok("libreria_esporta_zip", {"percorso": out})["devices"], 50000)
        with zipfile.ZipFile(out) as z:
            text = z.read("devices.json")
        self.assertGreater(text.count(b"\n"), 2000000)  # a value a line: more than two million values
        other = VlmCmd(os.path.join(self.dir, "other"))
        try:
            self.assertEqual(other.ok("libreria_anteprima_zip", {"percorso": out})["manifest"]["devices"], 50000)
            self.assertEqual(other.ok("libreria_importa_zip", {"percorso": out, "modo": "skip"}),
                             {"creati": 50000, "aggiornati": 0, "saltati": 0, "conflitti": 0,
                              "documentiImportati": 0})
        finally:
            self.assertEqual(other.close(), 0)
        # Every device as it was, but for the stamps of its import.
        query = "SELECT %s FROM library_device ORDER BY model" % ", ".join(
            c for c in columns if c not in ("created_at", "updated_at"))
        mine = self.sql(query)
        db = sqlite3.connect(os.path.join(self.dir, "other", "libreria.vlmlib"))
        try:
            theirs = db.execute(query).fetchall()
        finally:
            db.close()
        self.assertEqual(len(theirs), len(mine))
        # The first row that differs, if any (a whole-list comparison would print 50 000 rows).
        self.assertEqual(next((r for r in zip(theirs, mine) if r[0] != r[1]), None), None)

        # As long, packed with tiny values: far more values than such a text of the program's holds.
        packed = b'{"devices": [], "x": [' + b"0," * (len(text) // 2) + b'0]}'
        hostile = self.archive("ostile.zip", man=manifest(0), raw={"devices.json": packed})
        for command, args in (("libreria_anteprima_zip", {"percorso": hostile}),
                              ("libreria_importa_zip", {"percorso": hostile, "modo": "skip"})):
            with self.subTest(command=command):
                error = v.err(command, args)
                self.assertEqual(error["key"], "library.zip_invalid", error)
                self.assertRegex(error["params"]["detail"], r"^more than \d+ values at line 1 column \d+$")
        self.assertEqual(self.sql("SELECT COUNT(*) FROM library_device"), [(50000,)])

if __name__ == "__main__":
    unittest.main()
