"""The Excel export through the real command driver: each register's workbook written to a file and
read back with openpyxl, the failures that leave an existing file as it was, and a project left unchanged."""
import os
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder, VlmCmd, dump  # noqa: E402

try:
    import openpyxl
except ImportError:  # the system's package, when another interpreter runs the tests
    sys.path.append("/usr/lib/python3/dist-packages")
    import openpyxl

TYPES = ["hazards", "ce", "sif", "srs", "documents", "proof_tests", "operations", "cybersecurity",
         "application_programs", "audits"]
# openpyxl reads a width with the padding the writer adds to the characters asked for.
PADDING = 0.7109375


def width(ws, column):
    return round(ws.column_dimensions[column].width - PADDING, 4)


def rows(ws):
    return [list(r) for r in ws.iter_rows(values_only=True)]


class Excel(CaseWithFolder):
    def setUp(self):
        super().setUp()
        self.vlm.close()
        self.vlm = VlmCmd(self.config, env={"TZ": "Europe/Rome"})

    def create(self, table, data):
        return self.vlm.ok("entita_crea", {"tabella": table, "dati": data})["id"]

    def export(self, tipo, params=None, lingua="en", name="out.xlsx"):
        path = self.path(name)
        args = {"tipo": tipo, "lingua": lingua, "percorso": path}
        if params is not None:
            args["params"] = params
        self.assertIsNone(self.vlm.ok("excel_esporta", args))
        return openpyxl.load_workbook(path)

    def copy_row(self, project, table, row_id, changes):
        """A copy of a row written straight into the file, for what the program's rules refuse."""
        db = sqlite3.connect(project)
        try:
            columns = [c[1] for c in db.execute(f"PRAGMA table_info({table})") if c[1] != "id"]
            values = [f"'{changes[c]}'" if c in changes else c for c in columns]
            db.execute(f"INSERT INTO {table} ({', '.join(columns)}) SELECT {', '.join(values)} FROM {table} "
                       f"WHERE id = {row_id}")
            db.commit()
        finally:
            db.close()

    def test_errors_leave_files_and_project_unchanged(self):
        v = self.vlm
        for tipo in TYPES + ["Hazards", "x"]:
            self.assertEqual(v.err("excel_esporta", {"tipo": tipo, "lingua": "en", "percorso": self.path("a.xlsx")}),
                             {"key": "project.none_open"})
        project = self.new_project()
        for code in ("HZ001", "HZ002"):
            self.create("hazard", {"hazard_id": code, "title": "Overpressure", "severity": 4, "likelihood": 2})
        before = dump(project)

        keep = self.path("keep.xlsx")
        with open(keep, "wb") as f:
            f.write(b"old bytes")
        for tipo, params, error in (
                ("Hazards", None, {"key": "excel.unknown_export", "params": {"type": "Hazards"}}),
                ("hazard", None, {"key": "excel.unknown_export", "params": {"type": "hazard"}}),
                ("hazards", {"hazard": 999}, {"key": "db.not_found", "params": {"entity": "hazard", "id": 999}})):
            args = {"tipo": tipo, "lingua": "en", "percorso": keep}
            if params is not None:
                args["params"] = params
            self.assertEqual(v.err("excel_esporta", args), error)
            with open(keep, "rb") as f:
                self.assertEqual(f.read(), b"old bytes")
            self.assertEqual(sorted(os.listdir(self.dir)), ["config", "impianto.velmaro", "keep.xlsx"])
        missing = v.err("excel_esporta", {"tipo": "hazards", "lingua": "en",
                                          "percorso": self.path("nowhere/out.xlsx")})
        self.assertEqual(missing["key"], "io.error")

        # Only an integer selects a row; keys that the type does not read are ignored.
        for params in ({"hazard": "5"}, {"hazard": None}, {"matrix": 1}, None):
            self.assertEqual(self.export("hazards", params, name="keep.xlsx").sheetnames,
                             ["Hazard List", "HZ001", "HZ002"])
        self.assertEqual(self.export("hazards", {"hazard": 2}).sheetnames, ["Hazard List", "HZ002"])
        for lingua, header in (("IT", "Titolo del pericolo"), ("it", "Titolo del pericolo"), ("de", "Title"),
                               ("", "Title")):
            self.assertEqual(self.export("hazards", None, lingua)["Hazard List"]["B1"].value, header, lingua)
        self.assertEqual(dump(project), before)

    def test_an_empty_project_gives_every_workbook(self):
        project = self.new_project()
        before = dump(project)
        sheets = {
            "hazards": ["Hazard List"], "ce": ["C&E Grid"], "sif": ["SIF List"], "srs": ["SRS List"],
            "documents": ["Documents"], "proof_tests": ["Proof Tests"],
            "operations": ["Demands and trips", "Bypasses", "Detected failures", "Statistics", "Failures by device"],
            "cybersecurity": ["Zones and conduits", "Risks"],
            "application_programs": ["Application program register"],
            "audits": ["Functional safety management au"]}
        for tipo in TYPES:
            book = self.export(tipo)
            self.assertEqual(book.sheetnames, sheets[tipo], tipo)
            if tipo != "ce":
                for ws in book.worksheets:
                    self.assertEqual(ws.max_row, 1, (tipo, ws.title))
        self.assertEqual(self.export("audits", lingua="it").sheetnames, ["Registro degli audit della gest"])

        ws = self.export("documents")["Documents"]
        self.assertEqual(ws.dimensions, "A1:J1")
        self.assertEqual(ws.row_dimensions[1].height, 40)
        self.assertEqual(ws.freeze_panes, "A2")
        self.assertEqual(ws.auto_filter.ref, "A1:J1")
        self.assertEqual([width(ws, c) for c in "ABCDEFGHIJ"], [22, 40, 16, 12, 10, 14, 12, 12, 12, 30])
        self.assertEqual([c.value for c in ws[1]][:3], ["Document number", "Title", "Document type"])
        for cell in ws[1]:
            self.assertTrue(cell.font.b)
            self.assertEqual((cell.font.name, cell.font.sz, cell.font.color.rgb), ("Calibri", 11, "FFFFFFFF"))
            self.assertEqual((cell.fill.fill_type, cell.fill.fgColor.rgb), ("solid", "FF1A3A5C"))
            self.assertEqual((cell.alignment.horizontal, cell.alignment.vertical, cell.alignment.wrap_text),
                             ("center", "center", True))
            for side in (cell.border.left, cell.border.right, cell.border.top, cell.border.bottom):
                self.assertEqual((side.style, side.color.rgb), ("thin", "FFB0BEC5"))
        self.assertEqual(dump(project), before)

    def test_hazard_list_and_record_sheets(self):
        project = self.new_project()
        category = self.create("hazard_category", {"name": "Process"})
        hazard = self.create("hazard", {"hazard_id": "HZ001", "title": "=1+1", "severity": 4, "likelihood": 2,
                                        "category_id": category, "description": "+SUM(A1)",
                                        "location": "Bad \x01 char"})
        self.create("ce_matrix", {"matrix_id": "CE-01", "hazard_id": hazard, "sil_target": 2,
                                  "cause_description": "High pressure"})
        before = dump(project)
        book = self.export("hazards")
        self.assertEqual(book.sheetnames, ["Hazard List", "HZ001"])
        ws = book["Hazard List"]
        self.assertEqual(ws.auto_filter.ref, "A1:O2")
        row = [c.value for c in ws[2]]
        self.assertEqual(row[:6], ["HZ001", "=1+1", "Process", "Bad \ufffd char", "4 – Major",
                                   "2 – Rare (1-10/year)"])
        self.assertEqual(ws["B2"].data_type, "s")
        self.assertIsNone(ws["J2"].value)  # nobody reviewed it

        ws = book["HZ001"]
        self.assertEqual((width(ws, "A"), width(ws, "B")), (32, 18))
        self.assertEqual((ws.column_dimensions["B"].min, ws.column_dimensions["B"].max), (2, 8))
        self.assertIn("A1:H1", [str(r) for r in ws.merged_cells.ranges])
        self.assertEqual(ws.row_dimensions[1].height, 32)
        self.assertIsNone(ws.freeze_panes)
        cells = rows(ws)
        self.assertEqual(cells[0][0], "HZ001 — =1+1")
        self.assertEqual(cells[1], [None] * 8)
        self.assertEqual(cells[2][:2], ["Hazard ID", "HZ001"])
        labels = [r[0] for r in cells]
        self.assertNotIn("Approval date", labels)  # an empty value takes no row
        self.assertIn("Description", labels)
        self.assertEqual(ws.cell(labels.index("Description") + 1, 2).value, "+SUM(A1)")
        section = labels.index("Related C&E matrices")
        self.assertIsNone(cells[section - 1][0])
        self.assertEqual(cells[section + 1][:2], ["Matrix code", "Revision"])
        self.assertEqual(cells[section + 2][0], "CE-01")
        label = ws["A3"]
        self.assertTrue(label.font.b)
        self.assertEqual((label.fill.fgColor.rgb, label.alignment.horizontal), ("FFF5F7FA", "right"))
        self.assertEqual(dump(project), before)

    def test_cause_and_effect_grid(self):
        project = self.new_project()
        first = self.create("ce_matrix", {"matrix_id": "CE-01", "sil_target": 2, "cause_description": "High P"})
        second = self.create("ce_matrix", {"matrix_id": "CE-02", "sil_target": 1, "cause_description": "Low L"})
        self.create("ce_io", {"matrix_id": first, "io_type": "input", "tag_number": "PT-1"})
        self.create("ce_io", {"matrix_id": first, "io_type": "output", "tag_number": "XV-1"})
        self.create("ce_io", {"matrix_id": second, "io_type": "output", "tag_number": "XV-2"})
        before = dump(project)
        book = self.export("ce")
        self.assertEqual(book.sheetnames, ["C&E Grid", "CE-01", "CE-02"])
        ws = book["C&E Grid"]
        merged = {str(r) for r in ws.merged_cells.ranges}
        self.assertEqual(merged, {f"{c}1:{c}3" for c in "ABCDEFGHIJ"})
        self.assertEqual(ws.freeze_panes, "K4")
        self.assertIsNone(ws.auto_filter.ref)
        self.assertEqual([width(ws, c) for c in "ABCDEFG"], [14, 14, 14, 14, 30, 14, 30])
        self.assertEqual((ws["K1"].value, ws["L1"].value), ("XV-1", "XV-2"))
        self.assertEqual(ws["K2"].fill.fgColor.rgb, "FF2E5F8A")
        self.assertEqual(ws["A4"].value, "CE-01")
        mark = ws["K4"]
        self.assertEqual((mark.value, mark.data_type), (2, "n"))
        self.assertTrue(mark.font.b)
        self.assertEqual((mark.font.color.rgb, mark.fill.fgColor.rgb, mark.alignment.horizontal),
                         ("FF7D4E00", "FFFFF3CD", "center"))
        self.assertIsNone(ws["L4"].value)  # no mark is an empty cell, not 0
        self.assertEqual((ws["L5"].value, ws["K5"].value), (1, None))

        ws = book["CE-02"]
        cells = rows(ws)
        self.assertEqual(cells[0][0], "Cause & Effect matrix CE-02")
        labels = [r[0] for r in cells]
        inputs, outputs = labels.index("Inputs"), labels.index("Outputs")
        self.assertEqual(outputs, inputs + 3)  # title and header only
        self.assertEqual(cells[outputs + 2][0], "XV-2")

        book = self.export("ce", {"matrix": second})
        self.assertEqual(book.sheetnames, ["C&E Grid", "CE-02"])
        self.assertEqual(book["C&E Grid"].max_row, 4)
        self.assertEqual(dump(project), before)

    def test_sif_workbook_with_a_fresh_calculation(self):
        project = self.new_project()
        sif = self.create("sif", {"sif_id": "SIF001", "title": "Trip", "sil_target": 2, "demand_mode": "low"})
        device = self.create("device", {"device_type": "input", "manufacturer": "Acme", "model": "PT-1",
                                        "sil_capable": 2, "lambda_du": 100, "test_interval": 12, "sff_hft0": 0.3})
        self.create("sif_device", {"sif_id": sif, "device_id": device, "subsystem": "input",
                                   "tag_numbers": "PT-1"})
        high = self.create("sif", {"sif_id": "SIF002", "title": "High", "sil_target": 1, "demand_mode": "high"})
        device = self.create("device", {"device_type": "output", "manufacturer": "Acme", "model": "XV-1",
                                        "sil_capable": 2, "lambda_du": 100, "test_interval": 12})
        self.create("sif_device", {"sif_id": high, "device_id": device, "subsystem": "output"})
        self.vlm.ok("progetto_chiudi")
        self.copy_row(project, "sif", high, {"global_uid": "0190aaaa-0000-7000-8000-000000000001",
                                             "sif_id": "SIF001"})
        self.vlm.ok("progetto_apri", {"percorso": project})
        self.vlm.ok("accedi", {"uid": "admin", "password": "tuvel"})
        before = dump(project)

        book = self.export("sif")
        # The register's order is by code.
        self.assertEqual(book.sheetnames, ["SIF List", "SIF001", "SIF001(2)", "SIF002"])
        ws = book["SIF List"]
        self.assertEqual(ws.max_row, 4)
        labels = [r[0] for r in rows(book["SIF001"])]
        cells = {r[0]: r[1] for r in rows(book["SIF001"])}
        # Only a transmitter: an incomplete SIF, with no figure or SIL of its own.
        self.assertEqual(cells["SIL by architecture (current data)"], "Incomplete")
        self.assertEqual(cells["PFDavg (current data)"], "—")
        self.assertIn("Architecture and calculation", labels)
        self.assertIn("Device", labels)
        self.assertNotIn("PFH total", labels)
        # A high-demand SIF without PFH data: the column lines only, no sections.
        labels = [r[0] for r in rows(book["SIF002"])]
        self.assertIn("Demand mode", labels)
        self.assertNotIn("Architecture and calculation", labels)
        self.assertNotIn("SIL by architecture (current data)", labels)

        italian = self.export("sif", lingua="it")
        cells = {r[0]: r[1] for r in rows(italian["SIF001"])}
        self.assertIn("Incompleta", cells.values())

        book = self.export("sif", {"sif": sif})
        self.assertEqual(book.sheetnames, ["SIF List", "SIF001"])
        self.assertEqual(book["SIF List"].max_row, 2)
        self.assertEqual(dump(project), before)

    def test_srs_sheet_names_differ_beyond_letter_case(self):
        project = self.new_project()
        for n, number in enumerate(["SRS-1", "srs-1", "'A"]):
            sif = self.create("sif", {"sif_id": f"SIF00{n + 1}", "title": "Trip", "sil_target": 2})
            self.create("srs", {"sif_id": sif, "document_number": number, "title": "Spec", "sil_requirement": 2,
                                "pfd_target": 0.005, "response_time_requirement": 2.0, "proof_test_interval": 12})
        before = dump(project)
        book = self.export("srs")
        self.assertEqual(book.sheetnames, ["SRS List", "_A", "SRS-1", "srs-1(2)"])
        self.assertEqual([c.value for c in book["SRS List"]["D"]][1:], ["SIF003", "SIF001", "SIF002"])
        self.assertEqual(rows(book["_A"])[0][0], "'A — Spec")
        self.assertEqual(dump(project), before)

    def test_long_texts_in_record_sheets_and_srs_people(self):
        project = self.new_project()
        sif = self.create("sif", {"sif_id": "SIF001", "title": "Trip", "sil_target": 2})
        srs = self.create("srs", {"sif_id": sif, "document_number": "SRS-1", "title": "Trip", "sil_requirement": 2,
                                  "pfd_target": 0.005, "response_time_requirement": 2.0, "proof_test_interval": 12})
        matrix = self.create("ce_matrix", {"matrix_id": "CE-01", "sil_target": 2})
        # The longest text a cell holds is written whole; one character more fails the export
        # and leaves the old file as it was, in the merged value range of a record sheet too.
        keep = self.path("keep.xlsx")
        for tipo, table, row, column in (("srs", "srs", srs, "process_description"),
                                         ("ce", "ce_matrix", matrix, "maintenance_requirements")):
            self.vlm.ok("entita_aggiorna", {"tabella": table, "id": row, "dati": {column: "x" * 32767}})
            ws = self.export(tipo).worksheets[1]
            values = [r[1] for r in rows(ws) if r[1] and len(str(r[1])) >= 32767]
            self.assertEqual(values, ["x" * 32767], tipo)
            self.vlm.ok("entita_aggiorna", {"tabella": table, "id": row, "dati": {column: "y" * 32768}})
            with open(keep, "wb") as f:
                f.write(b"old bytes")
            self.assertEqual(self.vlm.err("excel_esporta", {"tipo": tipo, "lingua": "en", "percorso": keep})["key"],
                             "excel.failed", tipo)
            with open(keep, "rb") as f:
                self.assertEqual(f.read(), b"old bytes")
            self.vlm.ok("entita_aggiorna", {"tabella": table, "id": row, "dati": {column: ""}})

        # The people of the workflow by name, never by row id.
        db = sqlite3.connect(project)
        try:
            admin, name = db.execute("SELECT id, display_name FROM user_profile WHERE user_uid = 'admin'").fetchone()
            db.execute("UPDATE srs SET reviewed_by = ?1, approved_by = ?1, implemented_by = 999", (admin,))
            db.commit()
        finally:
            db.close()
        cells = {r[0]: r[1] for r in rows(self.export("srs")["SRS-1"]) if r[0]}
        self.assertEqual((cells["Reviewed by"], cells["Approved by"]), (name, name))
        self.assertNotIn("Implemented by", cells)  # a user that does not exist shows no line

    def test_cybersecurity_operations_and_programs(self):
        project = self.new_project()
        zone = self.create("cyber_zone", {"code": "Z1", "name": "Control", "kind": "zone", "includes_sis": 1})
        risk = self.create("cyber_risk", {"risk_number": "R-1", "zone_id": zone, "threat": "Malware",
                                          "likelihood": 3, "severity": 4, "residual_severity": 2})
        stored = self.vlm.ok("entita_leggi", {"tabella": "cyber_risk", "id": risk})["risk_level"]
        labels = {"low": ("Low", "Basso"), "medium": ("Medium", "Medio"), "high": ("High", "Alto"),
                  "very_high": ("Very High", "Molto Alto")}[stored]
        sif = self.create("sif", {"sif_id": "SIF001", "title": "Trip", "sil_target": 2})
        other = self.create("sif", {"sif_id": "SIF002", "title": "Other", "sil_target": 1})
        self.create("sif_demand", {"sif_id": sif, "event_date": "2025-01-31", "event_type": "real_demand",
                                   "outcome": "success"})
        self.create("sif_demand", {"sif_id": other, "event_date": "2025-02-01", "event_type": "real_demand",
                                   "outcome": "success"})
        program = self.create("application_program", {"code": "AP1", "name": "Logic", "version": "1.0"})
        self.create("application_program_sif", {"application_program_id": program, "sif_id": other})
        self.create("application_program_sif", {"application_program_id": program, "sif_id": sif})
        before = dump(project)

        # The labels of the hazard risk levels.
        for lingua, level, yes in (("en", labels[0], "Yes"), ("it", labels[1], "Sì")):
            book = self.export("cybersecurity", lingua=lingua)
            zones, risks = book.worksheets
            self.assertEqual(zones["D2"].value, yes)
            header = [c.value for c in risks[1]]
            row = dict(zip(range(len(header)), [c.value for c in risks[2]]))
            self.assertEqual((row[1], row[7], row[8], row[9]), ("Z1", "3", "4", level))
            self.assertIsNone(row[11])  # no residual likelihood: empty, never 0
            self.assertEqual(risks["L2"].data_type, "n")

        book = self.export("operations", {"sif": sif})
        self.assertEqual(len(book.sheetnames), 5)
        demands = book.worksheets[0]
        self.assertEqual([c.value for c in demands["A"]][1:], ["SIF001"])
        self.assertEqual(demands["B2"].value, "2025-01-31")
        statistics = book.worksheets[3]
        self.assertEqual(statistics.max_row, 2)
        self.assertEqual((statistics["A2"].value, statistics["F2"].value), ("SIF001", "1"))
        self.assertEqual(statistics["J1"].value + "", "SRS demand rate (1/yr)")
        self.assertEqual(statistics["K1"].value, "Demand rate (1/yr) > SRS")
        self.assertTrue(statistics["D2"].value.endswith(" → " + statistics["D2"].value[-10:]))
        self.assertEqual(self.export("operations", {"sif": sif}, lingua="it").worksheets[0]["B2"].value,
                         "31/01/2025")

        book = self.export("application_programs")
        self.assertEqual(book.sheetnames, ["Application program register", "AP1 1.0"])
        self.assertEqual(book.worksheets[0]["O2"].value, "SIF001, SIF002")
        cells = rows(book["AP1 1.0"])
        self.assertEqual(cells[0][0], "AP1 1.0 — Logic")
        self.assertEqual([r[0] for r in cells[-2:]], ["SIF001", "SIF002"])
        self.assertEqual(dump(project), before)


if __name__ == "__main__":
    unittest.main()
