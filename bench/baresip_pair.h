// A call between two baresip processes on one sound server, over loopback SIP without
// registration: the callee answers by itself. Each plays and records through the ALSA plugin
// that reaches the sound server (Debian's baresip has no module of its own for it), on a speaker
// and a microphone of its own, with PCMU.
#pragma once

#include <optional>
#include <string>

#include "tests/support/pulse_server.h"
#include "tests/support/temp_dir.h"

namespace zundial::bench {

// One end's sound devices on the server.
struct PeerDevices {
    std::string speaker;
    std::string microphone;
};

class BaresipPair {
public:
    BaresipPair(test::PulseServer& server, const PeerDevices& caller, const PeerDevices& callee);
    ~BaresipPair();
    BaresipPair(const BaresipPair&) = delete;
    BaresipPair& operator=(const BaresipPair&) = delete;

    // Starts the callee, then the caller dialling it; true once the caller says the call is
    // established. Runs the Qt event loop meanwhile.
    bool call(int timeoutMs);
    pid_t callerPid() const { return caller_->pid(); }
    pid_t calleePid() const { return callee_->pid(); }
    // The end of both logs, for a call that did not connect.
    std::string logs() const;

private:
    std::filesystem::path writeConfig(const std::string& name, int port, const PeerDevices& devices,
                                      const std::string& account);

    test::PulseServer& server_;
    test::TempDir dir_;
    std::filesystem::path callerDir_;
    std::filesystem::path calleeDir_;
    std::optional<test::ToolProcess> callee_;
    std::optional<test::ToolProcess> caller_;
};

}  // namespace zundial::bench
