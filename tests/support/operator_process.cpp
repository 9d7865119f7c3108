/*
 * Runs the local operator as a child process and collects its JSON log lines from a pipe on its
 * standard output. The constructor forks and execs the operator, then waits for its listening
 * event. A socket notifier drains the pipe whenever the event loop runs, and lines(), events() and
 * waitFor() drain and parse it again on demand. holdLinesUnparsed makes those notifier drains keep
 * raw bytes until a test asks for lines. The destructor ends the child, using SIGKILL if SIGTERM
 * has not ended it within 3 s.
 */
#include "tests/support/operator_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonDocument>
#include <cerrno>
#include <cstring>

#include "tests/support/wait.h"

namespace zundial::test {

// The operator is started with a plain fork and exec rather than QProcess: Qt starts its
// children with clone(CLONE_VM | CLONE_VFORK), whose after-fork step gcc 12's
// ThreadSanitizer runs in the memory the child shares with the parent, after which it no
// longer sees the locks of the thread that started the child.
OperatorProcess::OperatorProcess(const QStringList& arguments) {
    if (!start(arguments)) {
        return;
    }
    // A child that exited before listening is reaped by running(), which keeps its status for the
    // message.
    if (!waitForEvent(QStringLiteral("listening"))) {
        failure_ = !running() ? QStringLiteral(
                                    "the operator exited (is this test outside its network "
                                    "namespace?), status %1")
                                    .arg(exitStatus_)
                              : QStringLiteral("the operator did not report listening");
    }
}

OperatorProcess::~OperatorProcess() {
    if (running()) {
        ::kill(pid_, SIGTERM);
        if (!waitExit(3000)) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // The notifier is destroyed before its descriptor is closed, so it never watches a closed one.
    outputNotifier_.reset();
    if (output_ >= 0) {
        ::close(output_);
    }
}

bool OperatorProcess::start(const QStringList& arguments) {
    // Everything the child needs is made before the fork: afterwards it may only call what is
    // async-signal-safe, up to the exec.
    const char* program = ZUNDIAL_OPERATOR_PATH;
    // The argument bytes, and the argv pointers into them, are built in the parent and reach the
    // child through the fork's copy of memory. The list ends with the null entry that execv needs.
    std::vector<QByteArray> argumentBytes;
    argumentBytes.reserve(static_cast<std::size_t>(arguments.size()));
    for (const QString& argument : arguments) {
        argumentBytes.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program));
    for (QByteArray& argument : argumentBytes) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    int outputPipe[2];
    int errorPipe[2];  // carries the exec's errno if it fails; closed by a successful exec
    // Both pipes are close-on-exec, so the operator inherits neither, and a successful exec closes
    // the error pipe's write end.
    if (::pipe2(outputPipe, O_CLOEXEC) != 0) {
        failure_ = QStringLiteral("the operator did not start: no pipe");
        return false;
    }
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        ::close(outputPipe[0]);
        ::close(outputPipe[1]);
        failure_ = QStringLiteral("the operator did not start: no pipe");
        return false;
    }
    int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_t parent = ::getpid();

    pid_t pid = ::fork();
    if (pid == 0) {
        // The operator goes with the test, even when the test dies.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before the death signal was set, the child would outlive it;
        // comparing with the pid taken before the fork detects that.
        if (::getppid() != parent) {
            ::_exit(127);
        }
        if (null >= 0) {
            ::dup2(null, 0);
        }
        ::dup2(outputPipe[1], 1);  // standard error stays the test's
        ::execv(program, argv.data());
        int error = errno;
        [[maybe_unused]] ssize_t written = ::write(errorPipe[1], &error, sizeof error);
        ::_exit(127);
    }
    if (null >= 0) {
        ::close(null);
    }
    ::close(outputPipe[1]);
    ::close(errorPipe[1]);
    if (pid < 0) {
        ::close(outputPipe[0]);
        ::close(errorPipe[0]);
        failure_ = QStringLiteral("the operator did not start: fork failed");
        return false;
    }
    pid_ = pid;
    output_ = outputPipe[0];
    ::fcntl(output_, F_SETFL, ::fcntl(output_, F_GETFL) | O_NONBLOCK);
    outputNotifier_ = std::make_unique<QSocketNotifier>(output_, QSocketNotifier::Read);
    QObject::connect(outputNotifier_.get(), &QSocketNotifier::activated, outputNotifier_.get(),
                     [this] { collect(); });

