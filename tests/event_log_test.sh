#!/usr/bin/env bash
# The log on standard error with a real phone, a real call and the local operator on a real X
# server (Xvfb): a call answered and hung up writes a handful of lines, each event once and
# neither the account, the caller id nor the dialled number; with --quiet the phone writes none.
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

step "a call with the log"
call_into "$work/phone.log"
expected="zundial: sound devices opened
zundial: call placed
zundial: control connection to 127.0.0.@ tried
zundial: control connection to 127.0.0.@ connected
zundial: the server says: Destination connected
zundial: call answered
zundial: call released
zundial: control connection to 127.0.0.@ closed by the server"
shown=$(sed 's/127\.0\.0\.[23]:[0-9]*/127.0.0.@/' "$work/phone.log")
[[ $shown == "$expected" ]] || fail "the log of a call is not the handful of lines expected:
$(cat "$work/phone.log")"
for secret in "$account" "$caller" "$number"; do
  ! grep -q "$secret" "$work/phone.log" || fail "the log holds $secret"
done

step "a call with --quiet"
call_into "$work/quiet.log" --quiet
[[ ! -s $work/quiet.log ]] || fail "with --quiet the phone wrote: $(cat "$work/quiet.log")"
echo "PASS: a call wrote $(wc -l <"$work/phone.log") lines, none with the account, caller id or number; --quiet none"
