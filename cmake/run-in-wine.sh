#!/usr/bin/env bash
# Runs one Windows program of the build under Wine, for ctest.
#   run-in-wine.sh <prefix-dir> <timeout-seconds> <exe> [args...]
# The prefix, the persistent wineserver and DISPLAY come from
# scripts/lib/wine-env.sh (scripts/test). GTEST_* and LQ73_* variables pass
# through to the program: Wine copies the Unix environment.
set -u
prefix=$1 limit=$2
shift 2

if [ ! -f "$prefix/.lq73-ready" ]; then
  echo "run-in-wine: no Wine prefix at $prefix; run scripts/test" >&2
  exit 2
fi

export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="

# Without a display MessageBoxW returns at once and the box tests would lie.
if [ -z "${DISPLAY:-}" ]; then
  exec timeout -k 5 "$limit" xvfb-run -a wine "$@"
fi
# The limit ends a program whose box nobody dismisses.
exec timeout -k 5 "$limit" wine "$@"
