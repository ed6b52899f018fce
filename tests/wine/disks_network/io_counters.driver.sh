#!/usr/bin/env bash
# The monitor's cumulative I/O readers (interfaces, disks, GPUs) against interfaces the suite
# makes and traffic it sends. Makes two network namespaces of its own and a throw-away copy of the
# Wine prefix whose wineserver starts inside the first namespace (Wine sees the interfaces of the
# namespace its server started in), then runs io_counters_checks.js with the Linux node, which
# creates veth pairs, moves UDP datagrams between the two namespaces only, and compares what the
# readers report with `ip -s link`. Everything is removed on every path. Run as root.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
BUILD_ROOT="${NORVANE_BUILD_ROOT:-$ROOT/build}"
FIXTURES="$BUILD_ROOT/win64/tests/wine/fixtures"
PROBE="$FIXTURES/disks_network/io_counters_probe.exe"
WINESERVER=/usr/lib/wine/wineserver

fail_early() {
  echo "not ok 1 - $1"
  echo "# pass 0"
  echo "# fail 1"
  exit 1
}
[ "$(id -u)" = 0 ] || fail_early "needs root for network namespaces"
[ -f "$PROBE" ] || fail_early "io_counters_probe.exe not built (scripts/build.sh win)"

work="$(mktemp -d "${TMPDIR:-/tmp}/norvane-iocount.XXXXXX")"
ns_a="nvio-a-$$"
ns_b="nvio-b-$$"
prefix="$work/prefix"

cleanup() {
  if [ -d "$prefix" ]; then
    WINEPREFIX="$prefix" ip netns exec "$ns_a" "$WINESERVER" -k >/dev/null 2>&1
    WINEPREFIX="$prefix" ip netns exec "$ns_a" "$WINESERVER" -w >/dev/null 2>&1
  fi
  # Deleting a namespace removes the veth pairs in it too.
  ip netns del "$ns_a" >/dev/null 2>&1
  ip netns del "$ns_b" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

ip netns add "$ns_a" || fail_early "ip netns add failed"
ip netns add "$ns_b" || fail_early "ip netns add failed"
ip -n "$ns_a" link set lo up
ip -n "$ns_b" link set lo up

# Hard links make the copy instant; the registry files are copied for real (Wine rewrites them).
cp -al "$ROOT/.deps/wineprefix" "$prefix" || fail_early "cannot copy the Wine prefix"
for reg in "$prefix"/*.reg; do
  cp --remove-destination "$ROOT/.deps/wineprefix/$(basename "$reg")" "$reg"
done

IO_NS_A="$ns_a" IO_NS_B="$ns_b" IO_PREFIX="$prefix" IO_PROBE="$PROBE" IO_WORK="$work" \
  IO_FIXTURES="$FIXTURES" node --test "$ROOT/tests/wine/disks_network/io_counters_checks.js"
