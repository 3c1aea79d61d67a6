"""Two workstations make, offline, a record with the same value of a unique key of the schema
(a user id, a role, a setting, a risk-matrix cell, the SRS of a SIF, a membership, a link...).
The keys are read from the schema, here as in the program, and every one has its case: B
pulls what A pushed first and answers keep mine or take theirs where the two records differ
(records that say the same thing merge without a question). Every case ends with both
workstations able to save, push and pull new work, every tracked table equal on both and on
the hub, stamps included, one record for the key, and the side not kept still readable in
the history of the workstation that typed it."""
import json
import os
import shutil
import sqlite3
import sys
import unittest
import uuid

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, VlmCmd  # noqa: E402
from test_sync import PASSWORD  # noqa: E402
from test_sync_matrice import rows_by_uid  # noqa: E402

NO_ANSWERS = {"risoluzioni": [], "escludi": []}
SUBTYPES = {"document_procedure": ("procedure", "procedure_type", "operating", "purpose"),
            "document_fsmp": ("fsmp", None, None, "management_organization"),
            "document_io_list": ("io_list", "list_type", "complete", "system_description"),
            "document_certificate": ("certificate", "certificate_type", "conformity", "certificate_number"),
            "document_manual": ("manual", "manual_type", "user", "equipment_covered"),
            "document_drawing": ("drawing", "drawing_type", "loop", "area_covered")}


