"""Hostile or unlucky input through the command driver: paths, filters, exports."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder  # noqa: E402


class Paths(CaseWithFolder):
    def test_a_path_holding_a_nul_character_is_refused_and_nothing_changes(self):
        v = self.vlm
        path = self.new_project()
        before = v.ok("sessione")
        for cmd, args in [
            ("progetto_crea", {"percorso": self.path("autorun.sh") + "\u0000/p", "dati": {"name": "N", "projectCode": "C"}}),
            ("progetto_apri", {"percorso": path + "\u0000"}),
            ("progetto_esporta_copia", {"percorso": self.path("copia\u0000")}),
            ("imposta_preferenze", {"libreria": self.path("lib\u0000.vlmlib")}),
        ]:
            answer = v.err(cmd, args)
            self.assertEqual(answer, f"invalid args `{'libreria' if cmd == 'imposta_preferenze' else 'percorso'}` "
                                     f"for command `{cmd}`: invalid value: a path with a NUL character, "
                                     "expected a file-system path", cmd)
        self.assertEqual(v.ok("sessione"), before)
        self.assertEqual(v.ok("preferenze")["libreria"], None)
        self.assertEqual(sorted(os.listdir(self.dir)), ["config", "impianto.velmaro"])
        # Every later command is answered as usual.
        self.assertEqual(v.ok("entita_elenco", {"tabella": "hazard"}), [])

    def test_create_never_takes_over_an_existing_file(self):
        v = self.vlm
        os.mkdir(self.path("d"))
        victim = self.path("d/victim.velmaro")
        open(victim, "wb").close()
        # "missing" does not exist: the system cannot resolve the path, whatever SQLite
        # would make of it by folding "..".
        answer = v.err("progetto_crea", {"percorso": self.path("d/missing/../victim"),
                                         "dati": {"name": "N", "projectCode": "C"}})
        self.assertEqual(answer["key"], "io.error")
        self.assertEqual(os.path.getsize(victim), 0)
        self.assertEqual(v.err("progetto_crea", {"percorso": self.path("d/victim"),
                                                 "dati": {"name": "N", "projectCode": "C"}}),
                         {"key": "project.file_exists", "params": {"path": victim}})
        self.assertEqual(os.path.getsize(victim), 0)
        # A link planted at the name is an existing entry too.
        os.symlink(self.path("d/elsewhere.velmaro"), self.path("d/link.velmaro"))
        self.assertEqual(v.err("progetto_crea", {"percorso": self.path("d/link"),
                                                 "dati": {"name": "N", "projectCode": "C"}})["key"],
                         "project.file_exists")
        self.assertFalse(os.path.exists(self.path("d/elsewhere.velmaro")))


class Secrets(CaseWithFolder):
    def test_the_sync_secret_cannot_be_tested_as_a_filter(self):
        self.new_project()
        for column in ("sync_secret", "password_hash"):
            self.assertEqual(self.vlm.err("entita_elenco", {"tabella": "project", "filtri": {column: "x"}}),
                             {"key": "db.unknown_field", "params": {"field": column}})
        self.assertEqual(len(self.vlm.ok("entita_elenco", {"tabella": "project", "filtri": {"name": "Impianto"}})), 1)


class DeviceValues(CaseWithFolder):
    def test_a_failure_rate_too_large_to_calculate_with_is_refused_by_name(self):
        self.new_project()
        device = {"device_type": "input", "manufacturer": "M", "model": "X", "sil_capable": 2}
        self.assertEqual(self.vlm.err("entita_crea", {"tabella": "device", "dati": dict(device, lambda_du=1e308)}),
                         {"key": "validation.number_overflow", "params": {"field": "lambda_du"}})
        self.assertEqual(self.vlm.ok("entita_elenco", {"tabella": "device"}), [])
        created = self.vlm.ok("entita_crea", {"tabella": "device", "dati": dict(device, lambda_du=10)})
        self.assertGreater(created["pfd_value"], 0)


class CopyExport(CaseWithFolder):
    def test_a_failed_copy_leaves_nothing_beside_the_target_and_names_the_chosen_path(self):
        self.new_project()
        target = self.path("fuori")
        os.mkdir(target)
        subprocess.run(["chattr", "+i", target], check=False)
        try:
            if os.geteuid() != 0:
                os.chmod(target, 0o555)
            answer = self.vlm.err("progetto_esporta_copia", {"percorso": os.path.join(target, "copia")})
            self.assertNotIn(".tmp", str(answer))
            self.assertEqual(os.listdir(target), [])
        finally:
            subprocess.run(["chattr", "-i", target], check=False)
            os.chmod(target, 0o755)
        self.assertIsNone(self.vlm.ok("progetto_esporta_copia", {"percorso": os.path.join(target, "copia")}))
        self.assertEqual(os.listdir(target), ["copia.velmaro"])


if __name__ == "__main__":
    unittest.main()
