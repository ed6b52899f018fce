#!/usr/bin/env bash
# Builds everything and runs every test, then prints one summary:
#   1. native unit tests (GoogleTest), plain and under AddressSanitizer + UBSan;
#   2. the libFuzzer targets (tests/fuzz), 10 s each, all at once, under ASan + UBSan;
#   3. checks of the built .node (Linux node --test, tests/build);
#   4. the Wine suites: every tests/wine/**/*.test.js in node.exe --test, each in a throw-away copy
#      of the Wine prefix, and every tests/wine/**/*.driver.sh (suites that must set up something
#      on the Linux side first, such as network namespaces; they print node's TAP summary lines).
# Usage: scripts/test.sh [FILTER]   (FILTER: run only Wine suites whose path contains it)
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
FILTER="${1:-}"
run_start=$(date +%s)
export NORVANE_BUILD_ROOT="${NORVANE_BUILD_ROOT:-$ROOT/build}"

bash scripts/setup.sh || exit 1
bash scripts/build.sh win native asan fuzz || { echo "test: build failed" >&2; exit 1; }
# The package folder's stripped binary, which the package suites load.
bash scripts/package.sh stage || { echo "test: staging the package failed" >&2; exit 1; }

LOGS="$NORVANE_BUILD_ROOT/test-logs"
rm -rf "$LOGS"
mkdir -p "$LOGS"
total_pass=0
total_fail=0
failed_suites=()

# count LOG NAME: adds the TAP (node) or CTest summary of one suite to the totals.
count() {
  local log=$1 name=$2 pass fail
  if grep -q "tests passed, .* tests failed out of" "$log"; then
    local line
    line="$(grep "tests failed out of" "$log" | tail -n1)"
    fail="$(sed -E 's/.*passed, ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")"
    pass=$(($(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line") - fail))
  else
    pass="$(grep -E '^# pass [0-9]+' "$log" | awk '{s+=$3} END {print s+0}')"
    fail="$(grep -E '^# fail [0-9]+' "$log" | awk '{s+=$3} END {print s+0}')"
  fi
  total_pass=$((total_pass + pass))
  total_fail=$((total_fail + fail))
  printf '  %-58s %4d passed, %d failed\n' "$name" "$pass" "$fail"
}

# No Wine suite or driver may hold the run up for ever: node.exe can hang at its exit under Wine
# (a worker thread still inside a native call), and a server a suite waits for may never answer.
# One that has not ended within NORVANE_SUITE_LIMIT seconds is stopped with its whole process
# group (wine-node.sh and the drivers then end their Wine servers and remove their folders) and
# fails. The longest suite takes well under a minute here.
export SUITE_LIMIT="${NORVANE_SUITE_LIMIT:-600}"
bounded() { # command...
  local pid rc interrupted=""
  timeout -k 30 "$SUITE_LIMIT" "$@" &
  pid=$!
  # timeout runs in a process group of its own, which a Ctrl-C at the terminal does not reach:
  # the signal is passed on to it (it then ends its group), and this shell stops after it.
  trap 'kill -TERM "$pid" 2>/dev/null; interrupted=1' INT TERM
  wait "$pid"
  rc=$?
  while kill -0 "$pid" 2>/dev/null; do # the wait was cut short by a signal
    wait "$pid"
    rc=$?
  done
  trap - INT TERM
  [ -z "$interrupted" ] || kill -INT "$BASHPID"
  if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then
    echo "not ok - stopped (exit $rc): no end within $SUITE_LIMIT s"
    echo "# fail 1"
  fi
  return "$rc"
}
export -f bounded

run_suite() { # name rc-expected-zero command...
  local name=$1
  shift
  local log="$LOGS/$(echo "$name" | tr '/ ' '__').log"
  "$@" >"$log" 2>&1
  local rc=$?
  cat "$log"
  echo "$rc" >"$log.rc"
}

echo "== native unit tests"
run_suite native ctest --test-dir "$NORVANE_BUILD_ROOT/native" --output-on-failure -j "$(nproc)"
run_suite native-asan ctest --test-dir "$NORVANE_BUILD_ROOT/native-asan" --output-on-failure -j "$(nproc)"

echo "== fuzzing (10 s per target, all at once)"
bash scripts/fuzz.sh 10 --logs "$LOGS"

echo "== built addon"
run_suite build node --test tests/build/

echo "== Wine suites"
mapfile -t wine_suites < <(find tests/wine -name '*.test.js' | sort | grep -F -- "$FILTER")
mapfile -t drivers < <(find tests/wine -name '*.driver.sh' | sort | grep -F -- "$FILTER")
# Suites run a few at a time on a machine with cores to spare (each has its own prefix and
# wineserver, so they do not meet); on a small machine one at a time, so that the suites that
# measure CPU load are not starved by their neighbours. nproc counts the processors this run may
# use (its CPU affinity, which taskset narrows), not the machine's.
jobs=1
[ "$(nproc)" -ge 8 ] && jobs=4
printf '%s\n' "${wine_suites[@]}" | grep . | xargs -P "$jobs" -I{} bash -c '
  log="$1/$(echo "{}" | tr "/ " "__").log"
  bounded bash scripts/wine-node.sh --own-prefix -- --test "{}" >"$log" 2>&1
  echo $? >"$log.rc"' _ "$LOGS"
for s in "${wine_suites[@]}"; do
  cat "$LOGS/$(echo "$s" | tr '/ ' '__').log"
done
for d in "${drivers[@]}"; do
  run_suite "$d" bounded bash "$d"
done

echo
echo "== summary"
for log in "$LOGS"/*.log; do
  name="$(basename "$log" .log)"
  count "$log" "$name"
  rc="$(cat "$log.rc" 2>/dev/null || echo 1)"
  if [ "$rc" != 0 ]; then
    failed_suites+=("$name (exit $rc)")
  fi
done
if [ ${#failed_suites[@]} -gt 0 ]; then
  printf 'failing suites: %s\n' "${failed_suites[*]}"
  [ "$total_fail" -eq 0 ] && total_fail=1
fi
elapsed=$(($(date +%s) - run_start))
printf '%d passed, %d failed in %dm %02ds on %d processors\n' "$total_pass" "$total_fail" \
  $((elapsed / 60)) $((elapsed % 60)) "$(nproc)"
[ "$total_fail" -eq 0 ]
