/*
 * Maps caller-chosen ids to QBasicTimers owned by this object and turns each Qt timer event back
 * into its id for the sink.
 */
#include "platform/qt/qt_window_timers.h"

#include <QTimerEvent>

namespace zundial::platform {

QtWindowTimers::QtWindowTimers(TimerSink& sink, QObject* parent) : QObject(parent), sink_(sink) {}

void QtWindowTimers::setTimer(int id, int periodMs) {
    // operator[] creates the timer on first use; starting a QBasicTimer that is already running
    // restarts it.
    timers_[id].start(periodMs, Qt::PreciseTimer, this);
}

void QtWindowTimers::killTimer(int id) {
    auto it = timers_.find(id);
    if (it != timers_.end()) {
        it->second.stop();
    }
}

bool QtWindowTimers::isRunning(int id) const {
    auto it = timers_.find(id);
    return it != timers_.end() && it->second.isActive();
}

void QtWindowTimers::timerEvent(QTimerEvent* event) {
    // A linear search over the ids; an event that matches none of these timers goes to the base
    // class.
    for (auto& [id, timer] : timers_) {
        if (timer.timerId() == event->timerId()) {
            sink_.onTimer(id);
            return;
        }
    }
    QObject::timerEvent(event);
}

}  // namespace zundial::platform
