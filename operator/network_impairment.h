// The fate of each voice datagram of one call under an Impairment: lost, or when its one or two
// copies reach the wire. The draws come from a generator of the call's own, seeded from the
// operator's seed and the connection, so that a seed gives the same fates and times whatever
// other calls do meanwhile.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <random>

#include "operator/impairment.h"

namespace zundial::operator_side {

enum class DatagramFate { Sent, Duplicated, Lost, LostInBurst };

struct ImpairedDatagram {
    DatagramFate fate = DatagramFate::Sent;
    int copies = 1;  // 0 when lost
    std::array<std::chrono::steady_clock::time_point, 2> due{};
};

// What the call's datagrams came to, for the log's summary.
struct ImpairmentCounts {
    std::int64_t datagrams = 0;
    std::int64_t lost = 0;
    std::int64_t lostInBursts = 0;
    std::int64_t bursts = 0;
    std::int64_t duplicated = 0;
    // Copies that the drifted clock would have sent before they were handed over: they go at once.
    std::int64_t heldByCausality = 0;
};

class NetworkImpairment {
public:
    using Clock = std::chrono::steady_clock;

    NetworkImpairment(const Impairment& impairment, std::uint64_t seed);

    // The datagram handed over at `now`, the call's next one.
    ImpairedDatagram next(Clock::time_point now);

    const ImpairmentCounts& counts() const { return counts_; }

private:
    // Uniform in [0, 1).
    double draw();
    // When a copy goes by the drifted clock, `jitterDraw` placing it within the jitter.
    Clock::time_point copyDue(Clock::duration drifted, double jitterDraw) const;

    Impairment impairment_;
    std::mt19937_64 generator_;
    bool inBurst_ = false;
    bool started_ = false;
    Clock::time_point first_;
    ImpairmentCounts counts_;
};

}  // namespace zundial::operator_side
