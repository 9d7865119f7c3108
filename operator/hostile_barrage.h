// What the hostile scenario throws at the phone: control blocks that no well-behaved server sends
// and voice datagrams of every length around the ones the phone reads. Every block and datagram
// is drawn from one generator seeded once, so that a seed gives the same sequence on every run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace zundial::operator_side {

// The control blocks. All but Ending are taken in turn, so that each reaches the phone equally
// often; an Ending block takes the place of one in every endingEvery, so that a call stays up
// long enough for its voice to be flooded too (random bytes end it now and then as well, when
// their type byte happens to read as a Release).
enum class BlockKind : std::size_t {
    Short,        // 0 to 6 random bytes: too short to carry a type byte
    Full,         // 256 random bytes: all that one receive of the phone takes
    UnknownType,  // the magic and a type no server message has, random fields
    Absurd,       // a message of a known type with field values no server sends
    Random,       // 7 to 256 random bytes
    Ending,       // a Release or a charge text, absurdly laid out
};
inline constexpr std::size_t blockKindCount = 6;
inline constexpr std::size_t endingEvery = 500;

enum class DatagramKind : std::size_t {
    Random,        // 0 to 60 random bytes, past the 36 the phone reads
    ValidLooking,  // a header and one to three frames of random bits, as a server sends them
};
inline constexpr std::size_t datagramKindCount = 2;

// The names the log counts them under.
std::string_view blockKindName(BlockKind kind);
std::string_view datagramKindName(DatagramKind kind);

class HostileBarrage {
public:
    explicit HostileBarrage(std::uint32_t seed);

    // The next control block, as the bytes to put on the connection unchanged.
    BlockKind nextBlock(std::vector<std::uint8_t>& wire);
    // The next voice datagram.
    DatagramKind nextDatagram(std::vector<std::uint8_t>& datagram);

private:
    std::uint8_t randomByte();
    std::size_t randomBetween(std::size_t min, std::size_t max);
    void appendRandomBytes(std::vector<std::uint8_t>& out, std::size_t count);
    // Scrambles `plain` under a random header into `wire`, as a server would.
    void scramble(const std::vector<std::uint8_t>& plain, std::vector<std::uint8_t>& wire);
    std::vector<std::uint8_t> unknownTypeMessage();

    std::mt19937 random_;
    std::size_t blocks_ = 0;
    std::size_t nextBlockKind_ = 0;
    std::size_t nextAbsurd_ = 0;
    std::size_t nextEnding_ = 0;
    std::size_t nextDatagramKind_ = 0;
    std::uint16_t datagramCounter_ = 0;
};

}  // namespace zundial::operator_side
