// How the operator spoils the voice it sends to the phone, to stand for the internet between a
// far server and the phone: a fixed delay, jitter drawn per datagram (so datagrams may overtake
// each other), random and bursty loss, duplication, and a sending clock that runs fast or slow.
// All zero: the voice goes out at once, untouched.
#pragma once

#include <string>
#include <string_view>

namespace zundial::operator_side {

struct Impairment {
    int delayMs = 0;         // added to every datagram
    int jitterMs = 0;        // each datagram's delay is delayMs plus a draw uniform in ±jitterMs
    double lossPercent = 0;  // each datagram lost on its own with this chance
    // Bursty loss, a two-state (Gilbert) model: in the good state nothing is lost, in the bad
    // state everything is. Given as the share of datagrams lost and the mean burst length in
    // datagrams; zero burstLossPercent: no bursts.
    double burstLossPercent = 0;
    double burstLength = 0;
    double duplicatePercent = 0;  // each datagram that goes is sent twice with this chance
    // The operator's sending clock runs this many parts per million fast (negative: slow)
    // against real time: a datagram handed over t after the call's first goes out at
    // t / (1 + ppm·1e-6) after it, plus the delays above.
    double driftPpm = 0;

    bool any() const {
        return delayMs != 0 || jitterMs != 0 || lossPercent != 0 || burstLossPercent != 0 ||
               duplicatePercent != 0 || driftPpm != 0;
    }
    // The two-state model's chances per datagram: of a burst starting in the good state, and
    // of it ending in the bad state.
    double burstEnterChance() const;
    double burstLeaveChance() const;
    // "delay 20 ms, jitter ±10 ms, ..." for the log's first line; "none" when there is none.
    std::string describe() const;
};

// Applies one impairment option (--delay-ms, --jitter-ms, --loss, --burst-loss, --duplicate,
// --drift-ppm). False when `name` is none of them (`error` empty) or `value` is refused
// (`error` says why).
bool applyImpairmentOption(std::string_view name, std::string_view value, Impairment& impairment,
                           std::string& error);

// The options' lines of --help.
extern const char* const impairmentUsage;

}  // namespace zundial::operator_side
