#!/usr/bin/env bash
# clang-tidy (.clang-tidy) on the C++ sources of a configured build folder.
# Usage: tidy.sh <build folder> <jobs> <regular expression on the sources' paths>
# The build's compile_commands.json names g++'s precompiled headers, which clang cannot
# read: the commands are copied to <build>/tidy/ with each precompiled header replaced by
# a copy of its plain header (the same #include lines), so every file sees what it sees
# in the build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${2:-$(nproc)}
filtro=${3:-/(libs|apps|fuzz|bench)/}
python3 - "$build" <<'PY'
import json, os, pathlib, shlex, shutil, sys
build = pathlib.Path(sys.argv[1]).resolve()
out = build / "tidy"
out.mkdir(exist_ok=True)
voci = []
for e in json.loads((build / "compile_commands.json").read_text()):
    if not e["file"].endswith(".cpp"):
        continue  # the precompiled headers themselves
    a = shlex.split(e["command"]) if "command" in e else list(e["arguments"])
    nuovi = []
    i = 0
    while i < len(a):
        x = a[i]
        if x == "-include" and i + 1 < len(a) and a[i + 1].endswith("cmake_pch.hxx"):
            origine = pathlib.Path(a[i + 1])
            copia = out / origine.relative_to(build).parent / "cmake_pch.hxx"
            copia.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(origine, copia)
            nuovi += ["-include", str(copia)]
            i += 2
            continue
        if x != "-Winvalid-pch":
            nuovi.append(x)
        i += 1
    voci.append({"directory": e["directory"], "file": e["file"], "arguments": nuovi})
(out / "compile_commands.json").write_text(json.dumps(voci, indent=1))
PY
rct=$(command -v run-clang-tidy-14 || command -v run-clang-tidy)
ct=$(command -v clang-tidy-14 || command -v clang-tidy)
"$rct" -clang-tidy-binary "$ct" -p "$build/tidy" -j "$jobs" -quiet \
  -extra-arg=-Wno-unknown-warning-option -extra-arg=-Wno-sign-conversion "$filtro"
