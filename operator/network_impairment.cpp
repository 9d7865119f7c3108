#include "operator/network_impairment.h"

#include <algorithm>

namespace zundial::operator_side {

NetworkImpairment::NetworkImpairment(const Impairment& impairment, std::uint64_t seed)
    : impairment_(impairment), generator_(seed) {}

double NetworkImpairment::draw() {
    // The generator's output is the same everywhere; the library's distributions are not, so
    // the conversion is done here.
    return static_cast<double>(generator_() >> 11) * 0x1.0p-53;
}

NetworkImpairment::Clock::time_point NetworkImpairment::copyDue(Clock::duration drifted,
                                                                double jitterDraw) const {
    // Microseconds, evenly spread over -jitter..+jitter.
    const std::int64_t jitterUs = std::int64_t{impairment_.jitterMs} * 1000;
    const std::int64_t delayUs =
        std::int64_t{impairment_.delayMs} * 1000 +
        static_cast<std::int64_t>(jitterDraw * static_cast<double>(2 * jitterUs + 1)) - jitterUs;
    return first_ + drifted + std::chrono::microseconds(std::max<std::int64_t>(0, delayUs));
}

ImpairedDatagram NetworkImpairment::next(Clock::time_point now) {
    if (!started_) {
        started_ = true;
        first_ = now;
    }
    ++counts_.datagrams;
    // The draws always come in the same order and number per datagram, whatever their
    // outcome, so that changing one chance does not shift the others' draws.
    const bool lostAlone = draw() * 100 < impairment_.lossPercent;
    const double burstDraw = draw();
    const bool duplicate = draw() * 100 < impairment_.duplicatePercent;
    if (impairment_.burstLossPercent > 0) {
        const bool wasInBurst = inBurst_;
        inBurst_ = inBurst_ ? burstDraw >= impairment_.burstLeaveChance()
                            : burstDraw < impairment_.burstEnterChance();
        if (inBurst_ && !wasInBurst) {
            ++counts_.bursts;
        }
    }
    ImpairedDatagram result;
    // Without drift the time line is the real one, exactly: no rounding through doubles.
    Clock::duration drifted = now - first_;
    if (impairment_.driftPpm != 0) {
        drifted = std::chrono::round<Clock::duration>(std::chrono::duration<double, Clock::period>(
            double(drifted.count()) / (1 + impairment_.driftPpm * 1e-6)));
    }
    const std::array<double, 2> jitterDraws{draw(), draw()};
    if (inBurst_) {
        result.fate = DatagramFate::LostInBurst;
        result.copies = 0;
        ++counts_.lost;
        ++counts_.lostInBursts;
    } else if (lostAlone) {
        result.fate = DatagramFate::Lost;
        result.copies = 0;
        ++counts_.lost;
    } else if (duplicate) {
        result.fate = DatagramFate::Duplicated;
        result.copies = 2;
        ++counts_.duplicated;
    }
    for (int copy = 0; copy < result.copies; ++copy) {
        result.due[copy] = copyDue(drifted, jitterDraws[copy]);
        // Nothing leaves before it was handed over, whatever the clock says.
        if (result.due[copy] < now) {
            result.due[copy] = now;
            ++counts_.heldByCausality;
        }
    }
    return result;
}

}  // namespace zundial::operator_side
