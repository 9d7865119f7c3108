#include "tests/support/listening.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zundial::test {
namespace {

constexpr int samplesPerMs = 8;
constexpr int frameSamples = 80;  // 10 ms: the unit of loudness and of holes
constexpr int windowFrames = 25;  // each delay is measured on a quarter second of mouth

// Root mean square loudness of each `size` samples.
std::vector<double> loudness(const std::vector<std::int16_t>& samples, int size) {
    std::vector<double> out;
    for (std::size_t start = 0; start + std::size_t(size) <= samples.size();
         start += std::size_t(size)) {
        double sum = 0;
        for (std::size_t i = start; i < start + std::size_t(size); ++i) {
            sum += double(samples[i]) * samples[i];
        }
        out.push_back(std::sqrt(sum / size));
    }
    return out;
}

double rms(const std::vector<std::int16_t>& samples, std::size_t start, std::size_t count) {
    double sum = 0;
    for (std::size_t i = start; i < start + count && i < samples.size(); ++i) {
        sum += double(samples[i]) * samples[i];
    }
    return std::sqrt(sum / double(count));
}

// The delay of the ear behind the mouth over one window of mouth, in samples: where the ear's
// waveform is most like the mouth's (the codec keeps the waveform), or -1 when nothing in the
// ear is much like it.
int windowDelay(const std::vector<std::int16_t>& mouth, const std::vector<std::int16_t>& ear,
                std::size_t startFrame, int maxDelayMs) {
    const std::size_t start = startFrame * frameSamples;
    const std::size_t n = std::size_t(windowFrames) * frameSamples;
    const std::size_t maxLag = std::size_t(maxDelayMs) * samplesPerMs;
    if (start + n > mouth.size() || start + n > ear.size()) {
        return -1;
    }
    double mouthEnergy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        mouthEnergy += double(mouth[start + i]) * mouth[start + i];
    }
    // The ear's energy over the window at each lag, kept as the window slides.
    double earEnergy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        earEnergy += double(ear[start + i]) * ear[start + i];
    }
    double best = 0.4;  // below this the ear does not follow the mouth here
    int bestLag = -1;
    for (std::size_t lag = 0; lag <= maxLag && start + lag + n <= ear.size(); ++lag) {
        if (lag > 0) {
            double gone = ear[start + lag - 1], come = ear[start + lag + n - 1];
            earEnergy += come * come - gone * gone;
        }
        if (earEnergy <= 0 || mouthEnergy <= 0) {
            continue;
        }
        double dot = 0;
        const std::int16_t* a = &mouth[start];
        const std::int16_t* b = &ear[start + lag];
        for (std::size_t i = 0; i < n; ++i) {
            dot += double(a[i]) * b[i];
        }
        double c = dot / std::sqrt(mouthEnergy * earEnergy);
        if (c > best) {
            best = c;
            bestLag = int(lag);
        }
    }
    return bestLag;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

std::vector<double> delaysOf(const std::vector<DelayPoint>& points) {
    std::vector<double> out;
    for (const DelayPoint& point : points) {
        out.push_back(point.delayMs);
    }
    return out;
}

}  // namespace

std::vector<std::int16_t> channelOf(const std::vector<std::int16_t>& interleaved, int channel,
                                    int channels) {
    std::vector<std::int16_t> out;
    out.reserve(interleaved.size() / std::size_t(channels));
    for (std::size_t i = std::size_t(channel); i < interleaved.size(); i += std::size_t(channels)) {
        out.push_back(interleaved[i]);
    }
    return out;
}

void smoothFalseMatches(std::vector<DelayPoint>& delays) {
    // The playback ring changes the delay only for good, by priming or by turning frames away: a
    // lone point off both its neighbours, which lie closer to each other than to it, is a false
    // match of the waveform (in a window where concealed or lost frames make the ear unlike the
    // mouth; concealment repeats the voice's pitch period, so such a match lies some 5 to 20 ms
    // off, and now and then hundreds), not a delay. A step for good keeps its new delay on the
    // point after it, and stays.
    for (std::size_t i = 1; i + 1 < delays.size(); ++i) {
        const double before = delays[i - 1].delayMs, after = delays[i + 1].delayMs;
        const double here = delays[i].delayMs;
        const double off = std::min(std::abs(here - before), std::abs(here - after));
        if (off > 10 && std::abs(before - after) <= std::max(5.0, off / 4)) {
            delays[i].delayMs = (before + after) / 2;
        }
    }
}

