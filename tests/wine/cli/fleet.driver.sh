#!/usr/bin/env bash
# A fleet of three Windows machines on one Linux host, as Prometheus sees it: three `norvane serve`
# exporters (node.exe under Wine), each in a network namespace of its own with a Wine prefix of
# its own whose wineserver starts in that namespace (Wine sees the interfaces of the namespace its
# server started in), each joined by a veth pair to one more namespace, the monitoring host's, and
# bound to its namespace's address on the default port. One real Prometheus server (Debian's
# package) on the monitoring host finds them through a file_sd target file and scrapes them every
# second; fleet_checks.js (Linux node --test), run on the monitoring host too, starts the exporters
# and the server and asks the server's query API. The second machine has a tmpfs drive D: of known size, nearly full; the first also
# runs the OpenTelemetry instruments behind @opentelemetry/exporter-prometheus.
#
# Everything this driver makes (namespaces, veth pairs, the prefixes' wineservers, the drive,
# Prometheus, the work folder) is removed on every path, also when the checks fail or the run is
# interrupted. No link or address is added to the machine's own namespace, so suites that compare
# its interfaces with Node's may run beside this one; traffic stays between these namespaces.
# Run as root.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
# shellcheck source=SCRIPTDIR/../driver_support.sh
source "$ROOT/tests/wine/driver_support.sh"

need_command prometheus
need_staged norvane.node
need_root "network namespaces and the drive"

MACHINES=(a b c)
start_driver fleet
drive="$work/drive"
# The monitoring host: Prometheus and the checks. Its veth ends go with it when the cleanup
# deletes the namespaces; the addresses are the namespaces' own, so other runs' cannot meet them.
hub="nvfleet-$$-hub"
add_namespace "$hub"
ip netns exec "$hub" sysctl -qw net.ipv6.conf.all.disable_ipv6=1

machines_json=""
for i in "${!MACHINES[@]}"; do
  m="${MACHINES[$i]}"
  ns="nvfleet-$$-$m"
  outer="to-$m"
  inner="fleet-$m"
  host_address="10.213.0.$((4 * i + 1))"
  address="10.213.0.$((4 * i + 2))"
  add_namespace "$ns"
  # No IPv6: its neighbour and router chatter would move the counters the checks compare.
  ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1
  ip -n "$hub" link add "$outer" type veth peer name "$inner" netns "$ns" || fail_early "cannot make the veth pair of $m"
  ip -n "$hub" addr add "$host_address/30" dev "$outer" || fail_early "cannot set $host_address on $outer"
  ip -n "$ns" addr add "$address/30" dev "$inner" || fail_early "cannot set $address in $ns"
  ip -n "$hub" link set "$outer" up
  ip -n "$ns" link set "$inner" up

  prefix="$work/prefix-$m"
  copy_prefix "$prefix" "$ns"
  machines_json+="${machines_json:+,}{\"name\":\"$m\",\"namespace\":\"$ns\",\"interface\":\"$inner\",\"address\":\"$address\",\"prefix\":\"$prefix\"}"
done
# The second machine's drive D:, filled beyond 90 %: 16 MiB with 15 MiB taken.
mount_drive "$drive" 16M 15M norvane-fleet-disk
ln -s "$drive" "$work/prefix-b/dosdevices/d:"
read -r total free < <(drive_bytes "$drive")
printf '{"machines":[%s],"drive":{"machine":"b","totalBytes":%d,"freeBytes":%d}}\n' "$machines_json" \
  "$total" "$free" >"$work/fleet.json"

ip netns exec "$hub" env FLEET_WORK="$work" node --test "$ROOT/tests/wine/cli/fleet_checks.js"
