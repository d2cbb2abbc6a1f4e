# Sourced by scripts/test and scripts/demo: prepares the hermetic Wine
# environment of one build folder and tears it down when the caller exits.
#
#   lq73_wine_env_up <build-dir>
#
# Afterwards: WINEDEBUG, WINEDLLOVERRIDES and DISPLAY are exported, the two
# prefixes <build-dir>/wine/win32 and <build-dir>/wine/win64 exist, each has
# one persistent wineserver, and one Xvfb serves the display. An EXIT trap
# stops all three. Each server's process id is in <prefix>/.lq73-server and
# its output in <prefix>.server.log, so that cmake/run-in-wine.sh can tell a
# dead server from a slow test.

# Bump when the prefix set-up below changes, so old prefixes are rebuilt.
LQ73_WINE_ENV_VERSION=1

export WINEDEBUG=-all
# No menu builder: it would write desktop entries and menus into $HOME.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

_lq73_xvfb_pid=""
_lq73_wine_prefixes=()

_lq73_make_prefix() { # <dir> <arch>
  local dir=$1 arch=$2
  rm -rf "$dir"
  mkdir -p "$(dirname "$dir")"
  # No display while booting: nothing may open a window, and the menu
  # builder would write desktop entries outside the build folder.
  (
    unset DISPLAY
    export WINEPREFIX=$dir WINEARCH=$arch
    wineboot -i
    # Without a window manager an unmanaged window hides in milliseconds
    # instead of about two seconds.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
    # A crash ends the process instead of waiting in a dialog.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
    # The registry reaches disk when the server exits.
    wineserver -w
  ) >"$dir.log" 2>&1 || { echo "wine prefix $dir failed, see $dir.log" >&2; return 1; }
  echo "$LQ73_WINE_ENV_VERSION" >"$dir/.lq73-ready"
}

_lq73_prefix_ready() {
  [ "$(cat "$1/.lq73-ready" 2>/dev/null)" = "$LQ73_WINE_ENV_VERSION" ]
}

_lq73_start_xvfb() {
  local fdfile
  fdfile=$(mktemp)
  # -displayfd picks a free display number and writes it once listening.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" \
    >/dev/null 2>&1 &
  _lq73_xvfb_pid=$!
  local i
  for i in $(seq 1 200); do
    if [ -s "$fdfile" ]; then
      DISPLAY=":$(tr -dc '0-9' <"$fdfile")"
      export DISPLAY
      rm -f "$fdfile"
      return 0
    fi
    kill -0 "$_lq73_xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  rm -f "$fdfile"
  echo "Xvfb did not start" >&2
  return 1
}

lq73_wine_env_down() {
  local p
  for p in "${_lq73_wine_prefixes[@]}"; do
    rm -f "$p/.lq73-server"
    WINEPREFIX=$p wineserver -k >/dev/null 2>&1 || true
  done
  _lq73_wine_prefixes=()
  if [ -n "$_lq73_xvfb_pid" ]; then
    kill "$_lq73_xvfb_pid" 2>/dev/null || true
    wait "$_lq73_xvfb_pid" 2>/dev/null || true
    _lq73_xvfb_pid=""
  fi
}

lq73_wine_env_up() {
  local build=$1 arch pids=() failed=0
  trap lq73_wine_env_down EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM

  for arch in win32 win64; do
    local dir="$build/wine/$arch"
    if ! _lq73_prefix_ready "$dir"; then
      echo "creating Wine prefix $dir"
      _lq73_make_prefix "$dir" "$arch" &
      pids+=($!)
    fi
  done
  _lq73_start_xvfb || failed=1
  local pid
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  [ "$failed" -eq 0 ] || return 1

  lq73_wine_servers_start "$build"
}

# Starts (or starts again, after one died) the persistent server of each
# prefix of <build-dir>.
lq73_wine_servers_start() {
  local build=$1 arch pid pids=()
  # One persistent server per prefix for the whole run: a fresh server per
  # process, or one left over from wineboot, makes every start slow.
  # In the foreground (-f) of a background job, so that its process id is
  # known.
  for arch in win32 win64; do
    local dir="$build/wine/$arch"
    rm -f "$dir/.lq73-server"
    WINEPREFIX=$dir wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=$dir wineserver -f -p </dev/null >"$dir.server.log" 2>&1 &
    echo $! >"$dir/.lq73-server"
    case " ${_lq73_wine_prefixes[*]} " in *" $dir "*) ;; *) _lq73_wine_prefixes+=("$dir") ;; esac
  done
  # The first process of a prefix starts services.exe and the desktop's
  # explorer.exe, which live on and inherit its output: started by a test,
  # they would hold ctest's pipe open until the timeout.
  pids=()
  for arch in win32 win64; do
    WINEPREFIX=$build/wine/$arch wine cmd /c exit </dev/null >/dev/null 2>&1 &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || true; done
}
