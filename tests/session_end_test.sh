#!/usr/bin/env bash
# The end of a session with real signals to a real phone on a real X server (Xvfb): SIGTERM,
# SIGINT and SIGHUP each end the phone with status 0, idle (also with the option sheet open) and
# while a call is being placed, is ringing or is connected; a call in progress is released (the
# operator gets its Release), the settings are saved with a volume change made just before the
# signal, and the instance socket is gone. Run by CTest inside a private network namespace, in xvfb-run: session_end_test.sh BUILD-DIR
set -euo pipefail
build=$1
scale=1
source "$(dirname "$0")/support/phone_session.sh"
start_x11_session
settings=$XDG_CONFIG_HOME/zundial
operator=${pids[-1]}

# with_operator SCENARIO [OPTIONS]: a fresh operator, with a fresh log, in place of the last one
# (which has run for a while: one killed before it has started could still be this shell).
with_operator() {
  kill "$operator" 2>/dev/null && wait "$operator" 2>/dev/null || true
  : >"$work/operator.log"
  "$build/operator/zundial-operator" --scenario "$@" --log "$work/operator.log" >/dev/null &
  operator=$!
  pids+=("$operator")
  sleep 0.3
}
logged() { grep -c "$1" "$work/operator.log" || true; }
# wait_logged TEXT: within 5 s the operator's log holds TEXT.
volumes() { "$build/tests/settings_record" "$settings"; }

# end_in STATE SIGNAL: a phone in STATE (idle, placing, ringing, connected) ends on SIGNAL as
# the Close key ends it.
end_in() {
  local state=$1 signal=$2
  step "$signal while $state"
  "$build/app/zundial" 2>>"$work/phone.log" &
  local phone=$!
  pids+=("$phone")
  phone_on_x11
  local before
  read -r _ before _ < <(volumes)
  click 168 269  # speaker up: the change the signal must not lose
  if [[ $state == menu ]]; then
    click 119 280  # the option sheet runs modally over the window
    sleep 0.5
    [[ $(xdotool search --onlyvisible --name '^Menu$' | wc -l) == 1 ]] || fail "no option sheet"
  elif [[ $state != idle ]]; then
    click 64 342  # 1
    click 63 310  # call
    case $state in
      placing) wait_logged '"CallSetup"' ;;
      ringing) wait_logged '"Ringing"' ;;
      connected) wait_logged '"Destination connected"' ;;
    esac
    sleep 0.3
  fi
  kill "-$signal" "$phone"
  local status=0
  for _ in $(seq 100); do kill -0 "$phone" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$phone" 2>/dev/null && fail "$signal while $state: the phone still runs after 10 s"
  wait "$phone" || status=$?
  ((status == 0)) || fail "$signal while $state: the phone ended with status $status"
  [[ ! -e $XDG_RUNTIME_DIR/zundial.phone ]] || fail "$signal while $state: the instance socket is left"
  local after
  read -r _ after _ < <(volumes)
  ((after == before + 10 || (before == 100 && after == 100))) \
    || fail "$signal while $state: the speaker volume is $after, not $before + 10"
  if [[ $state != idle && $state != menu ]]; then
    wait_logged '"Release"'
  fi
}

# The session's operator answers each call at once.
for signal in TERM INT HUP; do end_in idle "$signal"; done
end_in menu TERM
end_in connected TERM
end_in connected HUP
with_operator silent
end_in placing TERM
end_in placing INT
# Proceeding and ringing at once, connected only 20 s later.
with_operator coalesce --gap-ms 20000
end_in ringing TERM
echo "PASS: SIGTERM, SIGINT and SIGHUP, idle, placing, ringing and connected: status 0, call released, volume kept, socket gone"
