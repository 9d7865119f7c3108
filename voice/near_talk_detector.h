// Tells a captured buffer that holds the near talker's voice from one that holds only the far
// end's echo, from what the room's filter (EchoPathFilter) left of it.
//
// While only the far end talks, the filter leaves the echo some decibels down; the detector
// learns how many (its reach) and how much that varies from buffer to buffer. A buffer where the
// filter leaves clearly more than usual below the echo's recent peak holds another voice: the
// near talker. Where no far end reaches the microphone, what is left is a voice when the echo
// the filter knows does not explain it. It is never taken for one:
// - before the filter has taken the echo far enough down, for long enough, to be trusted;
// - when what it left follows the echo's shape (the room changed, or the echo moved);
// - when it left more than the microphone heard, or too little to be anyone's voice.
// The trust is lost when the echo moves, when the filter learns the room anew, and when for a
// while no buffer looks like the echo alone.
//
// Capture thread only.
#pragma once

#include "voice/echo_path_filter.h"

namespace zundial::voice {

class NearTalkDetector {
public:
    // The far end reaching the microphone at least this loud: there is an echo to tell apart.
    static constexpr double farVoiceDb = -55;
    // The filter must take the echo this far down before its residue tells anything.
    static constexpr double trustedReachDb = 18;
    static constexpr int trustedAfterFrames = 100;
    // While the far end talks, buffers in a row that neither teach the filter's reach nor hold
    // the near talker: the filter lost its hold of the echo.
    static constexpr int untaughtFramesToDistrust = 30;
    // What it leaves above its usual residue is another voice, by a margin of so many times the
    // spread of what it usually leaves, within these bounds.
    static constexpr double spreadsAbove = 2.5;
    static constexpr double leastMarginDb = 10;
    static constexpr double mostMarginDb = 20;
    // Quieter than this, nothing worth the path.
    static constexpr double faintestVoiceDb = -55;
    // What the filter left following its estimate of the echo this well is the echo.
    static constexpr double echoShapedResidue = 0.4;

    // Where no far end reaches the microphone, what is left must stand above the echo the filter
    // knows by this much.
    static constexpr double unexplainedDb = 20;
    // What the filter usually leaves falls after the echo no faster than this in 10 ms: a small
    // room's reverberation beyond the filter's span falls by some 1.5 dB.
    static constexpr double residueFallDb = 1;

    void reset() { *this = NearTalkDetector{}; }
    // The echo moved: the filter's reach must be learnt again before it is trusted.
    void distrust();
    // One buffer's levels; whether it may hold the near talker.
    bool candidate(const EchoPathFilter::Levels& levels);

    bool trusted() const {
        return taughtFrames_ >= trustedAfterFrames && reachDb_ >= trustedReachDb;
    }

private:
    double marginDb() const;

    double reachDb_ = 0;
    double reachSquareDb_ = 0;
    int taughtFrames_ = 0;
    int untaughtFrames_ = 0;
    double echoPeakDb_ = -120;
    double expectedDb_ = -120;
};

}  // namespace zundial::voice
