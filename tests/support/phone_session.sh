# Shared by the window tests that drive the real phone on a display: a private work folder, a
# silent sound server so that calls can be placed, the local operator, and the helpers that read
# and judge screenshots. Sourced; the caller sets `build` and `scale` first. With
# ZUNDIAL_KEEP_SHOTS=FOLDER the screenshots, the checker's reports and the logs are kept there.

work=$(mktemp -d)
chmod 700 "$work"
pictures=$(dirname "${BASH_SOURCE[0]}")/../../app/pictures
pids=()
fail() { echo "FAIL: $*" >&2; exit 1; }
stop_session() {
  # Everything is stopped, whatever fails on the way.
  set +e
  # The watchdog's sleep holds no output of the test's, and ends by itself.
  [[ -n ${watchdog:-} ]] && kill "$watchdog" 2>/dev/null
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}"; done 2>/dev/null
  kill "$(cat "$work/pulse/pid" 2>/dev/null)" 2>/dev/null
  sleep 0.3
  # Whatever did not end on the first signal would hold CTest's output open until its timeout.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -KILL "${pids[i]}"; done 2>/dev/null
  if [[ -n ${ZUNDIAL_KEEP_SHOTS:-} ]]; then cp "$work"/*.png "$work"/*.check "$work"/*.log "$ZUNDIAL_KEEP_SHOTS"/ 2>/dev/null || true; fi
  rm -rf "$work" 2>/dev/null || true
}
trap stop_session EXIT

# Each step of the test is written down with the time since the start, and every command that
# talks to the display has a time limit, so that a test that stands still fails saying where
# and on what, well before CTest's timeout, instead of running into it without a word.
started_at=$SECONDS
step() { echo "[$((SECONDS - started_at)) s] $*"; }
xdotool() {
  local rc=0
  timeout 10 xdotool "$@" || rc=$?
  ((rc == 124)) && fail "xdotool $* did not return within 10 s"
  return "$rc"
}
# The watchdog: after 90 s, what the test's processes are doing.
(
  sleep 90 </dev/null >/dev/null 2>&1
  echo "STILL RUNNING after 90 s; the processes below the test:" >&2
  ps -eo pid,ppid,stat,wchan:24,etime,args --forest | grep -v ' ps -eo' \
    | awk -v root=$$ '$1 == root || $2 == root || seen[$2] { seen[$1] = 1; print }' >&2
) &
watchdog=$!

start_sound_and_operator() {
  cat >"$work/config.pa" <<PA
load-module module-native-protocol-unix socket=$work/pulse.sock auth-anonymous=1
load-module module-null-sink sink_name=speaker rate=8000 channels=1
load-module module-null-sink sink_name=micfeed rate=8000 channels=1
load-module module-remap-source master=micfeed.monitor source_name=mic
PA
  step "the sound server and the operator"
  XDG_RUNTIME_DIR=$work HOME=$work timeout 20 pulseaudio --daemonize=yes --use-pid-file=yes \
    --exit-idle-time=-1 --log-target=file:"$work/pulse.log" -n -F "$work/config.pa" 2>/dev/null \
    || fail "the sound server does not start"
  export PULSE_SERVER=unix:$work/pulse.sock XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work
  "$build/operator/zundial-operator" --scenario answer --gap-ms 20 --log "$work/operator.log" \
    >/dev/null &
  pids+=($!)
}

# wait_logged TEXT: within 5 s the operator's log holds TEXT.
wait_logged() {
  for _ in $(seq 50); do grep -q "$1" "$work/operator.log" && return 0; sleep 0.1; done
  fail "the operator's log has no $1 within 5 s: $(tail -c 2000 "$work/operator.log")"
}

# start_x11_session: the sound server and the operator for phones started on Xvfb's 800x700
# screen at scale 1.
start_x11_session() {
  start_sound_and_operator
  park_at=(790 690)
  export QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
}

# phone_on_x11: within 10 s the phone's window on X11 (no window manager) in `window`, its top
# left in `origin_x` and `origin_y`, the pointer parked; for tests that click keys at scale 1
# without judging screenshots.
phone_on_x11() {
  window=$(timeout 10 xdotool search --sync --onlyvisible --name '^Zundial$' | head -n 1) \
    || fail "no window"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  origin_x=$X origin_y=$Y
  park
}

# shot NAME: a screenshot of the whole display into $work/NAME.png.
shot() {
  timeout 20 import -window root "$work/$1.png" || fail "no screenshot of the display within 20 s"
}

# check NAME [--desktop] [--lit ROW hover|pressed]: judges $work/NAME.png at the scale; sets
# `origin_x`, `origin_y` (the window's top left on the screen) and `verdict` (0 passed, 1 failed,
# 3 no phone); keeps the checker's report in $work/NAME.check.
check() {
  local name=$1 extra=()
  shift
  if [[ ${1:-} == --desktop ]]; then extra=(--desktop "$work/desktop.png"); shift; fi
  extra+=("$@")
  verdict=0
  timeout 20 "$build/tests/zundial-shot-check" "${extra[@]}" "$work/$name.png" "$scale" \
    "$pictures" >"$work/$name.check" 2>&1 || verdict=$?
  ((verdict != 124)) || fail "the screenshot checker did not return within 20 s on $name"
  read -r origin_x origin_y < <(sed -n "s/^origin //p" "$work/$name.check") || true
}

# expect NAME WHAT [check's options]: screenshots until one passes the check (5 s at most; the
# window may still be painting on a busy machine), else fails with WHAT and the checker's report.
expect() {
  local name=$1 what=$2
  shift 2
  step "expect $name"
  for _ in $(seq 25); do
    shot "$name"
    check "$name" "$@"
    ((verdict == 0)) && return 0
    sleep 0.1
  done
  fail "$what: $(cat "$work/$name.check")"
}

# differing A B: how many pixels of the screenshots A and B differ.
differing() {
  compare-im6.q16 -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | sed 's/[^0-9].*//'
}