def unique_keys(path):
    """(table, columns) of every unique key of the tracked tables besides the global uid:
    the unique indexes, and an INTEGER PRIMARY KEY that is not the table's id."""
    db = sqlite3.connect(path)
    try:
        keys = []
        tables = [r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")]
        for t in tables:
            columns = db.execute(f'PRAGMA table_info("{t}")').fetchall()
            if "global_uid" not in [c[1] for c in columns]:
                continue
            has_pk_index = False
            for _, name, unique, origin, _ in db.execute(f'PRAGMA index_list("{t}")'):
                has_pk_index = has_pk_index or origin == "pk"
                cols = tuple(r[2] for r in db.execute(f'PRAGMA index_info("{name}")'))
                if unique and cols != ("global_uid",):
                    keys.append((t, cols))
            pk = [c[1] for c in columns if c[5] > 0]
            if not has_pk_index and len(pk) == 1 and pk[0] != "id":
                keys.append((t, tuple(pk)))
        return sorted(keys)
    finally:
        db.close()


def comparable(rows):
    """Rows as every workstation must hold them: a password hash never travels."""
    out = {}
    for k, v in rows.items():
        out[k] = {c: x for c, x in v.items() if not (k[0] == "user_profile" and c == "password_hash")}
    return out


class SameUniqueKey(CaseWithFolder):
    def setUp(self):
        super().setUp()
        a = self.vlm
        path = self.new_project()
        a.ok("cambia_password", {"attuale": "tuvel", "nuova": PASSWORD})
        made = {}

        def crea(table, data):
            made[table] = a.ok("entita_crea", {"tabella": table, "dati": data})["id"]
            return made[table]

        a.ok("utente_crea", {"dati": {"uid": "mario", "nome": "Mario", "attivo": True, "ruoli": ["team_member"]},
                             "password": "mario-segreta"})
        study = crea("hazop_study", {"study_id": "HS-001", "title": "Studio"})
        crea("hazop_node", {"study_id": study, "node_number": "1", "name": "Nodo"})
        crea("hazard", {"hazard_id": "HZ001", "title": "Pericolo", "severity": 3, "likelihood": 3})
        crea("ce_matrix", {"matrix_id": "CE-001"})
        crea("sif", {"sif_id": "SIF001", "title": "Funzione", "sil_target": 1})
        crea("application_program", {"code": "AP-001", "name": "Programma", "version": "1"})
        for table, (kind, *_rest) in SUBTYPES.items():
            made["document:" + kind] = a.ok("entita_crea", {"tabella": "document", "dati": {
                "document_number": "DOC-" + kind, "title": "Documento " + kind, "document_type": kind,
                "revision_date": "2026-01-01"}})["id"]
        a.ok("entita_crea", {"tabella": "setting", "dati": {"config_type": "general", "key": "condivisa", "value": "x"}})
        a.ok("versione_salva", {"messaggio": "basi"})
        # A risk-matrix cell and a tolerable frequency that no one holds yet, so that each
        # workstation can make its own (the program seeds them all in a new project).
        with sqlite3.connect(path) as db:
            db.execute("DELETE FROM risk_matrix WHERE severity = 5 AND likelihood = 5")
            db.execute("DELETE FROM lopa_target_frequency WHERE severity = 5")
        db.close()
        a.ok("sync_pubblica", {"cartella": self.path("hub")})
        self.made = made
        self.base = self.path("base")
        os.makedirs(self.base)
        shutil.move(path, os.path.join(self.base, "a.velmaro"))
        shutil.move(self.path("hub"), os.path.join(self.base, "hub"))
        a.ok("sync_clona", {"cartella": os.path.join(self.base, "hub"), "destinazione": os.path.join(self.base, "b")})
        self.ws = {"a": a, "b": VlmCmd(self.path("config-b"))}

    def tearDown(self):
        self.assertEqual(self.ws["b"].close(), 0)
        super().tearDown()

    def open_case(self, n):
        folder = self.path(f"case-{n}")
        shutil.copytree(self.base, folder)
        hub = os.path.join(folder, "hub")
        for name, ws in self.ws.items():
            path = os.path.join(folder, name + ".velmaro")
            with sqlite3.connect(path) as db:
                db.execute("UPDATE hub_sync_state SET hub_folder = ?", (hub,))
            db.close()
            ws.ok("progetto_apri", {"percorso": path})
            ws.ok("accedi", {"uid": "admin", "password": PASSWORD})
        return folder

    # -- making the record ------------------------------------------------------------------
    def sql_saved(self, ws, path, table, values):
        """A row the program offers no command for (a fixed row, a protected link), written
        into the file and saved as a version like any change."""
        with sqlite3.connect(path) as db:
            if table == "hazop_entry":
                entry = values.pop("_entry")
                cols = ", ".join(f'"{c}" = ?' for c in values)
                db.execute(f"UPDATE hazop_entry SET {cols} WHERE id = ?", (*values.values(), entry))
            else:
                db.execute("INSERT INTO {} (global_uid, {}) VALUES (?, {})".format(
                    table, ", ".join(f'"{c}"' for c in values), ", ".join("?" for _ in values)),
                    (str(uuid.uuid4()), *values.values()))
                db.execute("INSERT INTO dirty_entity (entity, entity_id) VALUES (?, last_insert_rowid())", (table,))
        db.close()

    def make(self, ws, path, table, who, same):
        """Makes and saves, on one workstation, a record of `table` holding the shared key;
        returns the text that tells this workstation's record from the other's."""
        mark = "comune" if same else "di " + who
        m = self.made
        if table == "user_profile":
            ws.ok("utente_crea", {"dati": {"uid": "dup", "nome": "Utente " + mark, "attivo": True,
                                           "ruoli": ["team_member"]}, "password": "password-" + who})
        elif table == "user_role":
            mario = [u for u in ws.ok("utenti_elenco") if u["uid"] == "mario"][0]
            ws.ok("utente_aggiorna", {"id": mario["id"], "dati": {"uid": "mario", "nome": "Mario", "attivo": True,
                                                                   "ruoli": ["team_member", "safety_engineer"]}})
            mark = None
        elif table == "setting":
            ws.ok("entita_crea", {"tabella": "setting", "dati": {"config_type": "general", "key": "dup",
                                                                 "value": "valore " + mark}})
        elif table == "risk_matrix":
            self.sql_saved(ws, path, table, {"severity": 5, "likelihood": 5, "risk_level": "very_high",
                                             "sil_target": 4, "color_code": "#" + ("AAAAAA" if same else who * 6)})
            mark = "#" + ("AAAAAA" if same else who * 6)
        elif table == "lopa_target_frequency":
            self.sql_saved(ws, path, table, {"severity": 5, "target_frequency": 1e-6, "description": "soglia " + mark})
        elif table == "hazop_study_member":
            ws.ok("entita_crea", {"tabella": table, "dati": {"study_id": m["hazop_study"],
                                                             "user_profile_id": self.mario_id(ws)}})
            mark = None
        elif table == "hazop_entry":
            entry = ws.ok("entita_crea", {"tabella": table, "dati": {
                "node_id": m["hazop_node"], "parameter": "flow", "guide_word": "no", "deviation": "deviazione " + mark}})
            self.sql_saved(ws, path, table, {"_entry": entry["id"], "hazard_record_id": m["hazard"]})
        elif table == "sif":
            ws.ok("entita_crea", {"tabella": "sif", "dati": {"sif_id": "SIF002", "title": "funzione " + mark,
                                                             "sil_target": 1, "ce_matrix_id": m["ce_matrix"]}})
        elif table == "srs":
            ws.ok("entita_crea", {"tabella": "srs", "dati": {
                "sif_id": m["sif"], "document_number": "SRS-001", "title": "specifica " + mark, "sil_requirement": 1,
                "pfd_target": 0.01, "response_time_requirement": 2.0, "proof_test_interval": 8760}})
        elif table == "document_sif":
            ws.ok("documento_imposta_sif", {"id": m["document:procedure"], "ids": [m["sif"]]})
            mark = None
        elif table == "document_hazard":
            ws.ok("documento_imposta_hazard", {"id": m["document:procedure"], "ids": [m["hazard"]]})
            mark = None
        elif table == "application_program_sif":
            ws.ok("entita_crea", {"tabella": table, "dati": {"application_program_id": m["application_program"],
                                                             "sif_id": m["sif"]}})
            mark = None
        elif table in SUBTYPES:
            kind, enum_col, enum_val, text_col = SUBTYPES[table]
            data = {"document_id": m["document:" + kind]}
            if enum_col:
                data[enum_col] = enum_val
            if text_col:
                data[text_col] = "testo " + mark
            else:
                mark = None
            ws.ok("entita_crea", {"tabella": table, "dati": data})
        else:
            self.fail(f"no case makes a {table} record: add one")
        ws.ok("versione_salva", {"messaggio": f"{table} di {who}"})
        return mark

    def mario_id(self, ws):
        return [u for u in ws.ok("utenti_elenco") if u["uid"] == "mario"][0]["id"]

    # -- the round --------------------------------------------------------------------------
    def settle(self, order):
        for _ in range(4):
            moved = False
            for ws in order:
                result = ws.ok("sync_applica_pull", NO_ANSWERS)
                self.assertEqual(result["conflitti"], [])
                if ws.ok("sync_stato")["modificheNonSalvate"]:
                    ws.ok("versione_salva", {"messaggio": "normalizzazione"})
                pushed = ws.call("sync_push")
                self.assertIn("ok", pushed, pushed)
                moved = moved or pushed["ok"]["inviato"]
            if not moved:
                break
        for ws in order:
            state = ws.ok("sync_stato")
            self.assertEqual((state["commitInAttesa"], state["modificheNonSalvate"]), (0, 0))
            self.assertEqual(state["revisioneNota"], state["revisioneHub"])

    def assert_equal_everywhere(self, folder):
        hub = comparable(rows_by_uid(os.path.join(folder, "hub", "hub.velmaro")))
        for name in self.ws:
            rows = comparable(rows_by_uid(os.path.join(folder, name + ".velmaro")))
            self.assertEqual(sorted(rows), sorted(hub), name)
            for k in hub:
                self.assertEqual(rows[k], hub[k], f"{name}: {k}")
        return hub

    def history_text(self, ws, table, uid):
        if table == "user_profile":
            local = [u["id"] for u in ws.ok("utenti_elenco") if u["uid"] == "dup"][0]
        else:
            row = ws.ok("entita_elenco", {"tabella": table, "filtri": {"global_uid": uid}})[0]
            local = row.get("id", row.get("document_id"))
        return json.dumps(ws.ok("storia_entita", {"tabella": table, "id": local}), ensure_ascii=False)

    def run_case(self, n, table, columns, mode):
        folder = self.open_case(n)
        a, b = self.ws["a"], self.ws["b"]
        pa, pb = (os.path.join(folder, x + ".velmaro") for x in ("a", "b"))
        same = mode == "same"
        mark_a = self.make(a, pa, table, "A", same)
        self.assertTrue(a.ok("sync_push")["inviato"])
        mark_b = self.make(b, pb, table, "B", same)
        # Before the pull, B's push is refused as any push behind the hub is.
        self.assertEqual(b.err("sync_push")["key"], "sync.push_rejected")
        preview = b.ok("sync_anteprima_pull")
        doubles = [k for k in preview["conflitti"] if k["tipo"]["tipo"] == "chiaveDoppia"]
        if same:
            self.assertEqual(preview["conflitti"], [])
            answers = []
        else:
            self.assertEqual(len(preview["conflitti"]), 1, preview["conflitti"])
            self.assertEqual(len(doubles), 1, preview["conflitti"])
            k = doubles[0]
            self.assertEqual((k["entity"], k["tipo"]["campiChiave"]), (table, list(columns)))
            row = [r for r in preview["righe"] if r["entityGlobalUid"] == k["entityGlobalUid"]][0]
            self.assertTrue(row["inConflitto"])
            self.assertFalse(row["eNuova"])
            answers = [{"entity": table, "entityGlobalUid": k["entityGlobalUid"],
                        "lato": "mio" if mode == "mine" else "loro"}]
        # Excluding the incoming record keeps this workstation's, as "keep mine" does.
        excluded = [] if mode != "exclude" else [{"entity": table, "entityGlobalUid": doubles[0]["entityGlobalUid"]}]
        if excluded:
            answers = []
        result = b.ok("sync_applica_pull", {"risoluzioni": answers, "escludi": excluded})
        self.assertEqual(result["conflitti"], [])
        pushed = b.call("sync_push")
        self.assertIn("ok", pushed, pushed)
        self.settle([a, b])
        hub = self.assert_equal_everywhere(folder)
        # One record holds the key, with the side the answer kept.
        holders = [k for k in hub if k[0] == table]
        key_of = {k: tuple(hub[k][c] for c in columns) for k in holders}
        self.assertEqual(len(set(key_of.values())), len(key_of), "the key is held twice")
        if mark_a is not None:
            kept, lost, typed_lost = (mark_b, mark_a, a) if mode in ("mine", "exclude") else (mark_a, mark_b, b)
            texts = [json.dumps(v, ensure_ascii=False) for k, v in hub.items() if k[0] == table]
            self.assertTrue(any(kept in t for t in texts), f"{table}: {kept} not kept")
            if not same:
                self.assertFalse(any(lost in t for t in texts), f"{table}: {lost} still there")
                record = [k for k in holders if kept in json.dumps(hub[k], ensure_ascii=False)][0]
                self.assertIn(lost, self.history_text(typed_lost, table, record[1]), "the side not kept is lost")
        # Both can go on: new work saved, pushed and pulled by each.
        for who, ws in (("A", a), ("B", b)):
            ws.ok("sync_applica_pull", NO_ANSWERS)
            ws.ok("entita_crea", {"tabella": "hazard_category", "dati": {"name": "Dopo " + who + str(n)}})
            ws.ok("versione_salva", {"messaggio": "dopo"})
            self.assertTrue(ws.ok("sync_push")["inviato"])
        self.settle([a, b])
        hub = self.assert_equal_everywhere(folder)
        self.assertEqual(sum(1 for k, v in hub.items() if k[0] == "hazard_category" and
                             v["name"] in ("Dopo A" + str(n), "Dopo B" + str(n))), 2)
        shutil.rmtree(folder, ignore_errors=True)

    def test_every_unique_key(self):
        keys = unique_keys(os.path.join(self.base, "a.velmaro"))
        self.assertGreaterEqual(len(keys), 18, keys)
        n = 0
        for table, columns in keys:
            only_key = table in ("user_role", "hazop_study_member", "document_sif", "document_hazard",
                                 "application_program_sif")
            modes = ["same"] if only_key else ["mine", "theirs", "same"]
            if table in ("user_profile", "setting", "srs"):
                modes.append("exclude")
            for mode in modes:
                n += 1
                with self.subTest(table=table, mode=mode):
                    self.run_case(n, table, columns, mode)

    def test_a_record_made_with_the_key_of_one_passed_by_takes_its_identity_at_the_push(self):
        folder = self.open_case(0)
        a, b = self.ws["a"], self.ws["b"]
        self.make(a, None, "setting", "A", False)
        revision = a.ok("sync_push")["nuovaRevisione"]
        theirs = [r["global_uid"] for r in a.ok("entita_elenco", {"tabella": "setting", "filtri": {"key": "dup"}})]
        self.make(b, None, "setting", "B", False)
        pb = os.path.join(folder, "b.velmaro")
        # A file whose record says it has seen the hub's last revision, without the record
        # that arrived with it (as after excluding it from a pull).
        with sqlite3.connect(pb) as db:
            db.execute("UPDATE hub_sync_state SET last_known_hub_revision = ?", (revision,))
        db.close()
        # No conflict is left to answer: the record made here takes the identity of the
        # one the hub holds, and its content goes with the push.
        self.assertTrue(b.ok("sync_push")["inviato"])
        mine = b.ok("entita_elenco", {"tabella": "setting", "filtri": {"key": "dup"}})
        self.assertEqual([(r["global_uid"], r["value"]) for r in mine], [(theirs[0], "valore di B")])
        self.settle([a, b])
        self.assert_equal_everywhere(folder)

    def test_a_key_given_up_in_a_later_version_never_reaches_the_hub(self):
        """B makes the setting "dup" and renames it in a later version, while A makes its own
        "dup": the two records never meet, and B's push carries only where its record ended."""
        folder = self.open_case(0)
        a, b = self.ws["a"], self.ws["b"]
        self.make(a, None, "setting", "A", False)
        self.assertTrue(a.ok("sync_push")["inviato"])
        self.make(b, None, "setting", "B", False)
        mine = b.ok("entita_elenco", {"tabella": "setting", "filtri": {"key": "dup"}})[0]
        b.ok("entita_aggiorna", {"tabella": "setting", "id": mine["id"], "dati": {"key": "dup-b"}})
        b.ok("versione_salva", {"messaggio": "rinomina"})
        self.assertEqual(b.ok("sync_anteprima_pull")["conflitti"], [])
        self.assertEqual(b.ok("sync_applica_pull", NO_ANSWERS)["conflitti"], [])
        self.assertTrue(b.ok("sync_push")["inviato"])
        self.settle([a, b])
        hub = self.assert_equal_everywhere(folder)
        self.assertEqual(sorted(v["key"] for k, v in hub.items() if k[0] == "setting" and v["key"].startswith("dup")),
                         ["dup", "dup-b"])
        # Both versions of B stay in its own history.
        self.assertIn('"dup"', self.history_text(b, "setting", mine["global_uid"]))

    def test_a_shared_record_moved_onto_a_new_key_is_named_and_the_pull_goes_through_once_moved_away(self):
        """B gives a record every workstation holds the key that A's new record takes: the
        two are different records of the hub, so the pull names the record and applies
        nothing; once B moves its own away and saves, the pull and the push go through."""
        folder = self.open_case(0)
        a, b = self.ws["a"], self.ws["b"]
        self.make(a, None, "setting", "A", False)
        self.assertTrue(a.ok("sync_push")["inviato"])
        shared = b.ok("entita_elenco", {"tabella": "setting", "filtri": {"key": "condivisa"}})[0]
        b.ok("entita_aggiorna", {"tabella": "setting", "id": shared["id"], "dati": {"key": "dup"}})
        b.ok("versione_salva", {"messaggio": "chiave presa"})
        before = sqlite3.connect(os.path.join(folder, "b.velmaro"))
        rows = before.execute("SELECT global_uid, key FROM setting ORDER BY id").fetchall()
        before.close()
        error = b.err("sync_applica_pull", NO_ANSWERS)
        self.assertEqual((error["key"], error["params"]["entity"], error["params"]["label"]),
                         ("sync.pull_collides", "setting", "dup"))
        after = sqlite3.connect(os.path.join(folder, "b.velmaro"))
        self.assertEqual(after.execute("SELECT global_uid, key FROM setting ORDER BY id").fetchall(), rows)
        after.close()
        b.ok("entita_aggiorna", {"tabella": "setting", "id": shared["id"], "dati": {"key": "dup-b"}})
        b.ok("versione_salva", {"messaggio": "chiave lasciata"})
        self.assertEqual(b.ok("sync_applica_pull", NO_ANSWERS)["conflitti"], [])
        self.assertTrue(b.ok("sync_push")["inviato"])
        self.settle([a, b])
        hub = self.assert_equal_everywhere(folder)
        self.assertEqual(hub[("setting", shared["global_uid"])]["key"], "dup-b")

    def test_the_signed_in_user_made_on_both_goes_on_under_the_shared_identity(self):
        """B signs in as the user it made, which becomes the one A made: B's session pushes
        under the identity the hub knows."""
        folder = self.open_case(0)
        a, b = self.ws["a"], self.ws["b"]
        for ws, who in ((a, "A"), (b, "B")):
            ws.ok("utente_crea", {"dati": {"uid": "dup", "nome": "Utente comune", "attivo": True,
                                           "ruoli": ["project_manager"]}, "password": "password-" + who})
            ws.ok("versione_salva", {"messaggio": "utente"})
        self.assertTrue(a.ok("sync_push")["inviato"])
        b.ok("esci")
        b.ok("accedi", {"uid": "dup", "password": "password-B"})
        self.assertEqual(b.ok("sync_applica_pull", NO_ANSWERS)["conflitti"], [])
        b.ok("entita_crea", {"tabella": "hazard_category", "dati": {"name": "Da dup"}})
        b.ok("versione_salva", {"messaggio": "da dup"})
        self.assertTrue(b.ok("sync_push")["inviato"])
        b.ok("esci")
        b.ok("accedi", {"uid": "admin", "password": PASSWORD})
        self.settle([a, b])
        self.assert_equal_everywhere(folder)


if __name__ == "__main__":
    unittest.main()
