#!/usr/bin/env bash
# Builds everything and runs every test, then prints one summary:
#   1. native unit tests (GoogleTest), plain and under AddressSanitizer + UBSan, built and run
#      beside the rest at the lowest priority;
#   2. the libFuzzer targets (tests/fuzz), 10 s each, all at once, under ASan + UBSan;
#   3. checks of the built .node (Linux node --test, tests/build);
#   4. the Wine suites: every tests/wine/**/*.test.js in node.exe --test, each in a throw-away copy
#      of the Wine prefix, and every tests/wine/**/*.driver.sh (suites that must set up something
#      on the Linux side first, such as network namespaces; they print node's TAP summary lines),
#      all under Wine 10 with node.exe 24, the package's main line; the suites whose subject is how
#      a Wine behaves (WINE_VERSION_SUITES below) under Wine 8 with node.exe 22 as well.
# Usage: scripts/test.sh [FILTER]
#   FILTER: build the Windows addon only and run only the Wine suites and drivers whose path
#   contains it (`native` runs the native unit tests, `fuzz` the fuzz targets, `build` the checks
#   of the built addon).
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
FILTER="${1:-}"
run_start=$(date +%s)
# since_start: the time since the run began, as 3m07s, for the phases' headings.
since_start() {
  local s=$(($(date +%s) - run_start))
  printf '%dm%02ds' $((s / 60)) $((s % 60))
}
export NORVANE_BUILD_ROOT="${NORVANE_BUILD_ROOT:-$ROOT/build}"

# What building needs first; then the Windows tree and the fuzz targets, and the fuzzing, at the
# same time as the rest of set-up (Wine, node.exe, the development dependencies), which the Wine
# suites need. The build yields the processors to set-up (nice): making Wine 10's root is the
# longer path. The native unit tests' two trees build and run beside the Wine suites (below).
bash scripts/setup.sh build || exit 1
bash scripts/setup.sh &
setup_pid=$!
# picked PART: whether this run runs PART (every part without a filter).
picked() { [ -z "$FILTER" ] || [ "$FILTER" = "$1" ]; }
build_targets=(win)
picked fuzz && build_targets+=(fuzz)
built=1
if ! nice -n 10 bash scripts/build.sh "${build_targets[@]}"; then
  echo "test: build failed" >&2
  built=""
# The package folder's stripped binary, which the package suites load.
elif ! bash scripts/package.sh stage; then
  echo "test: staging the package failed" >&2
  built=""
fi
echo "== built at $(since_start)"
if [ -z "$built" ]; then
  wait "$setup_pid"
  exit 1
fi

LOGS="$NORVANE_BUILD_ROOT/test-logs"
rm -rf "$LOGS"
mkdir -p "$LOGS"
total_pass=0
total_fail=0
failed_suites=()

