// Which received frames are missing, told by the frame counter at the head of each datagram:
// the far end numbers its frames, so a datagram whose counter runs a few frames ahead of the
// one expected follows frames that were lost on the way, and one whose counter lies behind was
// played already (a duplicate) or comes too late to be played in its place. The phone plays the
// missing frames as the codec's own concealment, so that the listener hears speech go on
// instead of a jump, and the playback queue keeps its depth; it skips the ones played already.
// Anything else (the first datagram of a stream, a jump after silence or a counter that starts
// again) is played as it comes, and the counting starts again from it.
// The header's meaning is the far end's affair: a server may leave it constant or fill it with
// anything. So the counter is trusted only once it has shown itself a frame counter, one
// datagram following on from the one before; until then every datagram plays as it comes.
#pragma once

#include <cstdint>

namespace zundial::voice {

struct FrameContinuityDecision {
    bool play = true;
    int missingBefore = 0;  // frames to conceal ahead of the datagram's own
};

class FrameContinuity {
public:
    // Gaps of up to this many frames are concealed: three lost datagrams of two frames. Longer
    // ones are left to the playback queue, as a jump rather than 60 ms of guessed sound.
    static constexpr int maxConcealedFrames = 6;
    // A counter this far behind the expected one is taken as late or repeated; further behind,
    // as a counter that started again.
    static constexpr int maxLateFrames = 50;

    // Window thread, at every stream start.
    void reset() {
        started_ = false;
        trusted_ = false;
    }
    // Window thread: the datagram whose first frame carries `counter` and that holds `frames`.
    FrameContinuityDecision next(std::uint16_t counter, int frames);

private:
    bool started_ = false;
    bool trusted_ = false;
    std::uint16_t expected_ = 0;
};

}  // namespace zundial::voice
