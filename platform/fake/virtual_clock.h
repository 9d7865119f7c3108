// Virtual time for tests: waits return at once and only move the clock on; window timers fire
// when the test advances the clock, in the order of their expiry.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/clock.h"
#include "platform/window_timers.h"

namespace zundial::platform {

class VirtualClock final : public Clock {
public:
    explicit VirtualClock(std::int64_t startSeconds = 1'800'000'000)
        : startSeconds_(startSeconds) {}

    std::int64_t timeOfDaySeconds() override { return startSeconds_ + nowMs_ / 1000; }
    // A wait on the calling thread: the sound devices go on meanwhile, window timers do not.
    void sleepMs(int ms) override;

    std::int64_t nowMs() const { return nowMs_; }
    const std::vector<int>& sleeps() const { return sleeps_; }
    // Moves time on by `ms`, firing every timer that falls due on the way.
    void advance(std::int64_t ms);

    // A device's periodic work (a fake sound device's 10 ms), which runs through waits too.
    void setDeviceTimer(const void* owner, TimerSink& sink, int periodMs);
    void killDeviceTimer(const void* owner);

private:
    friend class FakeWindowTimers;
    struct Timer {
        TimerSink* sink;
        int period;
        std::int64_t due;
        bool device;
    };
    void run(std::int64_t ms, bool devicesOnly);
    using Key = std::pair<const void*, int>;  // (timer owner, timer id)

    std::int64_t startSeconds_;
    std::int64_t nowMs_ = 0;
    std::vector<int> sleeps_;
    std::map<Key, Timer> timers_;
};

class FakeWindowTimers final : public WindowTimers {
public:
    FakeWindowTimers(VirtualClock& clock, TimerSink& sink) : clock_(clock), sink_(sink) {}
    ~FakeWindowTimers() override;
    void setTimer(int id, int periodMs) override;
    void killTimer(int id) override;
    bool isRunning(int id) const;

private:
    VirtualClock& clock_;
    TimerSink& sink_;
};

}  // namespace zundial::platform
