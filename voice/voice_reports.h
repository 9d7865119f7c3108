// Where the voice stream's counts of received datagrams go: to the server on the call's control
// connection. Window thread.
#pragma once

#include <cstdint>

namespace zundial::voice {

class VoiceReports {
public:
    virtual void sendVoiceReport(std::uint32_t receivedDatagrams) = 0;

protected:
    ~VoiceReports() = default;
};

}  // namespace zundial::voice
