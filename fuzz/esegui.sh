#!/usr/bin/env bash
# Behind `make fuzz`: configures and builds the fuzzing folder with clang, writes the
# seed project files, then runs each target for a bounded time and prints libFuzzer's
# final figures. Fails when a target finds a crash, a leak or an input that hangs.
# Usage: fuzz/esegui.sh <build folder> <seconds per target> <jobs> [target...]
set -euo pipefail
build=${1:-build-fuzz}
secondi=${2:-60}
jobs=${3:-4}
shift 3 || true
bersagli=("$@")
[ ${#bersagli[@]} -gt 0 ] || bersagli=(richieste progetti archivi pacchetti csv immagini)
cd "$(dirname "$0")/.."

# Warnings of the project's own code are not errors here: clang warns about other things than g++.
bash scripts/configure.sh "$build" -DVLM_FUZZ=ON -DVLM_WERROR=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
obiettivi=(vlm-cmd)
for b in "${bersagli[@]}"; do obiettivi+=("fuzz_$b"); done
cmake --build "$build" -j "$jobs" --target "${obiettivi[@]}"

esito=0
for b in "${bersagli[@]}"; do
  corpus=$build/corpus/$b
  artefatti=$build/artefatti/$b
  log=$build/log/$b.log
  mkdir -p "$corpus" "$artefatti" "$(dirname "$log")"
  opzioni=(-max_total_time="$secondi" -timeout=10 -print_final_stats=1 -artifact_prefix="$artefatti/")
  case "$b" in
    richieste | archivi | pacchetti | csv | immagini)
      semi=fuzz/corpus/$b ;;
    progetti)
      # Generated each time from the program just built: real project files change with the schema.
      semi=$build/semi/progetti
      rm -rf "$semi"
      bash fuzz/semi.sh "$build/bin/vlm-cmd" "$semi" >/dev/null
      # The smallest project file is about 170 KiB (the schema text alone is about 50 KB).
      opzioni+=(-max_len=262144) ;;
    *)
      echo "unknown fuzzing target: $b" >&2
      exit 2 ;;
  esac
  echo "== fuzz_$b: $secondi s (log $log)"
  # New inputs go to the corpus in the build folder; the seeds are only read.
  if "$build/fuzz/fuzz_$b" "${opzioni[@]}" "$corpus" "$semi" >"$log" 2>&1; then
    grep -E '^#[0-9]+[[:space:]]+DONE|^Done [0-9]+ runs|^stat::' "$log" || true
  else
    esito=1
    tail -n 60 "$log"
    echo "fuzz_$b FAILED: the input that failed is in $artefatti/" >&2
  fi
done
exit $esito
