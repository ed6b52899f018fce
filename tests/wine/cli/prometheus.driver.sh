#!/usr/bin/env bash
# The exporter as Prometheus sees it: `norvane serve` in node.exe under Wine on a loopback port,
# scraped every second by a real Prometheus server (Debian's package) on another loopback port,
# and checked through Prometheus's query API by prometheus_checks.js (Linux node --test), which
# starts and stops them. This driver gives them a throw-away Wine prefix with a tmpfs drive D: of
# known size (as root: it mounts), and a work folder, and on every path (also when the checks fail
# or the run is interrupted) ends whatever is left of the processes, unmounts the drive and
# removes the folders. All traffic stays on 127.0.0.1.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
WINESERVER=/usr/lib/wine/wineserver

fail_early() {
  echo "not ok 1 - $1"
  echo "# pass 0"
  echo "# fail 1"
  exit 1
}
command -v prometheus >/dev/null || fail_early "prometheus is not installed (scripts/setup.sh installs it)"
[ -f "$ROOT/npm/norvane/prebuilds/win32-x64/norvane.node" ] ||
  fail_early "the package's binary is not staged (scripts/package.sh stage)"

[ "$(id -u)" = 0 ] || fail_early "must run as root to mount the drive"

work="$(mktemp -d "${TMPDIR:-/tmp}/norvane-prometheus.XXXXXX")"
prefix="$work/prefix"
drive="$work/drive"
cleanup() {
  # The checks write the process ids they started into pids; whatever still runs ends here.
  if [ -f "$work/pids" ]; then
    while read -r pid; do
      kill -KILL "$pid" >/dev/null 2>&1
    done <"$work/pids"
  fi
  if [ -d "$prefix" ]; then
    WINEPREFIX="$prefix" "$WINESERVER" -k >/dev/null 2>&1
    WINEPREFIX="$prefix" "$WINESERVER" -w >/dev/null 2>&1
  fi
  if mountpoint -q "$drive" 2>/dev/null; then
    umount "$drive" || umount -l "$drive"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Hard links make the copy instant; the registry files are copied for real (Wine rewrites them).
cp -al "$ROOT/.deps/wineprefix" "$prefix" || fail_early "cannot copy the Wine prefix"
for reg in "$prefix"/*.reg; do
  cp --remove-destination "$ROOT/.deps/wineprefix/$(basename "$reg")" "$reg"
done

# A drive of known size, filled beyond 90 % for the low-space alert: 64 MiB with 60 MiB taken.
mkdir -p "$drive"
mount -t tmpfs -o size=64M,mode=0755 norvane-prom-disk "$drive" || fail_early "cannot mount the tmpfs"
fallocate -l 60M "$drive/fill" || fail_early "cannot fill the drive"
ln -s "$drive" "$prefix/dosdevices/d:"
read -r blocks free_blocks block_size < <(stat -f -c '%b %f %S' "$drive")
printf '{"totalBytes":%d,"freeBytes":%d}\n' "$((blocks * block_size))" "$((free_blocks * block_size))" >"$work/drive.json"

PROM_WORK="$work" PROM_PREFIX="$prefix" node --test "$ROOT/tests/wine/cli/prometheus_checks.js"
