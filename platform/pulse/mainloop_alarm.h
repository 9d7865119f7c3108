// A one-shot alarm on a PulseAudio main loop that can be set again without waking the loop: a
// timer descriptor the loop watches all along. Setting a time event of the loop's own instead
// wakes the loop through its pipe every time, so a timer set again on every buffer would cost
// the sound thread one more turn of its loop per buffer.
#pragma once

#include <pulse/mainloop-api.h>

#include <cstdint>

namespace zundial::platform {

class MainloopAlarm {
public:
    using Callback = void (*)(void* userdata);

    // Under the main loop lock; not set yet. valid() tells whether it could be made.
    MainloopAlarm(pa_mainloop_api* api, Callback onDue, void* userdata);
    // Under the main loop lock: it never rings afterwards.
    ~MainloopAlarm();
    MainloopAlarm(const MainloopAlarm&) = delete;
    MainloopAlarm& operator=(const MainloopAlarm&) = delete;

    bool valid() const { return event_ != nullptr; }
    // Under the main loop lock, on any thread: rings once, on the main loop thread, when the
    // monotonic clock (pa_rtclock_now) reaches `dueUsec`, at once if it has already; replaces
    // any earlier setting.
    void setAt(std::int64_t dueUsec);
    void cancel();

private:
    static void onReadable(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* self);

    pa_mainloop_api* api_;
    Callback onDue_;
    void* userdata_;
    int timer_ = -1;
    pa_io_event* event_ = nullptr;
};

}  // namespace zundial::platform
