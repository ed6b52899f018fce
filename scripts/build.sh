#!/usr/bin/env bash
# Builds norvane. Usage: scripts/build.sh [win|native|asan|fuzz]...  (default: all four)
#   win     the Windows x64 addon and the Wine test fixtures, cross-compiled with MinGW-w64
#   native  the portable core and binding with their unit tests (Linux)
#   asan    the same under AddressSanitizer and UBSan
#   fuzz    the portable core with clang and its libFuzzer targets (tests/fuzz), under ASan and UBSan
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc)"
# Build trees live under build/ unless NORVANE_BUILD_ROOT names another folder (so that several
# people or jobs working in one checkout do not share a Ninja tree).
BUILD_ROOT="${NORVANE_BUILD_ROOT:-$ROOT/build}"

configure_and_build() { # dir cmake-args...
  local dir=$1
  shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVANE_WERROR=ON "$@" >/dev/null
  fi
  cmake --build "$dir" -j "$JOBS"
}

targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(win native asan fuzz)
for t in "${targets[@]}"; do
  case "$t" in
    win) configure_and_build "$BUILD_ROOT/win64" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" ;;
    native) configure_and_build "$BUILD_ROOT/native" ;;
    asan) configure_and_build "$BUILD_ROOT/native-asan" -DNORVANE_SANITIZE=ON ;;
    fuzz) configure_and_build "$BUILD_ROOT/native-fuzz" -DNORVANE_FUZZ=ON -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER=clang++ ;;
    *) echo "build: unknown target $t (win, native, asan, fuzz)" >&2; exit 2 ;;
  esac
done
