// The messages of the control and balance connections: a 4-byte magic, a type byte and
// fixed-width fields, scrambled whole. One send is one message; one receive (at most 256 bytes)
// is taken as one message.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/random_generator.h"

namespace zundial::protocol {

inline constexpr std::array<std::uint8_t, 4> messageMagic = {0x47, 0x45, 0x54, 0x0D};

enum ControlMessageType : std::int8_t {
    CallSetup = 1,
    CallProceeding = 2,
    Ringing = 3,
    Connected = 4,
    Release = 5,
    Digit = 6,
    Text = 8,
    BalanceQuery = 10,
    VoiceReport = 11,
};

// Sizes of the fixed buffers messages are built and read in.
inline constexpr std::size_t maxReceiveLength = 256;
inline constexpr std::size_t wireBufferLength = 256;
inline constexpr std::size_t plainBufferLength = 255;
using PlainBuffer = std::array<std::uint8_t, plainBufferLength>;

// Offsets inside a message.
inline constexpr std::size_t typeOffset = 4;
// A received block needs its 2 header bytes, the magic and the type byte to be a message.
inline constexpr int shortestMessageBlock = 7;
inline constexpr std::size_t serviceOffset = 5;
inline constexpr std::size_t accountOffset = 12;      // 16 bytes
inline constexpr std::size_t numberOffset = 28;       // 24 bytes
inline constexpr std::size_t callerIdOffset = 52;     // 16 bytes
inline constexpr std::size_t accountTypeOffset = 68;  // 32 bytes
inline constexpr std::size_t digitOffset = 8;
inline constexpr std::size_t voicePortOffset = 8;    // 2 bytes, high byte first
inline constexpr std::size_t reportCountOffset = 8;  // 4 bytes, little-endian
inline constexpr std::size_t textOffset = 5;
inline constexpr std::size_t callSetupRecordLength = 104;
inline constexpr std::size_t balanceQueryRecordLength = 104;
inline constexpr std::size_t balanceQueryWireLength =
    104;  // the scrambled block's last 2 bytes stay home

inline constexpr std::string_view prepaidAccountType = "zembrolite-prepaid";
inline constexpr std::string_view otherAccountType = "zembrolite-other";

// Cuts narrow text in place at its first character that is not "0" to "9", "*" or "#".
void filterDialString(char* text);

// The builders clear the buffer and write one message's plain bytes into it, returning the
// plain length; filler and bytes of no meaning are zero. Lengths with a random part draw it
// from `random`.

// 104-byte record plus 0..31 filler bytes.
std::size_t buildCallSetup(PlainBuffer& plain, std::u16string_view account,
                           std::u16string_view callerId, std::u16string_view number,
                           platform::RandomGenerator& random);
// 8..39 bytes.
std::size_t buildRelease(PlainBuffer& plain, platform::RandomGenerator& random);
// 12..27 bytes; the digit at byte 8.
std::size_t buildDigit(PlainBuffer& plain, char digit, platform::RandomGenerator& random);
// 104 bytes, of which the first 102 reach the server (see balanceQueryWireLength).
std::size_t buildBalanceQuery(PlainBuffer& plain, std::u16string_view account,
                              std::u16string_view callerId, bool prepaid);
// 12..43 bytes; the count of received voice datagrams at bytes 8..11.
std::size_t buildVoiceReport(PlainBuffer& plain, std::uint32_t receivedDatagrams,
                             platform::RandomGenerator& random);

}  // namespace zundial::protocol
