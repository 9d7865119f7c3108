/*
 * Installs itself as an event filter on the target and starts a precise 2 ms timer, each tick of
 * which raises the longest gap seen since the previous tick. postKey posts a right-arrow press and
 * times it. eventFilter notices when that press reaches the target, records how long it waited and
 * allows the next post.
 */
#include "tests/support/event_loop_probe.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>

namespace zundial::test {

EventLoopProbe::EventLoopProbe(QWidget* keyTarget) : keyTarget_(keyTarget) {
    keyTarget_->installEventFilter(this);
    ticker_.setTimerType(Qt::PreciseTimer);
    ticker_.setInterval(2);
    QObject::connect(&ticker_, &QTimer::timeout, [this] {
        longestTickGapMs_ = std::max(longestTickGapMs_, sinceTick_.restart());
    });
    sinceTick_.start();
    ticker_.start();
}

EventLoopProbe::~EventLoopProbe() {
    keyTarget_->removeEventFilter(this);
}

void EventLoopProbe::postKey() {
    // Only one key is in flight at a time, so keysPosted minus keysSeen is always 0 or 1.
    if (keyWaiting_) {
        return;
    }
    QCoreApplication::postEvent(keyTarget_,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier));
    sinceKey_.start();
    keyWaiting_ = true;
    ++keysPosted_;
}

bool EventLoopProbe::eventFilter(QObject* watched, QEvent* event) {
    if (watched == keyTarget_ && keyWaiting_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Right) {
        longestKeyWaitMs_ = std::max(longestKeyWaitMs_, sinceKey_.elapsed());
        keyWaiting_ = false;
        ++keysSeen_;
    }
    // Returning false lets the widget still handle the key.
    return false;
}

}  // namespace zundial::test
