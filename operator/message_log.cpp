/*
 * Turns one control message, received from the phone or about to be sent to it, into the details
 * object of a log event. Received messages are read through ReceivedMessage's checked accessors,
 * so a field appears only when the block reaches it. Sent messages are read straight from their
 * plain bytes. Both end with the plain and the wire bytes in hex, so a test can compare what was
 * scrambled with what travelled.
 */
#include "operator/message_log.h"

#include <algorithm>
#include <string>

#include "operator/balance_query.h"
#include "protocol/messages.h"

namespace zundial::operator_side {
namespace {

// Adds the slot's text only when textSlot yields one; otherwise the key is absent from the fields.
void addTextSlot(JsonObject& fields, std::string_view key, const ReceivedMessage& message,
                 std::size_t offset, std::size_t slotLength) {
    if (auto text = message.textSlot(offset, slotLength)) {
        fields.string(key, *text);
    }
}

// Checks the offset before indexing plain, so a block cut short leaves the key out instead of
// reading past its end.
void addByte(JsonObject& fields, std::string_view key, const ReceivedMessage& message,
             std::size_t offset) {
    if (message.hasByte(offset)) {
        fields.number(key, message.plain[offset]);
    }
}

// The record the phone fills for a call setup and, without byte 100, for a balance query.
void addAccountRecord(JsonObject& fields, const ReceivedMessage& message) {
    addByte(fields, "service", message, protocol::serviceOffset);
    addTextSlot(fields, "account", message, protocol::accountOffset, 16);
    addTextSlot(fields, "number", message, protocol::numberOffset, 24);
    addTextSlot(fields, "callerId", message, protocol::callerIdOffset, 16);
    addTextSlot(fields, "accountType", message, protocol::accountTypeOffset, 32);
}

// Fields that the block is too short to hold are left out rather than guessed.
JsonObject decodeFields(std::uint8_t type, const ReceivedMessage& message,
                        BalanceQueryKind balanceQuery) {
    JsonObject fields;
    // A short account's query has type 0 but still carries its service byte and account.
    if (balanceQuery == BalanceQueryKind::ShortAccount) {
        addAccountRecord(fields, message);
        return fields;
    }
    switch (type) {
        case protocol::CallSetup:
            addAccountRecord(fields, message);
            addByte(fields, "byte100", message, 100);
            break;
        case protocol::BalanceQuery:
            addAccountRecord(fields, message);
            break;
        case protocol::Digit:
            // The digit byte becomes a one-character string. A byte that is not valid UTF-8 is
            // escaped by the JSON writer rather than written raw.
            if (message.hasByte(protocol::digitOffset)) {
                fields.string(
                    "digit",
                    std::string(1, static_cast<char>(message.plain[protocol::digitOffset])));
            }
            break;
        case protocol::VoiceReport:
            // Logged only when littleEndian32 yields a value at the report's count offset.
            if (auto count = message.littleEndian32(protocol::reportCountOffset)) {
                fields.number("receivedDatagrams", *count);
            }
            break;
        default:
            break;
    }
    return fields;
}

}  // namespace

// Each type known here maps to its name. Any other byte, including types sent on purpose to see
// how the phone copes, is logged as Unknown.
std::string_view messageName(std::uint8_t type) {
    switch (type) {
        case protocol::CallSetup:
            return "CallSetup";
        case protocol::CallProceeding:
            return "CallProceeding";
        case protocol::Ringing:
            return "Ringing";
        case protocol::Connected:
            return "Connected";
        case protocol::Release:
            return "Release";
        case protocol::Digit:
            return "Digit";
        case protocol::Text:
            return "Text";
        case protocol::BalanceQuery:
            return "BalanceQuery";
        case protocol::VoiceReport:
            return "VoiceReport";
        default:
            return "Unknown";
    }
}

JsonObject receivedMessageDetails(int connection, int entry, const ReceivedMessage& message) {
    JsonObject details;
    details.number("connection", connection)
        .number("entry", entry)
        .number("length", static_cast<std::int64_t>(message.wire.size()));
    // Without a type, only connection, entry, length and the hex bytes are logged. With a type,
    // the balance query kind is worked out once and passed to decodeFields, so the kind and the
    // fields agree.
    if (message.type) {
        details.number("type", *message.type)
            .string("name", messageName(*message.type))
            .boolean("magic", message.magicMatches);
        const BalanceQueryKind balanceQuery = balanceQueryKind(message);
        if (balanceQuery != BalanceQueryKind::None) {
            // The phone keeps the scrambled query's last 2 bytes back; the tests check that
            // exactly the query's wire length arrived.
            details.string("balanceQuery", balanceQueryKindName(balanceQuery))
                .number("wireLength", static_cast<std::int64_t>(message.wire.size()));
        }
        details.object("fields", decodeFields(*message.type, message, balanceQuery));
    }
    details.hex("plain", message.plain.data(), message.plain.size())
        .hex("wire", message.wire.data(), message.wire.size());
    return details;
}

JsonObject sentMessageDetails(int connection, int entry, const std::uint8_t* plain,
                              std::size_t plainLength, const std::uint8_t* wire,
                              std::size_t wireLength, bool showText) {
    JsonObject details;
    details.number("connection", connection).number("entry", entry);
    // The type byte is read only if the plain block reaches it; a shorter block gets just the hex
    // bytes.
    if (plainLength > protocol::typeOffset) {
        const std::uint8_t type = plain[protocol::typeOffset];
        details.number("type", type).string("name", messageName(type));
        if ((showText || type == protocol::Text) && plainLength > protocol::textOffset) {
            const std::uint8_t* begin = plain + protocol::textOffset;
            // The text runs up to its first zero, or to the end of the block if there is none. For
            // example, "ok" followed by a zero at textOffset logs as "ok".
            const std::uint8_t* end = std::find(begin, plain + plainLength, std::uint8_t{0});
            details.string("text", std::string(begin, end));
        }
    }
    details.hex("plain", plain, plainLength).hex("wire", wire, wireLength);
    return details;
}

}  // namespace zundial::operator_side
