#!/usr/bin/env bash
# The real volume readers and getDiskInfo against a drive of known size: a tmpfs mounted here, with
# a label, added to a Wine prefix of this suite's own as D:. Each drive type Wine can give it
# ("hd", "floppy", "cdrom", "network", set in HKLM\Software\Wine\Drives and taken up when the
# wineserver restarts) is one round of disk_drive.check.js. Run as root (it mounts); prints node's
# TAP lines with one summary of all rounds, and removes the mount and the prefix on every path.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
export NORVANE_BUILD_ROOT="${NORVANE_BUILD_ROOT:-$ROOT/build}"
# shellcheck source=SCRIPTDIR/../driver_support.sh
source "$ROOT/tests/wine/driver_support.sh"
CHECK="$ROOT/tests/wine/disks_network/disk_drive.check.js"
LABEL='Sicherung ü'

need_root "the drive it mounts"
start_driver disk
prefix="$work/prefix"
drive="$work/drive"
copy_prefix "$prefix"
# Some used space, so that used and free differ in whole GiB: 3 GiB with 1.25 GiB taken.
mount_drive "$drive" 3G 1280M norvane-disk
printf '%s' "$LABEL" >"$drive/.windows-label"
ln -s "$drive" "$prefix/dosdevices/d:"

# What Linux says of the drive, for the check to compare with.
read -r total free < <(drive_bytes "$drive")
node -e 'const [label, total, free, out] = process.argv.slice(1);
  require("fs").writeFileSync(out, JSON.stringify({ label, totalBytes: total, freeBytes: free }));' \
  "$LABEL" "$total" "$free" "$work/expected.json" ||
  fail_early "set-up: writing the expected figures"
export NORVANE_DRIVE_EXPECTED="$work/expected.json"

pass=0
fail=0
for type in hd floppy cdrom network; do
  stop_wineserver "$prefix"
  WINEPREFIX="$prefix" WINEDEBUG=-all "$WINE" reg add 'HKLM\Software\Wine\Drives' /v d: /d "$type" /f \
    </dev/null >/dev/null 2>&1 || fail_early "set-up: setting drive type $type"
  # The drive type is read when the wineserver (and its mount manager) starts.
  stop_wineserver "$prefix"
  log="$work/round-$type.log"
  NORVANE_DRIVE_TYPE="$type" bash "$ROOT/scripts/wine-node.sh" --prefix "$prefix" -- --test --test-reporter=tap "$CHECK" >"$log" 2>&1
  rc=$?
  grep -vE '^# (tests|suites|pass|fail|cancelled|skipped|todo|duration_ms) ' "$log" | sed "s/^/[$type] /"
  p="$(grep -E '^# pass [0-9]+' "$log" | awk '{print $3}')"
  f="$(grep -E '^# fail [0-9]+' "$log" | awk '{print $3}')"
  pass=$((pass + ${p:-0}))
  fail=$((fail + ${f:-0}))
  if [ "$rc" != 0 ] && [ "${f:-0}" = 0 ]; then
    fail=$((fail + 1))  # node.exe failed before reporting
  fi
done
echo "# pass $pass"
echo "# fail $fail"
[ "$fail" = 0 ]
