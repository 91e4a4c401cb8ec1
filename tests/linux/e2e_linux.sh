#!/usr/bin/env bash
# End to end: the real Linux program on a virtual display with a tray host, under its own session
# bus, with a fake logind on a private bus. Two rows are ticked from the keyboard (Tab to the list,
# its menu's 全部选择, Shift+Tab to 开始监控, Space), the downloads disappear, 0 sharing minutes, and
# the warning must appear, count down and end in CanPowerOff then PowerOff(false) at the fake logind;
# setting.ini's OnDone command runs once, with the two names, the action, the folder, and (amule)
# which download finished and which was cancelled.
# With amuled, the program first asks amuled over its External Connections to shut down: amuled must
# have ended, its third download's .part.met (not watched) written anew on the way, before PowerOff.
# Screenshots of the main window while watching and of the warning go to $HX_E2E_OUT (default: the
# working directory); look at them: Chinese must render.
#   e2e_linux.sh HARLOMYX files   the downloads are two files of a fixture directory, deleted here
#   e2e_linux.sh HARLOMYX amule   a real amuled makes them (001.part, .met, .met.bak) in its Temp
#                                 directory, proposed on first use from its amule.conf; one is cancelled,
#                                 the other completes into the incoming folder
#   e2e_linux.sh HARLOMYX sleep   as files, with Action=sleep: the warning 睡眠 ends in CanSuspend then
#                                 Suspend(false), closes, and the inhibitor is gone
# Exit 77 (skipped) when a tool it needs is missing.
set -euo pipefail
binary=$(realpath "$1")
mode=${2:-files}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${HX_E2E_OUT:-$PWD}

need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
}
need Xvfb trayer xdotool import dbus-run-session dbus-daemon dbus-send
[ "$mode" != amule ] || need amuled amulecmd

# A session bus of our own (the tray host and the program talk on it).
if [ -z "${HX_E2E_IN_SESSION:-}" ]; then
  HX_E2E_IN_SESSION=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi

# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"
# shellcheck source=scripts/fake-logind.sh
. "$root/scripts/fake-logind.sh"
hx_python_with_dbusmock >/dev/null || { echo "SKIP: python3-dbusmock is not installed"; exit 77; }

