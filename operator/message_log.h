// What the log says about one control message: its type, its decoded fields and its bytes,
// plain and as on the wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "operator/json_writer.h"
#include "operator/received_message.h"

namespace zundial::operator_side {

// The name of a message type byte; "Unknown" for bytes no message uses.
std::string_view messageName(std::uint8_t type);

// The details of a "message" event. Blocks too short to reach the type byte get no type, name
// or fields; a balance query also gets its kind and its length on the wire.
JsonObject receivedMessageDetails(int connection, int entry, const ReceivedMessage& message);

// The details of a "sent" event. A Text's text is always shown; `showText` shows it for a
// message of another type laid out as a Text.
JsonObject sentMessageDetails(int connection, int entry, const std::uint8_t* plain,
                              std::size_t plainLength, const std::uint8_t* wire,
                              std::size_t wireLength, bool showText);

}  // namespace zundial::operator_side
