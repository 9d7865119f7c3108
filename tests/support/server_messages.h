// Messages from the server as the phone receives them: the magic, the type and what follows,
// scrambled into one block.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/random_generator.h"
#include "protocol/messages.h"
#include "protocol/scramble.h"

namespace zundial::test {

using Bytes = std::vector<std::uint8_t>;

// A plain message of any type with the bytes that follow its type.
inline Bytes plainMessage(std::int8_t type, const Bytes& tail = {}) {
    Bytes plain(protocol::messageMagic.begin(), protocol::messageMagic.end());
    plain.push_back(static_cast<std::uint8_t>(type));
    plain.insert(plain.end(), tail.begin(), tail.end());
    return plain;
}

// A progress message (proceeding, ringing, connected...) naming the server's voice port.
inline Bytes progressMessage(std::int8_t type, std::uint16_t voicePort = 40000) {
    return plainMessage(type, {0, 0, 0, static_cast<std::uint8_t>(voicePort >> 8),
                               static_cast<std::uint8_t>(voicePort & 0xFF)});
}

// A text message: the text and its terminating zero.
inline Bytes textMessage(std::string_view text) {
    Bytes plain = plainMessage(protocol::Text, Bytes(text.begin(), text.end()));
    plain.push_back(0);
    return plain;
}

// The plain message scrambled with a random header, as the server sends it.
inline Bytes scrambled(const Bytes& plain, platform::RandomGenerator& random) {
    Bytes wire(plain.size() + 2);
    protocol::scrambleBlock(wire.data(), plain.data(), plain.size(), random);
    return wire;
}

// The plain message scrambled with the given header: the same bytes on every run.
inline Bytes scrambled(const Bytes& plain, int header) {
    Bytes wire(plain.size() + 2);
    protocol::scrambleBlockWithHeader(wire.data(), plain.data(), plain.size(), header);
    return wire;
}

}  // namespace zundial::test
