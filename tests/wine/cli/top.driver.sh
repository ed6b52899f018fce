#!/usr/bin/env bash
# norvane top in a terminal: node.exe under Wine in a tmux pane of known size, driven by
# top_checks.js (Linux node --test) through tmux send-keys and capture-pane. This driver gives
# them a throw-away Wine prefix, a work folder and a tmux server of their own, and on every path
# (also when the checks fail or the run is interrupted) ends the tmux server, whatever the checks
# started, the prefix's Wine processes, and removes the folders.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
WINESERVER=/usr/lib/wine/wineserver

fail_early() {
  echo "not ok 1 - $1"
  echo "# pass 0"
  echo "# fail 1"
  exit 1
}
command -v tmux >/dev/null || fail_early "tmux is not installed (scripts/setup.sh installs it)"

work="$(mktemp -d "${TMPDIR:-/tmp}/norvane-top.XXXXXX")"
prefix="$work/prefix"
socket="norvane-top-$$"
cleanup() {
  tmux -L "$socket" kill-server >/dev/null 2>&1
  if [ -f "$work/pids" ]; then
    while read -r pid; do
      kill -KILL "$pid" >/dev/null 2>&1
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

# Hard links make the copy instant; the registry files are copied for real (Wine rewrites them).
cp -al "$ROOT/.deps/wineprefix" "$prefix" || fail_early "cannot copy the Wine prefix"
for reg in "$prefix"/*.reg; do
  cp --remove-destination "$ROOT/.deps/wineprefix/$(basename "$reg")" "$reg"
done

TOP_WORK="$work" TOP_PREFIX="$prefix" TOP_SOCKET="$socket" node --test "$ROOT/tests/wine/cli/top_checks.js"
