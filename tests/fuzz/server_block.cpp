/*
 * Scrambles a fuzz input's plain bytes with a header read little-endian from its first two bytes,
 * so 0x34, 0x12 give 0x1234. Inputs under two bytes pass unchanged.
 */
#include "tests/fuzz/server_block.h"

#include "protocol/scramble.h"

namespace zundial::fuzz {

std::vector<std::uint8_t> scrambledBlock(const std::uint8_t* input, std::size_t size) {
    if (size < plainInInput) {
        return std::vector<std::uint8_t>(input, input + size);
    }
    std::vector<std::uint8_t> wire(size);
    protocol::scrambleBlockWithHeader(wire.data(), input + plainInInput, size - plainInInput,
                                      input[0] | input[1] << 8);
    return wire;
}

}  // namespace zundial::fuzz