work=$(mktemp -d /tmp/hx-e2e-XXXXXX)
pids=()
amule_port=
cleanup() {
  local pid
  if [ -n "$amule_port" ]; then
    HOME=$work amulecmd -h 127.0.0.1 -p "$amule_port" -P hx-e2e -c shutdown >/dev/null 2>&1 || true
    [ ! -s "$work/amuled.pid" ] || kill "$(cat "$work/amuled.pid")" 2>/dev/null || true
  fi
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  hx_stop_fake_logind
  hx_stop_display
  [ -n "${HX_E2E_KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -z "${DISPLAY:-}" ] || import -window root "$out/e2e-$mode-failure.png" 2>/dev/null || true
  [ -z "${hx_logind_log:-}" ] || { echo "--- fake logind log"; cat "$hx_logind_log"; } >&2
  cat "$work/harlomyx.log" >&2 2>/dev/null || true
  exit 1
}

# wait_for SECONDS COMMAND...: polls every 0.2 s until the command succeeds.
wait_for() {
  local deadline=$(($(date +%s) + $1))
  shift
  until "$@"; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

amule() { HOME=$work amulecmd -h 127.0.0.1 -p "$amule_port" -P hx-e2e -c "$1" >/dev/null 2>&1; }
readonly hashes=(0123456789ABCDEF0123456789ABCDEF FEDCBA9876543210FEDCBA9876543210 00112233445566778899AABBCCDDEEFF)
# before A B: whether the time A (seconds since the epoch, with a fraction) comes before B.
before() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

export LC_ALL=C.UTF-8 LANG=C.UTF-8  # xdotool matches the Chinese window titles

# ---- the downloads ----
export HOME=$work
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME/harlomyx"
if [ "$mode" = amule ]; then
  temp=$work/.aMule/Temp
  amule_port=$((20000 + $$ % 20000))
  mkdir -p "$work/.aMule"
  cat >"$work/.aMule/amule.conf" <<CONF
[eMule]
Port=$((amule_port + 1))
UDPPort=$((amule_port + 2))
Autoconnect=0
ConnectToED2K=0
ConnectToKad=0
TempDir=$temp
IncomingDir=$work/.aMule/Incoming
[ExternalConnect]
AcceptExternalConnections=1
ECAddress=127.0.0.1
ECPort=$amule_port
ECPassword=$(printf hx-e2e | md5sum | cut -d' ' -f1)
UPnPECEnabled=0
[WebServer]
Enabled=0
CONF
  # The time amuled ends, taken as it is reaped.
  (
    amuled -c "$work/.aMule" >"$work/amuled.log" 2>&1 &
    echo $! >"$work/amuled.pid"
    wait $! || true
    date +%s.%N >"$work/amuled-ended"
  ) &
  pids+=($!)
  wait_for 30 amule "status" || fail "amuled does not answer"
  # Just after start amuled may accept the connection but not yet the links: ask until it has both.
  add_downloads() {
    amule "add ed2k://|file|hx-e2e-1.bin|10485760|${hashes[0]}|/" || true
    amule "add ed2k://|file|hx-e2e-2.bin|20971520|${hashes[1]}|/" || true
    sleep 1
    [ -e "$temp/001.part.met.bak" ] && [ -e "$temp/002.part.met.bak" ]
  }
  wait_for 20 add_downloads || fail "amuled made no .part files"
  # No setting.ini: first use proposes amule.conf's TempDir and shows no box.
  printf '[setting]\nshareTime=0\n' >"$XDG_CONFIG_HOME/harlomyx/setting.ini"
else
  temp=$work/下载/Temp
  mkdir -p "$temp"
  touch "$temp/001.part" "$temp/001.part.met" "$temp/002.part"
  printf '[setting]\nDownloaddir=%s\nshareTime=0\n' "$temp" >"$XDG_CONFIG_HOME/harlomyx/setting.ini"
  [ "$mode" != sleep ] || printf 'Action=sleep\n' >>"$XDG_CONFIG_HOME/harlomyx/setting.ini"
fi
# Run once when both are gone: each variable it is given goes to a file of its own.
printf '%s\n' "OnDone=sh -c 'for v in DOWNLOADS FINISHED CANCELLED ACTION DIR; do printenv HARLOMYX_\$v >>$work/on-done-\$v.txt; done'" \
  >>"$XDG_CONFIG_HOME/harlomyx/setting.ini"
# The warning's caption and the logind method the countdown ends in.
# The first CanSuspend is asked at start, for what the choice offers.
if [ "$mode" = sleep ]; then
  caption=睡眠 call=Suspend expected="CanSuspend,CanSuspend,Suspend False"
else
  caption=关机 call=PowerOff expected="CanPowerOff,PowerOff False"
fi
ls -a "$temp"

# ---- display, tray host, fake logind ----
unset DISPLAY
hx_start_display || fail "no virtual display"
trayer --edge top --align right --widthtype request --height 24 --SetDockType true >/dev/null 2>&1 &
pids+=($!)
hx_start_fake_logind "$work" '{"CanPowerOff":"yes","CanSuspend":"yes"}' || fail "no fake logind"

# ---- the program ----
LANG=C.UTF-8 LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb "$binary" >"$work/harlomyx.log" 2>&1 &
program=$!
pids+=("$program")
main_window() { xdotool search --onlyvisible --name 'Harlomyx 通用版' 2>/dev/null | head -n1 || true; }
has_main_window() { [ -n "$(main_window)" ]; }
wait_for 20 has_main_window || fail "the main window did not appear"
wid=$(main_window)
sleep 1
xdotool windowfocus --sync "$wid" || true
sleep 0.5
# The folder box has the focus: Tab ×4 reaches the list (浏览, 刷新当前任务, 开始监控, list).
xdotool key --delay 150 Tab Tab Tab Tab Menu
sleep 0.5
xdotool key --delay 150 Down Return   # 全部选择
sleep 0.3
xdotool key --delay 150 shift+Tab space   # 开始监控
inhibited() { hx_fake_inhibitors | grep -q 'Harlomyx'; }
wait_for 10 inhibited || fail "watching did not start (no inhibitor at the fake logind)"
echo "inhibitor while watching: $(hx_fake_inhibitors)"
if [ "$mode" = amule ]; then
  # A third download, added once watching has started: not watched, and still going at the end.
  # amuled must save it before the power-off. (amuled numbers the files in the order the links
  # took, which retries may change: the watched ones are told by name.)
  watched_parts=("$temp"/*.part)
  third=
  add_third() {
    amule "add ed2k://|file|hx-e2e-3.bin|31457280|${hashes[2]}|/" || true
    sleep 1
    third=$(find "$temp" -maxdepth 1 -name '*.part' | sort | comm -13 <(printf '%s\n' "${watched_parts[@]}" | sort) -)
    [ -n "$third" ] && [ -e "$third.met" ]
  }
  wait_for 20 add_third || fail "amuled made no third .part"
fi
sleep 2
import -window root "$out/e2e-$mode-watching.png"

# ---- the downloads finish ----
if [ "$mode" = amule ]; then
  # The second is cancelled, asked again until its files are gone (amulecmd may miss amuled while it
  # saves its files); the first completes as aMule completes it: its file, of its name and size,
  # comes into the incoming folder and its .part goes. The list then says 已取消 and 已完成, and so
  # does the warning (see its screenshot).
  cancel_second() {
    amule "cancel ${hashes[1]}" || true
    sleep 1
    local part left=0
    for part in "${watched_parts[@]}"; do [ ! -e "$part" ] || left=$((left + 1)); done
    [ "$left" -eq 1 ]
  }
  wait_for 20 cancel_second || { tail -n 20 "$work/amuled.log" >&2; fail "amuled kept the cancelled download's .part"; }
  mkdir -p "$work/.aMule/Incoming"
  truncate -s 10485760 "$work/.aMule/Incoming/hx-e2e-1.bin"
  rm -f "${watched_parts[@]}"
else
  rm "$temp/001.part"
  sleep 3
  grep -q " $call" "$hx_logind_log" 2>/dev/null && fail "$call while 002.part is still there"
  rm "$temp/002.part"
fi

has_warning() { [ -n "$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -n1 || true)" ]; }
wait_for 10 has_warning || fail "no warning window"
warned=$(date +%s)
warned_at=$(date +%s.%N)
sleep 3
import -window root "$out/e2e-$mode-warning.png"
grep -q " $call" "$hx_logind_log" 2>/dev/null && fail "$call during the countdown"

# With amuled, the close before the power-off may add up to CloseClientSeconds (60).
wait_for "$([ "$mode" = amule ] && echo 110 || echo 45)" grep -q "^[0-9. ]*$call False" "$hx_logind_log" ||
  fail "no $call at the fake logind"
echo "$call $(($(date +%s) - warned)) s after the warning appeared"
calls=$(sed 's/^[0-9.]* //' "$hx_logind_log" | grep -E "^(Can)?$call" | paste -sd,)
[ "$calls" = "$expected" ] || fail "logind calls were: $calls"
sleep 2
[ "$(grep -c "$call False" "$hx_logind_log")" -eq 1 ] || fail "a second $call"
if [ "$mode" = sleep ]; then
  # Awake again: the warning has closed, the main window is there and nothing holds the computer.
  has_warning && fail "the warning stayed open after the sleep"
  has_main_window || fail "the main window is not shown after the sleep"
  inhibited && fail "an inhibitor is still held after the sleep: $(hx_fake_inhibitors)"
fi
kill -0 "$program" || fail "the program ended by itself"
if [ "$mode" = amule ]; then
  # amuled was asked over its External Connections, saved and ended, all before the power-off.
  grep -q "shutdown requested" "$work/.aMule/logfile" || fail "amuled got no shutdown request: $(tail -n 5 "$work/.aMule/logfile")"
  [ -s "$work/amuled-ended" ] || fail "amuled still runs after $call"
  powered=$(awk -v call=" $call False" 'index($0, call) { print $1; exit }' "$hx_logind_log")
  ended=$(cat "$work/amuled-ended")
  saved=$(date -r "$third.met" +%s.%N)
  before "$ended" "$powered" || fail "amuled ended at $ended, after $call at $powered"
  before "$warned_at" "$saved" || fail "$third.met was last written at $saved, before the warning ($warned_at)"
  before "$saved" "$ended" || fail "$third.met written at $saved, after amuled ended at $ended"
  echo "amuled ended $(awk -v a="$ended" -v b="$powered" 'BEGIN { printf "%.2f", b - a }') s before $call"
fi
# told VARIABLE EXPECTED: what OnDone was given in HARLOMYX_VARIABLE, set (perhaps empty) and once.
told() {
  local file=$work/on-done-$1.txt
  [ -s "$file" ] && [ "$(cat "$file")" = "$2" ] ||
    fail "OnDone's HARLOMYX_$1 was: $(cat "$file" 2>/dev/null || echo never)"
}
if [ "$mode" = amule ]; then
  names=$(printf 'hx-e2e-1.bin\nhx-e2e-2.bin') finished=hx-e2e-1.bin cancelled=hx-e2e-2.bin
else
  # With no incoming folder and no canceled.met, what became of them is not known.
  names=$(printf '001.part\n002.part') finished= cancelled=
fi
[ "$(sort "$work/on-done-DOWNLOADS.txt" 2>/dev/null)" = "$names" ] ||
  fail "OnDone ran as: $(cat "$work/on-done-DOWNLOADS.txt" 2>/dev/null || echo never)"
told FINISHED "$finished"
told CANCELLED "$cancelled"
told ACTION "$([ "$mode" = sleep ] && echo sleep || echo poweroff)"
# The folder as the directory box shows it: proposed from amule.conf with a "/" at its end.
told DIR "$temp$([ "$mode" = amule ] && echo /)"

# ---- the session ends ----
# logind's power-off ends the session with SIGTERM: the program ends in order and saves what it was
# given since the start (the proposed folder, the action), as 退出 would.
kill -TERM "$program"
status=0
wait "$program" || status=$?
[ "$status" -eq 0 ] || fail "SIGTERM ended the program with status $status"
grep -q "^Downloaddir=$temp/\?\$" "$XDG_CONFIG_HOME/harlomyx/setting.ini" ||
  fail "setting.ini after SIGTERM: $(cat "$XDG_CONFIG_HOME/harlomyx/setting.ini")"
[ "$mode" = sleep ] && action=sleep || action=poweroff
grep -q "^Action=$action\$" "$XDG_CONFIG_HOME/harlomyx/setting.ini" ||
  fail "setting.ini after SIGTERM: $(cat "$XDG_CONFIG_HOME/harlomyx/setting.ini")"
echo "PASS ($mode): logind saw $calls; screenshots in $out/e2e-$mode-*.png"
