#include "voice/echo_path_detector.h"

#include <algorithm>
#include <cmath>

namespace zundial::voice {
namespace {

// About 1.5 s of memory: long enough to hold a few syllables, short enough to follow a headset
// plugged in or out.
constexpr double smoothing = 1.0 / 150;
// Too few frames yet to say anything.
constexpr int settlingFrames = 30;
// The speaker plays the microphone back when it follows it this closely, and more closely than
// the microphone follows the speaker; it stops being taken so when that weakens well below.
constexpr double ownVoiceFrom = 0.75;
constexpr double ownVoiceMargin = 0.1;
constexpr double ownVoiceUntil = 0.5;
// A far end buffer at least this loud (-50 dBFS) is voice.
constexpr double farVoiceAmplitude = 0.0032;

}  // namespace

double LaggedCorrelation::next(double leading, double following) {
    position_ = (position_ + 1) % lags;
    history_[position_] = leading;
    followingMean_ += smoothing * (following - followingMean_);
    followingSquare_ += smoothing * (following * following - followingSquare_);
    const double followingVariance = followingSquare_ - followingMean_ * followingMean_;
    double strongest = -1;
    for (int lag = 0; lag < lags; ++lag) {
        const double past = history_[(position_ - lag + lags) % lags];
        crossSum_[lag] += smoothing * (following * past - crossSum_[lag]);
        leadingMean_[lag] += smoothing * (past - leadingMean_[lag]);
        leadingSquare_[lag] += smoothing * (past * past - leadingSquare_[lag]);
        const double leadingVariance = leadingSquare_[lag] - leadingMean_[lag] * leadingMean_[lag];
        const double scale = std::sqrt(followingVariance * leadingVariance);
        if (scale > 0) {
            strongest =
                std::max(strongest, (crossSum_[lag] - followingMean_ * leadingMean_[lag]) / scale);
        }
    }
    return strongest;
}

void EchoPathDetector::next(double farAmplitude, double nearAmplitude) {
    echo_ = echoPath_.next(farAmplitude, nearAmplitude);
    ownEcho_ = ownEchoPath_.next(nearAmplitude, farAmplitude);
    farVoiceFrames_ += farAmplitude >= farVoiceAmplitude;
    if (++frames_ < settlingFrames) {
        return;
    }
    if (ownVoice_) {
        ownVoice_ = ownEcho_ >= ownVoiceUntil && ownEcho_ > echo_;
    } else {
        ownVoice_ = ownEcho_ >= ownVoiceFrom && ownEcho_ >= echo_ + ownVoiceMargin;
    }
}

}  // namespace zundial::voice
