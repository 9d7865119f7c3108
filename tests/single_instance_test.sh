#!/usr/bin/env bash
# One phone per user, with real processes on a real X server (Xvfb, no window manager): a second
# start brings the first phone's window to the front and ends with status 0; a phone killed
# outright does not block the next start; two phones started at the same moment leave one.
# Run by CTest: xvfb-run ... single_instance_test.sh PHONE
set -euo pipefail
phone=$1
work=$(mktemp -d)
chmod 700 "$work"
pids=()
fail() { echo "FAIL: $*" >&2; exit 1; }
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  [[ -z ${KEEP:-} ]] || { echo "kept $work"; return; }
  rm -rf "$work"
}
trap cleanup EXIT
[[ -n ${DISPLAY:-} ]] || fail "no X display (run under xvfb-run)"

# Each "user" is a private runtime folder, where the phone keeps its socket, and a private home.
user() {
  mkdir -p -m 700 "$work/$1/run" "$work/$1/home"
}
# start USER: a phone of that user in the background; its pid in $started.
start() {
  env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb PULSE_SERVER=unix:$work/no-sound-server \
    XDG_RUNTIME_DIR="$work/$1/run" HOME="$work/$1/home" XDG_CONFIG_HOME="$work/$1/home/config" \
    "$phone" 2>>"$work/$1/stderr" &
  started=$!
  pids+=("$started")
}
# window_of PID: the phone window of that process, within 10 s.
window_of() {
  for _ in $(seq 100); do
    for window in $(xdotool search --onlyvisible --name '^Zundial$' 2>/dev/null); do
      [[ $(xdotool getwindowpid "$window" 2>/dev/null) == "$1" ]] && { echo "$window"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
# The window under a point of the phone's body (both phones stand at the same place).
top_window() {
  xdotool mousemove 120 250
  xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p'
}
alive() { kill -0 "$1" 2>/dev/null; }
# ends PID SECONDS: waits for the process to end; its status in $status.
ends() {
  for _ in $(seq $(($2 * 10))); do
    alive "$1" || { wait "$1" && status=0 || status=$?; return 0; }
    sleep 0.1
  done
  return 1
}

user ann
user bob
start ann; first=$started
firstWindow=$(window_of "$first") || fail "the first phone shows no window"
# Another user's phone is not this user's: it runs, and covers the first phone's window.
start bob; other=$started
otherWindow=$(window_of "$other") || fail "another user's phone shows no window"
[[ $(top_window) == "$otherWindow" ]] || fail "the other user's phone is not in front"

start ann; second=$started
ends "$second" 10 || fail "the second phone of the same user is still running"
((status == 0)) || fail "the second phone ended with status $status"
for _ in $(seq 20); do [[ $(top_window) == "$firstWindow" ]] && break; sleep 0.1; done
[[ $(top_window) == "$firstWindow" ]] || fail "the first phone's window was not brought to the front"
alive "$first" || fail "the first phone ended"
[[ $(xdotool search --onlyvisible --name '^Zundial$' | wc -l) == 2 ]] \
  || fail "a window was added or lost by the second start"

# A phone killed outright leaves its socket behind; the next start runs all the same.
kill -9 "$first"
wait "$first" 2>/dev/null || true
start ann; third=$started
window_of "$third" >/dev/null || fail "after a killed phone, a new one shows no window"
alive "$third" || fail "after a killed phone, a new one ended"
kill "$third" "$other"
wait "$third" "$other" 2>/dev/null || true

# Two phones started at once: one runs, the other hands over and ends with status 0.
user cy
start cy; one=$started
start cy; two=$started
sleep 3
runners=0
for pid in "$one" "$two"; do
  if alive "$pid"; then
    runners=$((runners + 1))
    window_of "$pid" >/dev/null || fail "the phone left running shows no window"
  else
    wait "$pid" && status=0 || status=$?
    ((status == 0)) || fail "the phone that handed over ended with status $status"
  fi
done
((runners == 1)) || fail "$runners phones run after starting two at once"
if grep -v 'XDG_RUNTIME_DIR\|^$' "$work"/*/stderr; then
  fail "the phones wrote the messages above"
fi
echo "PASS: a second start raised the first phone and ended; a killed phone and two starts at once"
