/*
 * Keeps device and window timers in one map keyed by owner and id. The run step repeatedly fires
 * the earliest eligible timer until none falls due by the target time, then sets the clock to that
 * time.
 */
#include "platform/fake/virtual_clock.h"

namespace zundial::platform {

void VirtualClock::sleepMs(int ms) {
    sleeps_.push_back(ms);
    run(ms, true);
}

void VirtualClock::advance(std::int64_t ms) {
    run(ms, false);
}

void VirtualClock::setDeviceTimer(const void* owner, TimerSink& sink, int periodMs) {
    timers_[{owner, 0}] = {&sink, periodMs, nowMs_ + periodMs, true};
}

void VirtualClock::killDeviceTimer(const void* owner) {
    timers_.erase({owner, 0});
}

void VirtualClock::run(std::int64_t ms, bool devicesOnly) {
    const std::int64_t end = nowMs_ + ms;
    for (;;) {
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            bool eligible = it->second.due <= end && (it->second.device || !devicesOnly);
            // Strict less-than: equal due times fire in map order, by owner address and then id.
            if (eligible && (next == timers_.end() || it->second.due < next->second.due)) {
                next = it;
            }
        }
        if (next == timers_.end()) {
            break;
        }
        // A window timer due during a sleep fires late instead of moving time back: due at 100 and
        // passed over by sleepMs(200), it fires at 200 on the next advance.
        if (next->second.due > nowMs_) {
            nowMs_ = next->second.due;
        }
        // Rescheduled before the call, so a sink that kills its own timer removes it for good.
        next->second.due = nowMs_ + next->second.period;
        int id = next->first.second;
        next->second.sink->onTimer(id);  // may set or kill timers
    }
    nowMs_ = end;
}

FakeWindowTimers::~FakeWindowTimers() {
    // Drops every timer this object set, so the clock never calls its sink after it is gone.
    std::erase_if(clock_.timers_, [this](const auto& entry) { return entry.first.first == this; });
}

void FakeWindowTimers::setTimer(int id, int periodMs) {
    clock_.timers_[{this, id}] = {&sink_, periodMs, clock_.nowMs_ + periodMs, false};
}

void FakeWindowTimers::killTimer(int id) {
    clock_.timers_.erase({this, id});
}

bool FakeWindowTimers::isRunning(int id) const {
    return clock_.timers_.count({this, id}) != 0;
}

}  // namespace zundial::platform
