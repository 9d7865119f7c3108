// One phone per user: two phones would fight over the settings file, the phone book and the sound
// devices. The first phone listens on a local socket with a per-user name; a later start connects
// to it, asks it to bring its window to the front (with the number of a tel: link for its dial
// box, when it was given one), and ends.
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
        // A running phone took the request to come to the front (and the number): this one ends.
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

    // Runs on the window thread before the main window exists. `number`, digits only, is for
    // the running phone's dial box.
    Claim claim(const QByteArray& number = {});
    const QString& problem() const { return problem_; }

signals:
    // A later start brought the number of a tel: link, digits only (window thread); its
    // raiseRequested follows.
    void numberOffered(const QString& number);
    // A later start asked this phone to come to the front (window thread). The token, when not
    // empty, is the one the desktop gave that start to activate its window with (Wayland).
    void raiseRequested(const QString& activationToken);

private:
    enum class Answer { NoPhone, Raised, Silent };
    Answer askRunningPhone(const QByteArray& number);
    // Answers one request line; false for anything but a well-formed request.
    bool takeRequest(const QByteArray& line);
    void onConnection();

    QString serverName_;
    QLocalServer server_;
    QString problem_;
};

}  // namespace zundial::app
