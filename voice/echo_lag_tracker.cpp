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

int floorDiv(int value, int by) {
    return value >= 0 ? value / by : -((-value + by - 1) / by);
}

int ceilDiv(int value, int by) {
    return -floorDiv(-value, by);
}

}  // namespace

// Keeps `match` among the `most` best places, best first, of which `kept` are held: a
// neighbour of a held place stands for the same place, and replaces it when it matches better.
template <typename Match>
static int keepBest(Match* best, int kept, int most, Match match) {
    int at = kept;
    for (int i = 0; i < kept; ++i) {
        if (std::abs(best[i].lag - match.lag) <= 1) {
            if (match.score <= best[i].score) {
                return kept;
            }
            at = i;
            break;
        }
    }
    if (at == kept) {
        if (kept < most) {
            ++kept;
        } else if (match.score > best[kept - 1].score) {
            at = kept - 1;
        } else {
            return kept;
        }
    }
    best[at] = match;
    for (; at > 0 && best[at].score > best[at - 1].score; --at) {
        std::swap(best[at], best[at - 1]);
    }
    return kept;
}

void EchoLagTracker::reset() {
    far_.fill(0);
    near_.fill(0);
    cleaned_.fill(0);
    farCoarse_ = {};
    nearCoarse_ = {};
    cleanedCoarse_ = {};
    farCount_ = nearCount_ = 0;
    farPrevious_ = nearPrevious_ = cleanedPrevious_ = 0;
    framesSinceAnalysis_ = 0;
    locked_ = false;
    lag_ = 0;
    moves_ = 0;
    pending_ = false;
    pendingLag_ = 0;
    lostLooks_ = 0;
}

void EchoLagTracker::keep(std::array<float, historySamples>& ring, CoarseStream& coarse,
                          long long at, float sample, float previous) {
    const float emphasized = sample - preEmphasis * previous;
    ring[at % historySamples] = emphasized;
    const int phase = static_cast<int>(at % decimation);
    coarse.raw[phase] = emphasized;
    coarse.sums[phase] = coarse.raw[0] + coarse.raw[1] + coarse.raw[2] + coarse.raw[3];
    if (phase == decimation - 1) {
        coarse.ring[(at / decimation) % coarseHistory] =
            coarse.sums[0] + coarse.sums[1] + coarse.sums[2] + coarse.sums[3];
    }
}

void EchoLagTracker::farEnd(const std::int16_t* samples, int count) {
    for (int i = 0; i < count; ++i) {
        const float sample = samples[i];
        keep(far_, farCoarse_, farCount_++, sample, farPrevious_);
        farPrevious_ = sample;
    }
}

void EchoLagTracker::nearEnd(const std::int16_t* samples, int count, bool look) {
    for (int i = 0; i < count; ++i) {
        const float sample = samples[i];
        keep(near_, nearCoarse_, nearCount_++, sample, nearPrevious_);
        nearPrevious_ = sample;
    }
    if (look && ++framesSinceAnalysis_ >= (locked_ ? trackingEvery : seekingEvery)) {
        framesSinceAnalysis_ = 0;
        analyse();
    }
}

void EchoLagTracker::keepCleaned(const std::int16_t* samples, int count) {
    for (int i = 0; i < count; ++i) {
        const float sample = samples[i];
        keep(cleaned_, cleanedCoarse_, nearCount_ - count + i, sample, cleanedPrevious_);
        cleanedPrevious_ = sample;
    }
}

double EchoLagTracker::echoInCleaned() {
    if (!locked_) {
        return 0;
    }
    return std::max(0.0,
                    bestMatch(true, cleanedWindow, lag_ - trackRange, lag_ + trackRange).score);
}

