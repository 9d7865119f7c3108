#include "voice/echo_lag_tracker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zundial::voice {
namespace {

// 80 ms of the microphone matched at a time: several pitch periods, so that a voice's own
// periodicity does not match as well as the echo's true place.
constexpr int window = 640;
// What the canceller left is judged over its last 40 ms.
constexpr int cleanedWindow = 320;
constexpr float preEmphasis = 0.9F;
// How often the streams are matched, in 10 ms buffers: often while the place is followed, so that
// a move is caught within a few tens of milliseconds; while it is still sought, seldom, since
// every lag is tried then.
constexpr int trackingEvery = 3;
constexpr int seekingEvery = 10;
// How far from the known place a move is looked for: a few of a sound server's periods.
constexpr int trackRange = 240;
// Below this mean square (about -65 dBFS before pre-emphasis) a window is too quiet to match.
constexpr double quietPower = 340;
// A place is taken when two looks agree on it this closely, each matching at least this well.
constexpr int agreeSamples = 2;
constexpr double lockScore = 0.5;
// A move needs the new place to match clearly better than the known one; a very clear one is
// taken at once, others once a second look agrees.
constexpr double moveMargin = 0.15;
constexpr double clearScore = 0.8;
constexpr double clearMargin = 0.3;
// After this many looks at a loud far end with no place matching even this well, the place is
// taken for lost and sought again over every lag (another device, another room).
constexpr double lostScore = 0.3;
constexpr int lostLooks = 40;

}  // namespace

void EchoLagTracker::reset() {
    far_.fill(0);
    near_.fill(0);
    farCount_ = nearCount_ = 0;
    farPrevious_ = nearPrevious_ = cleanedPrevious_ = 0;
    cleaned_.fill(0);
    framesSinceAnalysis_ = 0;
    locked_ = false;
    lag_ = 0;
    moves_ = 0;
    pending_ = false;
    pendingLag_ = 0;
    lostLooks_ = 0;
}

void EchoLagTracker::farEnd(const std::int16_t* samples, int count) {
    for (int i = 0; i < count; ++i) {
        const float sample = samples[i];
        far_[farCount_++ % historySamples] = sample - preEmphasis * farPrevious_;
        farPrevious_ = sample;
    }
}

void EchoLagTracker::nearEnd(const std::int16_t* samples, int count) {
    for (int i = 0; i < count; ++i) {
        const float sample = samples[i];
        near_[nearCount_++ % historySamples] = sample - preEmphasis * nearPrevious_;
        nearPrevious_ = sample;
    }
    if (++framesSinceAnalysis_ >= (locked_ ? trackingEvery : seekingEvery)) {
        framesSinceAnalysis_ = 0;
        analyse();
    }
}

EchoLagTracker::Match EchoLagTracker::bestMatch(int from, int to) {
    return bestMatch(near_, window, from, to);
}

void EchoLagTracker::keepCleaned(const std::int16_t* samples, int count) {
    for (int i = 0; i < count; ++i) {
        const float sample = samples[i];
        cleaned_[(nearCount_ - count + i) % historySamples] =
            sample - preEmphasis * cleanedPrevious_;
        cleanedPrevious_ = sample;
    }
}

double EchoLagTracker::echoInCleaned() {
    if (!locked_) {
        return 0;
    }
    return std::max(0.0,
                    bestMatch(cleaned_, cleanedWindow, lag_ - trackRange, lag_ + trackRange).score);
}

EchoLagTracker::Match EchoLagTracker::bestMatch(const std::array<float, historySamples>& nearRing,
                                                int window, int from, int to) {
    Match best;
    if (nearCount_ < window) {
        return best;
    }
    // The far end's window for a lag ends where the microphone's does, that many samples back;
    // it must have come already and still be kept.
    const long long latestFar = farCount_;
    const long long earliestFar = std::max(0LL, farCount_ - historySamples);
    from = static_cast<int>(std::max<long long>(from, nearCount_ - latestFar));
    to = static_cast<int>(std::min<long long>(to, nearCount_ - window - earliestFar));
    if (from > to) {
        return best;
    }
    // Copied out of the rings so that the inner loop runs over plain arrays.
    double nearPower = 0;
    for (int i = 0; i < window; ++i) {
        const float sample = nearRing[(nearCount_ - window + i) % historySamples];
        nearWindow_[i] = sample;
        nearPower += double(sample) * sample;
    }
    if (nearPower / window < quietPower) {
        return best;
    }
    const long long farStart = nearCount_ - window - to;  // the far end's window at the last lag
    const int span = to - from + window;
    for (int i = 0; i < span; ++i) {
        farSpan_[i] = far_[(farStart + i) % historySamples];
    }
    // The far end's power over the window at lag `to`, slid towards `from`.
    double farPower = 0;
    for (int i = 0; i < window; ++i) {
        farPower += double(farSpan_[i]) * farSpan_[i];
    }
    for (int lag = to;; --lag) {
        const int offset = to - lag;
        if (farPower / window >= quietPower) {
            float product = 0;
            const float* far = &farSpan_[offset];
            for (int i = 0; i < window; ++i) {
                product += nearWindow_[i] * far[i];
            }
            const double score = product / std::sqrt(nearPower * farPower);
            if (score > best.score) {
                best = {lag, score};
            }
        }
        if (lag == from) {
            break;
        }
        const float leaving = farSpan_[offset];
        const float entering = farSpan_[offset + window];
        farPower =
            std::max(0.0, farPower - double(leaving) * leaving + double(entering) * entering);
    }
    return best;
}

void EchoLagTracker::analyse() {
    if (!locked_) {
        // The far end's newest buffer has just been handed to the speaker: its echo comes at the
        // earliest now, at the latest the longest lag from now.
        const long long newest = nearCount_ - farCount_;
        const Match found =
            bestMatch(static_cast<int>(newest), static_cast<int>(newest + longestLag));
        if (found.score < lockScore) {
            pending_ = false;
            return;
        }
        if (pending_ && std::abs(found.lag - pendingLag_) <= agreeSamples) {
            locked_ = true;
            lag_ = found.lag;
            pending_ = false;
            lostLooks_ = 0;
        } else {
            pending_ = true;
            pendingLag_ = found.lag;
        }
        return;
    }
    const Match best = bestMatch(lag_ - trackRange, lag_ + trackRange);
    if (best.score < -0.5) {
        return;  // too quiet to say anything
    }
    if (best.score < lostScore) {
        if (++lostLooks_ >= lostLooks) {
            locked_ = false;  // sought again; lag_ stays as the last known place
            pending_ = false;
        }
        return;
    }
    lostLooks_ = 0;
    if (best.score < lockScore || std::abs(best.lag - lag_) <= agreeSamples) {
        pending_ = false;
        return;
    }
    const double here = bestMatch(lag_ - agreeSamples, lag_ + agreeSamples).score;
    if (best.score < here + moveMargin) {
        pending_ = false;
        return;
    }
    const bool confirmed = pending_ && std::abs(best.lag - pendingLag_) <= agreeSamples;
    const bool clear = best.score >= clearScore && here <= best.score - clearMargin;
    if (confirmed || clear) {
        lag_ = best.lag;
        ++moves_;
        pending_ = false;
    } else {
        pending_ = true;
        pendingLag_ = best.lag;
    }
}

}  // namespace zundial::voice
