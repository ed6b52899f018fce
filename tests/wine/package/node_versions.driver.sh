#!/usr/bin/env bash
# The package's smoke suite under each further node.exe that set-up fetched (20.20.2 runs it with
# the other Wine suites). Prints each version's TAP output, whose "# pass N" / "# fail N" lines
# the test pipeline adds up; exits non-zero when a version fails or does not start.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
rc=0
for version in 18.20.8 22.24.0; do
  echo "# node.exe $version"
  if ! bash "$ROOT/scripts/wine-node.sh" --own-prefix --node "$version" -- \
    --test --test-reporter=tap "$ROOT/tests/wine/package/smoke.test.js"; then
    echo "# fail 1 (node.exe $version)"
    rc=1
  fi
done
exit $rc
