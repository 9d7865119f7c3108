// The end of a desktop session: a logout or `systemctl --user stop` sends SIGTERM, a terminal
// SIGINT or SIGHUP, and the session manager asks the phone to commit its data. Each ends the
// phone as its Close key does, so that a call is released and the settings are saved.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace zundial::app {

class SessionEnd final : public QObject {
    Q_OBJECT
public:
    // Takes SIGTERM, SIGINT and SIGHUP from here on; a signal that comes before the main window
    // runs ends it as soon as its event loop does. One object per process.
    SessionEnd();
    ~SessionEnd() override;
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

    // Empty when the signals are taken; otherwise why not (they then end the phone at once).
    const QString& problem() const { return problem_; }

signals:
    // Window thread, once: the first signal or the session manager's request.
    void endRequested();

private:
    void onSignalPipe();
    void requestEnd();

    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    bool requested_ = false;
    QString problem_;
};

}  // namespace zundial::app
