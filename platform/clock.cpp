/*
 * Implements the clock with the C library's wall time and a sleep of the calling thread.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace zundial::platform {

std::int64_t SystemClock::timeOfDaySeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

void SystemClock::sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace zundial::platform
