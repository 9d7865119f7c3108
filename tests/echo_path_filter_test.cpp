// The room's filter and the near talker's detector, fed a far end and what a microphone heard,
// with the echo where the canceller places the span: how far the filter takes the echo down,
// and which buffers the detector takes for a near talker.
#include "voice/echo_path_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tests/support/speech.h"
#include "voice/near_talk_detector.h"

namespace zundial::voice {
namespace {

constexpr int frameSamples = samplesPerFrame;

std::vector<std::int16_t> said(const std::vector<std::int16_t>& clip, std::size_t samples) {
    std::vector<std::int16_t> out;
    while (out.size() < samples) {
        out.insert(out.end(), clip.begin(), clip.end());
        out.insert(out.end(), 1600, 0);
    }
    out.resize(samples);
    return out;
}

struct Heard {
    double reachDb = 0;  // the echo's level less what the filter left, far end alone, late on
    int echoTaken = 0;   // the near talker silent: buffers taken for a near talker
    int nearFrames = 0;  // both talk: buffers where the near talker is loud
    int nearTaken = 0;   // of those, taken for a near talker
};

// `seconds` of the far end reaching the microphone through `echo` (taps at the span's lead on);
// the near talker joins at half time when `nearTalks`. The echo changes to `movedEcho` at 3/4.
Heard run(const std::vector<float>& echo, bool nearTalks, const std::vector<float>& movedEcho = {},
          int seconds = 8) {
    const std::size_t samples = static_cast<std::size_t>(seconds) * 8000;
    const std::vector<std::int16_t> far = said(test::loadSpeech(), samples);
    std::vector<std::int16_t> near(samples);
    if (nearTalks) {
        const std::vector<std::int16_t> other = said(test::loadRaw(ZUNDIAL_OPERATOR_CLIP), samples);
        std::copy(other.begin(), other.begin() + samples / 2, near.begin() + samples / 2);
    }
    EchoPathFilter filter;
    filter.reset();
    NearTalkDetector detector;
    Heard result;
    bool lastCandidate = false;
    double echoPower = 0, leftPower = 0;
    for (std::size_t f = 1; f < samples / frameSamples; ++f) {
        const long start = static_cast<long>(f * frameSamples);
        EchoPathFilter::Window window;
        for (int m = 0; m < EchoPathFilter::windowSamples; ++m) {
            const long at = start + EchoPathFilter::lead - (EchoPathFilter::taps - 1) + m;
            window[m] = at >= 0 ? far[at] : 0;
        }
        const std::vector<float>& path =
            f * frameSamples >= samples * 3 / 4 && !movedEcho.empty() ? movedEcho : echo;
        std::int16_t mic[frameSamples];
        double echoHere = 0, nearHere = 0;
        for (int i = 0; i < frameSamples; ++i) {
            double sample = 0;
            for (std::size_t k = 0; k < path.size(); ++k) {
                const long at = start + i + EchoPathFilter::lead - static_cast<long>(k);
                sample += at >= 0 ? path[k] * far[at] : 0;
            }
            echoHere += sample * sample;
            nearHere += double(near[start + i]) * near[start + i];
            mic[i] =
                static_cast<std::int16_t>(std::clamp(sample + near[start + i], -32768.0, 32767.0));
        }
        float residue[frameSamples];
        const EchoPathFilter::Levels levels = filter.process(window, mic, residue);
        // As the canceller opens the near talker's path: two buffers in a row.
        const bool candidate = detector.candidate(levels);
        const bool taken = candidate && lastCandidate;
        lastCandidate = candidate;
        const bool nearLoud = nearHere / frameSamples > 1e4;  // about -40 dBFS
        if (nearLoud) {
            ++result.nearFrames;
            result.nearTaken += taken;
        } else if (nearHere == 0) {
            result.echoTaken += taken;
        }
        if (f * frameSamples >= samples / 4 && f * frameSamples < samples / 2) {
            echoPower += echoHere;
            for (float left : residue) {
                leftPower += double(left) * left;
            }
        }
    }
    result.reachDb = 10 * std::log10(echoPower / std::max(leftPower, 1.0));
    return result;
}

// A room as the filter's span sees it: a direct echo `gain` strong at the span's lead, and a
// reverberant tail that falls by 60 dB in `decaySeconds` (none when 0). At `tail` 0.04 the tail
// holds about a quarter of the direct echo's power.
std::vector<float> roomEcho(float gain, double decaySeconds, int delay = 0, double tail = 0.04) {
    std::vector<float> path(delay + (decaySeconds > 0 ? 8000 * decaySeconds : 1));
    path[delay] = gain;
    for (std::size_t k = delay + 1; k < path.size() && decaySeconds > 0; ++k) {
        // Decaying noise-like taps, `tail` of the direct echo at first.
        const double fall = std::pow(10.0, -3.0 * double(k - delay) / (8000 * decaySeconds));
        path[k] = static_cast<float>(tail * gain * fall * std::sin(k * 2.3) * std::cos(k * 0.7));
    }
    return path;
}

TEST(EchoPathFilter, TakesTheEchoDownAndTellsTheNearTalker) {
    std::vector<float> spread(40);
    for (std::size_t k = 0; k < spread.size(); ++k) {
        spread[k] = 0.5f * std::exp(-0.15f * k) * (k % 2 ? -1 : 1);
    }
    struct Case {
        const char* what;
        std::vector<float> echo;
        bool nearTalks;
        std::vector<float> movedEcho;  // from 3/4 of the run on
        double leastReachDb;           // what the filter takes of the echo alone
        int mostEchoTaken;             // far end alone: buffers taken for a near talker
        double leastNearShare;         // of the near talker's loud buffers, those taken
    };
    const Case cases[] = {
        {"an echo 12 dB down", roomEcho(0.25f, 0), false, {}, 30, 0, 0},
        {"an echo spread over 5 ms", spread, false, {}, 30, 0, 0},
        {"a near talker over an echo 12 dB down", roomEcho(0.25f, 0), true, {}, 30, 0, 0.9},
        {"a near talker over an echo as loud as the far end", roomEcho(1, 0), true, {}, 30, 0, 0.8},
        {"a room that turns 6 dB louder", roomEcho(0.25f, 0), false, roomEcho(0.5f, 0), 30, 0, 0},
        {"a room whose echo comes 5 ms later", roomEcho(0.25f, 0), false, roomEcho(0.25f, 0, 40),
         30, 0, 0},
        // The tail beyond the filter's span leaves a few buffers well above what it usually
        // leaves where the far end's sound changes: about 1 % of them, 20 dB below the echo.
        {"a reverberant room, 0.3 s", roomEcho(0.5f, 0.3), false, {}, 25, 6, 0},
    };
    for (const Case& c : cases) {
        const Heard heard = run(c.echo, c.nearTalks, c.movedEcho);
        const double nearShare =
            heard.nearFrames > 0 ? double(heard.nearTaken) / heard.nearFrames : 0;
        std::printf(
            "%s: reach %.1f dB, %d buffers of the echo alone taken for a near talker, "
            "%.0f %% of the near talker's\n",
            c.what, heard.reachDb, heard.echoTaken, 100 * nearShare);
        EXPECT_GE(heard.reachDb, c.leastReachDb) << c.what;
        EXPECT_LE(heard.echoTaken, c.mostEchoTaken) << c.what;
        EXPECT_GE(nearShare, c.leastNearShare) << c.what;
    }
}

}  // namespace
}  // namespace zundial::voice
