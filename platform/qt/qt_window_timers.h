// Window timers on Qt timers, delivered on the thread that owns this object.
#pragma once

#include <QBasicTimer>
#include <QObject>
#include <map>

#include "platform/window_timers.h"

namespace zundial::platform {

class QtWindowTimers final : public QObject, public WindowTimers {
public:
    explicit QtWindowTimers(TimerSink& sink, QObject* parent = nullptr);
    void setTimer(int id, int periodMs) override;
    void killTimer(int id) override;
    bool isRunning(int id) const;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    TimerSink& sink_;
    std::map<int, QBasicTimer> timers_;
};

}  // namespace zundial::platform
