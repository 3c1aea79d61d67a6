#!/usr/bin/env python3
"""Planted faults in the rules of synchronisation, and whether the generated histories find them.

Each file scripts/mutanti/<name>.patch plants one fault (its first comment lines say which).
The sources as they stand are copied into <build>/sorgenti (only the files tracked by git);
each patch is applied there in turn, vlm-cmd and vlm-cmd-prova are built in <build>/build and
kept in <build>/bin/<name>, and the patch is taken back out. The unplanted programs are kept
in <build>/bin/originale. The checked-out code is never touched.

Then, for each planted fault, with the programs it built, the generator of
tests/e2e/vlm_cmd/test_sync_generativo.py runs only its generated part, never its named
cases: first the fixed seeds of `make test` (SEEDS), then a search on fresh seeds from
--seme for --durata seconds. Each stops at its first failure. A failing seed is run again
on the unplanted programs: a fault the unplanted build shows too is no finding of the plant.

Usage: sync_mutanti.py [--build DIR] [--durata S] [--seme N] [--paralleli N] [--generatore DIR] [name ...]
(--generatore runs another copy of the generator, e.g. an earlier one, to compare.)
Prints one line per planted fault and writes them to <build>/esiti.json."""
import argparse
import json
import os
import shutil
import subprocess
import sys
import time

RADICE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MUTANTI = os.path.join(RADICE, "scripts", "mutanti")
GENERATORE = os.path.join(RADICE, "tests", "e2e", "vlm_cmd")


def sorgenti_copia(dest):
    """The tracked files as they stand in the checkout; files whose bytes did not change keep
    their time, so the build redoes only what a patch touches."""
    os.makedirs(dest, exist_ok=True)
    nomi = subprocess.run(["git", "ls-files", "-z"], cwd=RADICE, check=True, capture_output=True).stdout
    for nome in filter(None, nomi.decode().split("\0")):
        origine, copia = os.path.join(RADICE, nome), os.path.join(dest, nome)
        if not os.path.isfile(origine):
            continue
        if os.path.exists(copia):
            with open(origine, "rb") as a, open(copia, "rb") as b:
                if a.read() == b.read():
                    continue
        os.makedirs(os.path.dirname(copia), exist_ok=True)
        shutil.copy2(origine, copia)


def compila(sorgenti, build, jobs):
    ambiente = dict(os.environ, CCACHE_BASEDIR=os.path.dirname(sorgenti), CCACHE_NOHASHDIR="1",
                    CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime")
    if not os.path.exists(os.path.join(build, "build.ninja")):
        lanciatore = ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache", "-DCMAKE_C_COMPILER_LAUNCHER=ccache"] \
            if shutil.which("ccache") else []
        subprocess.run(["cmake", "-S", sorgenti, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                        *lanciatore], check=True, env=ambiente, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "-j", str(jobs), "--target", "vlm-cmd", "vlm-cmd-prova"],
                   check=True, env=ambiente, stdout=subprocess.DEVNULL)


def programmi_prepara(cartella, nomi, jobs):
    """<cartella>/bin/<name>/ with vlm-cmd and vlm-cmd-prova of each planted fault, and of the
    unplanted sources ("originale")."""
    sorgenti, build = os.path.join(cartella, "sorgenti"), os.path.join(cartella, "build")
    sorgenti_copia(sorgenti)
    for nome in ["originale"] + nomi:
        patch = os.path.join(MUTANTI, nome + ".patch")
        if nome != "originale":
            subprocess.run(["patch", "-s", "-p1", "-i", patch], cwd=sorgenti, check=True)
        try:
            print(f"build {nome}", file=sys.stderr, flush=True)
            compila(sorgenti, build, jobs)
        finally:
            if nome != "originale":
                subprocess.run(["patch", "-s", "-R", "-p1", "-i", patch], cwd=sorgenti, check=True)
        dest = os.path.join(cartella, "bin", nome)
        os.makedirs(dest, exist_ok=True)
        for programma in ("vlm-cmd", "vlm-cmd-prova"):
            shutil.copy2(os.path.join(build, "bin", programma), os.path.join(dest, programma))


def programmi_usa(cartella, nome):
    os.environ["VLM_CMD"] = os.path.join(cartella, "bin", nome, "vlm-cmd")
    os.environ["VLM_CMD_PROVA"] = os.path.join(cartella, "bin", nome, "vlm-cmd-prova")


