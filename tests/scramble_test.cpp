#include "server/scramble.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace zundial::server {
namespace {

TEST(Scramble, RoundTripsRandomBlocksWithAFreshHeaderEachTime) {
    platform::RandomGenerator random;
    random.seed(7);
    std::mt19937 bytes(1);
    for (std::size_t n : {0u, 1u, 5u, 63u, 64u, 65u, 104u, 254u}) {
        std::vector<std::uint8_t> plain(n);
        for (auto& b : plain) {
            b = static_cast<std::uint8_t>(bytes());
        }
        std::vector<std::uint8_t> wire(n + 2), again(n + 2), back(n + 1, 0xAA);
        ASSERT_EQ(scrambleBlock(wire.data(), plain.data(), n, random), n + 2);
        EXPECT_LE(wire[1], 127) << "the header's second byte comes from a value of 0..32767";
        unscrambleBlock(back.data(), wire.data(), n + 2);
        EXPECT_EQ(std::vector<std::uint8_t>(back.begin(), back.begin() + n), plain);
        EXPECT_EQ(back[n], 0) << "a zero byte follows the plain bytes";
        if (n > 8) {
            scrambleBlock(again.data(), plain.data(), n, random);
            EXPECT_NE(again, wire) << "a new header makes new wire bytes";
        }
    }
}

TEST(Scramble, KeyIndexStartsAtTheHeadersLowSixBitsAndWraps) {
    const std::uint8_t plain[2] = {0x10, 0x20};
    std::uint8_t wire[4];
    scrambleBlockWithHeader(wire, plain, 2, 0x7F);
    EXPECT_EQ(wire[0], 0x7F);
    EXPECT_EQ(wire[1], 0x00);
    EXPECT_EQ(wire[2], static_cast<std::uint8_t>((0x10 + 0x7F) ^ scrambleKey[63]));
    EXPECT_EQ(wire[3], static_cast<std::uint8_t>((0x20 + 0x7F) ^ scrambleKey[0]));
}

TEST(Scramble, LargestReceiveGives254PlainBytesAndTheTerminator) {
    std::uint8_t wire[256];
    for (int i = 0; i < 256; ++i) {
        wire[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    std::uint8_t plain[256];
    plain[254] = 0xEE;
    plain[255] = 0xEE;
    unscrambleBlock(plain, wire, 256);
    EXPECT_EQ(plain[254], 0);
    EXPECT_EQ(plain[255], 0xEE) << "nothing is written past m - 1 bytes";
    std::uint8_t tiny[1] = {0xEE};
    unscrambleBlock(tiny, wire, 2);
    EXPECT_EQ(tiny[0], 0);
}

}  // namespace
}  // namespace zundial::server
