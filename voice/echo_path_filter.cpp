#include "voice/echo_path_filter.h"

#include <algorithm>
#include <cmath>

namespace zundial::voice {
namespace {

// Keeps the step sane where the far end is nearly silent: the power of a span at -60 dBFS.
constexpr double regularization = EchoPathFilter::taps * 1074.0;

double powerDb(double power, int count) {
    if (power <= 0) {
        return -120;
    }
    return std::max(-120.0, 10 * std::log10(power / count / (32768.0 * 32768.0)));
}

// The estimates of two filters over one span, in eight running sums each: independent sums the
// compiler can keep in vector registers, where one running sum would be added up a tap at a time.
void estimate(const std::array<float, EchoPathFilter::taps>& first,
              const std::array<float, EchoPathFilter::taps>& second, const float* far,
              float& firstEstimate, float& secondEstimate) {
    constexpr int lanes = 8;
    static_assert(EchoPathFilter::taps % lanes == 0);
    float firstSums[lanes] = {}, secondSums[lanes] = {};
    for (int j = 0; j < EchoPathFilter::taps; j += lanes) {
        for (int k = 0; k < lanes; ++k) {
            firstSums[k] += first[j + k] * far[j + k];
            secondSums[k] += second[j + k] * far[j + k];
        }
    }
    firstEstimate = 0;
    secondEstimate = 0;
    for (int k = 0; k < lanes; ++k) {
        firstEstimate += firstSums[k];
        secondEstimate += secondSums[k];
    }
}

float estimate(const std::array<float, EchoPathFilter::taps>& weights, const float* far) {
    constexpr int lanes = 8;
    float sums[lanes] = {};
    for (int j = 0; j < EchoPathFilter::taps; j += lanes) {
        for (int k = 0; k < lanes; ++k) {
            sums[k] += weights[j + k] * far[j + k];
        }
    }
    float sum = 0;
    for (float part : sums) {
        sum += part;
    }
    return sum;
}

}  // namespace

void EchoPathFilter::reset() {
    background_.fill(0);
    foreground_.fill(0);
    snapshot_.fill(0);
    betterFrames_ = 0;
}

EchoPathFilter::Levels EchoPathFilter::process(const Window& far, const std::int16_t* mic,
                                               float* residue) {
    // The span's power, kept as it slides one sample at a time.
    // In double: a float's running sum of squares loses the quiet span after a loud one.
    double spanPower = 0;
    for (int j = 0; j < taps; ++j) {
        spanPower += double(far[j]) * far[j];
    }
    double micPower = 0, echoPower = 0, residuePower = 0, snapshotPower = 0, farPower = 0;
    double cross = 0, shiftCross = 0, residueSlope = 0, echoSlope = 0, residueSquare = 0;
    float previousResidue = 0, previousEcho = 0;
    for (int i = 0; i < samplesPerFrame; ++i) {
        const float* span = far.data() + i;
        const float heard = mic[i];
        float echo = 0, snapshotEcho = 0;
        estimate(foreground_, snapshot_, span, echo, snapshotEcho);
        const float left = heard - echo;
        residue[i] = left;

        const float snapshotLeft = heard - snapshotEcho;
        snapshotPower += snapshotLeft * snapshotLeft;
        const float backgroundLeft = heard - estimate(background_, span);
        const float gain = static_cast<float>(step * backgroundLeft / (spanPower + regularization));
        for (int j = 0; j < taps; ++j) {
            background_[j] += gain * span[j];
        }
        // Slide the span by one sample, for the next one.
        if (i + 1 < samplesPerFrame) {
            spanPower += double(span[taps]) * span[taps] - double(span[0]) * span[0];
            spanPower = std::max(spanPower, 0.0);
        }

        const float reaching = span[taps - 1 - lead];
        micPower += heard * heard;
        echoPower += echo * echo;
        residuePower += left * left;
        farPower += reaching * reaching;
        if (i > 0) {
            const double residueStep = left - previousResidue, echoStep = echo - previousEcho;
            cross += residueStep * echoStep;
            shiftCross += left * echoStep;
            residueSquare += left * left;
            residueSlope += residueStep * residueStep;
            echoSlope += echoStep * echoStep;
        }
        previousResidue = left;
        previousEcho = echo;
    }

    Levels levels;
    levels.micDb = powerDb(micPower, samplesPerFrame);
    levels.echoDb = powerDb(echoPower, samplesPerFrame);
    levels.residueDb = powerDb(residuePower, samplesPerFrame);
    levels.farDb = powerDb(farPower, samplesPerFrame);
    // Where the room changed its loudness or its shape, what is left changes as the echo does
    // (their slopes match); where the echo moved by a sample or two, what is left is the echo's
    // slope itself.
    const double slopesMatch = residueSlope > 0 && echoSlope > 0
                                   ? std::abs(cross) / std::sqrt(residueSlope * echoSlope)
                                   : 0;
    const double slopeLeft = residueSquare > 0 && echoSlope > 0
                                 ? std::abs(shiftCross) / std::sqrt(residueSquare * echoSlope)
                                 : 0;
    levels.residueFollowsEcho = std::max(slopesMatch, slopeLeft);

    // The background as it stood a buffer ago, tried on this buffer unchanged: if it takes a
    // good part of what the microphone heard, and more than the foreground, it learnt the echo
    // better, and after a few such buffers in a row it is copied over. Judged on sound it did
    // not learn from: while both talk, a filter that learns quickly takes part of the near
    // talker's voice with the buffer it learns from, but not with the next.
    const double snapshotDb = powerDb(snapshotPower, samplesPerFrame);
    const bool better = levels.farDb > -60 && snapshotDb < levels.residueDb - betterByDb &&
                        snapshotDb < levels.micDb - learntDb;
    betterFrames_ = better ? betterFrames_ + 1 : 0;
    if (betterFrames_ >= betterFramesToCopy) {
        foreground_ = snapshot_;
        betterFrames_ = 0;
        // Far better, where the foreground took little: it no longer knew this room (it
        // changed, or the echo moved).
        levels.relearnt = snapshotDb < levels.residueDb - relearntByDb &&
                          levels.residueDb > levels.micDb - lostHoldDb;
    }
    snapshot_ = background_;
    return levels;
}

}  // namespace zundial::voice
