#!/usr/bin/env bash
# scripts/test's rerun of tests that a fault of Wine failed, on a small ctest
# project whose "test programs" are shell scripts run by a fake `wine`:
# registered like the real tests (cmake/Lq73WineTest.cmake), run through
# cmake/run-in-wine.sh and scripts/lib/rerun.sh, without Wine or a build.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/lq73-rerun-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# The fake wine runs the program, a shell script, itself. A display is named
# so that run-in-wine.sh does not reach for xvfb-run.
mkdir -p "$work/bin" "$work/programs" "$work/runs"
printf '#!/usr/bin/env bash\nexec bash "$@"\n' >"$work/bin/wine"
chmod +x "$work/bin/wine"
export PATH="$work/bin:$PATH" DISPLAY=:lq73-fake

# What Wine's start.exe prints when it fails to start a program.
start_failure='printf "Application could not be started, or no application associated with the specified file.\r\nShellExecuteEx failed: Internal error.\r\n"'
program() { # <name> <body>; each run of it is counted in runs/<name>
  printf 'echo run >>"%s/runs/%s"\n%s\n' "$work" "$1" "$2" >"$work/programs/$1.sh"
}
first_run='[ "$(wc -l <"'"$work"'/runs/$(basename "$0" .sh)")" -eq 1 ]'
# Never started on its first run, passes on the next.
program not_started_once "if $first_run; then $start_failure; exit 1; fi; echo '[  PASSED  ] 1 test.'"
# Never started on any run.
program never_starts "$start_failure; exit 1"
# An ordinary failure.
program fails "echo '[  FAILED  ] Case.Fails'; exit 1"
# The program ran and printed, then failed with start.exe's words in its
# output: it did start, so this is an ordinary failure too.
program started_then_message "echo 'Running main() from gtest_main.cc'; $start_failure; exit 1"
# start.exe's message and status 0 on its first run (the program never ran,
# so it has not passed), passes on the next.
program not_started_status_0 "if $first_run; then $start_failure; exit 0; fi; echo '[  PASSED  ] 1 test.'"
program passes "echo '[  PASSED  ] 1 test.'"

cat >"$work/CMakeLists.txt" <<EOF2
cmake_minimum_required(VERSION 3.16)
project(lq73_rerun_fixture NONE)
enable_testing()
include($root/cmake/Lq73WineTest.cmake)
foreach(p not_started_once never_starts fails started_then_message not_started_status_0 passes)
  lq73_add_wine_test(NAME \${p} COMMAND $work/programs/\${p}.sh TIMEOUT 20)
endforeach()
EOF2
if ! cmake -S "$work" -B "$work/build" >"$work/configure.log" 2>&1; then
  cat "$work/configure.log"
  echo "FAILED: the fixture project did not configure"
  exit 1
fi
mkdir -p "$work/build/wine/win32"
touch "$work/build/wine/win32/.lq73-ready"

source "$root/scripts/lib/rerun.sh"
lq73_wine_servers_start() { echo "$1" >>"$work/servers-restarted"; }

# scenario <ctest -R regex> <expected status: 0 or fail>: runs the tests as
# scripts/test would, from fresh counts; the output is in $work/out.
scenario() {
  rm -f "$work"/runs/* "$work/servers-restarted"
  # As scripts/test calls it: errexit off, nounset and pipefail on.
  (cd "$work/build" && set +e && lq73_ctest_with_rerun "$work/build/wine" 2 -R "$1") >"$work/out" 2>&1
  local rc=$?
  if [ "$2" = 0 ] && [ "$rc" -ne 0 ]; then fail "$1: exit $rc, expected 0"; fi
  if [ "$2" = fail ] && [ "$rc" -eq 0 ]; then fail "$1: passed, expected to fail"; fi
}
runs() { # <program> <expected number of runs>
  local n
  n=$(cat "$work/runs/$1" 2>/dev/null | wc -l)
  [ "$n" -eq "$2" ] || fail "$1 ran $n times, expected $2"
}
says() { grep -q -F "$1" "$work/out" || fail "the output lacks \"$1\""; }
silent() { ! grep -q -F "$1" "$work/out" || fail "the output has \"$1\""; }
rerun_note="Wine could not start a test program; running the tests it failed once more"

scenario '^not_started_once' 0
runs not_started_once 2
says "$rerun_note: not_started_once.win32"
says "run-in-wine: Wine could not start"
[ ! -e "$work/servers-restarted" ] || fail "servers restarted though none died"

scenario '^never_starts' fail
runs never_starts 2

scenario '^fails' fail
runs fails 1
silent "$rerun_note"

scenario '^started_then_message' fail
runs started_then_message 1
silent "$rerun_note"

scenario '^not_started_status_0' 0
runs not_started_status_0 2
says "$rerun_note: not_started_status_0.win32"

scenario '^passes' 0
runs passes 1
silent "$rerun_note"

# The rerun passes, but another test failed: the run fails.
scenario '^(not_started_once|fails)' fail
runs not_started_once 2
runs fails 1
says "other tests failed too"

# A dead server: its tests run once more after the servers restart.
echo 999999999 >"$work/build/wine/win32/.lq73-server"
lq73_wine_servers_start() {
  rm -f "$work/build/wine/win32/.lq73-server"
  echo "$1" >>"$work/servers-restarted"
}
scenario '^passes' 0
runs passes 1
says "a Wine server died during the run"
[ "$(cat "$work/servers-restarted" 2>/dev/null)" = "$work/build" ] ||
  fail "the servers of $work/build were not restarted once"

if [ "$failures" -ne 0 ]; then
  echo "--- output of the last scenario:"
  cat "$work/out"
  exit 1
fi
echo "all rerun scenarios passed"
