#include "operator/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace zundial::operator_side {
namespace {

int writeFd = -1;

void onStopSignal(int signal) {
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // If the pipe is full a stop is already pending, so a lost byte changes nothing.
    [[maybe_unused]] ssize_t written = ::write(writeFd, &number, 1);
    errno = savedErrno;
}

}  // namespace

int installStopSignals(std::string& error) {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        error = std::string("cannot create the signal pipe: ") + std::strerror(errno);
        return -1;
    }
    writeFd = fds[1];

    struct sigaction stop {};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (::sigaction(SIGTERM, &stop, nullptr) != 0 || ::sigaction(SIGINT, &stop, nullptr) != 0 ||
        ::sigaction(SIGPIPE, &ignore, nullptr) != 0) {
        error = std::string("cannot install the signal handlers: ") + std::strerror(errno);
        return -1;
    }
    return fds[0];
}

int takeStopSignal(int readFd) {
    unsigned char number = 0;
    if (::read(readFd, &number, 1) != 1) {
        return 0;
    }
    return number;
}

}  // namespace zundial::operator_side
