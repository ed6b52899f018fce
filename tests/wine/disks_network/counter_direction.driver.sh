#!/usr/bin/env bash
# The interface readers over a stand-in iphlpapi.dll, without root: runs counter_direction.check.js
# (which counter becomes upload and which download) and filter_rows.check.js (Windows' table with
# filter rows, virtual adapters, loopback and a tunnel, through the monitor and the exporter) in
# node.exe, in a throw-away copy of the Wine prefix, with Wine told to take a native iphlpapi.dll
# before its own (the stand-in lies beside the program a check runs, a probe or a copy of
# node.exe, so only that program gets it). Prints node's TAP lines.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
CHECK="$ROOT/tests/wine/disks_network/counter_direction.check.js"
FILTER_CHECK="$ROOT/tests/wine/disks_network/filter_rows.check.js"

log="$(mktemp "${TMPDIR:-/tmp}/norvane-direction.XXXXXX")"
trap 'rm -f "$log"' EXIT
WINEDLLOVERRIDES='iphlpapi=n,b' bash "$ROOT/scripts/wine-node.sh" --own-prefix -- --test --test-reporter=tap "$CHECK" "$FILTER_CHECK" >"$log" 2>&1
rc=$?
cat "$log"
if [ "$rc" != 0 ] && ! grep -qE '^# fail [1-9]' "$log"; then
  echo "not ok - node.exe ended with $rc before reporting"
  echo "# fail 1"
fi
exit "$rc"
