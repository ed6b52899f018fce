#!/usr/bin/env bash
# The long reliability runs (npm run soak), too long for every npm test:
#   1. the full leak suite: every function 10,000 times (300 for the four that sleep through a
#      measuring window), each in its own node.exe, beside the bare WMI loop; prints the table of
#      growth per 1,000 calls and fails when a function passes a bound;
#   2. the 60-second soak: the main thread and 8 workers calling all nine functions.
# npm test runs the short forms of both (tests/wine/reliability/*.test.js).
# Usage: scripts/soak.sh [SECONDS]   (the soak's length, 60 unless given)
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
SECONDS_TO_SOAK="${1:-60}"
bash scripts/setup.sh || exit 1
bash scripts/build.sh win || exit 1

# Under Wine 8 and Wine 10: the heap figure is exact under Wine 8 only (tests/wine/reliability/leak.js),
# handles under both.
leak=0
for wine in 8 10; do
  echo "== leak suite (full, Wine $wine)"
  bash scripts/wine-node.sh --wine "$wine" --own-prefix -- tests/wine/reliability/leak.js --full || leak=$?
done
echo
echo "== soak (${SECONDS_TO_SOAK} s)"
bash scripts/wine-node.sh --own-prefix -- --expose-gc tests/wine/reliability/soak.js --seconds "$SECONDS_TO_SOAK"
soak=$?
echo
echo "leak suite: $([ $leak = 0 ] && echo passed || echo "FAILED (exit $leak)"); soak: $([ $soak = 0 ] && echo passed || echo "FAILED (exit $soak)")"
[ $leak = 0 ] && [ $soak = 0 ]
