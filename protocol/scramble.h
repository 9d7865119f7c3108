// The byte scramble shared with the operator's server: control and balance messages, the voice
// stream's opening datagram and the settings file all pass through it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/random_generator.h"

namespace zundial::protocol {

inline constexpr std::array<std::uint8_t, 64> scrambleKey = {
    0xce, 0x45, 0xc9, 0x6a, 0x66, 0xb6, 0x5e, 0x15, 0xd5, 0x1b, 0x13, 0x28, 0x5f, 0x71, 0x3f, 0x2a,
    0xed, 0x5c, 0x97, 0x02, 0x38, 0x0a, 0x6c, 0x07, 0xcf, 0x65, 0x13, 0x94, 0x84, 0xba, 0x15, 0xe7,
    0xd0, 0xe3, 0x17, 0xa8, 0x81, 0xcf, 0x4a, 0xc5, 0x71, 0xf9, 0x79, 0x17, 0x94, 0x34, 0x31, 0x2e,
    0xac, 0xf7, 0xf5, 0x2d, 0x65, 0xd9, 0x66, 0x4e, 0xe1, 0x06, 0xb5, 0x68, 0x8f, 0x9a, 0x4e, 0xb9};

// Writes a 2-byte random header and the n scrambled bytes into out (capacity n + 2); returns
// n + 2.
std::size_t scrambleBlock(std::uint8_t* out, const std::uint8_t* plain, std::size_t n,
                          platform::RandomGenerator& random);

// The same with a given header value r (0..32767): the operator and the tests need it.
std::size_t scrambleBlockWithHeader(std::uint8_t* out, const std::uint8_t* plain, std::size_t n,
                                    int r);

// m is the wire length, header included. Writes m - 2 plain bytes and a zero byte into out
// (capacity m - 1; for m <= 2 the single zero byte).
void unscrambleBlock(std::uint8_t* out, const std::uint8_t* in, std::size_t m);

}  // namespace zundial::protocol
