// The phone's log: one line per event (a control connection tried, failed or connected; a call
// placed, answered or released; the sound devices opened or failed; the server's texts), for
// whoever reads its standard error. It never holds the account number or the caller id.
#pragma once

#include <string_view>

namespace zundial::platform {

class EventLog {
public:
    // Window thread. `line` is one event, without a line break.
    virtual void write(std::string_view line) = 0;

protected:
    ~EventLog() = default;
};

// printf-style into a line on the stack, cut at 255 bytes: nothing is allocated.
void logEvent(EventLog& log, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes nothing: the phone run with --quiet, and parts built without a log.
EventLog& silentLog();

}  // namespace zundial::platform
