# Sourced by scripts/test and scripts/demo: installs what is missing,
# configures and builds <build-dir> (everything, or only the targets named
# after it), and brings up the Wine environment (torn down when the caller
# exits).
#   lq73_setup <build-dir> [target...]
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
source "$(dirname "${BASH_SOURCE[0]}")/steps.sh"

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

  lq73_step "install check" "$root/scripts/install-deps"
  lq73_step "configure" cmake -S "$root" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
  if [ ${#targets[@]} -eq 0 ]; then
    # In three steps, so that each half's time shows: what the 64-bit half
    # copies and its configure, the 64-bit half, the rest.
    lq73_step "build: 64-bit half's inputs" \
      cmake --build "$build" -j "$LQ73_JOBS" --target uvclq73_x64-configure
    lq73_step "build: 64-bit half" cmake --build "$build/x64" -j "$LQ73_JOBS"
    lq73_step "build: rest of the 32-bit half" cmake --build "$build" -j "$LQ73_JOBS"
  else
    lq73_step "build: ${targets[*]}" cmake --build "$build" -j "$LQ73_JOBS" --target "${targets[@]}"
  fi
  lq73_step "wine prefixes and servers" lq73_wine_env_up "$build"
}
