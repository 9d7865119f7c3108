#include "platform/event_log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace zundial::platform {

// Formats into a 256-byte buffer and writes at most 255 bytes of it to the log.
void logEvent(EventLog& log, const char* format, ...) {
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    // A formatting error gives a negative length, and then nothing is written.
    if (length < 0) {
        return;
    }
    // vsnprintf returns the full length it wanted, so a 300-byte line is cut to the 255 bytes the
    // buffer holds.
    log.write(std::string_view(
        line, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof line - 1)));
}

EventLog& silentLog() {
    static struct SilentLog final : EventLog {
        void write(std::string_view) override {}
    } log;
    return log;
}

}  // namespace zundial::platform
