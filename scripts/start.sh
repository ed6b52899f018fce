#!/usr/bin/env bash
# Builds the addon and prints this machine's state through it: under Wine on Linux (installing
# what is missing first), directly with node on Windows.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
case "$(uname -s)" in
  MINGW* | MSYS* | CYGWIN*)
    # On Windows: a native build (MSVC or MinGW, whichever CMake finds) and the local node.
    cmake -S . -B build/win64 -DCMAKE_BUILD_TYPE=Release
    cmake --build build/win64 --config Release --target norvane_node
    addon="$(find build/win64 -name norvane_node.node | head -n1)"
    exec node examples/show.js "$addon"
    ;;
esac
bash scripts/setup.sh
bash scripts/build.sh win
BUILD_ROOT="${NORVANE_BUILD_ROOT:-$ROOT/build}"
exec bash scripts/wine-node.sh -- examples/show.js "$BUILD_ROOT/win64/norvane_node/norvane_node.node"
