# shellcheck shell=bash
# Shared set-up of the tests/wine drivers (bash, sourced after the driver has set ROOT). Whatever
# a driver makes through these functions (its work folder, throw-away prefixes and their
# wineservers, network namespaces, tmpfs drives, processes its checks start) is recorded here and
# removed by one cleanup that runs at exit on every path: when the checks pass or fail, when a
# set-up step fails, and when the run is interrupted (INT and TERM end the driver through exit).

# The Wine and node.exe of the run (NORVANE_WINE, NORVANE_NODE): WINE, WINESERVER, NODE_EXE and
# BASE_PREFIX, exported for the driver's Linux-side checks (tests/wine/wine_env.js).
# shellcheck source=../../scripts/wine_env.sh
source "$ROOT/scripts/wine_env.sh" || exit 2

work=""
driver_hooks=()
driver_prefixes=()
driver_prefix_namespaces=()
driver_drives=()
driver_namespaces=()

# fail_early MESSAGE: a set-up step failed. Prints one failing test and node's summary lines, so
# that scripts/test.sh counts the driver as failed, and exits (the cleanup still runs).
fail_early() {
  echo "not ok 1 - $1"
  echo "# pass 0"
  echo "# fail 1"
  exit 1
}

# need_command NAME: fails early when the program NAME is not installed.
need_command() {
  command -v "$1" >/dev/null || fail_early "$1 is not installed (scripts/setup.sh installs it)"
}

# need_root WHAT: fails early unless the driver runs as root, which WHAT needs.
need_root() {
  [ "$(id -u)" = 0 ] || fail_early "must run as root for $1"
}

# need_staged BINARY: fails early when the package folder lacks BINARY (norvane.node,
# norvane_ext.node), which scripts/package.sh stage copies in.
need_staged() {
  [ -f "$ROOT/npm/norvane/prebuilds/win32-x64/$1" ] ||
    fail_early "the package's $1 is not staged (scripts/package.sh stage)"
}

# start_driver NAME: makes the work folder $work (norvane-NAME.XXXXXX under TMPDIR) and sets the
# traps that clean up after the driver.
start_driver() {
  work="$(mktemp -d "${TMPDIR:-/tmp}/norvane-$1.XXXXXX")" || fail_early "cannot make a work folder"
  trap driver_cleanup EXIT
  trap 'exit 130' INT TERM
}

# at_exit FUNCTION: FUNCTION runs first in the cleanup, before anything recorded here is removed
# (for what only the driver knows of, such as its tmux server).
at_exit() {
  driver_hooks+=("$1")
}

# copy_prefix DEST [NAMESPACE]: a throw-away copy of the Wine prefix at DEST, whose wineserver
# (started in NAMESPACE when one is given) the cleanup stops. Hard links make the copy instant;
# the registry files are copied for real, as Wine rewrites them.
copy_prefix() {
  driver_prefixes+=("$1")
  driver_prefix_namespaces+=("${2:-}")
  cp -al "$BASE_PREFIX" "$1" || fail_early "cannot copy the Wine prefix"
  local reg
  for reg in "$1"/*.reg; do
    cp --remove-destination "$BASE_PREFIX/$(basename "$reg")" "$reg" ||
      fail_early "cannot copy the prefix's $(basename "$reg")"
  done
}

# stop_wineserver PREFIX [NAMESPACE]: ends the prefix's Wine processes and waits until they have
# gone. A wineserver that started in a namespace is reached only from inside it.
stop_wineserver() {
  [ -d "$1" ] || return 0
  local in_ns=()
  [ -z "${2:-}" ] || in_ns=(ip netns exec "$2")
  WINEPREFIX="$1" "${in_ns[@]}" "$WINESERVER" -k >/dev/null 2>&1
  WINEPREFIX="$1" "${in_ns[@]}" "$WINESERVER" -w >/dev/null 2>&1
  return 0
}

# add_namespace NAME: a network namespace with its loopback up, deleted by the cleanup (with the
# veth ends that are in it then).
add_namespace() {
  ip netns add "$1" || fail_early "ip netns add $1 failed"
  driver_namespaces+=("$1")
  ip -n "$1" link set lo up
}

# mount_drive DIR SIZE FILL NAME: a tmpfs of SIZE (mount's units) named NAME at DIR, with a file
# of FILL bytes (fallocate's units) taking space in it, unmounted by the cleanup.
mount_drive() {
  mkdir -p "$1" || fail_early "cannot make $1"
  driver_drives+=("$1")
  mount -t tmpfs -o "size=$2,mode=0755" "$4" "$1" || fail_early "cannot mount the tmpfs"
  fallocate -l "$3" "$1/fill" || fail_early "cannot fill the drive"
}

# drive_bytes DIR: prints the total and free bytes of the file system at DIR, from the block
# counts of statfs (what the checks compare Wine's figures with).
drive_bytes() {
  local blocks free_blocks block_size
  read -r blocks free_blocks block_size < <(stat -f -c '%b %f %S' "$1")
  echo "$((blocks * block_size)) $((free_blocks * block_size))"
}

driver_cleanup() {
  local hook pid i
  # An interruption comes as more than one signal (timeout, for one, signals the driver and then
  # its whole process group): once the cleanup has begun, a later one must not cut it short.
  trap '' INT TERM
  for hook in "${driver_hooks[@]}"; do
    "$hook"
  done
  # The checks write the process ids (or, negative, process groups) they started into pids;
  # whatever still runs ends here.
  if [ -n "${work:-}" ] && [ -f "$work/pids" ]; then
    while read -r pid; do
      kill -KILL -- "$pid" >/dev/null 2>&1
    done <"$work/pids"
  fi
  for i in "${!driver_prefixes[@]}"; do
    stop_wineserver "${driver_prefixes[$i]}" "${driver_prefix_namespaces[$i]}"
  done
  for i in "${driver_drives[@]}"; do
    if mountpoint -q "$i" 2>/dev/null; then
      umount "$i" || umount -l "$i"
    fi
  done
  for i in "${driver_namespaces[@]}"; do
    ip netns del "$i" >/dev/null 2>&1
  done
  [ -z "${work:-}" ] || rm -rf "$work"
}
