# Sourced by scripts/test and scripts/demo: installs what is missing,
# configures and builds <build-dir> (everything, or only the targets named
# after it), and brings up the Wine environment (torn down when the caller
# exits).
#   lq73_setup <build-dir> [target...]
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

lq73_setup() {
  local build=$1 root
  shift
  local targets=("$@")
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  local cores
  cores=$(nproc 2>/dev/null || echo 2)
  LQ73_JOBS=${LQ73_JOBS:-$cores}
  # Test processes mostly wait (boxes, the poller's sleeps): run more of
  # them than there are cores.
  LQ73_TEST_JOBS=${LQ73_TEST_JOBS:-$((LQ73_JOBS * 2 > 4 ? LQ73_JOBS * 2 : 4))}

  "$root/scripts/install-deps"
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
  if [ ${#targets[@]} -eq 0 ]; then
    cmake --build "$build" -j "$LQ73_JOBS"
  else
    cmake --build "$build" -j "$LQ73_JOBS" --target "${targets[@]}"
  fi
  lq73_wine_env_up "$build"
}
