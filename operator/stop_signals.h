// SIGTERM and SIGINT stop the operator cleanly. The handler only writes the signal's number to
// a pipe, which the poll loop watches: a flag alone could be missed by a signal that lands just
// before poll starts waiting.
#pragma once

#include <string>

namespace zundial::operator_side {

// Installs the handlers; returns the pipe's read end, or -1 with `error` set. Also ignores
// SIGPIPE, so that a phone that hangs up mid-send costs an error code, not the process.
int installStopSignals(std::string& error);

// Reads which signal arrived from the pipe's read end; 0 if none is pending.
int takeStopSignal(int readFd);

}  // namespace zundial::operator_side
