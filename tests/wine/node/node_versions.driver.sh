#!/usr/bin/env bash
# The suites that must hold on every supported Node.js line, in each node.exe that a Wine runs
# (scripts/wine_env.sh: 22, 24 and 26 under Wine 10; 18, 20 and 22 under Wine 8, which cannot
# start 24 and 26): the package's smoke suite, and the command, metrics, OpenTelemetry and
# exporter suites (node 18 has util.parseArgs but no util.styleText, so the command styles its
# text with its own few ANSI codes there). Wine 10's node.exe 24, the package's main line, runs
# them with every other suite in the pipeline's main pass, so this driver leaves it out. Prints each
# run's TAP output, whose "# pass N" / "# fail N" lines the test pipeline adds up; exits non-zero
# when a suite fails or a node.exe does not start.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
# shellcheck source=../../../scripts/wine_env.sh
source "$ROOT/scripts/wine_env.sh" || exit 2
SUITES=(package/smoke.test.js cli/cli.test.js cli/metrics.test.js cli/opentelemetry.test.js cli/exporter.test.js)
rc=0
for wine in 10 8; do
  for version in $(node_lines "$wine"); do
    [ "$wine/$version" != "10/$NODE_MAIN_LINE" ] || continue
    for suite in "${SUITES[@]}"; do
      echo "# Wine $wine, node.exe $version: $suite"
      if ! bash "$ROOT/scripts/wine-node.sh" --wine "$wine" --node "$version" --own-prefix -- \
        --test --test-reporter=tap "$ROOT/tests/wine/$suite"; then
        echo "# fail 1 (Wine $wine, node.exe $version, $suite)"
        rc=1
      fi
    done
  done
done
exit $rc
