// Window timers by id: periodic until stopped; starting a running id restarts it. Expiries
// arrive on the window thread.
#pragma once

namespace zundial::platform {

class TimerSink {
public:
    // Window thread.
    virtual void onTimer(int id) = 0;

protected:
    ~TimerSink() = default;
};

class WindowTimers {
public:
    virtual ~WindowTimers() = default;
    virtual void setTimer(int id, int periodMs) = 0;
    virtual void killTimer(int id) = 0;
};

}  // namespace zundial::platform