# at X Y: the screen position of a point of the phone given in its 1x picture's pixels.
at() { awk -v x="$1" -v y="$2" -v s="$scale" -v ox="$origin_x" -v oy="$origin_y" \
  'BEGIN { printf "%d %d\n", ox + x * s + 0.5, oy + y * s + 0.5 }'; }
# park: the pointer away from the phone, through the points of `park_at` (the caller's: x y ...),
# so that no key is lit and no pointer is drawn near the phone on a screenshot.
park() {
  for ((i = 0; i < ${#park_at[@]}; i += 2)); do xdotool mousemove "${park_at[i]}" "${park_at[i + 1]}"; done
  sleep 0.1
}
# click X Y: comes from the parked position, so that where the display server follows the pointer
# by its moves (Weston's X11 backend), it takes up the absolute position on entering.
click() { xdotool mousemove "${park_at[0]}" "${park_at[1]}" mousemove $(at "$1" "$2") click 1; sleep 0.2; }

# lit_key_looks: the pointer on key 5 lights it with the hover picture, a press shows the pressed
# one, each in line with the key (a press types 5 into the dial box). The pointer is near the
# key's bottom right corner, so that where the display server draws it into the screenshot it
# hides little of the key.
lit_key_looks() {
  step "the lit key"
  read -r px py < <(at 141 393)
  # Entering the window is no move on Wayland: a move after it lights the key.
  xdotool mousemove "${park_at[0]}" "${park_at[1]}" mousemove $((px - 1)) $((py - 1))
  sleep 0.1
  xdotool mousemove "$px" "$py"
  expect hover "the key under the pointer" --lit 4 hover --pointer "$px" "$py"
  xdotool mousedown 1
  expect pressed "the pressed key" --lit 4 pressed --pointer "$px" "$py"
  xdotool mouseup 1
  click 132 451  # clear
  park
}

# A call by the phone's keys, then a digit during it that must reach the operator.
call_and_send_digit() {
  step "a call and a digit"
  click 64 342; click 118 342; click 172 342  # 1 2 3
  click 63 310                                  # the call key
  for _ in $(seq 50); do grep -q '"Destination connected"' "$work/operator.log" && break; sleep 0.1; done
  sleep 0.3
  click 118 379                                 # 5
  for _ in $(seq 30); do grep -q '"digit":"5"' "$work/operator.log" && break; sleep 0.1; done
  grep -q '"digit":"5"' "$work/operator.log" || fail "the key's digit did not reach the operator"
  click 179 311                                 # hang up
}

# drag_body DX DY: presses the phone's body (no key there) and moves the pointer by DX,DY screen
# pixels in six steps.
drag_body() {
  read -r x y < <(at 120 240)
  xdotool mousemove "$x" "$y" mousedown 1
  for step in 1 2 3 4 5 6; do
    xdotool mousemove $((x + $1 * step / 6)) $((y + $2 * step / 6))
    sleep 0.05
  done
  xdotool mouseup 1
  sleep 0.4
}
