// The voice datagram's layout, both ways: a 3-byte frame counter header (the counter's low and
// high byte, then an extension byte), one or two packed 10-byte speech frames, and 0 to 7 bytes
// of padding.
#pragma once

#include <cstddef>

namespace zundial::voice {

inline constexpr std::size_t datagramHeaderBytes = 3;
inline constexpr int datagramPaddingMask = 7;

}  // namespace zundial::voice
