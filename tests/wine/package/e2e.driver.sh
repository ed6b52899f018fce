#!/usr/bin/env bash
# The package the way a user gets it: packs the tarball (scripts/package.sh pack, the packing
# step of `npm run package`), installs it with npm into a fresh project, and runs e2e.check.js
# with Linux's node, which lists the tarball, runs the user's script in node.exe under Wine and
# on Linux, and prints node's TAP summary lines.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
BUILD_ROOT="${NORVANE_BUILD_ROOT:-$ROOT/build}"
# The run's Wine and node.exe, for the check's node.exe runs and its shared helpers.
# shellcheck source=../../../scripts/wine_env.sh
source "$ROOT/scripts/wine_env.sh" || exit 2
work="$(mktemp -d "${TMPDIR:-/tmp}/norvane-e2e.XXXXXX")"
trap 'rm -rf "$work"' EXIT

packed="$(bash "$ROOT/scripts/package.sh" pack)" || { echo "# fail 1 (packing)"; exit 1; }
echo "# packed: $packed"
# The line is "<path> <size> bytes"; the path itself may hold spaces.
tarball="${packed% * bytes}"

project="$work/project"
mkdir -p "$project"
printf '{ "name": "norvane-e2e-user", "version": "1.0.0", "private": true }\n' >"$project/package.json"
# npm refuses the package's os/cpu on Linux even when told the target platform; --force installs
# it as it would be on Windows x64. Nothing is fetched: the package has no dependencies.
if ! (cd "$project" && npm install --force --no-audit --no-fund --offline "$tarball" >"$work/npm.log" 2>&1); then
  tail -n 5 "$work/npm.log"
  echo "# fail 1 (npm install)"
  exit 1
fi
cp "$ROOT/tests/wine/package/e2e/use.js" "$ROOT/tests/wine/package/e2e/use.mjs" "$project/"

# The user's scripts run in every node.exe line of the run's Wine (22, 24 and 26 under Wine 10).
E2E_NODES="$(node_lines "$NORVANE_WINE")" E2E_TARBALL="$tarball" E2E_PROJECT="$project" node --test --test-reporter=tap "$ROOT/tests/wine/package/e2e.check.js"
