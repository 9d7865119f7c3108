#!/usr/bin/env bash
# The phone on a real X server (Xvfb, no window manager, no compositor) at the scale 1, 1.5 or 2,
# driven with xdotool: around the phone the desktop shows, not the pictures' background; the keys
# show the picture drawn for the scale (not compared at 1.5, where it is resampled); the window's
# shape lets clicks outside the phone through; a key pressed on the picture during a call sends its
# digit to the operator; and a press on the phone's body drags the window.
# Run by CTest inside a private network namespace, in xvfb-run: xvfb_phone_test.sh BUILD-DIR SCALE
set -euo pipefail
build=$1
scale=${2:-1}
source "$(dirname "$0")/support/phone_session.sh"
start_sound_and_operator
park_at=(790 1090)

shot desktop
QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale "$build/app/zundial" &
pids+=($!)
window=$(timeout 10 xdotool search --sync --name '^Zundial$' | head -n 1) || fail "no window"
park
expect start "the phone at start" --desktop

# Over the phone the pointer is on the phone's window; outside its outline, on the root window.
xdotool mousemove $(at 120 250)
[[ $(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p') == "$window" ]] \
  || fail "the phone's body is not the phone's window"
xdotool mousemove $(at 2 2)
[[ $(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p') != "$window" ]] \
  || fail "a point outside the phone's outline belongs to the window"

lit_key_looks
call_and_send_digit

before="$origin_x,$origin_y"
drag_body 30 40
park
expect dragged "the phone after the drag"
[[ $before != "$origin_x,$origin_y" ]] || fail "the window did not move ($before)"
echo "PASS at scale $scale: $(tr '\n' ' ' <"$work/start.check"); keys during a call; dragged $before -> $origin_x,$origin_y"
