// A log that keeps its lines for a test to read: the first `capacity` of them, and a count of
// all, so that a long random run does not grow it without end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event_log.h"

namespace zundial::platform {

class RecordedLog final : public EventLog {
public:
    static constexpr std::size_t capacity = 1000;

    void write(std::string_view line) override {
        ++written;
        if (lines.size() < capacity) {
            lines.emplace_back(line);
        }
    }

    std::vector<std::string> lines;
    std::size_t written = 0;
};

}  // namespace zundial::platform
