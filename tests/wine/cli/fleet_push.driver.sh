#!/usr/bin/env bash
# A fleet of three Windows machines that nothing can scrape, pushing to one receiver: three
# `norvane push` (node.exe under Wine), each in a network namespace of its own with a Wine prefix
# of its own, sampling every second and pushing over OTLP/HTTP to one VictoriaMetrics server
# (Debian 13's, in Wine 10's root) in a namespace of its own, joined to each machine by a veth
# pair; fleet_push_checks.js (Linux node --test) runs in the receiver's namespace too and queries
# it on its loopback. The checks stop the receiver for 60 s while the machines go on sampling, start it
# again on the same storage, and look for every point of every machine.
#
# Everything this driver makes (namespaces, veth pairs, the prefixes' wineservers, the receiver,
# the work folder) is removed on every path, also when the checks fail or the run is interrupted.
# No link or address is added to the machine's own namespace, so suites that compare its
# interfaces with Node's may run beside this one; traffic stays between the namespaces made here.
# Run as root.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
# shellcheck source=SCRIPTDIR/../driver_support.sh
source "$ROOT/tests/wine/driver_support.sh"

# The receiver: VictoriaMetrics in Wine 10's root (scripts/setup.sh installs it), run there
# through scripts/wine/in-root; NORVANE_VICTORIA_METRICS may name a binary of this machine instead.
if [ -n "${NORVANE_VICTORIA_METRICS:-}" ]; then
  [ -x "$NORVANE_VICTORIA_METRICS" ] || fail_early "NORVANE_VICTORIA_METRICS ($NORVANE_VICTORIA_METRICS) is not a program"
  receiver_command="[\"$NORVANE_VICTORIA_METRICS\"]"
else
  [ -x "$ROOT/.deps/wine-10/root/usr/bin/victoria-metrics" ] ||
    fail_early "VictoriaMetrics is not installed in Wine 10's root (scripts/setup.sh installs it)"
  receiver_command="[\"$ROOT/scripts/wine/in-root\",\"/usr/bin/victoria-metrics\"]"
fi
need_staged norvane.node
need_staged norvane_ext.node
need_root "network namespaces"

MACHINES=(a b c)
start_driver fleet-push
# The veth pairs go with the namespaces when the cleanup deletes them; the addresses are the
# namespaces' own, so other runs' cannot meet them.
receiver_ns="nvpush-$$-r"
add_namespace "$receiver_ns"
# No IPv6 anywhere here: nothing needs it.
ip netns exec "$receiver_ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1

machines_json=""
for i in "${!MACHINES[@]}"; do
  m="${MACHINES[$i]}"
  ns="nvpush-$$-$m"
  receiver_address="10.214.0.$((4 * i + 5))"
  address="10.214.0.$((4 * i + 6))"
  add_namespace "$ns"
  ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1
  ip -n "$receiver_ns" link add "to-$m" type veth peer name "push-$m" netns "$ns" || fail_early "cannot make the veth pair of $m"
  ip -n "$receiver_ns" addr add "$receiver_address/30" dev "to-$m"
  ip -n "$ns" addr add "$address/30" dev "push-$m"
  ip -n "$receiver_ns" link set "to-$m" up
  ip -n "$ns" link set "push-$m" up
  prefix="$work/prefix-$m"
  copy_prefix "$prefix" "$ns"
  machines_json+="${machines_json:+,}{\"name\":\"$m\",\"namespace\":\"$ns\",\"interface\":\"push-$m\",\"address\":\"$address\",\"receiver\":\"$receiver_address\",\"prefix\":\"$prefix\"}"
done

printf '{"machines":[%s],"receiver":{"namespace":"%s","address":"127.0.0.1","command":%s}}\n' \
  "$machines_json" "$receiver_ns" "$receiver_command" >"$work/fleet.json"

ip netns exec "$receiver_ns" env FLEET_WORK="$work" node --test "$ROOT/tests/wine/cli/fleet_push_checks.js"
