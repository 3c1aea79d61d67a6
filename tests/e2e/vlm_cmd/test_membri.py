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

OPTIONS = "`titolo`, `sottotitolo`, `copertina`, `indice`, `filigrana`, `orizzontale`, `lingua`"
# Records nested one level further: command, arguments, the argument refused and the
# rejection's text after "invalid args `key` for command `command`: ".
NESTED = [
    ("report_salva", {"selezione": {"opzioni": {"titol": "T"}}, "percorso": "{dir}/r.pdf"}, "selezione",
     "opzioni: unknown field `titol`, expected one of " + OPTIONS),
    ("report_componi", {"selezione": {"sezioni": [{"id": "signatures"}], "opzioni": {"copertina": False,
                                                                                    "indce": False}}},
     "selezione", "opzioni: unknown field `indce`, expected one of " + OPTIONS),
    ("report_salva", {"selezione": {"sezioni": [{"id": "signatures", "parms": {}}]}, "percorso": "{dir}/r.pdf"},
     "selezione", "sezioni: unknown field `parms`, expected one of `id`, `params`"),
    ("report_salva", {"selezione": {"sezioni": [{"id": "hazards.detail", "params": {"hazrd": 1}}]},
                      "percorso": "{dir}/r.pdf"},
     "selezione", "sezioni: params: unknown field `hazrd`, expected one of `hazard`"),
    ("report_salva", {"selezione": {"sezioni": [{"id": "signatures", "params": {"hazard": 1}}]},
                      "percorso": "{dir}/r.pdf"},
     "selezione", "sezioni: params: unknown field `hazard`, there are no fields"),
    ("report_salva", {"selezione": {"sezioni": [{"id": "hazards.detail", "params": {"hazard": {"id": 1}}}]},
                      "percorso": "{dir}/r.pdf"},
     "selezione", "sezioni: params: hazard: invalid type: map, expected i64"),
    ("excel_esporta", {"tipo": "hazards", "params": {"hazard": {"id": 1}}, "lingua": "en", "percorso": "{dir}/x.xlsx"},
     "params", "hazard: invalid type: map, expected i64"),
    ("excel_esporta", {"tipo": "sif", "params": {"sif": [1]}, "lingua": "en", "percorso": "{dir}/x.xlsx"},
     "params", "sif: invalid type: sequence, expected i64"),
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

    def test_records_nested_in_an_argument_refuse_a_member_they_do_not_hold(self):
        project = self.new_project()
        before = dump(project)
        for command, args, key, text in NESTED:
            with self.subTest(command=command, text=text):
                self.assertEqual(self.vlm.err(command, fill(args, self.dir)),
                                 f"invalid args `{key}` for command `{command}`: {text}")
        self.assertEqual(dump(project), before)
        self.assertEqual(sorted(os.listdir(self.dir)), ["config", "impianto.velmaro"])
        # Spelt right, they are taken.
        self.assertIsNone(self.vlm.ok("report_salva", {"selezione": {
            "sezioni": [{"id": "hazards.detail", "params": {"hazard": None}}],
            "opzioni": {"copertina": False, "indice": False}}, "percorso": self.path("r.pdf")}))

    def test_records_of_table_columns_refuse_an_unknown_column(self):
        project = self.new_project()
        self.vlm.ok("libreria_scegli", {"percorso": self.path("libreria.vlmlib")})
        device = self.vlm.ok("libreria_crea", {"dati": {"manufacturer": "Acme", "model": "PT-1",
                                                        "device_type": "input", "sil_capable": 2}})["id"]
        matrix = self.vlm.ok("entita_crea", {"tabella": "ce_matrix", "dati": {"matrix_id": "CE-01"}})["id"]
        sif = self.vlm.ok("entita_crea", {"tabella": "sif", "dati": {"sif_id": "SIF001", "title": "T", "sil_target": 1}})["id"]
        srs = self.vlm.ok("srs_crea_da_sif", {"sifId": sif})["id"]
        document = self.vlm.ok("documento_crea", {"dati": {"documento": {"document_type": "procedure",
                                                                         "title": "P"}}})["id"]
        attachment = self.path("schema.txt")
        with open(attachment, "w") as f:
            f.write("loop")
        library_document = self.vlm.ok("libreria_documento_carica", {"deviceId": device, "percorso": attachment,
                                                                      "dati": {"title": "Loop"}})["id"]
        library = self.vlm.ok("libreria_documenti", {"deviceId": device})
        before = dump(project)
        cases = [
            ("entita_crea", {"tabella": "hazard", "dati": {"hazard_id": "HZ1", "titel": "x"}}),
            ("entita_aggiorna", {"tabella": "sif", "id": sif, "dati": {"titel": "x"}}),
            ("sif_da_matrice", {"ceMatrixId": matrix, "dati": {"titel": "x"}}),
            ("srs_crea_da_sif", {"sifId": sif, "dati": {"titel": "x"}}),
            ("libreria_crea", {"dati": {"manufacturer": "Acme", "model": "X", "modle": "x"}}),
            ("libreria_aggiorna", {"id": device, "dati": {"modle": "x"}}),
            ("libreria_documento_carica", {"deviceId": device, "percorso": attachment, "dati": {"titel": "x"}}),
            ("libreria_documento_aggiorna", {"id": library_document, "dati": {"titel": "x"}}),
            ("srs_allegato_crea", {"srsId": srs, "dati": {"titel": "x"}, "percorso": attachment}),
            ("documento_crea", {"dati": {"documento": {"document_type": "procedure", "title": "T", "titel": "x"}}}),
            ("documento_crea", {"dati": {"documento": {"document_type": "procedure", "title": "T"},
                                         "sottotipo": {"procedure_typ": "x"}}}),
            ("documento_aggiorna", {"id": document, "dati": {"documento": {"titel": "x"}}}),
            ("documento_aggiorna", {"id": document, "dati": {"sottotipo": {"procedure_typ": "x"}}}),
        ]
        for command, args in cases:
            with self.subTest(command=command):
                error = self.vlm.err(command, args)
                self.assertEqual(error.get("key") if isinstance(error, dict) else error, "db.unknown_field", error)
        self.assertEqual(dump(project), before)
        self.assertEqual(self.vlm.ok("libreria_documenti", {"deviceId": device}), library)


if __name__ == "__main__":
    unittest.main()
