// What a benchmark's sound server costs: its processes' CPU, and its load with no call.
#pragma once

#include "tests/support/pulse_server.h"

namespace zundial::bench {

// Runs the event loop for a while, asleep between events as the phone is.
void runFor(int ms);

// CPU seconds of all the server's processes so far.
double serverCpu(const test::PulseServer& server);

// The server's CPU seconds per minute over the next ms, running the event loop meanwhile.
double idleServerPerMinute(const test::PulseServer& server, int ms);

}  // namespace zundial::bench
