#!/usr/bin/env bash
# Runs the Windows node.exe under Wine, the way every norvane command and test does.
#
#   scripts/wine-node.sh [--wine 8|10] [--node VERSION] [--own-prefix | --prefix DIR] [--] NODE-ARGS...
#
#   --wine 8|10     the Wine (default: NORVANE_WINE, else 10; scripts/wine_env.sh)
#   --node VERSION  a node.exe that set-up fetched (default: NORVANE_NODE, else 24.24.0 under
#                   Wine 10 and 22.24.0 under Wine 8; Wine 8 cannot start 24 and 26)
#   --own-prefix    run in a throw-away copy of that Wine's prefix, removed afterwards: for tests
#                   that change the registry or add files under system32
#   --prefix DIR    run in the given prefix (made by the caller, e.g. a copy with fixtures)
#
# Under Wine node.exe cannot write to a pipe (console.log fails with EBADF, under both Wines), so
# its stdout and stderr go to files that are printed once it exits; its exit code is passed
# through. A persistent wineserver is started first so that several node.exe runs in a row share
# it. Absolute paths among the arguments that exist on Linux are turned into Wine's Z: drive paths.
#
# A node.exe that ends normally but left a Wine crash report on stderr (a crash of any Wine
# process of the run: Wine writes the report to the Linux stderr the process inherited, which a
# test runner's children share with it) fails with exit code 70, whatever its own exit code.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

prefix=""
own_prefix=0
while [ $# -gt 0 ]; do
  case "$1" in
    --own-prefix) own_prefix=1; shift ;;
    --prefix) prefix="$2"; shift 2 ;;
    --wine) export NORVANE_WINE="$2"; shift 2 ;;
    --node) export NORVANE_NODE="$2"; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
# shellcheck source=wine_env.sh
source "$ROOT/scripts/wine_env.sh" || exit 2
prefix="${prefix:-$BASE_PREFIX}"

if [ ! -f "$NODE_EXE" ] || [ ! -f "$BASE_PREFIX/.norvane-win10" ]; then
  echo "wine-node: node.exe $NORVANE_NODE or Wine $NORVANE_WINE's prefix is missing; run scripts/setup.sh first" >&2
  exit 127
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/norvane-wine.XXXXXX")"
holder_fd=""
holder_pid=""
cleanup() {
  # The desktop holder ends at the end of its input; the desktop follows a second later.
  if [ -n "$holder_fd" ]; then
    exec {holder_fd}>&-
    for _ in $(seq 100); do
      kill -0 "$holder_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$holder_pid" 2>/dev/null
  fi
  if [ "$own_prefix" = 1 ]; then
    WINEPREFIX="$prefix" "$WINESERVER" -k >/dev/null 2>&1
    WINEPREFIX="$prefix" "$WINESERVER" -w >/dev/null 2>&1
  fi
  rm -rf "$work"
}
trap cleanup EXIT

