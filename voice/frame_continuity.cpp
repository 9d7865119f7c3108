#include "voice/frame_continuity.h"

namespace zundial::voice {

FrameContinuityDecision FrameContinuity::next(std::uint16_t counter, int frames) {
    FrameContinuityDecision decision;
    // The counter wraps at 16 bits: the distance is taken modulo 65536, either way.
    const auto ahead = static_cast<std::int16_t>(static_cast<std::uint16_t>(counter - expected_));
    if (started_ && trusted_) {
        if (ahead < 0 && ahead >= -maxLateFrames) {
            decision.play = false;
            return decision;
        }
        if (ahead > 0 && ahead <= maxConcealedFrames) {
            decision.missingBefore = ahead;
        }
    }
    // Trusted while it follows on, directly or after a gap it could conceal.
    trusted_ = started_ && ahead >= 0 && ahead <= maxConcealedFrames;
    started_ = true;
    expected_ = static_cast<std::uint16_t>(counter + frames);
    return decision;
}

}  // namespace zundial::voice
