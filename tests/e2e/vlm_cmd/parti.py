"""Runs one share of a test file's cases: `parti.py FILE`, with VLM_E2E_PARTE="k/n".

The file's test methods, in order of their names, are dealt out in turn: the k-th share
takes every n-th one from the k-th. A file whose cases are the turns of a loop in one
method says so with CASI_DIVISI = True and takes its own share (driver.in_parte): its
methods then all run."""
import importlib.util
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import parte  # noqa: E402


def casi(suite):
    for t in suite:
        if isinstance(t, unittest.TestSuite):
            yield from casi(t)
        else:
            yield t


def main():
    percorso = os.path.abspath(sys.argv[1])
    nome = os.path.splitext(os.path.basename(percorso))[0]
    origine = importlib.util.spec_from_file_location(nome, percorso)
    modulo = importlib.util.module_from_spec(origine)
    sys.modules[nome] = modulo
    origine.loader.exec_module(modulo)
    tutti = sorted(casi(unittest.defaultTestLoader.loadTestsFromModule(modulo)), key=lambda t: t.id())
    k, n = parte()
    scelti = tutti if getattr(modulo, "CASI_DIVISI", False) else tutti[k::n]
    if not scelti:
        print(f"{nome}: no case in share {k} of {n}", file=sys.stderr)
        return 1
    esito = unittest.TextTestRunner(verbosity=2).run(unittest.TestSuite(scelti))
    return 0 if esito.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
