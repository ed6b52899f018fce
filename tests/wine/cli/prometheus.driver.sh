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
# shellcheck source=SCRIPTDIR/../driver_support.sh
source "$ROOT/tests/wine/driver_support.sh"

need_command prometheus
need_staged norvane.node

need_root "the drive it mounts"

start_driver prometheus
prefix="$work/prefix"
drive="$work/drive"
copy_prefix "$prefix"

# A drive of known size, filled beyond 90 % for the low-space alert: 64 MiB with 60 MiB taken.
mount_drive "$drive" 64M 60M norvane-prom-disk
ln -s "$drive" "$prefix/dosdevices/d:"
read -r total free < <(drive_bytes "$drive")
printf '{"totalBytes":%d,"freeBytes":%d}\n' "$total" "$free" >"$work/drive.json"

PROM_WORK="$work" PROM_PREFIX="$prefix" node --test "$ROOT/tests/wine/cli/prometheus_checks.js"
