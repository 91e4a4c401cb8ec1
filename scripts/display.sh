# shellcheck shell=bash
# Sourced by run.sh and test.sh: a virtual X display of their own while $DISPLAY is empty.
# hx_start_display sets DISPLAY (leaving a set one alone); hx_stop_display ends what it started.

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
