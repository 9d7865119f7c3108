// The voice datagrams of a call. The phone's carry a 3-byte header (a 16-bit little-endian
// frame counter and an extension byte), one or two 10-byte G.729 frames and 0 to 7 padding
// bytes; before its first frame it sends one datagram of 5 to 12 bytes that carries nothing.
// The phone ignores the header of what it receives and plays a frame at each 10-byte position
// after it, so the operator sends its own header and the frames, unpadded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zundial::operator_side {

inline constexpr std::size_t voiceHeaderLength = 3;
inline constexpr std::size_t voiceFrameLength = 10;
// The operator never sends more than two frames at once, one datagram per 20 ms, as the phone
// does; 23 bytes is well inside the 36 the phone accepts.
inline constexpr std::size_t maxFramesPerDatagram = 2;
inline constexpr std::size_t maxOperatorDatagramLength =
    voiceHeaderLength + maxFramesPerDatagram * voiceFrameLength;
using OperatorDatagram = std::array<std::uint8_t, maxOperatorDatagramLength>;

// How many frames a datagram of the phone carries, told by its length alone since the padding
// is never longer than a frame: 13..20 bytes one, 23..30 two. Any other length, the opening
// datagram included, carries none.
constexpr std::size_t phoneFrameCount(std::size_t length) {
    constexpr std::size_t maxPadding = 7;
    for (std::size_t frames = 1; frames <= maxFramesPerDatagram; ++frames) {
        const std::size_t bare = voiceHeaderLength + frames * voiceFrameLength;
        if (length >= bare && length <= bare + maxPadding) {
            return frames;
        }
    }
    return 0;
}

// Writes the operator's header (its frame counter, extension 0) and the frames into `out`;
// returns the datagram's length. `frameCount` is at most maxFramesPerDatagram.
inline std::size_t writeOperatorDatagram(OperatorDatagram& out, std::uint16_t frameCounter,
                                         const std::uint8_t* frames, std::size_t frameCount) {
    out[0] = static_cast<std::uint8_t>(frameCounter & 0xFF);
    out[1] = static_cast<std::uint8_t>(frameCounter >> 8);
    out[2] = 0;
    std::memcpy(out.data() + voiceHeaderLength, frames, frameCount * voiceFrameLength);
    return voiceHeaderLength + frameCount * voiceFrameLength;
}

}  // namespace zundial::operator_side
