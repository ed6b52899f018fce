#!/usr/bin/env bash
# The real volume readers and getDiskInfo against a drive of known size: a tmpfs mounted here, with
# a label, added to a Wine prefix of this suite's own as D:. Each drive type Wine can give it
# ("hd", "floppy", "cdrom", "network", set in HKLM\Software\Wine\Drives and taken up when the
# wineserver restarts) is one round of disk_drive.check.js. Run as root (it mounts); prints node's
# TAP lines with one summary of all rounds, and removes the mount and the prefix on every path.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
export NORVANE_BUILD_ROOT="${NORVANE_BUILD_ROOT:-$ROOT/build}"
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
BASE_PREFIX="$ROOT/.deps/wineprefix"
CHECK="$ROOT/tests/wine/disks_network/disk_drive.check.js"
LABEL='Sicherung ü'

work="$(mktemp -d "${TMPDIR:-/tmp}/norvane-disk.XXXXXX")"
prefix="$work/prefix"
drive="$work/drive"
cleanup() {
  WINEPREFIX="$prefix" "$WINESERVER" -k >/dev/null 2>&1
  WINEPREFIX="$prefix" "$WINESERVER" -w >/dev/null 2>&1
  if mountpoint -q "$drive"; then
    umount "$drive" || umount -l "$drive"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail_setup() {
  echo "not ok - set-up: $*"
  echo "# pass 0"
  echo "# fail 1"
  exit 1
}

[ "$(id -u)" = 0 ] || fail_setup "must run as root to mount the drive"
cp -al "$BASE_PREFIX" "$prefix" || fail_setup "copying the prefix"
for reg in "$prefix"/*.reg; do
  cp --remove-destination "$BASE_PREFIX/$(basename "$reg")" "$reg"
done
mkdir -p "$drive"
mount -t tmpfs -o size=3G,mode=0755 norvane-disk "$drive" || fail_setup "mounting the tmpfs"
printf '%s' "$LABEL" >"$drive/.windows-label"
# Some used space, so that used and free differ in whole GiB: 3 GiB with 1.25 GiB taken.
fallocate -l 1280M "$drive/fill" || fail_setup "filling the drive"
ln -s "$drive" "$prefix/dosdevices/d:"

# What Linux says of the drive, for the check to compare with (block counts of statfs).
read -r blocks free_blocks block_size < <(stat -f -c '%b %f %S' "$drive")
node -e 'const [label, total, free, out] = process.argv.slice(1);
  require("fs").writeFileSync(out, JSON.stringify({ label, totalBytes: total, freeBytes: free }));' \
  "$LABEL" "$((blocks * block_size))" "$((free_blocks * block_size))" "$work/expected.json" ||
  fail_setup "writing the expected figures"
export NORVANE_DRIVE_EXPECTED="$work/expected.json"

pass=0
fail=0
for type in hd floppy cdrom network; do
  WINEPREFIX="$prefix" "$WINESERVER" -k >/dev/null 2>&1
  WINEPREFIX="$prefix" "$WINESERVER" -w >/dev/null 2>&1
  WINEPREFIX="$prefix" WINEDEBUG=-all "$WINE" reg add 'HKLM\Software\Wine\Drives' /v d: /d "$type" /f \
    </dev/null >/dev/null 2>&1 || fail_setup "setting drive type $type"
  # The drive type is read when the wineserver (and its mount manager) starts.
  WINEPREFIX="$prefix" "$WINESERVER" -k >/dev/null 2>&1
  WINEPREFIX="$prefix" "$WINESERVER" -w >/dev/null 2>&1
  log="$work/round-$type.log"
  NORVANE_DRIVE_TYPE="$type" bash "$ROOT/scripts/wine-node.sh" --prefix "$prefix" -- --test "$CHECK" >"$log" 2>&1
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
