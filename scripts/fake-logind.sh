# shellcheck shell=bash
# Sourced by run-linux.sh and the Linux end-to-end test: a private bus with python3-dbusmock's
# logind on it, so that power requests are recorded instead of carried out.
#   hx_start_fake_logind DIR PARAMS  starts both; sets DBUS_SYSTEM_BUS_ADDRESS and hx_logind_log
#   hx_stop_fake_logind              ends what it started
# The real system bus is never touched: only the programs started with the exported address see
# the fake.

hx_fake_bus_pid=
hx_fake_logind_pid=
hx_logind_log=

hx_python_with_dbusmock() {
  local python
  for python in python3 /usr/bin/python3; do
    if "$python" -c 'import dbusmock' 2>/dev/null; then
      command -v "$python"
      return 0
    fi
  done
  return 1
}

hx_start_fake_logind() {
  local dir=$1 params=${2:-'{}'} python address tries=0
  python=$(hx_python_with_dbusmock) || { echo "python3-dbusmock is not installed" >&2; return 1; }
  dbus-daemon --session --nofork --nopidfile --print-address=1 --address="unix:path=$dir/system-bus" \
    >"$dir/system-bus.address" 2>/dev/null &
  hx_fake_bus_pid=$!
  while [ ! -s "$dir/system-bus.address" ]; do
    if ! kill -0 "$hx_fake_bus_pid" 2>/dev/null || [ $((tries += 1)) -gt 100 ]; then
      echo "cannot start the private bus" >&2
      return 1
    fi
    sleep 0.1
  done
  address=$(head -n1 "$dir/system-bus.address")
  export DBUS_SYSTEM_BUS_ADDRESS=$address
  hx_logind_log=$dir/logind.log
  "$python" -m dbusmock --system --template logind -p "$params" -l "$hx_logind_log" >/dev/null 2>&1 &
  hx_fake_logind_pid=$!
  tries=0
  until dbus-send --bus="$address" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.login1 2>/dev/null | grep -q 'boolean true'; do
    if ! kill -0 "$hx_fake_logind_pid" 2>/dev/null || [ $((tries += 1)) -gt 100 ]; then
      echo "the fake logind did not come up" >&2
      return 1
    fi
    sleep 0.1
  done
}

# The inhibitors the fake logind holds, one "what who why mode" line each.
hx_fake_inhibitors() {
  dbus-send --bus="$DBUS_SYSTEM_BUS_ADDRESS" --print-reply --dest=org.freedesktop.login1 /org/freedesktop/login1 \
    org.freedesktop.login1.Manager.ListInhibitors 2>/dev/null | grep -o 'string "[^"]*"' | paste -sd' '
}

hx_stop_fake_logind() {
  local pid
  for pid in "$hx_fake_logind_pid" "$hx_fake_bus_pid"; do
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  hx_fake_logind_pid=
  hx_fake_bus_pid=
}
