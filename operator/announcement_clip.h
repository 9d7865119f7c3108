// The speech the announce scenario plays: raw PCM (8000 Hz, mono, signed 16-bit little-endian)
// read and encoded once at start-up, so that playing it to a phone costs nothing but the sends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zundial::operator_side {

// The clip at `path` as G.729 frames, 10 bytes each, back to back. The last frame is filled out
// with silence, and one silent frame more is added when needed to make the count even, since
// the frames go out two to a datagram. On failure (unreadable, empty, an odd number of bytes)
// returns false with `error` saying why.
bool loadAnnouncement(const std::string& path, std::vector<std::uint8_t>& frames,
                      std::string& error);

}  // namespace zundial::operator_side
