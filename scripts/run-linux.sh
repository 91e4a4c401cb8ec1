#!/usr/bin/env bash
# Installs what is missing, builds the Linux program (build/linux) and starts it. Ends when the
# program ends (or Ctrl-C).
# With $DISPLAY set it runs on that desktop and asks the real systemd-logind to power off.
# Without one it makes a desktop of its own: a virtual display with a tray host (trayer) and a
# session bus; such a run is a demonstration, so power requests go to a fake logind on a private bus
# and are only recorded (the log is printed at the end). HX_REAL_LOGIND=1 uses the real one anyway.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=${HX_JOBS:-2}

if [ -z "${HX_RUN_IN_SESSION:-}" ]; then
  bash scripts/setup-deps
  build=build/linux
  generator=()
  [ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHX_BUILD_LINUX=ON
  cmake --build "$build" -j"$jobs" --target harlomyx
  if [ -z "${DISPLAY:-}" ] && [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    HX_RUN_IN_SESSION=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
  fi
fi

# shellcheck source=scripts/lib.sh
. scripts/lib.sh
# shellcheck source=scripts/fake-logind.sh
. scripts/fake-logind.sh
work=$(mktemp -d /tmp/harlomyx-run-XXXXXX)
tray=
cleanup() {
  [ -z "$tray" ] || { kill "$tray" 2>/dev/null || true; wait "$tray" 2>/dev/null || true; }
  if [ -n "${hx_logind_log:-}" ] && [ -s "$hx_logind_log" ]; then
    echo "Power requests the fake logind recorded:"
    sed 's/^/    /' "$hx_logind_log"
  fi
  hx_stop_fake_logind
  hx_stop_display
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

hx_start_display
if [ -n "$hx_display_pid" ]; then
  trayer --edge top --align right --widthtype request --height 24 --SetDockType true >/dev/null 2>&1 &
  tray=$!
  if [ -z "${HX_REAL_LOGIND:-}" ]; then
    hx_start_fake_logind "$work" '{"CanPowerOff":"yes"}'
    echo "Power requests go to a fake logind (HX_REAL_LOGIND=1 for the real one)."
  fi
  echo "Virtual display $DISPLAY. Take a screenshot from another shell while the program runs:"
  echo "    DISPLAY=$DISPLAY import -window root shot.png"
fi
echo "Starting build/linux/bin/harlomyx (settings: ${XDG_CONFIG_HOME:-$HOME/.config}/harlomyx/setting.ini)."
status=0
build/linux/bin/harlomyx "$@" || status=$?
echo "harlomyx ended with exit code $status."
exit "$status"
