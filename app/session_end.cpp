#include "app/session_end.h"

#include <fcntl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace zundial::app {

namespace {

constexpr std::array<int, 3> endingSignals = {SIGTERM, SIGINT, SIGHUP};

// The write end of the pipe, for the handler; -1 when no object takes the signals.
volatile std::sig_atomic_t signalPipe = -1;

// Runs in whatever thread the signal lands on, between any two instructions: only a write to
// the pipe, which is async-signal-safe. A full pipe already holds a wake-up.
extern "C" void onEndingSignal(int) {
    int savedErrno = errno;
    char byte = 1;
    if (signalPipe >= 0) {
        [[maybe_unused]] ssize_t written = ::write(signalPipe, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

SessionEnd::SessionEnd() {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        problem_ = QStringLiteral("cannot make a pipe for signals: %1")
                       .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    signalPipe = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SessionEnd::onSignalPipe);
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : endingSignals) {
        ::sigaction(signal, &action, nullptr);
    }
    // The session manager's request to save comes before the session ends (X11 with a session
    // manager); the phone has nothing to ask the user, so it ends at once.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::commitDataRequest, this, &SessionEnd::requestEnd);
    }
}

SessionEnd::~SessionEnd() {
    // A signal from here on ends the process as it would without the phone: nothing is left
    // that could still save.
    for (int signal : endingSignals) {
        std::signal(signal, SIG_DFL);
    }
    signalPipe = -1;
    notifier_.reset();
    for (int fd : pipe_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void SessionEnd::onSignalPipe() {
    char bytes[16];
    while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
    }
    requestEnd();
}

void SessionEnd::requestEnd() {
    // The phone ends once; a logout's SIGHUP and SIGTERM together end it as one.
    if (!requested_) {
        requested_ = true;
        emit endRequested();
    }
}

}  // namespace zundial::app
