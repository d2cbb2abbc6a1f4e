# Sourced by scripts/test: runs ctest and then, once, just the tests that a
# fault of Wine failed (cmake/run-in-wine.sh names them in lists beside the
# prefixes): those whose prefix's server died, and those whose program Wine
# never started. A test that fails for any other reason is never rerun.
#
#   lq73_ctest_with_rerun <wine-dir> <jobs> [ctest arguments...]
#
# Runs in the build folder; returns ctest's status, or the rerun's when no
# other test failed. Calls lq73_wine_servers_start <build-dir> (wine-env.sh)
# before a rerun after a server died.

# The test names of the lists, as one ctest regular expression ("" if none).
_lq73_listed_tests() {
  cat "$@" 2>/dev/null | sort -u | sed 's/[.]/\\./g' | paste -sd '|'
}

lq73_ctest_with_rerun() {
  local wine_dir=$1 jobs=$2
  shift 2
  rm -f "$wine_dir"/*.server-died-tests "$wine_dir"/*.never-started-tests
  ctest --output-on-failure -j "$jobs" "$@"
  local rc=$?
  [ "$rc" -ne 0 ] || return 0
  local died never both
  died=$(_lq73_listed_tests "$wine_dir"/*.server-died-tests)
  never=$(_lq73_listed_tests "$wine_dir"/*.never-started-tests)
  both=$(_lq73_listed_tests "$wine_dir"/*.server-died-tests "$wine_dir"/*.never-started-tests)
  [ -n "$both" ] || return "$rc"
  if [ -n "$died" ]; then
    echo "scripts/test: a Wine server died during the run; restarting the servers" \
         "and running the tests it failed once more: ${died//\\/}"
  fi
  if [ -n "$never" ]; then
    echo "scripts/test: Wine could not start a test program; running the tests it" \
         "failed once more: ${never//\\/}"
  fi
  rm -f "$wine_dir"/*.server-died-tests "$wine_dir"/*.never-started-tests
  [ -z "$died" ] || lq73_wine_servers_start "$(dirname "$wine_dir")"
  # The rerun decides only when every other test passed.
  local others
  others=$(grep -v -x -E "($both)" \
             <(sed -n 's/^[0-9]*:\(.*\)$/\1/p' Testing/Temporary/LastTestsFailed.log) || true)
  ctest --output-on-failure -j "$jobs" -R "^($both)\$"
  local rerun=$?
  if [ -z "$others" ]; then return "$rerun"; fi
  echo "scripts/test: other tests failed too; the run fails whatever the rerun gave"
  return "$rc"
}
