// One G.729 encoder channel (bcg729) with voice activity detection off, so that every 80
// samples become a full 10-byte speech frame: the operator's clips are played as they are,
// silences included, and the phone is never handed a comfort-noise frame.
#pragma once

#include <cstddef>
#include <cstdint>

// bcg729's channel, declared here so that its C header stays out of every includer.
struct bcg729EncoderChannelContextStruct_struct;

namespace zundial::operator_side {

inline constexpr std::size_t g729FrameSamples = 80;  // 10 ms at 8000 Hz
inline constexpr std::size_t g729FrameBytes = 10;

class G729Encoder {
public:
    G729Encoder();
    G729Encoder(const G729Encoder&) = delete;
    G729Encoder& operator=(const G729Encoder&) = delete;
    ~G729Encoder();

    // False when the channel could not be created.
    bool valid() const { return channel_ != nullptr; }

    // Encodes g729FrameSamples samples into g729FrameBytes bytes; false if the encoder gave
    // anything but a full frame.
    bool encode(const std::int16_t* samples, std::uint8_t* frame);

private:
    bcg729EncoderChannelContextStruct_struct* channel_;
};

}  // namespace zundial::operator_side
