#!/usr/bin/env bash
# The published package, npm/norvane/. Usage: scripts/package.sh [stage|pack]   (default: both)
#   stage  strips the two built binaries into the package folder (prebuilds/win32-x64/norvane.node,
#          the nine functions, and norvane_ext.node, the monitor and the asynchronous forms); the
#          debug information of each stays in the build tree, beside its stripped copy, as
#          <build>/package/<name>.node.debug, which the binary names in its .gnu_debuglink
#   pack   npm pack of the package folder into <build>/, printing the tarball's path and size
# The addon must have been built first (scripts/build.sh win); `npm run package` does all of it.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_ROOT="${NORVANE_BUILD_ROOT:-$ROOT/build}"
PACKAGE_DIR="$ROOT/npm/norvane"
OUT="$BUILD_ROOT/package"
OBJCOPY=x86_64-w64-mingw32-objcopy
STRIP=x86_64-w64-mingw32-strip

# strip_into BUILT NAME: the stripped copy of BUILT as prebuilds/win32-x64/NAME.node.
strip_into() {
  local built=$1 name=$2
  [ -f "$built" ] || { echo "package: $built is missing; run scripts/build.sh win first" >&2; exit 1; }
  # The debug link records the debug file's name and checksum; a debugger looks for it beside
  # the binary it debugs, so the stripped copy and the debug file stay together in build/.
  "$OBJCOPY" --only-keep-debug "$built" "$OUT/$name.node.debug"
  "$STRIP" --strip-all "$built" -o "$OUT/$name.node.tmp"
  (cd "$OUT" && "$OBJCOPY" --add-gnu-debuglink="$name.node.debug" "$name.node.tmp" "$name.node")
  rm -f "$OUT/$name.node.tmp"
  cp "$OUT/$name.node" "$PACKAGE_DIR/prebuilds/win32-x64/$name.node"
}

stage() {
  mkdir -p "$OUT" "$PACKAGE_DIR/prebuilds/win32-x64"
  strip_into "$BUILD_ROOT/win64/norvane_node/norvane.node" norvane
  strip_into "$BUILD_ROOT/win64/norvane_ext/norvane_ext.node" norvane_ext
}

pack() {
  [ -f "$PACKAGE_DIR/prebuilds/win32-x64/norvane.node" ] &&
    [ -f "$PACKAGE_DIR/prebuilds/win32-x64/norvane_ext.node" ] || stage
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
