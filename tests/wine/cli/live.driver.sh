#!/usr/bin/env bash
# The live page of norvane serve in a real browser: the server in node.exe under Wine, headless
# Chromium on Linux talking to it on 127.0.0.1, both driven by live_checks.js (Linux node --test).
# This driver gives the checks a throw-away Wine prefix and a work folder, and on every path (also
# when the checks fail or the run is interrupted) kills what they started, ends the prefix's Wine
# processes and removes the folders. The screenshots stay in build/live/.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
# shellcheck source=SCRIPTDIR/../driver_support.sh
source "$ROOT/tests/wine/driver_support.sh"
ARTEFACTS="${NORVANE_BUILD_ROOT:-$ROOT/build}/live"

need_command chromium

start_driver live
prefix="$work/prefix"
mkdir -p "$ARTEFACTS"
copy_prefix "$prefix"

LIVE_WORK="$work" LIVE_PREFIX="$prefix" LIVE_ARTEFACTS="$ARTEFACTS" node --test "$ROOT/tests/wine/cli/live_checks.js"
