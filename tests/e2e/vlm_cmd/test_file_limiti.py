"""Files the program refuses through the real vlm-cmd: library and hub files with a damaged
header, files to store that lie in the kernel's views (/proc, /sys, /dev), and a library path
longer than the system takes."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import CaseWithFolder  # noqa: E402

PATH_MAX = os.pathconf("/", "PC_PATH_MAX")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def damage_header(path):
    """Sets byte 20 of the SQLite header (the reserved space of each page) to 255."""
    with open(path, "r+b") as f:
        f.seek(20)
        f.write(b"\xff")


class DamagedFiles(CaseWithFolder):
    def test_a_damaged_library_is_refused_as_damaged(self):
        v = self.vlm
        library = self.path("devices")
        v.ok("libreria_scegli", {"percorso": library})
        v.ok("libreria_crea", {"dati": {"device_type": "input", "manufacturer": "Acme", "model": "PT-1",
                                        "sil_capable": 2}})
        damage_header(library + ".vlmlib")
        before = read_bytes(library + ".vlmlib")
        self.assertEqual(v.err("libreria_scegli", {"percorso": library})["key"], "library.damaged")
        self.assertEqual(v.err("libreria_crea", {"dati": {"device_type": "input", "manufacturer": "Acme",
                                                          "model": "PT-2", "sil_capable": 2}})["key"],
                         "library.damaged")
        self.assertEqual(read_bytes(library + ".vlmlib"), before)

    def test_a_damaged_hub_refuses_a_push_as_a_damaged_hub(self):
        v = self.vlm
        self.new_project()
        v.ok("cambia_password", {"attuale": "tuvel", "nuova": "segreta"})
        v.ok("versione_salva", {"messaggio": "inizio"})
        v.ok("sync_pubblica", {"cartella": self.path("hub")})
        v.ok("entita_crea", {"tabella": "hazard_category", "dati": {"name": "C1"}})
        v.ok("versione_salva", {"messaggio": "C1"})
        damage_header(self.path("hub/hub.velmaro"))
        self.assertEqual(v.err("sync_push")["key"], "sync.hub_damaged")
        self.assertEqual(v.err("sync_clona", {"cartella": self.path("hub"), "destinazione": self.path("b")})["key"],
                         "sync.hub_damaged")
        self.assertFalse(os.path.exists(self.path("b.velmaro")))


class KernelFiles(CaseWithFolder):
    def test_files_of_the_kernels_views_are_not_stored_whatever_link_leads_there(self):
        v = self.vlm
        self.new_project()
        sif = v.ok("entita_crea", {"tabella": "sif", "dati": {"sif_id": "SIF001", "title": "Trip", "sil_target": 1}})
        srs = v.ok("srs_crea_da_sif", {"sifId": sif["id"]})["id"]
        targets = ["/proc/self/environ", "/proc/self/status", "/sys/kernel/uevent_seqnum", "/dev/zero", "/dev/null"]
        for i, target in enumerate(t for t in targets if os.path.exists(t)):
            link = self.path(f"link{i}.pdf")
            os.symlink(target, link)
            # A link to a link, too.
            chained = self.path(f"chained{i}.pdf")
            os.symlink(link, chained)
            for path in (link, chained):
                with self.subTest(path=path, target=target):
                    answer = v.err("srs_allegato_crea", {"srsId": srs, "percorso": path,
                                                         "dati": {"attachment_type": "drawing"}})
                    self.assertEqual(answer, {"key": "io.error", "params": {"detail": "not a regular file"}})
        self.assertEqual(v.ok("entita_elenco", {"tabella": "srs_attachment"}), [])
        # A regular file is stored.
        ordinary = self.path("drawing.pdf")
        with open(ordinary, "wb") as f:
            f.write(b"%PDF drawing")
        v.ok("srs_allegato_crea", {"srsId": srs, "percorso": ordinary, "dati": {"attachment_type": "drawing"}})


class Preferences(CaseWithFolder):
    def test_a_library_path_beyond_the_system_limit_is_refused(self):
        v = self.vlm
        before = v.ok("preferenze")
        for length in (PATH_MAX, 10 * 1024 * 1024):
            answer = v.err("imposta_preferenze", {"libreria": "/" + "a" * (length - 1)})
            self.assertEqual(answer, {"key": "io.path_too_long", "params": {"max": PATH_MAX - 1}})
            self.assertEqual(v.ok("preferenze"), before)
        longest = "/" + "a" * (PATH_MAX - 2)
        self.assertEqual(v.ok("imposta_preferenze", {"libreria": longest})["libreria"], longest)


if __name__ == "__main__":
    unittest.main()
