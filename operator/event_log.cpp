/*
 * Writes timestamped JSON lines to stdout and to an optional append-mode file, and closes that
 * file on destruction.
 */
#include "operator/event_log.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace zundial::operator_side {

EventLog::~EventLog() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool EventLog::openFile(const std::string& path, std::string& error) {
    // Mode "a" appends, so lines already in the file are kept.
    file_ = std::fopen(path.c_str(), "a");
    if (file_ == nullptr) {
        error = "cannot open log file " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void EventLog::write(std::string_view event, const JsonObject& details) {
    JsonObject head;
    head.string("time", utcTimestamp()).string("event", event);
    std::string line = "{" + head.members();
    // The comma is added only when details has members, so an event without details ends right
    // after its event field with no trailing comma.
    if (!details.members().empty()) {
        line += ',';
        line += details.members();
    }
    line += "}\n";
    // A reader that went away must not stop the server, so write errors are not acted on.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    if (file_ != nullptr) {
        std::fwrite(line.data(), 1, line.size(), file_);
        std::fflush(file_);
    }
}

std::string utcTimestamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    gmtime_r(&now.tv_sec, &parts);
    char text[64];
    // Milliseconds are truncated, not rounded: 123999999 ns gives 123.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  now.tv_nsec / 1000000L);
    return text;
}

}  // namespace zundial::operator_side
