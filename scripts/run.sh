#!/usr/bin/env bash
# Installs what is missing, builds the 64-bit Harlomyx.exe (build/win64) and runs it under Wine,
# on a virtual display of its own when $DISPLAY is empty. Ends when the program ends (or Ctrl-C).
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$hx_root"

bash scripts/setup-deps

hx_configure_windows win64
cmake --build build/win64 -j"$hx_jobs" --target Harlomyx

echo "Preparing the Wine prefix (the first time takes a minute)..."
scripts/wine-prefix

trap hx_stop_display EXIT
trap 'exit 130' INT TERM
hx_start_display
exe="$hx_root/build/win64/bin/Harlomyx.exe"
echo
echo "Starting $exe on display $DISPLAY (setting.ini is written beside it)."
if [ -n "$hx_display_pid" ]; then
  echo "This is a virtual display. Take a screenshot from another shell while the program runs:"
  echo "    DISPLAY=$DISPLAY import -window root shot.png"
  echo "The display stays up until the program ends (close its window or press Ctrl-C here)."
fi
status=0
scripts/wine-run "$exe" || status=$?
echo "Harlomyx.exe ended with exit code $status."
exit "$status"
