// The messages the operator sends to the phone, as plain bytes ready to scramble. Those that
// carry a voice port, and the bare ones, are 16 bytes long; a text is as long as it needs, at
// most 254 bytes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "protocol/messages.h"

namespace zundial::operator_side {

inline constexpr std::size_t voicePortMessageLength = 16;
inline constexpr std::size_t maxTextMessageLength = 254;
inline constexpr std::size_t bareMessageLength = 16;
// The longest text a Text can carry, its closing zero kept inside the longest message.
inline constexpr std::size_t maxTextLength = maxTextMessageLength - protocol::textOffset - 1;

// CallProceeding, Ringing or Connected, with the voice port at bytes 8 and 9, high byte first.
std::vector<std::uint8_t> buildVoicePortMessage(protocol::ControlMessageType type,
                                                std::uint16_t voicePort);

// The magic and the type byte, zeros after them. The type is a plain byte so that types no
// message uses can be sent too, to see how the phone copes with them.
std::vector<std::uint8_t> buildBareMessage(std::uint8_t type);

// Text: zero-terminated from byte 5; text that does not fit is cut.
std::vector<std::uint8_t> buildTextMessage(std::string_view text);

}  // namespace zundial::operator_side