Listening listenTo(const std::vector<std::int16_t>& mouth, const std::vector<std::int16_t>& ear,
                   int maxDelayMs) {
    Listening result;
    std::vector<double> mouthFrames = loudness(mouth, frameSamples);
    std::vector<double> spoken;
    for (double level : mouthFrames) {
        if (level > 50) {
            spoken.push_back(level);
        }
    }
    // Speech is what is within 20 dB of the mouth's loud parts.
    double threshold = std::max(100.0, 0.1 * percentile(spoken, 0.95));
    std::vector<bool> loud(mouthFrames.size());
    for (std::size_t k = 0; k < mouthFrames.size(); ++k) {
        loud[k] = mouthFrames[k] > threshold;
        result.speechSeconds += loud[k] ? 0.01 : 0;
    }

    for (std::size_t start = 0; start + windowFrames <= mouthFrames.size(); start += windowFrames) {
        int speech = int(std::count(loud.begin() + std::ptrdiff_t(start),
                                    loud.begin() + std::ptrdiff_t(start) + windowFrames, true));
        if (speech < windowFrames * 2 / 5) {
            continue;  // too little speech to follow
        }
        int delay = windowDelay(mouth, ear, start, maxDelayMs);
        if (delay >= 0) {
            result.delays.push_back(DelayPoint{(double(start) + windowFrames / 2.0) / 100.0,
                                               delay / double(samplesPerMs)});
        }
    }
    if (result.delays.empty()) {
        return result;
    }
    smoothFalseMatches(result.delays);

    // Each loud 10 ms of mouth, looked for in the ear at the delay measured nearest to it.
    std::size_t nearest = 0;
    int run = 0;
    std::size_t runStart = 0;
    auto endRun = [&] {
        if (run * 10 >= minHoleMs) {
            result.holes.push_back(Hole{double(runStart) / 100.0, run * 10});
        }
        run = 0;
    };
    for (std::size_t k = 0; k < mouthFrames.size(); ++k) {
        double at = (double(k) + 0.5) / 100.0;
        while (nearest + 1 < result.delays.size() &&
               std::abs(result.delays[nearest + 1].atSeconds - at) <
                   std::abs(result.delays[nearest].atSeconds - at)) {
            ++nearest;
        }
        std::size_t earStart =
            k * frameSamples +
            std::size_t(std::lround(result.delays[nearest].delayMs * samplesPerMs));
        if (!loud[k] || earStart + frameSamples > ear.size()) {
            endRun();
            continue;
        }
        bool quiet = rms(ear, earStart, frameSamples) < std::max(20.0, 0.05 * mouthFrames[k]);
        if (!quiet) {
            endRun();
            continue;
        }
        if (run == 0) {
            runStart = k;
        }
        ++run;
    }
    endRun();
    return result;
}

double Listening::firstDelayMs() const {
    return delays.empty() ? -1 : delays.front().delayMs;
}

double Listening::lastDelayMs() const {
    return delays.empty() ? -1 : delays.back().delayMs;
}

double Listening::medianDelayMs() const {
    return delays.empty() ? -1 : percentile(delaysOf(delays), 0.5);
}

double Listening::minDelayMs() const {
    std::vector<double> values = delaysOf(delays);
    return values.empty() ? -1 : *std::min_element(values.begin(), values.end());
}

double Listening::maxDelayMs() const {
    std::vector<double> values = delaysOf(delays);
    return values.empty() ? -1 : *std::max_element(values.begin(), values.end());
}

double Listening::spreadMs() const {
    double median = medianDelayMs();
    return std::max(maxDelayMs() - median, median - minDelayMs());
}

std::string Listening::summary() const {
    char line[256];
    std::snprintf(line, sizeof line,
                  "%.1f s of speech; delay first %.1f ms, median %.1f, min %.1f, max %.1f, last "
                  "%.1f (%zu points); %zu holes of %d ms or more",
                  speechSeconds, firstDelayMs(), medianDelayMs(), minDelayMs(), maxDelayMs(),
                  lastDelayMs(), delays.size(), holes.size(), minHoleMs);
    std::string text = line;
    text += "\n  delay track (s:ms):";
    for (const DelayPoint& point : delays) {
        std::snprintf(line, sizeof line, " %.2f:%.0f", point.atSeconds, point.delayMs);
        text += line;
    }
    if (!holes.empty()) {
        text += "\n  holes (s:ms):";
        for (const Hole& hole : holes) {
            std::snprintf(line, sizeof line, " %.2f:%d", hole.atSeconds, hole.lengthMs);
            text += line;
        }
    }
    return text;
}

}  // namespace zundial::test