# count LOG NAME: adds the TAP (node) or CTest summary of one suite to the totals.
count() {
  local log=$1 name=$2 pass fail secs
  if grep -q "tests passed, .* tests failed out of" "$log"; then
    local line
    line="$(grep "tests failed out of" "$log" | tail -n1)"
    fail="$(sed -E 's/.*passed, ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")"
    pass=$(($(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line") - fail))
  else
    # node's summary: "# pass N" from the TAP reporter, "ℹ pass N" from the human-readable one
    # (node.exe 23 and later write that one by default, also into a file).
    pass="$(grep -E '^(# |ℹ )pass [0-9]+' "$log" | awk '{s+=$3} END {print s+0}')"
    fail="$(grep -E '^(# |ℹ )fail [0-9]+' "$log" | awk '{s+=$3} END {print s+0}')"
  fi
  total_pass=$((total_pass + pass))
  total_fail=$((total_fail + fail))
  secs="$(cat "$log.secs" 2>/dev/null || echo '?')"
  printf '  %-58s %4d passed, %d failed  %5s s\n' "$name" "$pass" "$fail" "$secs"
}

# No Wine suite or driver may hold the run up for ever: node.exe can hang at its exit under Wine
# (a worker thread still inside a native call), and a server a suite waits for may never answer.
# One that has not ended within NORVANE_SUITE_LIMIT seconds is stopped with its whole process
# group (wine-node.sh and the drivers then end their Wine servers and remove their folders) and
# fails. The longest suite takes well under a minute here.
export SUITE_LIMIT="${NORVANE_SUITE_LIMIT:-600}"
bounded() { # command...
  local pid rc interrupted=""
  timeout -k 30 "$SUITE_LIMIT" "$@" &
  pid=$!
  # timeout runs in a process group of its own, which a Ctrl-C at the terminal does not reach:
  # the signal is passed on to it (it then ends its group), and this shell stops after it.
  trap 'kill -TERM "$pid" 2>/dev/null; interrupted=1' INT TERM
  wait "$pid"
  rc=$?
  while kill -0 "$pid" 2>/dev/null; do # the wait was cut short by a signal
    wait "$pid"
    rc=$?
  done
  trap - INT TERM
  [ -z "$interrupted" ] || kill -INT "$BASHPID"
  if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then
    echo "not ok - stopped (exit $rc): no end within $SUITE_LIMIT s"
    echo "# fail 1"
  fi
  return "$rc"
}
export -f bounded

run_suite() { # name rc-expected-zero command...
  local name=$1
  shift
  local log="$LOGS/$(echo "$name" | tr '/ ' '__').log" start=$SECONDS
  "$@" >"$log" 2>&1
  local rc=$?
  cat "$log"
  echo "$rc" >"$log.rc"
  echo $((SECONDS - start)) >"$log.secs"
}

# The native unit tests, plain and under ASan + UBSan: their trees build and their tests run beside
# the Wine suites, on the processor time those leave (nice 19: the Wine suites wait for windows,
# timers and servers most of the time, and a compiler at nice 19 takes a processor from them only
# when they leave it idle). Their logs are printed after the Wine suites'.
native_pid=""
if picked native; then
  echo "== native unit tests: building and running beside the Wine suites (from $(since_start))"
  (
    if nice -n 19 bash scripts/build.sh native asan >"$LOGS/native-build.log" 2>&1; then
      rm -f "$LOGS/native-build.log"
      run_suite native nice -n 19 ctest --test-dir "$NORVANE_BUILD_ROOT/native" --output-on-failure -j "$(nproc)" >/dev/null
      run_suite native-asan nice -n 19 ctest --test-dir "$NORVANE_BUILD_ROOT/native-asan" --output-on-failure -j "$(nproc)" >/dev/null
    else
      echo 1 >"$LOGS/native-build.log.rc"
    fi
  ) &
  native_pid=$!
fi

if picked fuzz; then
  echo "== fuzzing (10 s per target, all at once) (at $(since_start))"
  bash scripts/fuzz.sh 10 --logs "$LOGS"
fi

if picked build; then
  echo "== built addon (at $(since_start))"
  run_suite build node --test tests/build/
fi

# The suites whose subject is how a Wine version behaves, which run under both Wines: node.exe's
# exit, the prefix's desktop, Wine's crash reports, the stand-in DLLs (pdh.dll, nvml.dll,
# iphlpapi.dll, dxgi.dll) that each Wine loads by its own rules, the power status each Wine derives
# from Linux's /sys/class/power_supply, the leak suite (its heap figure is exact under Wine 8 only,
# tests/wine/reliability/leak.js), the service manager of each Wine and the owners each Wine names
# for its sockets.
WINE_VERSION_SUITES=(
  tests/wine/node/exit.test.js
  tests/wine/node/desktop.driver.sh
  tests/wine/node/crash_report.driver.sh
  tests/wine/host_processor/cpu_counters.test.js
  tests/wine/monitor/process_detail.test.js
  tests/wine/gpu/adapter_counters.test.js
  tests/wine/gpu/sensor_counters.test.js
  tests/wine/monitor/power.driver.sh
  tests/wine/gpu/nvml.test.js
  tests/wine/gpu/nvml_location.test.js
  tests/wine/disks_network/counter_direction.driver.sh
  tests/wine/reliability/leak.test.js
  tests/wine/services/services.test.js
  tests/wine/connections/connections.test.js
)
# The suites that must hold on every supported Node.js line, which run in every other node.exe
# each Wine runs (scripts/wine_env.sh: 22 and 26 under Wine 10, whose 24 is the main pass; 18, 20
# and 22 under Wine 8, which cannot start 24 and 26): the package's smoke suite, and the command,
# metrics, OpenTelemetry and exporter suites (node 18 has util.parseArgs but no util.styleText, so
# the command styles its text with its own few ANSI codes there).
NODE_LINE_SUITES=(
  tests/wine/package/smoke.test.js
  tests/wine/cli/cli.test.js
  tests/wine/cli/metrics.test.js
  tests/wine/cli/opentelemetry.test.js
  tests/wine/cli/exporter.test.js
)
# The runs that take longest (a minute or more on a busy machine; patterns of run names), started
# first so that the pool does not end with one of them alone.
LONG_RUNS=(
  tests/wine/cli/fleet_push.driver.sh
  'tests/wine/cli/exporter.test.js@8:*'
  tests/wine/reliability/leak.test.js@8
  tests/wine/reliability/leak.test.js
  tests/wine/package/e2e.driver.sh
  tests/wine/cli/top.driver.sh
  tests/wine/gpu/concurrency.test.js
  tests/wine/package/promises.test.js
  tests/wine/cli/live.driver.sh
)

if ! wait "$setup_pid"; then
  echo "test: set-up failed" >&2
  [ -z "$native_pid" ] || wait "$native_pid"
  exit 1
fi
echo "== set-up done at $(since_start)"
echo "== Wine suites (Wine 10, node.exe 24; Wine 8, node.exe 22 for how a Wine behaves; the other node.exe lines for the package's suites) (at $(since_start))"
# A run is a suite or driver's path, then where it runs: nothing for Wine 10's node.exe 24, @8 for
# Wine 8's node.exe 22, @WINE:VERSION for another node.exe line. FILTER picks runs by that name.
# The node.exe lines, from wine_env.sh (in a subshell: what it exports is for one Wine's runs).
read -r -a lines_wine_10 < <(source scripts/wine_env.sh && node_lines 10)
read -r -a lines_wine_8 < <(source scripts/wine_env.sh && node_lines 8)
main_line="$(source scripts/wine_env.sh && echo "$NODE_MAIN_LINE")"
# listed ITEM LIST...: whether ITEM is one of LIST.
listed() {
  local item=$1
  shift
  printf '%s\n' "$@" | grep -qxF -- "$item"
}
runs=()
while read -r f; do
  [ -n "$f" ] || continue
  runs+=("$f")
  listed "$f" "${WINE_VERSION_SUITES[@]}" && runs+=("$f@8")
  if listed "$f" "${NODE_LINE_SUITES[@]}"; then
    for version in "${lines_wine_10[@]}"; do
      [ "$version" = "$main_line" ] || runs+=("$f@10:$version")
    done
    for version in "${lines_wine_8[@]}"; do
      runs+=("$f@8:$version")
    done
  fi
done < <(find tests/wine -name '*.test.js' -o -name '*.driver.sh' | sort)
# The long runs first, in LONG_RUNS's order, then the others.
picked_runs=()
for pattern in "${LONG_RUNS[@]}"; do
  for r in "${runs[@]}"; do
    # shellcheck disable=SC2053 # a pattern
    [[ $r == $pattern ]] && picked_runs+=("$r")
  done
done
for r in "${runs[@]}"; do
  listed "$r" "${picked_runs[@]}" || picked_runs+=("$r")
done
mapfile -t picked_runs < <(printf '%s\n' "${picked_runs[@]}" | grep -F -- "$FILTER")
# log_of RUN: the log of one run: its path with / as _, then @wine8 for Wine 8's main pass or
# @wineW-nodeV for another node.exe line.
log_of() {
  local path="${1%%@*}" where="" wine version
  if [ "$path" != "$1" ]; then
    wine="${1#*@}"
    version="${wine#*:}"
    wine="${wine%%:*}"
    where="@wine$wine"
    [ "$version" = "${1#*@}" ] || where="$where-node$version"
  fi
  echo "$LOGS/$(echo "$path" | tr '/ ' '__')$where.log"
}
# run_one RUN: one suite in node.exe --test, or one driver, with its log, exit code and time.
run_one() {
  local r=$1 path="${1%%@*}" wine=10 node="" log start
  log="$(log_of "$r")"
  if [ "$path" != "$r" ]; then
    wine="${r#*@}"
    [ "${wine#*:}" = "$wine" ] || node="${wine#*:}"
    wine="${wine%%:*}"
  fi
  start=$SECONDS
  local attempt rc
  for attempt in 1 2; do
    case "$path" in
      *.test.js)
        bounded bash scripts/wine-node.sh --wine "$wine" ${node:+--node "$node"} --own-prefix -- \
          --test "$path" >"$log" 2>&1
        ;;
      *) NORVANE_WINE="$wine" bounded bash "$path" >"$log" 2>&1 ;;
    esac
    rc=$?
    # Wine 10's driver host crashes now and then as a new prefix starts (IoCreateDevice with no
    # driver object, in the thread that loads the drivers: a few runs in a hundred on two busy
    # processors, none on more; docs/wine_versions.md). That crash is of the prefix's own
    # processes, which wine-node.sh reports with the desktop's log: such a run goes once more,
    # in new prefixes, its first log kept beside (NAME.log.first) and named in the new one.
    [ "$attempt" = 1 ] && [ "$rc" != 0 ] && grep -qF "wine-node: the desktop's log (the prefix's own processes):" "$log" || break
    mv "$log" "$log.first"
    echo "# $r: the prefix's own processes crashed in the first run (its log: $(basename "$log").first); run again" >"$log.again"
  done
  [ ! -f "$log.again" ] || { cat "$log.again" >>"$log"; rm -f "$log.again"; }
  echo "$rc" >"$log.rc"
  echo $((SECONDS - start)) >"$log.secs"
}
export -f log_of run_one
export LOGS
# Runs go a few at a time on a machine with cores to spare (each has its own prefix and
# wineserver, its own namespaces, servers and terminal, so they do not meet); on a small machine
# one at a time, so that the suites that measure CPU load are not starved by their neighbours.
# nproc counts the processors this run may use (its CPU affinity, which taskset narrows), not the
# machine's.
# A small machine makes two exceptions, each beside the others: the push fleet (three pushers
# sampling once a second, 2 % of a processor each, and a receiver, waiting most of its three
# minutes through an outage, and asserting nothing of the machine's load but what the receiver
# and /proc/stat both saw), and the other node.exe lines' runs, one at a time (the command's,
# metrics and exporter suites, whose figures are checked against what the same process or
# /proc/stat saw, not against an idle machine). A run on two processors leaves them idle most of
# the time (a load average of 1 beside one suite).
jobs=1
[ "$(nproc)" -ge 8 ] && jobs=6
pool_runs=()
line_runs=()
beside_pids=()
for r in "${picked_runs[@]}"; do
  if [ "$jobs" = 1 ] && [ "$r" = tests/wine/cli/fleet_push.driver.sh ]; then
    run_one "$r" &
    beside_pids+=($!)
  elif [ "$jobs" = 1 ] && [[ $r == *@*:* ]]; then
    line_runs+=("$r")
  else
    pool_runs+=("$r")
  fi
