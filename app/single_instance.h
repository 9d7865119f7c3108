// One phone per user: two phones would fight over the settings file, the phone book and the sound
// devices. The first phone listens on a local socket with a per-user name; a later start connects
// to it, asks it to bring its window to the front, and ends.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace zundial::app {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        // No phone answered: this one listens now and runs.
        First,
        // A running phone took the request to come to the front: this one ends.
        Raised,
        // A phone listens but does not answer: it is stuck, and this one must not run beside it.
        Unanswered,
        // The name cannot be taken: the reason is in problem(). The phone runs anyway, unguarded.
        Failed,
    };

    // In $XDG_RUNTIME_DIR, which only its user can reach; else in the temporary folder, with the
    // user's id in the name.
    static QString userServerName();

    explicit SingleInstance(QString serverName = userServerName());

    // Runs on the window thread before the main window exists.
    Claim claim();
    const QString& problem() const { return problem_; }

signals:
    // A later start asked this phone to come to the front (window thread). The token, when not
    // empty, is the one the desktop gave that start to activate its window with (Wayland).
    void raiseRequested(const QString& activationToken);

private:
    enum class Answer { NoPhone, Raised, Silent };
    Answer askRunningPhone();
    void onConnection();

    QString serverName_;
    QLocalServer server_;
    QString problem_;
};

}  // namespace zundial::app
