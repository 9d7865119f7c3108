#include "voice/residual_echo_gate.h"

#include <algorithm>
#include <cmath>

namespace zundial::voice {

double levelDb(const std::int16_t* samples, int count) {
    double power = 0;
    for (int i = 0; i < count; ++i) {
        power += double(samples[i]) * samples[i];
    }
    if (power <= 0) {
        return -120;
    }
    return std::max(-120.0, 10 * std::log10(power / count / (32768.0 * 32768.0)));
}

void ResidualEchoGate::reset() {
    farEndFramesLeft_ = 0;
    farPeakDb_ = -120;
    gainDb_ = 0;
}

void ResidualEchoGate::farEndBuffer(double levelDb) {
    if (levelDb >= farEndVoiceDb) {
        farEndFramesLeft_ = farEndHoldFrames;
    }
    farPeakDb_ = std::max(levelDb, farPeakDb_ - farPeakFallDb);
}

bool ResidualEchoGate::residueByLevels(double beforeDb, double afterDb) const {
    // The canceller's own comfort noise, louder than what the microphone heard, is no one's
    // voice; what is left is echo when the canceller took most of what the microphone heard and
    // left it too faint for a talker's voice, when it took nearly all of it, or when it lies far
    // below the far end (the less the canceller took, the farther).
    const double removed = beforeDb - afterDb;
    const bool comfortNoise = -removed >= addedNoiseDb;
    const bool faintRemains = removed >= echoOnlyRemovedDb && afterDb <= residueCeilingDb;
    const bool nearlyAllTaken = removed >= echoAllRemovedDb;
    const double belowFarEnd =
        removed >= echoMostlyRemovedDb ? belowFarEndWhenRemovedDb : belowFarEndDb;
    const bool farBelowFarEnd = afterDb <= farPeakDb_ - belowFarEnd;
    return comfortNoise || faintRemains || nearlyAllTaken || farBelowFarEnd;
}

void ResidualEchoGate::apply(std::int16_t* samples, int count, double beforeDb, double afterDb,
                             double farEndMatch) {
    // Only while the far end talks: then what is left is echo by its levels, or when it still
    // follows the far end's waveform, however loud. Outside that nothing is touched, least of
    // all a word's start after a silence.
    const bool matchesFarEnd =
        farEndMatch >= echoMatch ||
        (farEndMatch >= quietEchoMatch && afterDb <= farPeakDb_ - quietEchoBelowFarEndDb) ||
        (farEndMatch >= partlyRemovedEchoMatch && beforeDb - afterDb >= echoPartlyRemovedDb);
    const bool residue =
        farEndFramesLeft_ > 0 && (residueByLevels(beforeDb, afterDb) || matchesFarEnd);
    if (farEndFramesLeft_ > 0) {
        --farEndFramesLeft_;
    }
    gainDb_ = residue ? std::max(closedGainDb, gainDb_ - closingStepDb)
                      : std::min(0.0, gainDb_ + openingStepDb);
    if (gainDb_ >= 0) {
        return;
    }
    const double gain = std::pow(10.0, gainDb_ / 20);
    for (int i = 0; i < count; ++i) {
        samples[i] = static_cast<std::int16_t>(std::lround(samples[i] * gain));
    }
}

}  // namespace zundial::voice
