#!/usr/bin/env bash
# The command and metrics suites under each further node.exe that set-up fetched (20.20.2 runs
# them with the other Wine suites): node 18 has util.parseArgs but no util.styleText, so the
# command styles its text with its own few ANSI codes there. Prints each version's TAP output,
# whose "# pass N" / "# fail N" lines the test pipeline adds up; exits non-zero when one fails.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
rc=0
for version in 18.20.8 22.24.0; do
  for suite in cli metrics; do
    echo "# node.exe $version: $suite.test.js"
    if ! bash "$ROOT/scripts/wine-node.sh" --own-prefix --node "$version" -- \
      --test --test-reporter=tap "$ROOT/tests/wine/cli/$suite.test.js"; then
      echo "# fail 1 (node.exe $version, $suite.test.js)"
      rc=1
    fi
  done
done
exit $rc
