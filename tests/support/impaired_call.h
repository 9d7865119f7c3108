// An echoed call through the local operator with its voice impaired as a far network would,
// listened to: continuous speech said into the phone's microphone, the mouth and the ear recorded
// on one clock, and the figures a listener and the phone's playback ring give of it.
#pragma once

#include <QJsonObject>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/call_gaps.h"
#include "tests/support/listening.h"

namespace zundial::test {

class PulseServer;

struct CallFigures {
    Listening heard;
    std::uint32_t sent = 0;  // datagrams the phone sent
    std::uint32_t back = 0;  // datagrams it received
    int droppedFrames = 0;   // turned away by the full playback ring
    int primings = 0;        // silences put ahead of a frame
    // How closely the ear follows the speech through the codec alone: the envelopes' correlation
    // over half-second windows, each at the delay that suits it. Holes and jumps lower it.
    double closeness = 0;
    QJsonObject impairment;  // the operator's summary of the call's impairment, if any
    CallGaps gaps;           // what the window thread saw of the datagrams, and the machine
    std::string failure;     // empty when the call ran

    // The growth of the delay over the call: the median of its last fifth less that of its
    // first fifth.
    double delayGrowthMs() const;
    // Milliseconds of holes inside speech.
    int holeMs() const;
};

// The mouth's speech as the codec alone renders it: each speech frame encoded and decoded,
// silence where the voice detector sends nothing.
std::vector<std::int16_t> throughCodecAlone(const std::vector<std::int16_t>& mouth);

// Runs the call on `server` (whose address PULSE_SERVER names and which records mouth and ear)
// with the operator's `impairment` options; listens `tailMs` after the speech.
CallFigures talkThroughImpairedEcho(PulseServer& server, const QStringList& impairment,
                                    const std::vector<std::int16_t>& talk, int tailMs = 800);

}  // namespace zundial::test
