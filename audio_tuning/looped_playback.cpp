/*
 * Plays one stretch of a buffer a set number of times through two headers over the same bytes:
 * start queues up to two turns, and each poll requeues the header due next once the output has
 * returned it, alternating between the two.
 */
#include "audio_tuning/looped_playback.h"

namespace zundial::audio_tuning {

using platform::WhdrDone;
using platform::WhdrInQueue;

void LoopedPlayback::prepare(std::uint8_t* data, std::uint32_t capacity) {
    for (platform::WaveHeader& header : headers_) {
        header.data = data;
        header.bufferLength = capacity;
        header.flags = 0;
        output_.prepareHeader(header);
    }
    turnsLeft_ = 0;
}

void LoopedPlayback::unprepare() {
    turnsLeft_ = 0;
    for (platform::WaveHeader& header : headers_) {
        output_.unprepareHeader(header);
    }
}

void LoopedPlayback::start(std::uint32_t length, int times) {
    // A zero length gives no turns, so nothing is queued and poll returns false at once.
    turnsLeft_ = length > 0 ? times : 0;
    next_ = 0;
    for (platform::WaveHeader& header : headers_) {
        header.bufferLength = length;  // neither is queued: the output is idle
    }
    for (int which = 0; which < 2 && turnsLeft_ > 0; ++which) {
        if (!queue(which)) {
            turnsLeft_ = 0;  // no output to play on
        }
    }
}

bool LoopedPlayback::poll() {
    while (turnsLeft_ > 0) {
        std::uint32_t flags = headers_[next_].flags.load();
        // Only the header due next is checked; with times 3, start queues both headers and leaves
        // one turn, which the first header to come back takes.
        if (!(flags & WhdrDone) || (flags & WhdrInQueue)) {
            break;  // still playing
        }
        if (!queue(next_)) {
            turnsLeft_ = 0;  // the output has failed or was closed
        }
    }
    return turnsLeft_ > 0;
}

bool LoopedPlayback::queue(int which) {
    if (output_.write(headers_[which]) != platform::WaveOk) {
        return false;
    }
    --turnsLeft_;
    next_ = 1 - which;
    return true;
}

}  // namespace zundial::audio_tuning
