# Sourced by scripts/test, scripts/demo and scripts/lint: installs what is
# missing, configures and builds <build-dir> (everything, or only the
# targets named after it), and brings up the Wine environment (torn down
# when the caller exits).
#   lq73_setup <build-dir> [target...]
#   lq73_configure <build-dir>       the configure alone (the 32-bit build)
#   lq73_configure_x64 <build-dir>   and its 64-bit half's, in <build-dir>/x64
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
source "$(dirname "${BASH_SOURCE[0]}")/steps.sh"

_lq73_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

lq73_configure() {
  cmake -S "$_lq73_root" -B "$1" -DCMAKE_TOOLCHAIN_FILE="$_lq73_root/cmake/mingw-i686.cmake" >/dev/null
}

# The 32-bit build configures its 64-bit half itself (a step of its build,
# with the options it passes on, after the few 32-bit files that half
# copies); this runs just that step.
lq73_configure_x64() {
  cmake --build "$1" -j "${LQ73_JOBS:-$(nproc 2>/dev/null || echo 2)}" \
    --target uvclq73_x64-configure >/dev/null
}

lq73_setup() {
  local build=$1 root
  shift
  local targets=("$@")
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  local cores
  cores=$(nproc 2>/dev/null || echo 2)
  LQ73_JOBS=${LQ73_JOBS:-$cores}
  # Test processes mostly wait (boxes, the poller's sleeps, the bridge's
  # bounds): run more of them than there are cores, at least 8 (on two cores
  # the whole suite takes about 45 CPU-s of its wall time).
  LQ73_TEST_JOBS=${LQ73_TEST_JOBS:-$((LQ73_JOBS * 2 > 8 ? LQ73_JOBS * 2 : 8))}

  lq73_step "install check" "$root/scripts/install-deps"
  lq73_step "configure" lq73_configure "$build"
  if [ ${#targets[@]} -eq 0 ]; then
    # In steps, so that each one's time shows: the API reference, what the
    # 64-bit half copies and its configure, the 64-bit half, the rest.
    lq73_step "docs (API reference)" cmake --build "$build" --target api_docs
    lq73_step "build: 64-bit half's inputs" lq73_configure_x64 "$build"
    lq73_step "build: 64-bit half" cmake --build "$build/x64" -j "$LQ73_JOBS"
    lq73_step "build: rest of the 32-bit half" cmake --build "$build" -j "$LQ73_JOBS"
  else
    lq73_step "build: ${targets[*]}" cmake --build "$build" -j "$LQ73_JOBS" --target "${targets[@]}"
  fi
  lq73_step "wine prefixes and servers" lq73_wine_env_up "$build"
}
