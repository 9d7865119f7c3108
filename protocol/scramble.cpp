/*
 * Scrambles a message behind a two-byte header taken from one random draw, and reverses it. The
 * header's first byte is both the offset added to each byte and the starting index into the
 * 64-entry key.
 */
#include "protocol/scramble.h"

namespace zundial::protocol {

std::size_t scrambleBlock(std::uint8_t* out, const std::uint8_t* plain, std::size_t n,
                          platform::RandomGenerator& random) {
    return scrambleBlockWithHeader(out, plain, n, random.next());
}

std::size_t scrambleBlockWithHeader(std::uint8_t* out, const std::uint8_t* plain, std::size_t n,
                                    int r) {
    out[0] = static_cast<std::uint8_t>(r & 0xFF);
    out[1] = static_cast<std::uint8_t>((r >> 8) & 0xFF);
    // For r = 0x1234 the header is 0x34, 0x12 and the key index starts at 52, wrapping to 0 after
    // 63.
    std::size_t k = out[0] & 63;
    for (std::size_t i = 0; i < n; ++i) {
        out[2 + i] = static_cast<std::uint8_t>((plain[i] + out[0]) ^ scrambleKey[k]);
        k = (k + 1) & 63;
    }
    return n + 2;
}

void unscrambleBlock(std::uint8_t* out, const std::uint8_t* in, std::size_t m) {
    if (m <= 2) {
        out[0] = 0;
        return;
    }
    std::size_t k = in[0] & 63;
    for (std::size_t i = 0; i + 2 < m; ++i) {
        out[i] = static_cast<std::uint8_t>((in[2 + i] ^ scrambleKey[k]) - in[0]);
        k = (k + 1) & 63;
    }
    // Zero-terminates the plain bytes, so out needs m - 1 bytes; a block of only a header gives an
    // empty string.
    out[m - 2] = 0;
}

}  // namespace zundial::protocol
