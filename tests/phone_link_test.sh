#!/usr/bin/env bash
# tel: and callto: links with real processes on a real X server (Xvfb, no window manager): a link
# given to a new phone and one given to a later start reach the dial box of the phone that runs,
# nothing is dialled until the Call key is pressed, and one press then dials exactly the link's
# number; a link that is not a number is refused and leaves the running phone alone.
# Run by CTest inside a private network namespace, in xvfb-run: phone_link_test.sh BUILD-DIR
set -euo pipefail
build=$1
scale=1
source "$(dirname "$0")/support/phone_session.sh"
start_x11_session
phone=$build/app/zundial

# setups: the numbers of the CallSetups the operator has had, one a line.
setups() { sed -n 's/.*"CallSetup".*"number":"\([^"]*\)".*/\1/p' "$work/operator.log"; }
# call_dials NUMBER COUNT: nothing was dialled by the link itself; one press of the Call key then
# makes the operator's COUNT-th CallSetup, for NUMBER; the call is hung up again.
call_dials() {
  sleep 1
  [[ $(setups | wc -l) == $(($2 - 1)) ]] || fail "the link placed a call by itself: $(setups)"
  click 63 310
  for _ in $(seq 50); do [[ $(setups | wc -l) -ge $2 ]] && break; sleep 0.1; done
  [[ $(setups | wc -l) == "$2" ]] || fail "one press of Call made $(($(setups | wc -l) - $2 + 1)) CallSetups"
  [[ $(setups | tail -n 1) == "$1" ]] || fail "Call dialled '$(setups | tail -n 1)', not '$1'"
  click 179 311
  sleep 0.5
}

step "a new phone started by a link"
"$phone" 'tel:%2B49%20(30)%20123-45.67' &
first=$!
pids+=("$first")
phone_on_x11
call_dials 0049301234567 1

step "a link given to the running phone"
timeout 10 "$phone" 'callto://%2B44%20(20)%207946-0958/' || fail "the later start ended with status $?"
kill -0 "$first" || fail "the running phone ended"
call_dials 00442079460958 2

step "a link that is not a number"
status=0
timeout 10 "$phone" 'tel:0800-FLOWERS' 2>"$work/refused.log" || status=$?
((status == 2)) || fail "a link with letters ended with status $status"
grep -q "cannot dial 'tel:0800-FLOWERS'" "$work/refused.log" || fail "no clear refusal: $(cat "$work/refused.log")"
kill -0 "$first" || fail "the running phone ended"
# The dial box is empty after the hang-up: the Call key now redials the latest number.
call_dials 00442079460958 3
echo "PASS: a new phone's link and a running phone's link each dialled by one press of Call"