done
if [ ${#line_runs[@]} -gt 0 ]; then
  (for r in "${line_runs[@]}"; do run_one "$r"; done) &
  beside_pids+=($!)
fi
[ ${#pool_runs[@]} -eq 0 ] || printf '%s\n' "${pool_runs[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "{}"'
[ ${#beside_pids[@]} -eq 0 ] || wait "${beside_pids[@]}"
for r in "${picked_runs[@]}"; do
  cat "$(log_of "$r")"
done
if [ -n "$native_pid" ]; then
  wait "$native_pid"
  echo "== native unit tests (ended at $(since_start))"
  for log in "$LOGS"/native-build.log "$LOGS"/native.log "$LOGS"/native-asan.log; do
    [ -f "$log" ] && cat "$log"
  done
fi

echo
echo "== summary (at $(since_start); each suite's own time at the right)"
for log in "$LOGS"/*.log; do
  name="$(basename "$log" .log)"
  count "$log" "$name"
  rc="$(cat "$log.rc" 2>/dev/null || echo 1)"
  if [ "$rc" != 0 ]; then
    failed_suites+=("$name (exit $rc)")
  fi
done
if [ ${#failed_suites[@]} -gt 0 ]; then
  printf 'failing suites: %s\n' "${failed_suites[*]}"
  [ "$total_fail" -eq 0 ] && total_fail=1
fi
elapsed=$(($(date +%s) - run_start))
printf '%d passed, %d failed in %dm %02ds on %d processors\n' "$total_pass" "$total_fail" \
  $((elapsed / 60)) $((elapsed % 60)) "$(nproc)"
[ "$total_fail" -eq 0 ]
