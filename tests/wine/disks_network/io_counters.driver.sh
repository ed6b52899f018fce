#!/usr/bin/env bash
# The monitor's cumulative I/O readers (interfaces, disks, GPUs) against interfaces the suite
# makes and traffic it sends. Makes two network namespaces of its own and a throw-away copy of the
# Wine prefix whose wineserver starts inside the first namespace (Wine sees the interfaces of the
# namespace its server started in), then runs io_counters_checks.js with the Linux node, which
# creates veth pairs, moves UDP datagrams between the two namespaces only, and compares what the
# readers report with `ip -s link`. Everything is removed on every path. Run as root.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
# shellcheck source=SCRIPTDIR/../driver_support.sh
source "$ROOT/tests/wine/driver_support.sh"
BUILD_ROOT="${NORVANE_BUILD_ROOT:-$ROOT/build}"
FIXTURES="$BUILD_ROOT/win64/tests/wine/fixtures"
PROBE="$FIXTURES/disks_network/io_counters_probe.exe"

need_root "network namespaces"
[ -f "$PROBE" ] || fail_early "io_counters_probe.exe not built (scripts/build.sh win)"

start_driver iocount
ns_a="nvio-a-$$"
ns_b="nvio-b-$$"
prefix="$work/prefix"
add_namespace "$ns_a"
add_namespace "$ns_b"
copy_prefix "$prefix" "$ns_a"

IO_NS_A="$ns_a" IO_NS_B="$ns_b" IO_PREFIX="$prefix" IO_PROBE="$PROBE" IO_WORK="$work" \
  IO_FIXTURES="$FIXTURES" node --test "$ROOT/tests/wine/disks_network/io_counters_checks.js"
