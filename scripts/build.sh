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

configure_and_build() { # dir build-type cmake-args...
  local dir=$1 type=$2
  shift 2
  # Configured once, and again when the tree was made with another build type.
  if [ ! -f "$dir/build.ninja" ] || ! grep -qx "CMAKE_BUILD_TYPE:STRING=$type" "$dir/CMakeCache.txt"; then
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DNORVANE_WERROR=ON "$@" >/dev/null
  fi
  cmake --build "$dir" -j "$JOBS"
}

targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(win native asan fuzz)
for t in "${targets[@]}"; do
  case "$t" in
    win | native | asan | fuzz) ;;
    *) echo "build: unknown target $t (win, native, asan, fuzz)" >&2; exit 2 ;;
  esac
done
build_tree() { # target
  case "$1" in
    win) configure_and_build "$BUILD_ROOT/win64" RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" ;;
    native) configure_and_build "$BUILD_ROOT/native" RelWithDebInfo ;;
    # Unoptimised: the sanitizers find the same faults at -O0, and GCC's -O2 with them took four
    # times as long on the table tests (the longest step of the whole build).
    asan) configure_and_build "$BUILD_ROOT/native-asan" Debug -DNORVANE_SANITIZE=ON ;;
    fuzz) configure_and_build "$BUILD_ROOT/native-fuzz" RelWithDebInfo -DNORVANE_FUZZ=ON -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER=clang++ ;;
  esac
}
if [ ${#targets[@]} -eq 1 ]; then
  build_tree "${targets[0]}"
  exit
fi
# Several trees build at the same time: each one's last steps (its largest files, its links)
# leave processors idle that the others' steps then use. Each tree's output goes to its own log,
# printed whole when that tree fails.
mkdir -p "$BUILD_ROOT"
pids=()
for t in "${targets[@]}"; do
  build_tree "$t" >"$BUILD_ROOT/build-$t.log" 2>&1 &
  pids+=($!)
done
failed=()
for i in "${!targets[@]}"; do
  wait "${pids[$i]}" || failed+=("${targets[$i]}")
done
for t in "${failed[@]}"; do
  echo "build: the $t tree failed; its output:" >&2
  cat "$BUILD_ROOT/build-$t.log" >&2
done
[ ${#failed[@]} -eq 0 ] || exit 1
echo "build: ${targets[*]} built (their output in $BUILD_ROOT/build-<tree>.log)"
