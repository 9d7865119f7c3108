/*
 * Reads raw 8000 Hz 16-bit samples, builds test signals from them, and measures how closely the
 * loudness of one signal follows another's. envelope() is the base of the rest: it cuts a signal
 * into 80-sample frames (10 ms at 8000 Hz) and gives each frame's RMS. speechWithoutPauses() keeps
 * only the loud frames of the test speech, and the two correlation functions compare envelopes
 * with the output shifted later by whole frames, keeping the shift that fits best.
 */
#include "tests/support/speech.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>

namespace zundial::test {

std::vector<std::int16_t> loadSpeech() {
    return loadRaw(ZUNDIAL_TEST_DATA "/speech8k.raw");
}

std::vector<std::int16_t> loadRaw(const char* path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened throws std::runtime_error with its path.
    if (!in) {
        throw std::runtime_error(std::string("cannot read ") + path);
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    // Two bytes make one sample, so an odd last byte is left out.
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Little-endian: the first byte is the low one, so 0x34 then 0x12 gives 0x1234. Each byte
        // goes through uint8_t first, so that a negative char cannot set the high bits.
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                               (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
    }
    return samples;
}

std::vector<std::int16_t> speechWithoutPauses() {
    std::vector<std::int16_t> speech = loadSpeech();
    std::vector<double> frames = envelope(speech);
    std::vector<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    // The threshold is 15% of the 95th-percentile frame, so a few very loud frames do not set it:
    // with 1000 frames it is 0.15 times sorted[950].
    double threshold = 0.15 * sorted[sorted.size() * 95 / 100];
    std::vector<std::int16_t> out;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        if (frames[k] >= threshold) {
            // Frame k covers samples k*80 to k*80+79. A trailing part shorter than a frame has no
            // envelope value and is never kept.
            out.insert(out.end(), speech.begin() + std::ptrdiff_t(k * 80),
                       speech.begin() + std::ptrdiff_t(k * 80 + 80));
        }
    }
    return out;
}

std::vector<std::int16_t> repeated(const std::vector<std::int16_t>& speech, int times,
                                   int pauseMs) {
    std::vector<std::int16_t> out;
    for (int i = 0; i < times; ++i) {
        if (i > 0) {
            // 8 samples per millisecond at 8000 Hz. The pause goes before every copy except the
            // first, so nothing trails the last copy.
            out.insert(out.end(), std::size_t(pauseMs) * 8, 0);
        }
        out.insert(out.end(), speech.begin(), speech.end());
    }
    return out;
}

std::vector<double> envelope(const std::vector<std::int16_t>& samples) {
    std::vector<double> out;
    // Samples after the last whole 80-sample frame get no value.
    for (std::size_t start = 0; start + 80 <= samples.size(); start += 80) {
        double sum = 0;
        for (std::size_t i = start; i < start + 80; ++i) {
            sum += double(samples[i]) * samples[i];
        }
        out.push_back(std::sqrt(sum / 80));
    }
    return out;
}

namespace {

// The Pearson correlation of a with b taken from `offset` onwards, over the frames they share. It
// is 0 when offset is past b's end, when a is empty, or when either side is constant and has no
// variance.
double correlation(const std::vector<double>& a, const std::vector<double>& b, std::size_t offset) {
    if (offset >= b.size() || a.empty()) {
        return 0;
    }
    // For example, a of 100 frames and b of 120 at offset 30 compare 90 frames.
    std::size_t n = std::min(a.size(), b.size() - offset);
    double meanA = 0, meanB = 0;
    for (std::size_t i = 0; i < n; ++i) {
        meanA += a[i];
        meanB += b[i + offset];
    }
    meanA /= n;
    meanB /= n;
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double x = a[i] - meanA, y = b[i + offset] - meanB;
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

}  // namespace

double envelopeCorrelation(const std::vector<std::int16_t>& input,
                           const std::vector<std::int16_t>& output, int maxDelayFrames,
                           int* delayFrames) {
    std::vector<double> a = envelope(input), b = envelope(output);
    // -1 is below any correlation, so delay 0 is always taken when b has a frame. With an empty b
    // the loop does not run, -1 comes back and *delayFrames is left as it was.
    double best = -1;
    for (int delay = 0; delay <= maxDelayFrames && std::size_t(delay) < b.size(); ++delay) {
        double c = correlation(a, b, std::size_t(delay));
        // Strictly greater: on a tie the smaller delay stays.
        if (c > best) {
            best = c;
            if (delayFrames != nullptr) {
                *delayFrames = delay;
            }
        }
    }
    return best;
}

double windowedEnvelopeCorrelation(const std::vector<std::int16_t>& input,
                                   const std::vector<std::int16_t>& output, int windowFrames,
                                   int maxDelayFrames) {
    std::vector<double> a = envelope(input), b = envelope(output);
    double sum = 0;
    int windows = 0;
    // Only whole windows of the input count; a shorter remainder is ignored.
    for (std::size_t start = 0; start + std::size_t(windowFrames) <= a.size();
         start += std::size_t(windowFrames)) {
        std::vector<double> window(a.begin() + std::ptrdiff_t(start),
                                   a.begin() + std::ptrdiff_t(start) + windowFrames);
        if (*std::max_element(window.begin(), window.end()) < 300) {
            continue;  // no speech here to follow
        }
        double best = -1;
        for (int delay = 0; delay <= maxDelayFrames && start + std::size_t(delay) < b.size();
             ++delay) {
            // The output from the window's own start plus the delay, so the delay is measured per
            // window and not from the start of the signal.
            std::vector<double> heard(b.begin() + std::ptrdiff_t(start) + delay, b.end());
            best = std::max(best, correlation(window, heard, 0));
        }
        sum += best;
        ++windows;
    }
    // The mean is over the windows that held speech only, and 0 when there were none.
    return windows > 0 ? sum / windows : 0;
}

}  // namespace zundial::test
