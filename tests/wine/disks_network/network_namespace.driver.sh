#!/usr/bin/env bash
# The interface readers against interfaces of known names, addresses, MAC addresses and traffic.
# Makes two network namespaces of its own and a throw-away copy of the Wine prefix whose
# wineserver starts inside the first namespace (Wine sees the interfaces of the namespace its
# server started in), then runs network_namespace_checks.js with the Linux node, which creates
# the veth pairs, moves a few UDP datagrams between the two namespaces only, and compares what
# the probe program reports with /sys/class/net. Everything is removed on every path. Run as root.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
# shellcheck source=SCRIPTDIR/../driver_support.sh
source "$ROOT/tests/wine/driver_support.sh"
BUILD_ROOT="${NORVANE_BUILD_ROOT:-$ROOT/build}"
PROBE="$BUILD_ROOT/win64/tests/wine/fixtures/disks_network/network_probe.exe"

need_root "network namespaces"
[ -f "$PROBE" ] || fail_early "network_probe.exe not built (scripts/build.sh win)"

start_driver netns
ns_a="nvnet-a-$$"
ns_b="nvnet-b-$$"
prefix="$work/prefix"
add_namespace "$ns_a"
add_namespace "$ns_b"
copy_prefix "$prefix" "$ns_a"

NET_NS_A="$ns_a" NET_NS_B="$ns_b" NET_PREFIX="$prefix" NET_PROBE="$PROBE" NET_WORK="$work" \
  node --test "$ROOT/tests/wine/disks_network/network_namespace_checks.js"
