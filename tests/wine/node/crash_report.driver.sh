#!/usr/bin/env bash
# A Wine crash during a suite fails the suite even when every test passed: crash_report.check.js
# is run by scripts/wine-node.sh once with a helper process that faults (its report reaches the
# run's stderr, the test runner's summary is all ok and its exit code 0) and once run directly,
# with node.exe itself faulting after its summary. Each must end with wine-node.sh's exit code
# for a crash (70) and an all-ok summary. Prints TAP lines.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
CHECK="$ROOT/tests/wine/node/crash_report.check.js"
# What each Wine writes as the fixture's read of address 8 kills a process (scripts/wine-node.sh).
if [ "${NORVANE_WINE:-10}" = 8 ]; then
  REPORT='wine: Unhandled page fault on read access to 0+8 '
else
  REPORT='warn:seh:dispatch_exception EXCEPTION_ACCESS_VIOLATION exception \(code=c0000005\) raised'
fi

log="$(mktemp "${TMPDIR:-/tmp}/norvane-crash.XXXXXX")"
trap 'rm -f "$log"' EXIT
pass=0
fail=0
n=0
# case: name, mode, node.exe arguments before the check file
run_case() {
  local name=$1 mode=$2 rc
  shift 2
  n=$((n + 1))
  NORVANE_CRASH_MODE="$mode" bash "$ROOT/scripts/wine-node.sh" --own-prefix -- "$@" "$CHECK" >"$log" 2>&1
  rc=$?
  sed 's/^/# /' "$log"
  if [ "$rc" = 70 ] && grep -qE '^# fail 0$' "$log" && grep -qE "$REPORT" "$log"; then
    echo "ok $n - $name"
    pass=$((pass + 1))
  else
    echo "not ok $n - $name (exit $rc, expected 70 with an all-ok summary and the crash report)"
    fail=$((fail + 1))
  fi
}
run_case "a helper process of the test crashes: the run fails" helper --test --test-reporter=tap
run_case "node.exe crashes after its summary: the run fails" exit --test-reporter=tap
echo "1..$n"
echo "# pass $pass"
echo "# fail $fail"
[ "$fail" = 0 ]
