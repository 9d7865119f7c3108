#!/usr/bin/env bash
# The log on standard error with a real phone, a real call and the local operator on a real X
# server (Xvfb): a call answered and hung up writes a handful of lines, each event once and
# neither the account, the caller id nor the dialled number; with --quiet the phone writes none.
# A call with no server to take it says why it failed, and the next call, with the server back,
# is logged as any other.
# Run by CTest inside a private network namespace, in xvfb-run: event_log_test.sh BUILD-DIR
set -euo pipefail
build=$1
scale=1
source "$(dirname "$0")/support/phone_session.sh"
start_x11_session
account=8812345 caller=4930555 number=0049301234
"$build/tests/settings_record" "$XDG_CONFIG_HOME/zundial" "$account" "$caller"

# call_into FILE [OPTION]: a phone started with a link and OPTION places a call by its Call key,
# the operator answers, the phone hangs up and is ended; its standard error goes to FILE.
call_into() {
  local log=$1
  shift
  : >"$work/operator.log"
  "$build/app/zundial" "$@" "tel:$number" 2>"$log" &
  local phone=$!
  pids+=("$phone")
  phone_on_x11
  click 63 310
  wait_logged '"Destination connected"'
  sleep 0.3
  click 179 311
  wait_logged '"Release"'
  sleep 0.5  # the operator closes the connection on the Release
  kill -TERM "$phone"
  wait "$phone" || fail "the phone ended with status $?"
  grep -q "\"account\":\"$account\"" "$work/operator.log" || fail "the call carried no account"
}

# The lines of an answered call that the phone hung up, the servers' addresses masked.
answered_call="zundial: sound devices opened
zundial: call placed
zundial: control connection to 127.0.0.@ tried
zundial: control connection to 127.0.0.@ connected
zundial: the server says: Destination connected
zundial: call answered
zundial: call released
zundial: control connection to 127.0.0.@ closed by the server"
masked() { sed 's/127\.0\.0\.[23]:[0-9]*/127.0.0.@/' "$1"; }

step "no server, then an ordinary call"
operator=${pids[-1]}
kill "$operator" && wait "$operator" 2>/dev/null || true
"$build/app/zundial" "tel:$number" 2>"$work/failed.log" &
phone=$!
pids+=("$phone")
phone_on_x11
click 63 310
for _ in $(seq 100); do grep -q "call released" "$work/failed.log" && break; sleep 0.1; done
failed="zundial: sound devices opened
zundial: call placed
zundial: control connection to 127.0.0.@ tried
zundial: control connection to 127.0.0.@ failed: Connection refused
zundial: call released"
[[ $(masked "$work/failed.log") == "$failed" ]] \
  || fail "a call with no server did not say why it failed: $(cat "$work/failed.log")"
: >"$work/operator.log"
"$build/operator/zundial-operator" --scenario answer --gap-ms 20 --log "$work/operator.log" \
  >/dev/null &
pids+=($!)
sleep 0.3
click 63 310  # the latest number again
wait_logged '"Destination connected"'
grep -q "\"number\":\"$number\"" "$work/operator.log" || fail "the second call did not dial $number"
sleep 0.3
click 179 311
wait_logged '"Release"'
sleep 0.5
kill -TERM "$phone"
wait "$phone" || fail "the phone ended with status $?"
[[ $(masked "$work/failed.log") == "$failed"$'\n'"$answered_call" ]] \
  || fail "the call after the failure is not logged as any other: $(cat "$work/failed.log")"

step "a call with the log"
call_into "$work/phone.log"
[[ $(masked "$work/phone.log") == "$answered_call" ]] || fail "the log of a call is not the handful of lines expected:
$(cat "$work/phone.log")"
for secret in "$account" "$caller" "$number"; do
  ! grep -q "$secret" "$work/phone.log" "$work/failed.log" || fail "the log holds $secret"
done

step "a call with --quiet"
call_into "$work/quiet.log" --quiet
[[ ! -s $work/quiet.log ]] || fail "with --quiet the phone wrote: $(cat "$work/quiet.log")"
echo "PASS: a call wrote $(wc -l <"$work/phone.log") lines, none with the account, caller id or number; --quiet none"
