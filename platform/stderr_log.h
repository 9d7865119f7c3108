// The phone's log on standard error, each line after the program's name.
#pragma once

#include "platform/event_log.h"

namespace zundial::platform {

class StderrLog final : public EventLog {
public:
    // One write per line, so that lines of other writers never cut into one.
    void write(std::string_view line) override;
};

}  // namespace zundial::platform
