"""A misspelt member of a command's record argument is refused, as a misspelt argument key is,
before the command does anything: through the real command driver, over every command whose
record arguments declare their members, and over those whose members are a table's columns."""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, dump  # noqa: E402

CONTRACT = os.path.join(os.path.dirname(__file__), "..", "..", "..", "ui", "src", "comandi.gen.json")

# Command, arguments holding one misspelt member, the argument and the member refused.
RECORDS = [
    ("excel_esporta", {"tipo": "sif", "params": {"sfi": 1}, "lingua": "en", "percorso": "{dir}/x.xlsx"},
     "params", "sfi"),
    ("documento_crea", {"dati": {"documento": {"title": "T"}, "sfi": [1]}}, "dati", "sfi"),
    ("documento_aggiorna", {"id": 1, "dati": {"documneto": {"title": "T"}}}, "dati", "documneto"),
    ("sync_applica_pull", {"risoluzioni": [{"entity": "hazard", "entityGlobalUid": "u", "lato": "mio",
                                            "campoo": "title"}], "escludi": []}, "risoluzioni", "campoo"),
    ("sync_applica_pull", {"risoluzioni": [], "escludi": [{"entity": "hazard", "entityGlobalUid": "u", "id": 1}]},
     "escludi", "id"),
    ("progetto_crea", {"percorso": "{dir}/altro", "dati": {"name": "X", "projectcode": "P"}}, "dati", "projectcode"),
    ("utente_crea", {"dati": {"uid": "u", "nome": "N", "emial": "e"}, "password": "p"}, "dati", "emial"),
    ("utente_aggiorna", {"id": 1, "dati": {"ruolo": ["amministratore"]}}, "dati", "ruolo"),
    ("libreria_elenco", {"filtro": {"ricerca": "x", "soloSemplice": True}}, "filtro", "soloSemplice"),
    ("sif_verifica_aggiorna", {"id": 1, "dati": {"assumption": "x"}}, "dati", "assumption"),
    ("sif_verifica_approva", {"id": 1, "dati": {"limitation": "x"}}, "dati", "limitation"),
    ("docmd_salva", {"tipo": "fsmp", "dati": {"titolo": "T", "content": "x"}}, "dati", "content"),
    ("esercizio_statistiche", {"filtro": {"sifId": 1, "da": "2026-01-01"}}, "filtro", "da"),
    ("programma_transizione", {"id": 1, "azione": "verify", "dati": {"nota": "x"}}, "dati", "nota"),
    ("quorvan_importa", {"percorso": "{dir}/a.json", "destinazione": "{dir}/b", "opzioni": {"documenti": True}},
     "opzioni", "documenti"),
    ("report_componi", {"selezione": {"sezioni": [], "opzione": {}}}, "selezione", "opzione"),
    ("report_salva", {"selezione": {"sezione": []}, "percorso": "{dir}/r.pdf"}, "selezione", "sezione"),
]


def fill(value, folder):
    return json.loads(json.dumps(value).replace("{dir}", folder))


class RecordMembers(CaseWithFolder):
    def test_every_declared_record_refuses_a_member_it_does_not_declare(self):
        project = self.new_project()
        self.vlm.ok("entita_crea", {"tabella": "sif", "dati": {"sif_id": "SIF001", "title": "T", "sil_target": 1}})
        with open(CONTRACT, encoding="utf-8") as f:
            members = json.load(f)["membri"]
        # The table covers every command whose record arguments declare their members.
        self.assertEqual(sorted(members), sorted({c for c, _, _, _ in RECORDS}))
        before = dump(project)
        for command, args, key, member in RECORDS:
            with self.subTest(command=command, key=key):
                expected = ", ".join(f"`{m}`" for m in members[command][key])
                self.assertEqual(self.vlm.err(command, fill(args, self.dir)),
                                 f"invalid args `{key}` for command `{command}`: unknown field `{member}`, "
                                 f"expected one of {expected}")
        self.assertEqual(dump(project), before)
        self.assertEqual(sorted(os.listdir(self.dir)), ["config", "impianto.velmaro"])

        # Spelt right, the same export takes the one SIF asked for; unknown top-level keys
        # stay ignored.
        self.vlm.ok("entita_crea", {"tabella": "sif", "dati": {"sif_id": "SIF002", "title": "U", "sil_target": 1}})
        sif = self.vlm.ok("entita_elenco", {"tabella": "sif"})[0]["id"]
        self.assertIsNone(self.vlm.ok("excel_esporta", {"tipo": "sif", "params": {"sif": sif}, "lingua": "en",
                                                        "percorso": self.path("one.xlsx"), "extra": 1}))
        try:
            import openpyxl
        except ImportError:  # the system's package, when another interpreter runs the tests
            sys.path.append("/usr/lib/python3/dist-packages")
            import openpyxl
        self.assertEqual(openpyxl.load_workbook(self.path("one.xlsx")).sheetnames, ["SIF List", "SIF001"])

    def test_records_of_table_columns_refuse_an_unknown_column(self):
        project = self.new_project()
        self.vlm.ok("libreria_scegli", {"percorso": self.path("libreria.vlmlib")})
        device = self.vlm.ok("libreria_crea", {"dati": {"manufacturer": "Acme", "model": "PT-1",
                                                        "device_type": "input", "sil_capable": 2}})["id"]
        matrix = self.vlm.ok("entita_crea", {"tabella": "ce_matrix", "dati": {"matrix_id": "CE-01"}})["id"]
        sif = self.vlm.ok("entita_crea", {"tabella": "sif", "dati": {"sif_id": "SIF001", "title": "T", "sil_target": 1}})["id"]
        before = dump(project)
        cases = [
            ("entita_crea", {"tabella": "hazard", "dati": {"hazard_id": "HZ1", "titel": "x"}}),
            ("entita_aggiorna", {"tabella": "sif", "id": sif, "dati": {"titel": "x"}}),
            ("sif_da_matrice", {"ceMatrixId": matrix, "dati": {"titel": "x"}}),
            ("srs_crea_da_sif", {"sifId": sif, "dati": {"titel": "x"}}),
            ("libreria_crea", {"dati": {"manufacturer": "Acme", "model": "X", "modle": "x"}}),
            ("libreria_aggiorna", {"id": device, "dati": {"modle": "x"}}),
        ]
        for command, args in cases:
            with self.subTest(command=command):
                error = self.vlm.err(command, args)
                self.assertEqual(error.get("key") if isinstance(error, dict) else error, "db.unknown_field", error)
        self.assertEqual(dump(project), before)


if __name__ == "__main__":
    unittest.main()