def corsa(cartella, nome, durata, seme, generatore):
    """The generated part of the generator on one planted fault: {fixed, search, ...}."""
    sys.path.insert(0, generatore)
    import test_sync_generativo as g
    programmi_usa(cartella, nome)
    esito = {"mutante": nome}
    fixture = g.Fixture(team=True)
    try:
        inizio = time.monotonic()
        esito["fissi"] = None
        for s, passi in g.SEEDS:
            f = fixture.run(g.generate(s, passi))
            if f is not None:
                esito["fissi"] = {"seme": s, "passi": passi, "tipo": f.kind, "dettaglio": f.detail[:300]}
                break
        esito["fissi_secondi"] = round(time.monotonic() - inizio)
        inizio, s = time.monotonic(), seme
        esito["ricerca"] = None
        while time.monotonic() < inizio + durata:
            f = fixture.run(g.generate(s, 60))
            if f is not None:
                esito["ricerca"] = {"seme": s, "passi": 60, "tipo": f.kind, "dettaglio": f.detail[:300]}
                break
            s += 1
        esito["ricerca_semi"] = [seme, s]
        esito["ricerca_secondi"] = round(time.monotonic() - inizio)
    finally:
        fixture.close()
    # The same seed on the unplanted programs: a failure there too is no finding of the plant.
    programmi_usa(cartella, "originale")
    fixture = g.Fixture(team=True)
    try:
        for parte in ("fissi", "ricerca"):
            trovato = esito[parte]
            if trovato:
                f = fixture.run(g.generate(trovato["seme"], trovato["passi"]))
                trovato["anche_senza"] = None if f is None else f.kind
    finally:
        fixture.close()
    return esito


def riga(e):
    def cella(x):
        if not x:
            return "-"
        extra = f" (also unplanted: {x['anche_senza']})" if x.get("anche_senza") else ""
        return f"seed {x['seme']}: {x['tipo']}{extra}"
    return (f"{e['mutante']:22} fixed seeds: {cella(e['fissi']):55} "
            f"search ({e['ricerca_secondi']} s, seeds {e['ricerca_semi'][0]}-{e['ricerca_semi'][1]}): "
            f"{cella(e['ricerca'])}")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", default="build-mutanti")
    p.add_argument("--durata", type=float, default=600)
    p.add_argument("--seme", type=int, default=5000)
    p.add_argument("--paralleli", type=int, default=1)
    p.add_argument("--jobs", type=int, default=os.cpu_count())
    p.add_argument("--solo-corse", action="store_true", help="use the programs built before")
    p.add_argument("--generatore", default=GENERATORE, help="the folder of test_sync_generativo.py to run")
    p.add_argument("--corsa", help=argparse.SUPPRESS)
    p.add_argument("nomi", nargs="*")
    a = p.parse_args()
    cartella = os.path.abspath(a.build)
    if a.corsa:
        print(json.dumps(corsa(cartella, a.corsa, a.durata, a.seme, os.path.abspath(a.generatore))))
        return
    nomi = a.nomi or sorted(f[:-6] for f in os.listdir(MUTANTI) if f.endswith(".patch"))
    if not a.solo_corse:
        programmi_prepara(cartella, nomi, a.jobs)
    esiti, attesa, in_corso = [], list(nomi), []
    while attesa or in_corso:
        while attesa and len(in_corso) < a.paralleli:
            nome = attesa.pop(0)
            in_corso.append(subprocess.Popen(
                [sys.executable, __file__, "--build", cartella, "--durata", str(a.durata), "--seme", str(a.seme),
                 "--generatore", a.generatore, "--corsa", nome], stdout=subprocess.PIPE, text=True))
        time.sleep(2)
        for proc in [x for x in in_corso if x.poll() is not None]:
            in_corso.remove(proc)
            uscita = proc.stdout.read().strip().splitlines()
            if proc.returncode != 0 or not uscita:
                print(f"a run failed: {proc.args[-1]}", file=sys.stderr)
                continue
            e = json.loads(uscita[-1])
            esiti.append(e)
            print(riga(e), flush=True)
    with open(os.path.join(cartella, "esiti.json"), "w", encoding="utf-8") as f:
        json.dump(sorted(esiti, key=lambda e: e["mutante"]), f, indent=1)


if __name__ == "__main__":
    main()