    int error = 0;
    ssize_t n;
    do {
        // This read blocks until the child's exec. A successful exec closes the write end, so the
        // read returns 0; a failed one writes its errno.
        n = ::read(errorPipe[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(errorPipe[0]);
    if (n == sizeof error) {
        waitExit(3000);
        failure_ =
            QStringLiteral("the operator did not start: %1 (%2)")
                .arg(QString::fromLocal8Bit(std::strerror(error)), QString::fromLocal8Bit(program));
        return false;
    }
    return true;
}

bool OperatorProcess::running() {
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    // waitpid returns 0 while the child runs; an error also counts as running, since its result is
    // not pid_.
    if (::waitpid(pid_, &status, WNOHANG) != pid_) {
        return true;
    }
    // An end by signal maps above 128: for example, SIGTERM (15) gives 143.
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
    return false;
}

bool OperatorProcess::waitExit(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (running()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(5);
    }
    return true;
}

void OperatorProcess::collect() {
    readOutput();
    if (!holdUnparsed_) {
        parsePending();
    }
}

void OperatorProcess::holdLinesUnparsed(qsizetype roomBytes) {
    // Parses what has come so far first, so only later bytes are held. The capacity is taken as
    // the room, which lets heldOutgrewRoom see any reallocation.
    collect();
    pending_.reserve(pending_.size() + roomBytes);
    heldRoom_ = pending_.capacity();
    holdUnparsed_ = true;
}

void OperatorProcess::readOutput() {
    if (output_ >= 0) {
        char buffer[4096];
        for (;;) {
            ssize_t n = ::read(output_, buffer, sizeof buffer);
            if (n > 0) {
                pending_.append(buffer, n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                if (n == 0) {
                    // At end of file the pipe stays readable, so the notifier is turned off
                    // instead of firing without end.
                    outputNotifier_->setEnabled(false);  // the end of the output
                }
                break;  // or nothing more for now (EAGAIN)
            }
        }
    }
}

void OperatorProcess::parsePending() {
    // A line whose newline has not yet arrived stays in pending_ for the next drain. Lines that
    // are not JSON objects are dropped.
    for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
        QByteArray line = pending_.left(end);
        pending_.remove(0, end + 1);
        QJsonDocument document = QJsonDocument::fromJson(line);
        if (document.isObject()) {
            lines_.push_back(document.object());
        }
    }
}

const std::vector<QJsonObject>& OperatorProcess::lines() {
    // Parses even while lines are held, so asking for lines parses whatever the hold kept raw.
    readOutput();
    parsePending();
    return lines_;
}

std::string OperatorProcess::dump() {
    std::string text;
    for (const QJsonObject& line : lines()) {
        text += '\n' + QJsonDocument(line).toJson(QJsonDocument::Compact).toStdString();
    }
    return text;
}

std::vector<QJsonObject> OperatorProcess::events(const QString& event) {
    std::vector<QJsonObject> out;
    for (const QJsonObject& line : lines()) {
        if (line.value(QStringLiteral("event")).toString() == event) {
            out.push_back(line);
        }
    }
    return out;
}

std::optional<QJsonObject> OperatorProcess::waitFor(
    const std::function<bool(const QJsonObject&)>& match, int timeoutMs) {
    std::optional<QJsonObject> found;
    // Each check scans every line from the first, so a line logged before the wait began also
    // matches.
    waitUntil(
        [&] {
            for (const QJsonObject& line : lines()) {
                if (match(line)) {
                    found = line;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

std::optional<QJsonObject> OperatorProcess::waitForEvent(const QString& event, int timeoutMs) {
    return waitFor(
        [&](const QJsonObject& line) {
            return line.value(QStringLiteral("event")).toString() == event;
        },
        timeoutMs);
}

}  // namespace zundial::test
