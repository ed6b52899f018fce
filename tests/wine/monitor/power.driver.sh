#!/usr/bin/env bash
# The monitor's power status against a battery of known charge: in a mount namespace of its own,
# lays a tmpfs over /sys/class/power_supply with a mains supply and a battery (whose state each case
# of the check writes there), and runs power.check.js in node.exe in a throw-away copy of the Wine prefix, whose wineserver
# starts inside the namespace (Wine reads the supplies there; Wine 10's root mounts this /sys).
# The namespace, and with it the tmpfs, goes with its last process. Run as root. Prints node's TAP
# lines.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
CHECK="$ROOT/tests/wine/monitor/power.check.js"

if [ "${NORVANE_POWER_NAMESPACE:-}" != 1 ]; then
  # shellcheck source=SCRIPTDIR/../driver_support.sh
  source "$ROOT/tests/wine/driver_support.sh"
  need_root "a mount namespace"
  need_command unshare
  need_staged norvane_ext.node
  NORVANE_POWER_NAMESPACE=1 exec unshare --mount --propagation private -- bash "${BASH_SOURCE[0]}"
fi

supplies=/sys/class/power_supply
fail() {
  echo "not ok 1 - $1"
  echo "# tests 1"
  echo "# pass 0"
  echo "# fail 1"
  exit 1
}
mkdir -p "$supplies" 2>/dev/null || true
mount -t tmpfs -o size=1m,mode=0755 norvane-power "$supplies" || fail "cannot mount a tmpfs over $supplies"
# Where node.exe may not write (a run as another user), the cases cannot set their states.
[ -w "$supplies" ] || fail "cannot write to $supplies"
mkdir -p "$supplies/AC" "$supplies/BAT0" || fail "cannot lay out the supplies"
put() { printf '%s\n' "$2" >"$supplies/$1" || fail "cannot write $supplies/$1"; }
put AC/type Mains
put AC/online 0
put BAT0/type Battery
put BAT0/present 1
put BAT0/status Discharging
put BAT0/capacity 42
# micro-ampere-hours, micro-amperes, micro-volts
put BAT0/charge_full_design 3500000
put BAT0/charge_full 3000000
put BAT0/charge_now 1260000
put BAT0/current_now 1000000
put BAT0/voltage_now 11100000

log="$(mktemp "${TMPDIR:-/tmp}/norvane-power.XXXXXX")"
trap 'rm -f "$log"' EXIT
bash "$ROOT/scripts/wine-node.sh" --own-prefix -- --test --test-reporter=tap "$CHECK" >"$log" 2>&1
rc=$?
cat "$log"
if [ "$rc" != 0 ] && ! grep -qE '^# fail [1-9]' "$log"; then
  echo "not ok - node.exe ended with $rc before reporting"
  echo "# fail 1"
fi
exit "$rc"
