#!/usr/bin/env bash
# The published package, npm/norvane/. Usage: scripts/package.sh [stage|pack]   (default: both)
#   stage  strips the built addon into the package folder (prebuilds/win32-x64/norvane.node); its
#          debug information stays in the build tree, beside the stripped copy, as
#          <build>/package/norvane.node.debug, which the binary names in its .gnu_debuglink
#   pack   npm pack of the package folder into <build>/, printing the tarball's path and size
# The addon must have been built first (scripts/build.sh win); `npm run package` does all of it.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_ROOT="${NORVANE_BUILD_ROOT:-$ROOT/build}"
PACKAGE_DIR="$ROOT/npm/norvane"
BUILT="$BUILD_ROOT/win64/norvane_node/norvane_node.node"
OUT="$BUILD_ROOT/package"
OBJCOPY=x86_64-w64-mingw32-objcopy
STRIP=x86_64-w64-mingw32-strip

stage() {
  [ -f "$BUILT" ] || { echo "package: $BUILT is missing; run scripts/build.sh win first" >&2; exit 1; }
  mkdir -p "$OUT" "$PACKAGE_DIR/prebuilds/win32-x64"
  # The debug link records the debug file's name and checksum; a debugger looks for it beside
  # the binary it debugs, so the stripped copy and the debug file stay together in build/.
  "$OBJCOPY" --only-keep-debug "$BUILT" "$OUT/norvane.node.debug"
  "$STRIP" --strip-all "$BUILT" -o "$OUT/norvane.node.tmp"
  (cd "$OUT" && "$OBJCOPY" --add-gnu-debuglink=norvane.node.debug norvane.node.tmp norvane.node)
  rm -f "$OUT/norvane.node.tmp"
  cp "$OUT/norvane.node" "$PACKAGE_DIR/prebuilds/win32-x64/norvane.node"
}

pack() {
  [ -f "$PACKAGE_DIR/prebuilds/win32-x64/norvane.node" ] || stage
  mkdir -p "$BUILD_ROOT"
  local name log="$OUT/npm-pack.log"
  mkdir -p "$OUT"
  if ! name="$(cd "$PACKAGE_DIR" && npm pack --silent --pack-destination "$BUILD_ROOT" 2>"$log")"; then
    tail -n 5 "$log" >&2
    echo "package: npm pack failed; log: $log" >&2
    exit 1
  fi
  local tarball="$BUILD_ROOT/${name##*$'\n'}"
  [ -f "$tarball" ] || { echo "package: npm pack gave no tarball ($name)" >&2; exit 1; }
  echo "$tarball $(stat -c %s "$tarball") bytes"
}

steps=("$@")
[ ${#steps[@]} -eq 0 ] && steps=(stage pack)
for s in "${steps[@]}"; do
  case "$s" in
    stage) stage ;;
    pack) pack ;;
    *) echo "package: unknown step $s (stage, pack)" >&2; exit 2 ;;
  esac
done
