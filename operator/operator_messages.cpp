/*
 * Builds the operator's plain messages in one way for every type. Each starts as zeros of its full
 * length, with the magic at the front and the type byte in place, and then gets its payload.
 */
#include "operator/operator_messages.h"

#include <algorithm>

namespace zundial::operator_side {
namespace {

// The length must reach past the magic and the type offset, and every byte not written later stays
// zero.
std::vector<std::uint8_t> startMessage(std::uint8_t type, std::size_t length) {
    std::vector<std::uint8_t> plain(length, 0);
    std::copy(protocol::messageMagic.begin(), protocol::messageMagic.end(), plain.begin());
    plain[protocol::typeOffset] = type;
    return plain;
}

}  // namespace

std::vector<std::uint8_t> buildVoicePortMessage(protocol::ControlMessageType type,
                                                std::uint16_t voicePort) {
    auto plain = startMessage(static_cast<std::uint8_t>(type), voicePortMessageLength);
    // High byte first, so port 4000 (0x0FA0) becomes 0x0F then 0xA0.
    plain[protocol::voicePortOffset] = static_cast<std::uint8_t>(voicePort >> 8);
    plain[protocol::voicePortOffset + 1] = static_cast<std::uint8_t>(voicePort & 0xFF);
    return plain;
}

std::vector<std::uint8_t> buildBareMessage(std::uint8_t type) {
    return startMessage(type, bareMessageLength);
}

std::vector<std::uint8_t> buildTextMessage(std::string_view text) {
    // The text is cut to maxTextLength. The length's extra byte is the terminator, already zero
    // from startMessage.
    const std::size_t textLength = std::min(text.size(), maxTextLength);
    auto plain = startMessage(static_cast<std::uint8_t>(protocol::Text),
                              protocol::textOffset + textLength + 1);
    std::copy_n(text.begin(), textLength, plain.begin() + protocol::textOffset);
    return plain;
}

}  // namespace zundial::operator_side
