#!/usr/bin/env bash
# The phone on Wayland at the scale 1 or 2: Weston's desktop shell, with its X11 backend inside a
# private Xvfb (which gives Weston a keyboard and a pointer), an output of that scale, and the
# phone on Qt's Wayland platform; driven with xdotool through Weston's seat and judged on
# screenshots of the X display. Around the phone the desktop shows through (the window is
# translucent; its shape is only the input region there); the keys show the picture drawn for
# the scale; a key pressed on the picture during a call sends its digit to the operator; a press
# on the body moves the window (the compositor's move); the option sheet opens over a window
# that stays transparent and closes to the same place; the minimise key hides the phone.
# Run by CTest inside a private network namespace: wayland_phone_test.sh BUILD-DIR SCALE
set -euo pipefail
build=$1
scale=${2:-1}
source "$(dirname "$0")/support/phone_session.sh"
command -v Xvfb >/dev/null || fail "Xvfb is not installed"
command -v weston >/dev/null || fail "weston is not installed"
[[ -n $(find /usr/lib -path '*qt6/plugins/platforms/libqwayland*' -print -quit) ]] \
  || fail "Qt's Wayland platform (qt6-wayland) is not installed"

# The private X server picks a free display number itself. Its screen is larger than Weston's
# output window at its top left, so that the pointer can be parked outside it: Weston's X11
# backend follows the pointer by its moves and takes up its absolute position only when it
# enters the window.
step "Xvfb"
Xvfb -displayfd 3 -screen 0 1024x1200x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || fail "Xvfb does not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -n 1 "$work/display")
# Outside Weston's window, then into its bottom right corner, where Weston draws its pointer.
park_at=(1000 1150 797 1097)
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
xdotool getmouselocation >/dev/null 2>&1 || fail "Xvfb does not start: $(cat "$work/xvfb.log")"

start_sound_and_operator
# No fade-in: the desktop must look the same before and after the phone starts.
step "Weston"
printf '[shell]\nstartup-animation=none\n' >"$work/weston.ini"
weston --config="$work/weston.ini" --backend=x11-backend.so --use-pixman \
  --width=$((800 / scale)) --height=$((1100 / scale)) --scale="$scale" --socket=wl-phone \
  --idle-time=0 >"$work/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [[ -S $work/wl-phone ]] && break; sleep 0.1; done
[[ -S $work/wl-phone ]] || fail "Weston does not start: $(tail -5 "$work/weston.log")"
step "the desktop"
# The desktop is up once two screenshots in a row are the same and not black.
park
shot desktop
for _ in $(seq 50); do
  sleep 0.2
  mv "$work/desktop.png" "$work/previous.png"
  shot desktop
  cmp -s "$work/desktop.png" "$work/previous.png" \
    && [[ $(convert-im6.q16 "$work/desktop.png" -format '%[pixel:p{10,1090}]' info:) != black ]] \
    && break
done

step "the phone"
# The phone's standard error goes to the test's output too, where sanitizer builds look for
# reports.
WAYLAND_DISPLAY=wl-phone QT_QPA_PLATFORM=wayland "$build/app/zundial" 2> >(tee "$work/phone.log" >&2) &
phone=$!
pids+=("$phone")
expect start "the phone at start" --desktop

lit_key_looks
call_and_send_digit
park
sleep 0.3

# The option sheet: the window grows around it, transparently; Escape closes it and the window
# takes back its size where it was.
step "the option sheet"
before="$origin_x,$origin_y"
shot calm
click 119 280
for _ in $(seq 50); do shot sheet; (($(differing calm sheet) > 20000)) && break; sleep 0.1; done
(($(differing calm sheet) > 20000)) || fail "the menu key opened no option sheet"
check sheet
grep -q '^background-pixels 0$' "$work/sheet.check" \
  || fail "with the option sheet open: $(cat "$work/sheet.check")"
xdotool key Escape
for _ in $(seq 50); do shot gone; (($(differing calm gone) < 20000)) && break; sleep 0.1; done
click 179 311  # hang up: its release takes the menu key's pressed look off
park
expect closed "the phone after the option sheet" --desktop
[[ $before == "$origin_x,$origin_y" ]] || fail "the sheet moved the window ($before -> $origin_x,$origin_y)"

step "the drag"
# Right and a little up: Weston may place the window as low as the output allows.
drag_body 40 -16
park
expect dragged "the phone after the drag"
[[ $before != "$origin_x,$origin_y" ]] || fail "the window did not move ($before)"
dragged="$origin_x,$origin_y"

step "the minimise key"
click 176 21  # the minimise key
park
for _ in $(seq 20); do shot minimised; check minimised; ((verdict == 3)) && break; sleep 0.1; done
((verdict == 3)) || fail "the minimise key left the phone on the screen"
kill -0 "$phone" 2>/dev/null || fail "the phone ended: $(cat "$work/phone.log")"
echo "PASS at scale $scale: $(tr '\n' ' ' <"$work/start.check"); keys during a call; sheet opened and closed; dragged $before -> $dragged; minimised"
