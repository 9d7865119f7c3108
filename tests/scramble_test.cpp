/*
 * Tests the block scrambler in both directions. scrambleBlock draws a header from the generator
 * and writes n + 2 wire bytes. unscrambleBlock turns m wire bytes back into m - 2 plain bytes
 * followed by a zero byte. scrambleBlockWithHeader takes the header as given, so blocks worked out
 * by hand can be compared byte for byte, and the key is checked against the one the test support
 * holds.
 */
#include "protocol/scramble.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/support/known_messages.h"

namespace zundial::protocol {
namespace {

TEST(Scramble, RoundTripsRandomBlocksWithAFreshHeaderEachTime) {
    platform::RandomGenerator random;
    random.seed(7);
    std::mt19937 bytes(1);
    // The sizes cover the empty block, blocks on either side of 64 where the key index (header
    // byte 0 & 63) wraps, and 254, the most that a 256-byte receive gives back.
    for (std::size_t n : {0u, 1u, 5u, 63u, 64u, 65u, 104u, 254u}) {
        std::vector<std::uint8_t> plain(n);
        for (auto& b : plain) {
            b = static_cast<std::uint8_t>(bytes());
        }
        // back holds one byte more than the plain block, for the zero that unscrambling writes
        // after it; filling it with 0xAA shows that the zero was really written and was not
        // already there.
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

TEST(Scramble, KeyIsTheSharedOne) {
    EXPECT_EQ(scrambleKey, test::knownScrambleKey);
}

// Blocks scrambled for a fixed header value, worked out by hand: each plain byte plus header
// byte 0, exclusive-or the key from index (header byte 0 & 63) on.
TEST(Scramble, KnownBlocksForFixedHeaders) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> plain;
        int header;
        std::vector<std::uint8_t> wire;
    };
    const Case cases[] = {
        {"a Release, key from index 27",
         {0x47, 0x45, 0x54, 0x0d, 0x05, 0x00, 0x00, 0x00},
         0x2A5B,
         {0x5b, 0x2a, 0x36, 0x24, 0x15, 0x7d, 0x87, 0x8b, 0xb8, 0x4c}},
        {"the key index wraps from 63 to 0", {0x10, 0x20}, 0x7F, {0x7f, 0x00, 0x36, 0x51}},
        {"nothing but the header", {}, 0x7FFF, {0xff, 0x7f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> wire(c.plain.size() + 2);
        // The header goes out low byte first: 0x2A5B gives the bytes 0x5b, 0x2a, and 0x5B & 63 =
        // 27 is the key index the scrambling starts from.
        EXPECT_EQ(scrambleBlockWithHeader(wire.data(), c.plain.data(), c.plain.size(), c.header),
                  c.wire.size());
        EXPECT_EQ(wire, c.wire);
        std::vector<std::uint8_t> back(c.wire.size() - 1, 0xAA);
        unscrambleBlock(back.data(), c.wire.data(), c.wire.size());
        std::vector<std::uint8_t> want = c.plain;
        want.push_back(0);
        EXPECT_EQ(back, want);
    }
}

TEST(Scramble, LargestReceiveGives254PlainBytesAndTheTerminator) {
    std::uint8_t wire[256];
    for (int i = 0; i < 256; ++i) {
        wire[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    std::uint8_t plain[256];
    plain[254] = 0xEE;
    plain[255] = 0xEE;
    // From m = 256 wire bytes, 254 plain bytes land at 0..253 and the zero at 254, leaving 255
    // untouched; from m = 2 only the zero at index 0 is written.
    unscrambleBlock(plain, wire, 256);
    EXPECT_EQ(plain[254], 0);
    EXPECT_EQ(plain[255], 0xEE) << "nothing is written past m - 1 bytes";
    std::uint8_t tiny[1] = {0xEE};
    unscrambleBlock(tiny, wire, 2);
    EXPECT_EQ(tiny[0], 0);
}

}  // namespace
}  // namespace zundial::protocol
