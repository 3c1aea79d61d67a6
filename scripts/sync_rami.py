#!/usr/bin/env python3
"""The branches of libs/sync that no test took both ways, from a coverage build.

`make sync-rami` builds libs/sync with coverage in a folder of its own (CMake option
VLM_COPERTURA_SYNC), runs the tests there, then:
  python3 scripts/sync_rami.py build-cov [--riepilogo] [--tutti]
One line per source line holding a branch: file:line, "never reached" or "one way only", and
the line's text. --riepilogo first prints, per file, the lines with branches, how many were
taken both ways, one way only, never reached. Branches of exceptions are left out; lines of
VLM_PROVA / VLM_ASSEGNA (the passing on of an error), and lines that hold no decision (a
scope's end, where the compiler adds branches of its own), are left out unless --tutti."""
import collections
import glob
import json
import os
import re
import subprocess
import sys

build = sys.argv[1]
tutti = "--tutti" in sys.argv
riepilogo = "--riepilogo" in sys.argv
radice = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
objdir = os.path.join(build, "libs/sync/CMakeFiles/vlm_sync.dir/src")
DECISIONE = re.compile(r"\b(if|while|for|switch|case)\b|\?|&&|\|\||std::(any|all|none)_of|find_if|count_if")
righe = {}  # (file, line) -> (state, text)
for gcda in sorted(glob.glob(objdir + "/*.gcda")):
    r = subprocess.run(["gcov", "--json-format", "--stdout", "-b", os.path.basename(gcda)], capture_output=True,
                       text=True, cwd=objdir)
    for doc in r.stdout.splitlines():
        if not doc.strip():
            continue
        for f in json.loads(doc)["files"]:
            if "/libs/sync/src/" not in f["file"]:
                continue
            src = open(f["file"], encoding="utf-8").read().splitlines()
            nome = os.path.relpath(f["file"], radice)
            for ln in f["lines"]:
                br = [b for b in ln.get("branches", []) if not b["throw"]]
                if len(br) < 2:
                    continue
                testo = src[ln["line_number"] - 1].strip()
                if not tutti and re.search(r"VLM_PROVA|VLM_ASSEGNA", testo):
                    continue
                # Branches the compiler adds (a scope's end, a container's growth) are no
                # decision of the code: a line counts where it holds one.
                if not tutti and not DECISIONE.search(testo):
                    continue
                if ln["count"] == 0:
                    stato = "never reached"
                elif all(b["count"] > 0 for b in br):
                    stato = "both ways"
                else:
                    stato = "one way only"
                chiave = (nome, ln["line_number"])
                # A line of a header or template may come from several objects: its best reading.
                ordine = ["never reached", "one way only", "both ways"]
                if chiave not in righe or ordine.index(stato) > ordine.index(righe[chiave][0]):
                    righe[chiave] = (stato, testo)
if not righe:
    sys.exit(f"no coverage data under {objdir}: build with -DVLM_COPERTURA_SYNC=ON and run the tests")
if riepilogo:
    conti = collections.defaultdict(collections.Counter)
    for (nome, _), (stato, _) in righe.items():
        conti[nome][stato] += 1
    totale = collections.Counter()
    print(f"{'file':40} {'lines':>6} {'both':>6} {'one way':>8} {'never':>6}")
    for nome in sorted(conti):
        c = conti[nome]
        totale.update(c)
        print(f"{os.path.basename(nome):40} {sum(c.values()):6} {c['both ways']:6} {c['one way only']:8} "
              f"{c['never reached']:6}")
    print(f"{'all':40} {sum(totale.values()):6} {totale['both ways']:6} {totale['one way only']:8} "
          f"{totale['never reached']:6}")
    print()
for (nome, riga), (stato, testo) in sorted(righe.items()):
    if stato != "both ways":
        print(f"{nome}:{riga}\t{stato}\t{testo}")
