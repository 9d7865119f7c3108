#!/usr/bin/env bash
# The phone on a real X server (Xvfb, no window manager), driven with xdotool: the window's
# shape lets clicks outside the phone through, a key pressed on the picture during a call sends
# its digit to the operator, and a press on the phone's body drags the window.
# Run by CTest inside a private network namespace: xvfb_phone_test.sh BUILD-DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
chmod 700 "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
cleanup() {
  kill "${phone:-}" "${operator:-}" 2>/dev/null || true
  kill "$(cat "$work/pulse/pid" 2>/dev/null)" 2>/dev/null || true
  sleep 0.3
  rm -rf "$work" 2>/dev/null || true
}
trap cleanup EXIT

# A silent sound server, so that calls can be placed.
cat >"$work/config.pa" <<PA
load-module module-native-protocol-unix socket=$work/pulse.sock auth-anonymous=1
load-module module-null-sink sink_name=speaker rate=8000 channels=1
load-module module-null-sink sink_name=micfeed rate=8000 channels=1
load-module module-remap-source master=micfeed.monitor source_name=mic
PA
XDG_RUNTIME_DIR=$work HOME=$work pulseaudio --daemonize=yes --use-pid-file=yes \
  --exit-idle-time=-1 --log-target=file:"$work/pulse.log" -n -F "$work/config.pa" 2>/dev/null \
  || fail "the sound server does not start"
export PULSE_SERVER=unix:$work/pulse.sock XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work

"$build/operator/zundial-operator" --scenario answer --gap-ms 20 --log "$work/operator.log" \
  >/dev/null &
operator=$!
"$build/app/zundial" &
phone=$!
window=$(timeout 10 xdotool search --sync --name '^Zundial$' | head -n 1) || fail "no window"

# Over the phone the pointer is on the phone's window; outside its outline, on the root window.
xdotool mousemove 120 250
[[ $(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p') == "$window" ]] \
  || fail "the phone's body is not the phone's window"
xdotool mousemove 2 2
[[ $(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p') != "$window" ]] \
  || fail "a point outside the phone's outline belongs to the window"
import -window root "$work/shot.png"
corner=$(convert-im6.q16 "$work/shot.png" -format '%[pixel:p{1,1}]' info:)
screen=$(convert-im6.q16 "$work/shot.png" -format '%[pixel:p{120,140}]' info:)
[[ $corner != "srgb(250,189,42)" ]] || fail "the background around the phone is shown"
[[ $screen == "srgb(37,123,251)" ]] || fail "the phone's screen is not shown: $screen"

# A call by the phone's keys, then a digit during it.
press() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.2; }
press 64 342; press 118 342; press 172 342  # 1 2 3
press 63 310                                  # the call key
for _ in $(seq 50); do grep -q '"Destination connected"' "$work/operator.log" && break; sleep 0.1; done
sleep 0.3
press 118 379                                 # 5
for _ in $(seq 30); do grep -q '"digit":"5"' "$work/operator.log" && break; sleep 0.1; done
grep -q '"digit":"5"' "$work/operator.log" || fail "the key's digit did not reach the operator"
press 179 311                                 # hang up

# A press on the body (no key there) drags the window.
before=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Position: \([0-9]*,[0-9]*\).*/\1/p')
xdotool mousemove --window "$window" 120 240 mousedown 1 mousemove --window "$window" 150 260 \
  mousemove --window "$window" 170 280 mouseup 1
sleep 0.3
after=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Position: \([0-9]*,[0-9]*\).*/\1/p')
[[ $before != "$after" ]] || fail "the window did not move ($before)"
echo "PASS: shape, keys during a call and dragging on a real X server ($before -> $after)"
