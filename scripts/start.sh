#!/usr/bin/env bash
# Builds the addon, stages it into the package folder and runs the norvane command from there:
# under Wine on Linux (installing what is missing first), directly with node on Windows.
# Arguments go to the command: `npm start -- --watch`, `npm start -- --json`, `npm start -- serve`.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
CLI=npm/norvane/cli.js
case "$(uname -s)" in
  MINGW* | MSYS* | CYGWIN*)
    # On Windows: a native build (MSVC or MinGW, whichever CMake finds) and the local node.
    cmake -S . -B build/win64 -DCMAKE_BUILD_TYPE=Release
    # Both binaries: the command's --watch, top and serve run on the extension.
    cmake --build build/win64 --config Release --target norvane_node norvane_ext
    mkdir -p npm/norvane/prebuilds/win32-x64
    for name in norvane norvane_ext; do
      addon="$(find build/win64 -name "$name.node" | head -n1)"
      [ -n "$addon" ] || { echo "start: build/win64 has no $name.node" >&2; exit 1; }
      cp "$addon" "npm/norvane/prebuilds/win32-x64/$name.node"
    done
    exec node "$CLI" "$@"
    ;;
esac
# Their progress goes to stderr, so that stdout holds only the command's output (--json | jq).
bash scripts/setup.sh >&2
bash scripts/build.sh win >&2
bash scripts/package.sh stage >&2
if [ -t 1 ]; then
  # On a terminal node.exe writes to it directly, so that --watch redraws as it goes.
  # shellcheck source=wine_env.sh
  source "$ROOT/scripts/wine_env.sh"
  export WINEPREFIX="$BASE_PREFIX" WINEDEBUG=-all
  exec "$WINE" "$NODE_EXE" "$CLI" "$@"
fi
# Elsewhere (a pipe, a file) through files, which is all node.exe can write to under Wine.
exec bash scripts/wine-node.sh -- "$CLI" "$@"
