#!/usr/bin/env bash
# A node.exe --test runner ends after its summary even when a program of the test file brings up
# the prefix's desktop: desktop.check.js, run by scripts/wine-node.sh in a prefix of this
# driver's own whose services are up but whose desktop has closed (the state in which a test's
# program, not the runner, would start it, handing it the runner's pipe). Fails when the runner
# is still there 120 s later or the check fails; prints node's TAP lines.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
# shellcheck source=SCRIPTDIR/../driver_support.sh
source "$ROOT/tests/wine/driver_support.sh"
LIMIT=120

start_driver desktop
prefix="$work/prefix"

# The Linux processes of this prefix's Wine programs whose command line holds $1.
prefix_processes() {
  local p
  for p in /proc/[0-9]*; do
    grep -qzxF "WINEPREFIX=$prefix" "$p/environ" 2>/dev/null || continue
    grep -qzF "$1" "$p/cmdline" 2>/dev/null && echo "${p#/proc/}"
  done
}

copy_prefix "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all
"$WINESERVER" -p30 </dev/null >/dev/null 2>&1
# A first program starts the prefix's services and its desktop; the desktop closes a second after
# the last program attached to it has ended, the services stay.
# Once, in a whole run on two busy processors under Wine 8, that first program ended with an error
# at once (its output was not kept then); it is started once more, saying how it ended, and a
# second failure ends the driver with both ends in the message.
start_prefix() { # attempt
  "$WINE" cmd.exe /c exit </dev/null >"$work/start-$1.log" 2>&1 && return 0
  local rc=$?
  echo "set-up try $1 ended with exit code $rc: $(tr '\n' ' ' <"$work/start-$1.log")"
  return 1
}
if ! first="$(start_prefix 1)"; then
  echo "# $first; starting it once more"
  second="$(start_prefix 2)" || fail_early "set-up: starting the prefix: $first; $second"
fi
for _ in $(seq 300); do
  [ -z "$(prefix_processes explorer.exe)" ] && break
  sleep 0.1
done
[ -z "$(prefix_processes explorer.exe)" ] || fail_early "set-up: the prefix's desktop did not close"

log="$work/run.log"
timeout -k 10 "$LIMIT" bash "$ROOT/scripts/wine-node.sh" --prefix "$prefix" -- \
  --test --test-reporter=tap "$ROOT/tests/wine/node/desktop.check.js" >"$log" 2>&1
rc=$?
cat "$log"
if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then
  echo "not ok - the node.exe --test runner was still running after $LIMIT s"
  echo "# fail 1"
elif [ "$rc" != 0 ] && ! grep -qE '^# fail [1-9]' "$log"; then
  echo "not ok - wine-node.sh ended with $rc before reporting"
  echo "# fail 1"
fi
exit "$rc"
