// Time of day and the short waits that the phone makes on the window thread.
#pragma once

#include <cstdint>

namespace zundial::platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since 1970.
    virtual std::int64_t timeOfDaySeconds() = 0;
    // Blocks the calling thread; nothing else runs on it meanwhile.
    virtual void sleepMs(int ms) = 0;
};

class SystemClock final : public Clock {
public:
    std::int64_t timeOfDaySeconds() override;
    void sleepMs(int ms) override;
};

}  // namespace zundial::platform
