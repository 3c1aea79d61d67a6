#!/usr/bin/env bash
# The format of the sources: clang-format for the C++ code (.clang-format), Prettier for the
# interface (ui/.prettierrc.json, ui/.prettierignore).
# Usage: formato.sh applica    rewrites every file that is not in form
#        formato.sh controlla  lists the files not in form and fails when there are any
# Files: the C++ sources and headers known to git or new (ignored folders left out).
set -euo pipefail
cd "$(dirname "$0")/.."
modo=${1:-controlla}
# The style was tuned on clang-format 14 (Debian 12); other versions break lines differently.
cf=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$cf" ]; then
  echo "clang-format is missing (Debian package clang-format; make setup installs it)" >&2
  exit 1
fi
mapfile -t cpp < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h' | while read -r f; do [ -f "$f" ] && echo "$f"; done)
case "$modo" in
  applica)
    printf '%s\0' "${cpp[@]}" | xargs -0 "$cf" -i
    (cd ui && node_modules/.bin/prettier --write --log-level warn .)
    ;;
  controlla)
    esito=0
    fuori=$(printf '%s\0' "${cpp[@]}" | xargs -0 "$cf" --dry-run 2>&1 \
      | sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
    if [ -n "$fuori" ]; then
      echo "C++ files not in form ($(wc -l <<<"$fuori")); \`make format\` rewrites them:" >&2
      sed 's/^/  /' <<<"$fuori" >&2
      esito=1
    fi
    if ! (cd ui && node_modules/.bin/prettier --check --log-level warn .); then
      echo "interface files not in form (above); \`make format\` rewrites them" >&2
      esito=1
    fi
    exit $esito
    ;;
  *)
    echo "usage: $0 applica|controlla" >&2
    exit 2
    ;;
esac
