// A stretch of a buffer played over and over on a wave output, up to a number of times, with no
// gap between the turns: two headers over the same bytes take turns, one always queued behind
// the one playing, and one that has come back is queued again when the window thread polls.
// (The wave output plays each buffer once; looping is the application's.) Window thread.
#pragma once

#include <array>
#include <cstdint>

#include "platform/wave_device.h"

namespace zundial::audio_tuning {

class LoopedPlayback {
public:
    explicit LoopedPlayback(platform::WaveOutput& output) : output_(output) {}

    // The output is open: both headers over `data` (`capacity` bytes), prepared.
    void prepare(std::uint8_t* data, std::uint32_t capacity);
    // Both headers unprepared; the output has been reset.
    void unprepare();
    // The first `length` bytes of the data, to be played `times` times in all. The output is
    // idle: it has just been opened or reset. Nothing for a length of 0.
    void start(std::uint32_t length, int times);
    // Queues again a header that has come back while turns remain; to be called more often
    // than one turn lasts. False once every turn has been queued.
    bool poll();
    // The output has been reset: no more turns.
    void stop() { turnsLeft_ = 0; }

    int turnsLeft() const { return turnsLeft_; }

private:
    bool queue(int which);

    platform::WaveOutput& output_;
    std::array<platform::WaveHeader, 2> headers_;
    int turnsLeft_ = 0;  // turns not yet queued
    int next_ = 0;       // the header whose turn is queued next
};

}  // namespace zundial::audio_tuning
