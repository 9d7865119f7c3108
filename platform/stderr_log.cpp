#include "platform/stderr_log.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace zundial::platform {

void StderrLog::write(std::string_view line) {
    static constexpr std::string_view prefix = "zundial: ";
    char buffer[prefix.size() + 256 + 1];
    std::size_t length = std::min(line.size(), sizeof buffer - prefix.size() - 1);
    std::memcpy(buffer, prefix.data(), prefix.size());
    std::memcpy(buffer + prefix.size(), line.data(), length);
    buffer[prefix.size() + length] = '\n';
    // A log that cannot be written is no reason to stop a call.
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, buffer, prefix.size() + length + 1);
}

}  // namespace zundial::platform
