# shellcheck shell=bash
# Sourced by the scripts of this folder: the project root, the Wine environment, the configure step
# and the one way to get a display.
#
# Names in scripts/: lower case, words joined by "-". Files that are run with `bash` or sourced end in
# .sh (run.sh and test.sh, the two entry points, and this library); commands that CMake, CTest or
# another script start directly have no extension (setup-deps, wine-prefix, wine-run, package,
# check-package, screenshots). Functions and variables shared from here start with hx_.

hx_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck disable=SC2034  # used by the scripts that source this file
hx_jobs=${HX_JOBS:-2}

# The project's own Wine prefix (a CJK font linked, see wine-prefix), quiet, without Mono and Gecko.
export WINEPREFIX=${WINEPREFIX:-$HOME/.cache/harlomyx/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# hx_configure BUILD_DIR CMAKE_ARGS...: configures the build folder (Ninja for a new one).
hx_configure() {
  local dir=$1 generator=()
  shift
  [ -f "$hx_root/$dir/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake -S "$hx_root" -B "$hx_root/$dir" "${generator[@]}" "$@"
}

# hx_configure_windows win64|win32: configures build/win64 (x86_64) or build/win32 (i686), Release.
hx_configure_windows() {
  local toolchain
  case $1 in
    win64) toolchain=x86_64 ;;
    win32) toolchain=i686 ;;
    *) echo "hx_configure_windows: win64 or win32, not '$1'" >&2; return 2 ;;
  esac
  hx_configure "build/$1" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$hx_root/cmake/toolchain-mingw-$toolchain.cmake"
}

# hx_start_display: a virtual X display of our own while $DISPLAY is empty (a set one is left
# alone); sets DISPLAY. hx_stop_display ends what hx_start_display started.
hx_display_pid=

hx_start_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  local fdfile
  fdfile=$(mktemp)
  # -displayfd: Xvfb picks a free display number and writes it here once it accepts clients.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  hx_display_pid=$!
  local tries=0
  while [ ! -s "$fdfile" ]; do
    if ! kill -0 "$hx_display_pid" 2>/dev/null || [ $((tries += 1)) -gt 100 ]; then
      echo "cannot start Xvfb" >&2
      rm -f "$fdfile"
      hx_display_pid=
      return 1
    fi
    sleep 0.1
  done
  local number
  number=$(tr -d '[:space:]' <"$fdfile")
  export DISPLAY=":$number"
  rm -f "$fdfile"
}

hx_stop_display() {
  if [ -n "$hx_display_pid" ]; then
    kill "$hx_display_pid" 2>/dev/null || true
    wait "$hx_display_pid" 2>/dev/null || true
    hx_display_pid=
    unset DISPLAY
  fi
}
