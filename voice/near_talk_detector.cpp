#include "voice/near_talk_detector.h"

#include <algorithm>
#include <cmath>

namespace zundial::voice {
namespace {

// How quickly the reach follows the filter's.
constexpr double reachSmoothing = 0.1;
// Only a buffer where the filter took the echo at least this far down teaches the reach: one
// that holds the near talker's voice as well would lower it, and the near talker would then
// never be told.
constexpr double teachingDb = 10;

}  // namespace

double NearTalkDetector::marginDb() const {
    const double spread = std::sqrt(std::max(0.0, reachSquareDb_ - reachDb_ * reachDb_));
    return std::clamp(spreadsAbove * spread, leastMarginDb, mostMarginDb);
}

void NearTalkDetector::distrust() {
    untaughtFrames_ = 0;
    reachDb_ = 0;
    reachSquareDb_ = 0;
    taughtFrames_ = 0;
}

bool NearTalkDetector::candidate(const EchoPathFilter::Levels& levels) {
    if (levels.relearnt && trusted()) {
        // The room changed under a filter that knew it: its reach must be learnt anew.
        distrust();
    }
    // The echo's loudest of late, falling no faster than a small room's reverberation: what the
    // filter leaves, with the room's tail beyond its span, is measured against it.
    echoPeakDb_ = std::max(levels.echoDb, echoPeakDb_ - residueFallDb);
    expectedDb_ = echoPeakDb_ - reachDb_;
    const bool heard =
        trusted() && levels.residueDb >= faintestVoiceDb && levels.residueDb <= levels.micDb + 1;
    if (levels.farDb < farVoiceDb) {
        // No far end reaches the microphone: what is left is a voice if the echo the filter
        // knows does not explain it, nor what it usually leaves as that falls. The packaged
        // canceller holds the near talker down for a while after the far end stops.
        return heard && levels.residueDb >= levels.echoDb + unexplainedDb &&
               levels.residueDb >= expectedDb_ + marginDb();
    }
    const double reach = echoPeakDb_ - levels.residueDb;
    const bool another = heard && levels.residueDb >= expectedDb_ + marginDb() &&
                         levels.residueFollowsEcho < echoShapedResidue;
    // Once trusted, a buffer the filter took much less of than usual teaches nothing either: the
    // near talker's quiet sounds under a loud echo. But when nothing teaches for long, the
    // filter no longer takes the echo as it did (the room changed): it must be trusted anew.
    const double least = trusted() ? std::max(teachingDb, reachDb_ - marginDb()) : teachingDb;
    if (another) {
        untaughtFrames_ = 0;
    } else if (reach >= least) {
        const double taught = std::min(reach, 60.0);
        reachDb_ += reachSmoothing * (taught - reachDb_);
        reachSquareDb_ += reachSmoothing * (taught * taught - reachSquareDb_);
        ++taughtFrames_;
        untaughtFrames_ = 0;
    } else if (trusted() && ++untaughtFrames_ >= untaughtFramesToDistrust) {
        distrust();
    }
    return another;
}

}  // namespace zundial::voice
