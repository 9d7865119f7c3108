// The Audio Tuning page's built-in test clip: 46 G.729 speech frames of 10 bytes in the packed
// frame layout, about 0.46 s of speech.
#pragma once

#include <array>
#include <cstdint>

namespace zundial::audio_tuning {

inline constexpr int testClipFrames = 46;
inline constexpr int testClipBytes = testClipFrames * 10;

extern const std::array<std::uint8_t, testClipBytes> testClip;

}  // namespace zundial::audio_tuning
