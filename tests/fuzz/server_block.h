// The fuzz input of a scrambled block (a control or balance message, the settings file) is the
// block as its sender means it: the 2 header bytes, then the plain bytes. The target scrambles it
// with that header before the phone sees it. Every wire block is the image of exactly one input,
// so nothing is out of reach, while the fuzzer's comparisons and dictionaries work on the plain
// bytes that the phone's checks look at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zundial::fuzz {

// Shorter than the header: the bytes as they are.
std::vector<std::uint8_t> scrambledBlock(const std::uint8_t* input, std::size_t size);

// Offset of the plain bytes in such an input.
inline constexpr std::size_t plainInInput = 2;

}  // namespace zundial::fuzz
