#!/usr/bin/env python3
"""The branches of libs/sync that no test took both ways, from a coverage build.

Build with `--coverage` in a folder of its own (e.g. `bash scripts/configure.sh build-cov
-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=--coverage`), run the tests, then:
  python3 scripts/sync_rami.py build-cov
One line per source line: file:line, "never reached" or "one way only", and the line's text.
Branches of exceptions are left out; lines of VLM_PROVA / VLM_ASSEGNA (error propagation)
are left out unless --tutti."""
import glob, gzip, json, os, re, subprocess, sys
build = sys.argv[1]
tutti = "--tutti" in sys.argv
radice = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
objdir = os.path.join(build, "libs/sync/CMakeFiles/vlm_sync.dir/src")
out = []
for gcda in sorted(glob.glob(objdir + "/*.gcda")):
    r = subprocess.run(["gcov", "--json-format", "--stdout", "-b", os.path.basename(gcda)], capture_output=True, text=True, cwd=objdir)
    for doc in r.stdout.splitlines():
        if not doc.strip():
            continue
        j = json.loads(doc)
        for f in j["files"]:
            if "/libs/sync/src/" not in f["file"]:
                continue
            src = open(f["file"]).read().splitlines()
            for ln in f["lines"]:
                br = [b for b in ln.get("branches", []) if not b["throw"]]
                if len(br) < 2:
                    continue
                testo = src[ln["line_number"] - 1].strip()
                if ln["count"] == 0:
                    stato = "never reached"
                elif all(b["count"] > 0 for b in br):
                    continue
                else:
                    stato = "one way only"
                out.append((os.path.relpath(f["file"], radice), ln["line_number"], stato, testo))
seen = set()
for o in out:
    if o[:2] in seen or (not tutti and re.search(r"VLM_PROVA|VLM_ASSEGNA", o[3])):
        continue
    seen.add(o[:2])
    print(f"{o[0]}:{o[1]}\t{o[2]}\t{o[3]}")