EchoLagTracker::Match EchoLagTracker::bestMatch(bool cleaned, int window, int from, int to) {
    const Ring nearCoarse{cleaned ? cleanedCoarse_.ring.data() : nearCoarse_.ring.data(),
                          coarseHistory, nearCount_ / decimation};
    const Ring farCoarse{farCoarse_.ring.data(), coarseHistory, farCount_ / decimation};
    // A coarse lag L stands for the lags around decimation * L.
    std::array<Match, coarseCandidates> coarse;
    const int places = scan(nearCoarse, farCoarse, window / decimation, floorDiv(from, decimation),
                            ceilDiv(to, decimation), coarse.data(), coarseCandidates);
    const Ring near = fullRing(cleaned ? cleaned_ : near_, nearCount_);
    const Ring far = fullRing(far_, farCount_);
    Match best;
    for (int i = 0; i < places; ++i) {
        const int around = coarse[i].lag * decimation;
        Match fine;
        if (scan(near, far, window, std::max(from, around - decimation - 1),
                 std::min(to, around + decimation + 1), &fine, 1) > 0 &&
            fine.score > best.score) {
            best = fine;
        }
    }
    return best;
}

int EchoLagTracker::scan(const Ring& near, const Ring& far, int window, int from, int to,
                         Match* best, int most) {
    if (near.count < window) {
        return 0;
    }
    // The far end's window for a lag ends where the microphone's does, that many samples back;
    // it must have come already and still be kept.
    const long long latestFar = far.count;
    const long long earliestFar = std::max(0LL, far.count - far.size);
    from = static_cast<int>(std::max<long long>(from, near.count - latestFar));
    to = static_cast<int>(std::min<long long>(to, near.count - window - earliestFar));
    if (from > to) {
        return 0;
    }
    // Copied out of the rings so that the inner loop runs over plain arrays.
    double nearPower = 0;
    for (int i = 0; i < window; ++i) {
        const float sample = near.data[(near.count - window + i) % near.size];
        nearWindow_[i] = sample;
        nearPower += double(sample) * sample;
    }
    if (nearPower / window < quietPower) {
        return 0;
    }
    const long long farStart = near.count - window - to;  // the far end's window at the last lag
    const int span = to - from + window;
    for (int i = 0; i < span; ++i) {
        farSpan_[i] = far.data[(farStart + i) % far.size];
    }
    // The far end's power over the window at lag `to`, slid towards `from`.
    double farPower = 0;
    for (int i = 0; i < window; ++i) {
        farPower += double(farSpan_[i]) * farSpan_[i];
    }
    int kept = 0;
    for (int lag = to;; --lag) {
        const int offset = to - lag;
        if (farPower / window >= quietPower) {
            float product = 0;
            const float* farWindow = &farSpan_[offset];
            for (int i = 0; i < window; ++i) {
                product += nearWindow_[i] * farWindow[i];
            }
            kept =
                keepBest(best, kept, most, Match{lag, product / std::sqrt(nearPower * farPower)});
        }
        if (lag == from) {
            break;
        }
        const float leaving = farSpan_[offset];
        const float entering = farSpan_[offset + window];
        farPower =
            std::max(0.0, farPower - double(leaving) * leaving + double(entering) * entering);
    }
    return kept;
}

void EchoLagTracker::analyse() {
    if (!locked_) {
        // The far end's newest buffer has just been handed to the speaker: its echo comes at the
        // earliest now, at the latest the longest lag from now.
        const long long newest = nearCount_ - farCount_;
        const Match found = bestMatch(false, window, static_cast<int>(newest),
                                      static_cast<int>(newest + longestLag));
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
    const Match best = bestMatch(false, window, lag_ - trackRange, lag_ + trackRange);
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
    Match here;
    scan(fullRing(near_, nearCount_), fullRing(far_, farCount_), window, lag_ - agreeSamples,
         lag_ + agreeSamples, &here, 1);
    if (best.score < here.score + moveMargin) {
        pending_ = false;
        return;
    }
    const bool confirmed = pending_ && std::abs(best.lag - pendingLag_) <= agreeSamples;
    const bool clear = best.score >= clearScore && here.score <= best.score - clearMargin;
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
