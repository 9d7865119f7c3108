/*
 * Parses the impairment options into an Impairment and derives the Gilbert model's per-datagram
 * chances. It also renders the settings for the log. Every numeric option goes through parseWhole,
 * which refuses partial or out-of-range text and leaves the field unchanged. --burst-loss is
 * accepted only as a pair whose derived entering chance stays at or below 1. applyImpairmentOption
 * tells an unknown name (false, empty error) from a refused value (false, error set).
 */
#include "operator/impairment.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace zundial::operator_side {
namespace {

// The whole of `text` as a number in min..max; anything else is refused rather than cut.
template <typename T>
bool parseWhole(std::string_view text, T min, T max, T& value) {
    T parsed{};
    auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The end must reach the end of the text, so "5x" is refused rather than read as 5. The
    // negated range test also refuses a "nan" that from_chars accepts for doubles, because every
    // comparison with NaN is false.
    if (text.empty() || status != std::errc{} || end != text.data() + text.size() ||
        !(parsed >= min && parsed <= max)) {
        return false;
    }
    // The value is written only on success, so a refused option keeps the earlier setting.
    value = parsed;
    return true;
}

constexpr int maxDelayMs = 10000;
// Drift beyond this is no clock any more: a sound card is off by tens of ppm, a cheap one by a
// few hundred.
constexpr double maxDriftPpm = 100000;

std::string figure(double value) {
    char text[32];
    // With %g the figures print as 5 rather than 5.000000, and 0.5 stays 0.5.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

double Impairment::burstLeaveChance() const {
    // A mean burst of L datagrams means each bad-state datagram ends the burst with chance 1/L;
    // for example, L = 4 gives 0.25.
    return burstLossPercent > 0 ? 1.0 / burstLength : 0;
}

double Impairment::burstEnterChance() const {
    // In the long run the bad state holds p/(p+r) of the datagrams, p entering and r leaving.
    const double share = burstLossPercent / 100;
    // Solving share = p/(p+r) for p gives p = share·r/(1−share). For 5,4 this is 0.05·0.25/0.95 ≈
    // 0.0132, and 0.0132/(0.0132+0.25) ≈ 0.05.
    return burstLossPercent > 0 ? share * burstLeaveChance() / (1 - share) : 0;
}

std::string Impairment::describe() const {
    std::string text;
    auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (delayMs != 0)
        add("delay " + std::to_string(delayMs) + " ms");
    if (jitterMs != 0)
        add("jitter ±" + std::to_string(jitterMs) + " ms");
    if (lossPercent != 0)
        add("loss " + figure(lossPercent) + " %");
    if (burstLossPercent != 0) {
        add("burst loss " + figure(burstLossPercent) + " % in bursts of " + figure(burstLength));
    }
    if (duplicatePercent != 0)
        add("duplicates " + figure(duplicatePercent) + " %");
    if (driftPpm != 0)
        add("drift " + figure(driftPpm) + " ppm");
    return text.empty() ? "none" : text;
}

bool applyImpairmentOption(std::string_view name, std::string_view value, Impairment& impairment,
                           std::string& error) {
    // Cleared first so that an unrecognised name returns false with an empty error.
    error.clear();
    if (name == "--delay-ms") {
        if (!parseWhole(value, 0, maxDelayMs, impairment.delayMs)) {
            error = "--delay-ms needs a number of milliseconds from 0 to 10000";
        }
    } else if (name == "--jitter-ms") {
        if (!parseWhole(value, 0, maxDelayMs, impairment.jitterMs)) {
            error = "--jitter-ms needs a number of milliseconds from 0 to 10000";
        }
    } else if (name == "--loss") {
        if (!parseWhole(value, 0.0, 100.0, impairment.lossPercent)) {
            error = "--loss needs a percentage from 0 to 100";
        }
    } else if (name == "--burst-loss") {
        const std::size_t comma = value.find(',');
        double share = 0;
        double length = 0;
        // Refuses a pair whose entering chance exceeds 1; for example, 90,4 gives 0.9·0.25/0.1 =
        // 2.25, while 50,1 gives exactly 1 and passes. The share stops at 99 so 1−share is never
        // zero.
        if (comma == std::string_view::npos ||
            !parseWhole(value.substr(0, comma), 0.0, 99.0, share) ||
            !parseWhole(value.substr(comma + 1), 1.0, 1000.0, length) ||
            (share > 0 && share / 100 * (1 / length) / (1 - share / 100) > 1)) {
            error =
                "--burst-loss needs PERCENT,LENGTH: the share of datagrams lost, 0 to 99, and "
                "the mean burst length in datagrams, 1 to 1000, e.g. 5,4";
        } else {
            // The two fields are set only together, once both halves are accepted.
            impairment.burstLossPercent = share;
            impairment.burstLength = length;
        }
    } else if (name == "--duplicate") {
        if (!parseWhole(value, 0.0, 100.0, impairment.duplicatePercent)) {
            error = "--duplicate needs a percentage from 0 to 100";
        }
    } else if (name == "--drift-ppm") {
        if (!parseWhole(value, -maxDriftPpm, maxDriftPpm, impairment.driftPpm)) {
            error = "--drift-ppm needs parts per million from -100000 to 100000";
        }
    } else {
        return false;
    }
    // Any branch that set an error reports false, and a valid value reports true.
    return error.empty();
}

// The usage figure checks out: 600 s − 600/(1+500e-6) ≈ 0.3 s of lead over ten minutes at +500
// ppm.
const char* const impairmentUsage =
    "voice to the phone (echoes and the announcement), spoilt as a far network would;\n"
    "every draw comes from --seed, and the log tells the first datagrams' fates and a\n"
    "summary per call (\"impairment\"):\n"
    "  --delay-ms     fixed delay of every datagram (default 0)\n"
    "  --jitter-ms    each datagram's delay varies uniformly by up to this either way, so\n"
    "                 datagrams may overtake each other; never below no delay at all, so\n"
    "                 give --delay-ms at least as much for an even spread (default 0)\n"
    "  --loss         percentage of datagrams lost, each on its own (default 0)\n"
    "  --burst-loss   PERCENT,LENGTH: datagrams lost in bursts, a two-state model whose\n"
    "                 bad state loses everything: PERCENT of the datagrams lost in all,\n"
    "                 bursts of LENGTH datagrams on average (e.g. 5,4)\n"
    "  --duplicate    percentage of datagrams sent twice, each copy with its own jitter\n"
    "  --drift-ppm    the operator's sending clock runs this many parts per million fast\n"
    "                 (negative: slow): a datagram handed over t after the call's first\n"
    "                 goes t/(1+ppm/1e6) after it; never before it was handed over, so a\n"
    "                 fast clock needs --delay-ms to run ahead into (0.3 s for +500 ppm\n"
    "                 over 10 minutes)\n";

}  // namespace zundial::operator_side
