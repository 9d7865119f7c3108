/*
 * Tracks the heard position as a floor plus, while playing, the bytes played since the start time
 * less the sink latency.
 */
#include "platform/pulse/heard_position.h"

#include <algorithm>

namespace zundial::platform {

void HeardPosition::started(std::int64_t nowUsec) {
    playing_ = true;
    startedUsec_ = nowUsec;
}

void HeardPosition::ranDry(std::int64_t index, std::int64_t written) {
    playing_ = false;
    // An unknown point (-1) means everything written, a known point is capped at written, and the
    // floor never moves back: with floor 800 and index 500 it stays 800.
    floor_ = std::max(floor_, std::min(index < 0 ? written : index, written));
}

void HeardPosition::dropped(std::int64_t written) {
    playing_ = false;
    floor_ = written;
}

std::int64_t HeardPosition::heard(std::int64_t nowUsec, std::int64_t written) const {
    if (!playing_) {
        return std::min(floor_, written);
    }
    std::int64_t elapsedUsec = std::max<std::int64_t>(0, nowUsec - startedUsec_ - sinkLatencyUsec_);
    // For example, at 8000 bytes per second, 250000 µs past the latency gives 250000 * 8000 /
    // 1000000 = 2000 bytes played.
    std::int64_t played = elapsedUsec * bytesPerSecond_ / 1'000'000;
    return std::clamp(floor_ + played, std::min(floor_, written), written);
}

std::int64_t HeardPosition::heardAtUsec(std::int64_t position) const {
    std::int64_t ahead = std::max<std::int64_t>(0, position - floor_);
    // Rounded up, so that at that time the position counts as heard.
    return startedUsec_ + sinkLatencyUsec_ +
           (ahead * 1'000'000 + bytesPerSecond_ - 1) / bytesPerSecond_;
}

}  // namespace zundial::platform