if [ "$own_prefix" = 1 ]; then
  prefix="$work/prefix"
  # Hard links make the copy instant (the prefix is about 700 MB). Wine replaces files rather
  # than writing into them, except for the registry files, which are copied for real.
  # Where the temporary folder is on another file system, hard links cannot be made: a real copy
  # is slower but gives the same prefix. Without a prefix Wine would make a fresh Windows 7 one.
  if ! cp -al "$BASE_PREFIX" "$prefix" 2>/dev/null; then
    rm -rf "$prefix"
    cp -a "$BASE_PREFIX" "$prefix" || {
      echo "wine-node: could not copy the Wine prefix to $prefix" >&2
      exit 125
    }
  fi
  for reg in "$prefix"/*.reg; do
    cp --remove-destination "$BASE_PREFIX/$(basename "$reg")" "$reg"
  done
fi

# A crash must be seen whatever the program asked Wine to hide. node.exe sets
# SEM_NOGPFAULTERRORBOX (libuv does, at start): Wine 8 ignores it and prints "wine: Unhandled page
# fault ..." as a fault kills a process, but Wine 10 honours it and the process ends with the
# fault's code as its status (0xC0000005, which Linux shows as 5) and not a word. Under Wine 10 the
# seh channel's warnings are kept: one line for each hardware exception as it is raised
# ("warn:seh:dispatch_exception EXCEPTION_ACCESS_VIOLATION exception (code=c0000005) raised").
# None of the suites raises one that it then handles, so such a line is a crash.
WINEDEBUG=-all
[ "$NORVANE_WINE" = 8 ] || WINEDEBUG=-all,warn+seh
export WINEPREFIX="$prefix" WINEDEBUG
# A CA bundle this machine names for Linux programs is a Linux path that node.exe cannot read:
# node.exe 24 and later warn about it on stderr at every start ("Ignoring extra certs from ...").
unset NODE_EXTRA_CA_CERTS
# Keep a server alive for the run (node.exe starts in 0.4 s instead of 1.1 s with one running);
# it ends by itself 30 s after its last client. Its descriptors must not hold a caller's pipe open.
"$WINESERVER" -p30 </dev/null >/dev/null 2>&1

# The prefix's desktop process (explorer.exe /desktop) is started by the first program that asks
# for the desktop window, and Wine gives it that program's standard error. When that program is a
# test file's node.exe, its standard error is the pipe the node.exe --test runner reads, and the
# desktop keeps the pipe open for as long as the desktop lasts, which is while any other thread
# is attached to it: the runner's own threads. The runner then waits for the end of that pipe for
# ever after printing its summary. So the desktop is brought up here, before node.exe starts, by
# a program whose standard streams are not the caller's, and a holder stays attached to it until
# node.exe has ended: cmd.exe reading commands from a FIFO this script keeps open, which ends
# when the FIFO closes, also when this script is killed. The holder and what it starts (the
# desktop, and the prefix's services when the server is fresh) write to desktop.log.
#
# holder_start: starts the holder on a new FIFO and waits for the desktop; 0 once it is up, 1 when
# the holder ended first or 120 s passed.
holder_start() {
  rm -f "$work/holder"
  mkfifo "$work/holder" || exit 125
  exec {holder_fd}<>"$work/holder"
  "$WINE" cmd.exe <"$work/holder" {holder_fd}>&- >/dev/null 2>>"$work/desktop.log" &
  holder_pid=$!
  printf 'rundll32.exe user32.dll,GetDesktopWindow & echo up>"Z:%s"\r\n' "${work//\//\\}\\desktop-up" >&"$holder_fd"
  local _
  for _ in $(seq 1200); do
    [ -e "$work/desktop-up" ] && return 0
    kill -0 "$holder_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  [ -e "$work/desktop-up" ]
}
# A holder that ends before the desktop is up (seen once in a run on two busy processors: within
# a second, with nothing in its log) is started once more, saying so; a second end, or no desktop
# within 120 s, stops the run. holder_ended sets holder_end to how the holder ended.
holder_ended() {
  kill -0 "$holder_pid" 2>/dev/null && return 1
  wait "$holder_pid"
  holder_end="ended with exit code $? after $SECONDS s of this run"
}
if ! holder_start; then
  if ! holder_ended; then
    cat "$work/desktop.log" >&2
    echo "wine-node: the prefix's desktop did not come up within 120 s" >&2
    exit 125
  fi
  echo "wine-node: the desktop holder $holder_end before the desktop came up; starting it once more" >&2
  exec {holder_fd}>&-
  if ! holder_start; then
    cat "$work/desktop.log" >&2
    holder_ended || holder_end="did not bring it up within 120 s"
    echo "wine-node: the prefix's desktop did not come up: the holder, started again, $holder_end" >&2
    exit 125
  fi
fi

args=()
for a in "$@"; do
  if [[ "$a" == /* ]] && [ -e "$a" ]; then
    args+=("Z:${a//\//\\}")
  else
    args+=("$a")
  fi
done

"$WINE" "$NODE_EXE" "${args[@]}" </dev/null {holder_fd}>&- >"$work/stdout" 2>"$work/stderr"
rc=$?
cat "$work/stdout"
cat "$work/stderr" >&2
# Wine's report of an unhandled fault, in node.exe's stderr, in the desktop's, or passed on by the
# test runner as a comment of its output. Wine 8: "wine: Unhandled page fault on read access to
# ..., starting debugger..." (or "Unhandled exception" and a backtrace from winedbg); Wine 10: the
# seh channel's line for a hardware exception (above): access violation, illegal or privileged
# instruction, stack overflow, integer division by zero, in-page error, heap corruption, a failed
# stack cookie.
crash='^(# )?(wine: Unhandled |Unhandled exception: |[0-9a-f]+:warn:seh:dispatch_exception .*\(code=(c0000005|c000001d|c0000096|c00000fd|c0000094|c0000006|c0000374|c0000409)\) raised)'
if grep -qE "$crash" "$work/stderr" "$work/desktop.log" "$work/stdout"; then
  # A crash of a process the desktop holder started (the desktop, the prefix's services and
  # drivers): its whole log, which holds the debugger's report of the process and module.
  if grep -qE "$crash" "$work/desktop.log"; then
    echo "wine-node: the desktop's log (the prefix's own processes):" >&2
    cat "$work/desktop.log" >&2
  fi
  echo "wine-node: a Wine process of this run crashed (report above); failing with 70 instead of $rc" >&2
  rc=70
fi
exit $rc
