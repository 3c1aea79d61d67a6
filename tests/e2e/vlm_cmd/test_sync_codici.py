"""Business codes numbered on two workstations. Codes are unique by rule, never by the
schema: A and B each number a record of every register with the same code (the program's
own numbering where it has one: a promoted HAZOP entry, a cyber risk, a change request),
both push and pull, and no pull fails. Each pull's preview names every code it leaves on
two records; afterwards an edit of either record that leaves its code alone is taken, while
a code changed to one another record holds, and a new record with a held code, are still
refused on both workstations."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, VlmCmd  # noqa: E402
from test_sync import PASSWORD  # noqa: E402

NO_ANSWERS = {"risoluzioni": [], "escludi": []}

# (table, code column, a record held on both workstations before either numbers, the new
# record each workstation makes (None: numbered by promoting a HAZOP entry), the column an
# edit changes). A new record without its code is numbered by the program.
KINDS = [
    ("hazard", "hazard_id", {"hazard_id": "HZ010", "title": "Base", "severity": 2, "likelihood": 2},
     None, "title"),
    ("sif", "sif_id", {"sif_id": "SIF010", "title": "Base", "sil_target": 1},
     {"sif_id": "SIF001", "title": "Nuova", "sil_target": 1}, "title"),
    ("hazop_study", "study_id", {"study_id": "HS-010", "title": "Base"},
     {"study_id": "HS-001", "title": "Nuovo"}, "title"),
    ("hazop_node", "node_number", {"node_number": "N10", "name": "Base"},
     {"node_number": "N1", "name": "Nuovo"}, "name"),
    ("lopa_scenario", "scenario_id",
     {"scenario_id": "LS-010", "title": "Base", "severity": 3, "initiating_event_frequency": 0.1},
     {"scenario_id": "LS-001", "title": "Nuovo", "severity": 3, "initiating_event_frequency": 0.1}, "title"),
    ("cyber_zone", "code", {"code": "Z10", "name": "Base"}, {"code": "Z1", "name": "Nuova"}, "name"),
    ("cyber_risk", "risk_number", {"risk_number": "CR-010", "threat": "Base"}, {"threat": "Nuova"}, "threat"),
    ("modification_request", "request_number", {"request_number": "MOC-010", "title": "Base"},
     {"title": "Nuova"}, "title"),
]


def shared(preview):
    """The codes a preview names as left on two records: (table, column, code) -> uids."""
    return {(x["entity"], x["campo"], x["codice"]): sorted(r["entityGlobalUid"] for r in x["record"])
            for x in preview.get("codiciCondivisi", [])}


class CodesNumberedOnTwoWorkstations(CaseWithFolder):
    def setUp(self):
        super().setUp()
        a = self.vlm
        self.new_project()
        a.ok("cambia_password", {"attuale": "tuvel", "nuova": PASSWORD})
        study = a.ok("entita_crea", {"tabella": "hazop_study", "dati": {"study_id": "HS-000", "title": "Studio"}})["id"]
        node = a.ok("entita_crea", {"tabella": "hazop_node",
                                    "dati": {"study_id": study, "node_number": "N0", "name": "Nodo"}})["id"]
        self.study = study
        self.base = {}
        for table, column, data, _new, _field in KINDS:
            if table == "hazop_node":
                data = dict(data, study_id=study)
            self.base[table] = a.ok("entita_crea", {"tabella": table, "dati": data})["id"]
        # One HAZOP entry for each workstation to promote to a hazard.
        self.entries = [a.ok("entita_crea", {"tabella": "hazop_entry", "dati": {
            "node_id": node, "parameter": "flow", "guide_word": word, "severity": 3, "likelihood": 3}})["id"]
            for word in ("more", "less")]
        a.ok("versione_salva", {"messaggio": "basi"})
        a.ok("sync_pubblica", {"cartella": self.path("hub")})
        self.b = VlmCmd(self.path("config-b"))
        self.b.ok("sync_clona", {"cartella": self.path("hub"), "destinazione": self.path("b")})
        self.b.ok("accedi", {"uid": "admin", "password": PASSWORD})

    def tearDown(self):
        self.assertEqual(self.b.close(), 0)
        super().tearDown()

    def number_all(self, ws, entry):
        """Makes on `ws` the new record of every kind; table -> its id."""
        made = {}
        for table, _column, _data, new, _field in KINDS:
            if new is None:
                made[table] = ws.ok("hazop_promuovi", {"entryId": entry})
                continue
            if table == "hazop_node":
                new = dict(new, study_id=self.study)
            made[table] = ws.ok("entita_crea", {"tabella": table, "dati": new})["id"]
        ws.ok("versione_salva", {"messaggio": "numerati"})
        return made

    def test_both_number_the_same_codes_and_edits_go_on(self):
        a, b = self.vlm, self.b
        made = {"a": self.number_all(a, self.entries[0]), "b": self.number_all(b, self.entries[1])}
        ws = {"a": a, "b": b}
        codes, uids = {}, {}
        for table, column, *_ in KINDS:
            rows = {k: ws[k].ok("entita_leggi", {"tabella": table, "id": made[k][table]}) for k in ws}
            # Both workstations numbered the record alike, the program's numbering included.
            self.assertEqual(rows["a"][column], rows["b"][column], table)
            codes[table] = rows["a"][column]
            uids[table] = sorted(r["global_uid"] for r in rows.values())
        expected = {(table, column, codes[table]): uids[table] for table, column, *_ in KINDS}

        a.ok("sync_push")
        # B's preview names every code the pull leaves on two records, and only those.
        self.assertEqual(shared(b.ok("sync_anteprima_pull")), expected)
        b.ok("sync_applica_pull", NO_ANSWERS)
        self.assertEqual(b.ok("sync_push")["inviato"], True)
        self.assertEqual(shared(a.ok("sync_anteprima_pull")), expected)
        a.ok("sync_applica_pull", NO_ANSWERS)
        # Nothing more to pull on either side: nothing is named.
        self.assertNotIn("codiciCondivisi", b.ok("sync_anteprima_pull"))

        for table, column, base, _new, field in KINDS:
            for k, w in ws.items():
                with self.subTest(table=table, workstation=k):
                    # Both records are here, each holding the code.
                    for other in ws:
                        row = w.ok("entita_leggi", {"tabella": table, "id": self.local_id(w, table, made, other)})
                        self.assertEqual(row[column], codes[table])
                    mine = made[k][table]
                    # An edit that leaves the code alone is taken, also one that writes it again.
                    w.ok("entita_aggiorna", {"tabella": table, "id": mine, "dati": {field: "Cambiato " + k}})
                    w.ok("entita_aggiorna", {"tabella": table, "id": mine, "dati": {column: codes[table]}})
                    # A code another record holds is refused, changed to or made with.
                    refused = {"key": "validation.duplicate_code",
                               "params": {"field": column, "value": base[column]}}
                    self.assertEqual(w.err("entita_aggiorna", {"tabella": table, "id": mine,
                                                               "dati": {column: base[column]}}), refused)
                    data = dict(base, **{column: codes[table]})
                    if table == "hazop_node":
                        data = dict(data, study_id=self.study)
                    refused["params"]["value"] = codes[table]
                    self.assertEqual(w.err("entita_crea", {"tabella": table, "dati": data}), refused)
        for w in ws.values():
            w.ok("versione_salva", {"messaggio": "titoli"})
        self.assertEqual(a.ok("sync_push")["inviato"], True)
        b.ok("sync_applica_pull", NO_ANSWERS)
        self.assertEqual(b.ok("sync_push")["inviato"], True)
        a.ok("sync_applica_pull", NO_ANSWERS)
        for table, _column, _base, _new, field in KINDS:
            for k, w in ws.items():
                for other in ws:
                    row = w.ok("entita_leggi", {"tabella": table, "id": self.local_id(w, table, made, other)})
                    self.assertEqual(row[field], "Cambiato " + other, (table, k, other))

    def test_only_codes_the_pull_leaves_on_two_records_are_named(self):
        a, b = self.vlm, self.b
        a.ok("entita_crea", {"tabella": "hazop_study", "dati": {"study_id": "HS-020", "title": "Altro"}})
        a.ok("versione_salva", {"messaggio": "studio"})
        a.ok("sync_push")
        b.ok("sync_applica_pull", NO_ANSWERS)
        other = b.ok("entita_elenco", {"tabella": "hazop_study", "filtri": {"study_id": "HS-020"}})[0]["id"]
        # One node number in two studies is two codes; a title edit touches no code.
        a.ok("entita_crea", {"tabella": "hazop_node", "dati": {"study_id": self.study, "node_number": "N5", "name": "A"}})
        b.ok("entita_crea", {"tabella": "hazop_node", "dati": {"study_id": other, "node_number": "N5", "name": "B"}})
        a.ok("entita_aggiorna", {"tabella": "sif", "id": self.base["sif"], "dati": {"title": "Rinominata"}})
        # A record renumbered onto the code a new record takes on the other side is named.
        a.ok("entita_aggiorna", {"tabella": "hazard", "id": self.base["hazard"], "dati": {"hazard_id": "HZ050"}})
        made = b.ok("entita_crea", {"tabella": "hazard", "dati": {"hazard_id": "HZ050", "title": "Da B",
                                                                  "severity": 2, "likelihood": 2}})["id"]
        for w in (a, b):
            w.ok("versione_salva", {"messaggio": "lavoro"})
        a.ok("sync_push")
        uids = sorted([a.ok("entita_leggi", {"tabella": "hazard", "id": self.base["hazard"]})["global_uid"],
                       b.ok("entita_leggi", {"tabella": "hazard", "id": made})["global_uid"]])
        self.assertEqual(shared(b.ok("sync_anteprima_pull")), {("hazard", "hazard_id", "HZ050"): uids})
        b.ok("sync_applica_pull", NO_ANSWERS)
        b.ok("sync_push")
        self.assertEqual(shared(a.ok("sync_anteprima_pull")), {("hazard", "hazard_id", "HZ050"): uids})
        a.ok("sync_applica_pull", NO_ANSWERS)
        # B renumbers its own: the code is left on one record, and nothing is named.
        b.ok("entita_aggiorna", {"tabella": "hazard", "id": made, "dati": {"hazard_id": "HZ051"}})
        b.ok("versione_salva", {"messaggio": "rinumerato"})
        b.ok("sync_push")
        self.assertNotIn("codiciCondivisi", a.ok("sync_anteprima_pull"))
        a.ok("sync_applica_pull", NO_ANSWERS)

    def local_id(self, w, table, made, owner):
        """The id on `w` of the record `owner` made (ids differ between workstations)."""
        owner_ws = self.vlm if owner == "a" else self.b
        uid = owner_ws.ok("entita_leggi", {"tabella": table, "id": made[owner][table]})["global_uid"]
        rows = w.ok("entita_elenco", {"tabella": table, "filtri": {"global_uid": uid}})
        self.assertEqual(len(rows), 1, (table, owner))
        return rows[0]["id"]


if __name__ == "__main__":
    unittest.main()
