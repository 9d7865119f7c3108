// How far the listener has heard a playback stream, told from the server's own notices rather
// than from its timing reports: playback runs at the stream's rate from the moment the server
// says it started (once enough was written, at first and after every underflow), is heard one
// sink latency later, and stops where the server says it ran dry. Nothing written after that
// point counts as heard until the server starts again, however long it waits.
//
// Positions are bytes of the stream; times are microseconds on one monotonic clock. Plain logic,
// run under the main loop lock.
#pragma once

#include <cstdint>

namespace zundial::platform {

class HeardPosition {
public:
    explicit HeardPosition(std::int64_t bytesPerSecond) : bytesPerSecond_(bytesPerSecond) {}

    // The server started to play what follows the last point it ran dry at.
    void started(std::int64_t nowUsec);
    // The server ran dry at `index` (the bytes written when it did), or at an unknown point
    // (-1), taken as everything written by then.
    void ranDry(std::int64_t index, std::int64_t written);
    // How long the sink holds what it has read before it is heard.
    void setSinkLatency(std::int64_t usec) { sinkLatencyUsec_ = usec < 0 ? 0 : usec; }
    // Everything written so far was dropped unheard: playback starts afresh after it.
    void dropped(std::int64_t written);

    bool playing() const { return playing_; }
    // What has been heard by `nowUsec`, never more than was written.
    std::int64_t heard(std::int64_t nowUsec, std::int64_t written) const;
    // While playing: when the byte just before `position` will have been heard.
    std::int64_t heardAtUsec(std::int64_t position) const;

private:
    std::int64_t bytesPerSecond_;
    bool playing_ = false;
    std::int64_t floor_ = 0;  // heard for certain: where the current run of playback began
    std::int64_t startedUsec_ = 0;
    std::int64_t sinkLatencyUsec_ = 0;
};

}  // namespace zundial::platform
