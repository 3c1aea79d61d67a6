#!/usr/bin/env bash
# Starts the desktop program when it has been built; otherwise says what was built.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
if [ -x "$build/bin/velmaro" ]; then
  exec "$build/bin/velmaro"
fi
echo "Built $build/bin/vlm-cmd (the command driver). The desktop window is not part of this build yet."
