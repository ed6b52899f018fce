#!/usr/bin/env bash
# Runs the libFuzzer targets (built by `scripts/build.sh fuzz` into build/native-fuzz, under ASan
# and UBSan) all at once, each for a bounded time, starting from its seed inputs in
# tests/fuzz/corpus/<target>/. The seeds are only read: what a run finds goes to a fresh folder
# under build/native-fuzz/runs/<target>/, with the input of any failure ("crash-...", "leak-...",
# "timeout-..."), which belongs in the seed folder once the fault it shows is fixed.
# Usage: scripts/fuzz.sh [SECONDS] [--logs DIR] [TARGET...]
#   SECONDS  how long each target runs (default 300; npm test runs 10)
#   --logs   the folder for one log per target, fuzz_<target>.log (default the run folder); each
#            log ends in "# pass 1" or "# fail 1", so that test.sh counts a line per target
# Exit status 0 when every target ran to its time without a crash, a failed check or a sanitizer
# report.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${NORVANE_BUILD_ROOT:-$ROOT/build}/native-fuzz"
SEEDS="$ROOT/tests/fuzz/corpus"

seconds=300
logs=""
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --logs) logs=$2; shift 2 ;;
    [0-9]*) seconds=$1; shift ;;
    *) targets+=("$1"); shift ;;
  esac
done
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(find "$ROOT/tests/fuzz" -name '*_fuzz.cpp' -printf '%f\n' | sed 's/_fuzz\.cpp$//' | sort)
fi
RUNS="$BUILD/runs"
logs="${logs:-$RUNS}"
mkdir -p "$logs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
command -v llvm-symbolizer >/dev/null && export ASAN_SYMBOLIZER_PATH="$(command -v llvm-symbolizer)"

run_target() { # name
  local t=$1 dir="$RUNS/$1" log="$logs/fuzz_$1.log"
  rm -rf "$dir"
  mkdir -p "$dir/corpus"
  if [ ! -x "$BUILD/tests/fuzz/$t" ]; then
    echo "fuzz: $t is not built (run scripts/build.sh fuzz)" >"$log"
    echo 1 >"$log.rc"
    return
  fi
  [ -d "$SEEDS/$t" ] || echo "fuzz: no seed folder $SEEDS/$t; starting from nothing" >>"$dir/note"
  # -max_len: the structured inputs stay well below this; -timeout: one input taking this long is
  # a hang, reported like a crash.
  "$BUILD/tests/fuzz/$t" -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" "$SEEDS/$t" >"$log" 2>&1
  echo $? >"$log.rc"
}

for t in "${targets[@]}"; do
  run_target "$t" &
done
wait

status=0
for t in "${targets[@]}"; do
  log="$logs/fuzz_$t.log"
  rc="$(cat "$log.rc")"
  runs="$(sed -nE 's/^stat::number_of_executed_units: ([0-9]+)/\1/p' "$log" | tail -n1)"
  took="$(sed -nE 's/^Done [0-9]+ runs in ([0-9]+) second.*/\1/p' "$log" | tail -n1)"
  seeds="$(find "$SEEDS/$t" -type f 2>/dev/null | wc -l)"
  found="$(find "$RUNS/$t/corpus" -type f 2>/dev/null | wc -l)"
  # A sanitizer report or a failed check fails the target even should the exit status hide it.
  if [ "$rc" = 0 ] && [ -n "$runs" ] &&
    ! grep -qE '^==[0-9]+==ERROR|runtime error:|fuzz check failed|^SUMMARY: ' "$log"; then
    printf 'fuzz %-22s pass: %s executions in %s s (%s seed inputs, %s new)\n' "$t" "$runs" "${took:-?}" "$seeds" "$found"
    printf '# pass 1\n# fail 0\n' >>"$log"
  else
    printf 'fuzz %-22s FAIL (exit %s): see %s\n' "$t" "$rc" "$log"
    grep -E 'fuzz check failed|ERROR|runtime error:|SUMMARY|Test unit written' "$log" | head -n 8 | sed 's/^/    /'
    printf '# pass 0\n# fail 1\n' >>"$log"
    [ "$rc" = 0 ] && echo 1 >"$log.rc"
    status=1
  fi
done
exit "$status"
