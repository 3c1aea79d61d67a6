#!/usr/bin/env bash
# Configures a CMake build folder once (Ninja, release, ccache when present).
# Usage: configure.sh [folder] [extra CMake options, e.g. -DVLM_SANITIZE=ON]
set -euo pipefail
build=${1:-build}
shift $(( $# > 0 ? 1 : 0 ))
cd "$(dirname "$0")/.."
if [ ! -f "$build/build.ninja" ]; then
  launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@"
fi
