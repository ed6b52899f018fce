#!/usr/bin/env bash
# The live page of norvane serve in a real browser: the server in node.exe under Wine, headless
# Chromium on Linux talking to it on 127.0.0.1, both driven by live_checks.js (Linux node --test).
# This driver gives the checks a throw-away Wine prefix and a work folder, and on every path (also
# when the checks fail or the run is interrupted) kills what they started, ends the prefix's Wine
# processes and removes the folders. The screenshots stay in build/live/.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
WINESERVER=/usr/lib/wine/wineserver
ARTEFACTS="${NORVANE_BUILD_ROOT:-$ROOT/build}/live"

fail_early() {
  echo "not ok 1 - $1"
  echo "# pass 0"
  echo "# fail 1"
  exit 1
}
command -v chromium >/dev/null || fail_early "chromium is not installed (scripts/setup.sh installs it)"

work="$(mktemp -d "${TMPDIR:-/tmp}/norvane-live.XXXXXX")"
prefix="$work/prefix"
cleanup() {
  if [ -f "$work/pids" ]; then
    while read -r pid; do
      # Chromium runs in a process group of its own (a negative id names the group).
      kill -KILL -- "$pid" >/dev/null 2>&1
    done <"$work/pids"
  fi
  if [ -d "$prefix" ]; then
    WINEPREFIX="$prefix" "$WINESERVER" -k >/dev/null 2>&1
    WINEPREFIX="$prefix" "$WINESERVER" -w >/dev/null 2>&1
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$ARTEFACTS"
# Hard links make the copy instant; the registry files are copied for real (Wine rewrites them).
cp -al "$ROOT/.deps/wineprefix" "$prefix" || fail_early "cannot copy the Wine prefix"
for reg in "$prefix"/*.reg; do
  cp --remove-destination "$ROOT/.deps/wineprefix/$(basename "$reg")" "$reg"
done

LIVE_WORK="$work" LIVE_PREFIX="$prefix" LIVE_ARTEFACTS="$ARTEFACTS" node --test "$ROOT/tests/wine/cli/live_checks.js"
