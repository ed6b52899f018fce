#!/usr/bin/env bash
# npm run bench [-- BENCH-ARGS]: builds the addon and the floor addon, then runs bench/calls.js in
# node.exe under Wine, in a prefix of its own (so that its wineserver serves the bench alone).
# Set-up and build output go to stderr, so that `npm run --silent bench -- --json > a.json` gives
# the JSON alone. BENCH_CPU=N pins the run (node.exe and its wineserver) to one CPU, which cuts
# the cost of each wineserver round trip and most of the noise (see the bench's README section).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$ROOT/scripts/setup.sh" >&2
bash "$ROOT/scripts/build.sh" win >&2
pin=()
extra=()
if [ -n "${BENCH_CPU:-}" ]; then
  pin=(taskset -c "$BENCH_CPU")
  extra=(--cpu "$BENCH_CPU")
fi
exec "${pin[@]}" bash "$ROOT/scripts/wine-node.sh" --own-prefix -- "$ROOT/bench/calls.js" "${extra[@]}" "$@"
