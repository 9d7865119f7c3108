// Waiting for something that the event loop brings about, with a deadline that only bounds a
// failing test (it is never what a test measures).
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace zundial::test {

template <typename Predicate>
bool waitUntil(Predicate done, int timeoutMs = 5000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Runs the event loop for a while, for checks that something does not happen.
inline void spinEvents(int ms) {
    waitUntil([] { return false; }, ms);
}

}  // namespace zundial::test
