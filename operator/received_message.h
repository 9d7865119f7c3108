// One block as the operator received it: the wire bytes of a single recv, unscrambled. The type
// is known only when the block reaches the type byte; nothing past the received bytes is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zundial::operator_side {

struct ReceivedMessage {
    std::vector<std::uint8_t> wire;
    std::vector<std::uint8_t> plain;  // wire.size() - 2 bytes (none for blocks of 2 or less)
    std::optional<std::uint8_t> type;
    bool magicMatches = false;  // the plain part starts with the message magic

    // What the message says, within the received bytes only.
    bool hasByte(std::size_t offset) const { return offset < plain.size(); }
    // The text of a zero-terminated slot, cut at the first zero, the slot's end or the end of
    // the block; nullopt when the block ends before the slot starts.
    std::optional<std::string> textSlot(std::size_t offset, std::size_t slotLength) const;
    // A little-endian 32-bit value; nullopt when the block ends before its last byte.
    std::optional<std::uint32_t> littleEndian32(std::size_t offset) const;
};

ReceivedMessage decodeBlock(const std::uint8_t* wire, std::size_t length);

}  // namespace zundial::operator_side
