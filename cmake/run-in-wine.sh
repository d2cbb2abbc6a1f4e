#!/usr/bin/env bash
# Runs one Windows program of the build under Wine, for ctest.
#   run-in-wine.sh <prefix-dir> <timeout-seconds> <exe> [args...]
# The prefix, the persistent wineserver and DISPLAY come from
# scripts/lib/wine-env.sh (scripts/test). GTEST_* and LQ73_* variables pass
# through to the program: Wine copies the Unix environment.
# When the prefix's server dies, the program is ended at once and the run
# fails with a "wineserver ... died" line, instead of every later test
# waiting for its time limit. When Wine's start.exe fails to start the
# program at all, the run fails with a "could not start" line. Both name the
# test (LQ73_TEST_NAME) in a list beside the prefix, for scripts/test to run
# once more.
set -u
prefix=$1 limit=$2
shift 2

if [ ! -f "$prefix/.lq73-ready" ]; then
  echo "run-in-wine: no Wine prefix at $prefix; run scripts/test" >&2
  exit 2
fi

export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# No menu builder: it would write desktop entries and menus into $HOME.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# The persistent server that scripts/lib/wine-env.sh started, if any.
server=$(cat "$prefix/.lq73-server" 2>/dev/null || true)
server_alive() {
  [ -z "$server" ] && return 0
  case "$(cat "/proc/$server/comm" 2>/dev/null)" in wineserver*) return 0 ;; esac
  return 1
}
server_died() {
  echo "run-in-wine: wineserver of $prefix (pid $server) died; failing at once" >&2
  tail -n 5 "$prefix.server.log" 2>/dev/null | sed 's/^/run-in-wine: server: /' >&2
  # scripts/test runs these tests once more with a fresh server.
  [ -n "${LQ73_TEST_NAME:-}" ] && echo "$LQ73_TEST_NAME" >>"$prefix.server-died-tests"
}

if ! server_alive; then
  server_died
  exit 3
fi

# `wine` runs the program through start.exe, which now and then fails before
# the program runs, printing only this (a fault of Wine, not of the program).
start_failure_1="Application could not be started, or no application associated with the specified file."
start_failure_2="ShellExecuteEx failed"
# True when the run printed start.exe's message and nothing else:
# a program that started and printed anything at all is never taken for one
# that did not start.
never_started() { # <files of the run's output...>
  local text
  text=$(cat "$@" | tr -d '\r' | grep -v '^[[:space:]]*$')
  [ "$(printf '%s\n' "$text" | head -n 1)" = "$start_failure_1" ] || return 1
  printf '%s\n' "$text" | sed -n 2p | grep -q "^$start_failure_2" || return 1
  [ "$(printf '%s\n' "$text" | wc -l)" -eq 2 ]
}

# Without a display MessageBoxW returns at once and the box tests would lie.
# The limit ends a program whose box nobody dismisses.
# The program writes into files that tail copies out while it runs: when the
# server dies, a Wine process starts a fresh server, which lives on with the
# program's output open and would hold ctest's pipe until its time limit.
out=$(mktemp "$prefix.out.XXXXXX")
err=$(mktemp "$prefix.err.XXXXXX")
if [ -z "${DISPLAY:-}" ]; then
  timeout -k 5 "$limit" xvfb-run -a wine "$@" >"$out" 2>"$err" </dev/null &
else
  timeout -k 5 "$limit" wine "$@" >"$out" 2>"$err" </dev/null &
fi
child=$!
tail -n +1 -s 0.2 --pid="$child" -f "$out" &
tail_out=$!
tail -n +1 -s 0.2 --pid="$child" -f "$err" >&2 &
tail_err=$!

watcher=""
if [ -n "$server" ]; then
  (
    while kill -0 "$child" 2>/dev/null; do
      if ! server_alive; then
        kill -TERM "$child" 2>/dev/null
        exit 0
      fi
      sleep 0.5
    done
  ) &
  watcher=$!
fi

wait "$child"
rc=$?
wait "$tail_out" "$tail_err"
if never_started "$out" "$err"; then
  echo "run-in-wine: Wine could not start $1 (start.exe failed before the program ran)" >&2
  # Whatever start.exe exited with: a program that never ran has not passed.
  [ "$rc" -ne 0 ] || rc=1
  # scripts/test runs these tests once more.
  [ -n "${LQ73_TEST_NAME:-}" ] && echo "$LQ73_TEST_NAME" >>"$prefix.never-started-tests"
fi
rm -f "$out" "$err"
if [ -n "$watcher" ]; then
  kill "$watcher" 2>/dev/null
  wait "$watcher" 2>/dev/null
fi
if ! server_alive; then
  # Also when the program ended by itself as the server went.
  server_died
  rc=3
fi
exit "$rc"
