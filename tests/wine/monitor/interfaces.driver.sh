#!/usr/bin/env bash
# The monitor's interface rates against known traffic: makes two network namespaces of its own
# and a throw-away copy of the Wine prefix whose wineserver starts inside the first (Wine sees the
# interfaces of the namespace its server started in), then runs interfaces_checks.js with the
# Linux node, which creates veth pairs, runs a monitor in node.exe in the first namespace
# (interfaces.sampler.js), sends UDP datagrams between the two namespaces only while the
# monitor's interval runs, and compares its sample with `ip -s link`. Everything is removed on
# every path. Run as root.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
# shellcheck source=SCRIPTDIR/../driver_support.sh
source "$ROOT/tests/wine/driver_support.sh"

need_root "network namespaces"
need_staged norvane_ext.node

start_driver monif
ns_a="nvmi-a-$$"
ns_b="nvmi-b-$$"
prefix="$work/prefix"
add_namespace "$ns_a"
add_namespace "$ns_b"
copy_prefix "$prefix" "$ns_a"

MI_NS_A="$ns_a" MI_NS_B="$ns_b" MI_PREFIX="$prefix" MI_WORK="$work" MI_NODE_EXE="$NODE_EXE" \
  node --test "$ROOT/tests/wine/monitor/interfaces_checks.js"
