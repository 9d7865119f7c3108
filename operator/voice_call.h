// What the operator keeps about the voice side of one call: whether it told the phone its voice
// port, the phone's UDP address once its first datagram has shown it, the counts the log and the
// VoiceReport cross-check need, and the clip being played to the phone, if any.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "operator/network_impairment.h"

namespace zundial::operator_side {

// Frames played to the phone two to a datagram, each datagram due a fixed period after the one
// before, counted from the first so that the rounding of poll's timeout does not add up.
struct VoicePlayback {
    std::span<const std::uint8_t> frames;  // whole frames; owned by the scenario
    std::size_t nextFrame = 0;
    std::int64_t datagrams = 0;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point due;
};

struct VoiceCall {
    std::size_t voiceSocket = 0;  // the one on the address the control connection went to
    bool offered = false;         // a voice port went to the phone
    std::optional<sockaddr_in> peer;
    std::chrono::steady_clock::time_point peerSince;  // when the peer's first datagram came
    std::int64_t received = 0;                        // datagrams from the peer
    std::int64_t echoed = 0;                          // datagrams sent back as echoes
    std::int64_t sent = 0;         // datagrams sent to the peer, echoes and playback alike
    std::uint16_t framesSent = 0;  // the header's counter; wraps as the header does
    std::optional<VoicePlayback> playback;
    // Under impairment: the fates of the call's datagrams, made at its first, and what became
    // of them on the way out.
    std::optional<NetworkImpairment> impairment;
    std::int64_t overtaken = 0;  // copies that went after a later datagram of the call
    std::int64_t lastSentSequence = 0;
    std::int64_t queueFull = 0;  // datagrams the full send queue refused
};

}  // namespace zundial::operator_side
