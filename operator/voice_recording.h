// What the phone sent in one call, as a listener at the far end would hear it: every speech
// frame decoded and put in its place by the phone's frame counter (10 ms a count, the first
// frame of the call at the start), silence wherever nothing came, written as a WAV file
// (8000 Hz, mono, signed 16-bit) when the call's voice ends. Beside it, FILE.datagrams lists
// each datagram that carried frames, one a line: the position of its first frame in the
// recording (10 ms units), how many frames it held and when it arrived (milliseconds after the
// phone's first datagram), so that a test can tell which 20 ms carried speech and how late.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "operator/g729_decoder.h"

namespace zundial::operator_side {

class VoiceRecording {
public:
    explicit VoiceRecording(std::string path);

    const std::string& path() const { return path_; }
    // False when the decoder could not be made.
    bool valid() const { return decoder_.valid(); }

    // The call whose voice it records: the first one whose voice peer became known; 0 until
    // then. `since` is when the phone's first datagram arrived, the recording's start.
    int connection() const { return connection_; }
    void begin(int connection, std::chrono::steady_clock::time_point since);
    // A datagram of that call, with its 3-byte header.
    void add(const std::uint8_t* bytes, std::size_t length,
             std::chrono::steady_clock::time_point arrived);
    // Writes the two files and stops recording; false with `error` when they could not be.
    bool finish(std::string& error);
    bool finished() const { return finished_; }

    std::int64_t datagrams() const { return static_cast<std::int64_t>(datagrams_.size()); }
    std::int64_t samples() const { return static_cast<std::int64_t>(samples_.size()); }

private:
    struct Received {
        std::int64_t frame;  // position of its first frame, in frames from the start
        std::size_t frames;
        std::int64_t arrivedMs;
    };

    // The 16-bit counter, unwrapped against the last one seen.
    std::int64_t framePosition(std::uint16_t counter);

    std::string path_;
    G729Decoder decoder_;
    int connection_ = 0;
    bool finished_ = false;
    std::chrono::steady_clock::time_point since_;
    bool anyCounter_ = false;
    std::int64_t lastCounter_ = 0;  // unwrapped
    std::vector<std::int16_t> samples_;
    std::vector<Received> datagrams_;
};

}  // namespace zundial::operator_side
