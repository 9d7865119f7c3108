// The operator's log: one JSON object per line, each with the time (UTC, milliseconds) and the
// event's name first. Lines go to stdout and, when asked, are appended to a file; both are
// flushed line by line so that a test waiting for a line sees it at once.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "operator/json_writer.h"

namespace zundial::operator_side {

class EventLog {
public:
    EventLog() = default;
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;
    ~EventLog();

    // Opens `path` for appending; on failure returns false and describes why in `error`.
    bool openFile(const std::string& path, std::string& error);

    void write(std::string_view event, const JsonObject& details = {});

private:
    std::FILE* file_ = nullptr;
};

// The current time as ISO 8601 in UTC with milliseconds, e.g. 2024-05-01T12:00:00.123Z.
std::string utcTimestamp();

}  // namespace zundial::operator_side
