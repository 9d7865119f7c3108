#include "platform/pulse/mainloop_alarm.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace zundial::platform {

MainloopAlarm::MainloopAlarm(pa_mainloop_api* api, Callback onDue, void* userdata)
    : api_(api), onDue_(onDue), userdata_(userdata) {
    // PulseAudio's real-time clock is the monotonic one.
    timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timer_ < 0) {
        return;
    }
    event_ = api_->io_new(api_, timer_, PA_IO_EVENT_INPUT, onReadable, this);
    if (event_ == nullptr) {
        ::close(timer_);
        timer_ = -1;
    }
}

MainloopAlarm::~MainloopAlarm() {
    if (event_ != nullptr) {
        api_->io_free(event_);
    }
    if (timer_ >= 0) {
        ::close(timer_);
    }
}

void MainloopAlarm::setAt(std::int64_t dueUsec) {
    if (event_ == nullptr) {
        return;
    }
    // An absolute time of zero would disarm it: a time already past rings at once.
    dueUsec = std::max<std::int64_t>(dueUsec, 1);
    itimerspec due{};
    due.it_value.tv_sec = static_cast<time_t>(dueUsec / 1000000);
    due.it_value.tv_nsec = static_cast<long>(dueUsec % 1000000 * 1000);
    ::timerfd_settime(timer_, TFD_TIMER_ABSTIME, &due, nullptr);
}

void MainloopAlarm::cancel() {
    if (event_ == nullptr) {
        return;
    }
    itimerspec off{};
    ::timerfd_settime(timer_, 0, &off, nullptr);
}

// Main loop thread: the alarm rang. What it counted is read off so that the descriptor is quiet
// until it rings again; a read that finds nothing (set again meanwhile) still calls back, which
// only looks at the time.
void MainloopAlarm::onReadable(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t,
                               void* self) {
    std::uint64_t rings = 0;
    if (::read(fd, &rings, sizeof rings) < 0) {
        rings = 0;
    }
    auto& alarm = *static_cast<MainloopAlarm*>(self);
    alarm.onDue_(alarm.userdata_);
}

}  // namespace zundial::platform
