#!/usr/bin/env bash
# norvane top in a terminal: node.exe under Wine in a tmux pane of known size, driven by
# top_checks.js (Linux node --test) through tmux send-keys and capture-pane. This driver gives
# them a throw-away Wine prefix, a work folder and a tmux server of their own, and on every path
# (also when the checks fail or the run is interrupted) ends the tmux server, whatever the checks
# started, the prefix's Wine processes, and removes the folders.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
# shellcheck source=SCRIPTDIR/../driver_support.sh
source "$ROOT/tests/wine/driver_support.sh"

need_command tmux

start_driver top
prefix="$work/prefix"
socket="norvane-top-$$"
stop_tmux() {
  tmux -L "$socket" kill-server >/dev/null 2>&1
}
at_exit stop_tmux
copy_prefix "$prefix"

TOP_WORK="$work" TOP_PREFIX="$prefix" TOP_SOCKET="$socket" node --test "$ROOT/tests/wine/cli/top_checks.js"
