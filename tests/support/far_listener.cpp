/*
 * Reads a recording of sent speech as 16-bit little-endian samples at 8000 per second, after a
 * 44-byte header. A ".datagrams" list beside it gives the frame number of each datagram. Levels
 * are measured in dBFS over 10 ms frames. wordsOf finds words in a clip, and locate aligns a clip
 * with the recording by correlating their envelopes. compareDoubleTalk compares each word where it
 * was played alone with where it was played over the far end, and lists the holes between them.
 * secondsOf and timeline report, second by second, the loudest 100 ms window and the share of 20
 * ms slots that datagrams carried.
 */
#include "tests/support/far_listener.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/support/speech.h"

namespace zundial::test {
namespace {

constexpr std::size_t frameSamples = 80;    // 10 ms
constexpr std::size_t windowSamples = 800;  // 100 ms
constexpr std::size_t wavHeaderBytes = 44;
// Frames of a word: within this much of the clip's loudest; shorter gaps than this are bridged.
constexpr double wordFloorDb = 30;
constexpr std::size_t bridgedFrames = 10;
// A hole: the talker, clear alone, this much quieter or gone while both talked, this long.
constexpr double heardAloneDb = -50;
constexpr double holeDropDb = 20;
constexpr int minHoleFrames = 5;

// Power is measured against full scale squared, so a power of 32768²/100 gives -20 dB; anything
// quieter than silenceDb, including zero power, is clamped to it.
double dbOfPower(double power) {
    return power > 0 ? std::max(silenceDb, 10 * std::log10(power / (32768.0 * 32768.0)))
                     : silenceDb;
}

// A trailing partial frame is dropped: 250 samples give 3 levels.
std::vector<double> frameLevels(const std::vector<std::int16_t>& samples) {
    std::vector<double> levels;
    for (std::size_t first = 0; first + frameSamples <= samples.size(); first += frameSamples) {
        levels.push_back(levelDb(samples, first, frameSamples));
    }
    return levels;
}

// The index is floor(share × n), clamped to the last element: with share 0.95, 20 values give
// index 19 and 100 values give index 95. The copy is sorted, and an empty input gives silenceDb.
double percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return silenceDb;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(share * double(values.size())))];
}

std::size_t sampleAt(double seconds) {
    return seconds <= 0 ? 0 : std::size_t(seconds * 8000);
}

}  // namespace

// A file shorter than the header gives no samples, and an odd trailing byte is ignored. Each list
// line holds three numbers, of which only the first is kept; reading stops at the first line that
// does not parse, and a missing list leaves no frames.
SentVoice loadSentVoice(const std::filesystem::path& file) {
    SentVoice sent;
    std::ifstream wave(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(wave)), {});
    if (bytes.size() < wavHeaderBytes) {
        return sent;
    }
    sent.samples.resize((bytes.size() - wavHeaderBytes) / 2);
    for (std::size_t i = 0; i < sent.samples.size(); ++i) {
        const std::size_t at = wavHeaderBytes + 2 * i;
        sent.samples[i] = static_cast<std::int16_t>(
            static_cast<std::uint8_t>(bytes[at]) | (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
    }
    std::ifstream list(file.string() + ".datagrams");
    std::int64_t frame = 0, frames = 0, arrivedMs = 0;
    while (list >> frame >> frames >> arrivedMs) {
        sent.datagramFrames.push_back(frame);
    }
    return sent;
}

// Samples past the end count as silence, because the sum is still divided by the full count.
double levelDb(const std::vector<std::int16_t>& samples, std::size_t first, std::size_t count) {
    double sum = 0;
    for (std::size_t i = first; i < first + count && i < samples.size(); ++i) {
        sum += double(samples[i]) * samples[i];
    }
    return count > 0 ? dbOfPower(sum / double(count)) : silenceDb;
}

std::vector<Span> wordsOf(const std::vector<std::int16_t>& clip) {
    std::vector<double> levels = frameLevels(clip);
    // With the loudest 5% of frames at -20 dBFS, the floor is -50, and only frames above it can
    // belong to a word.
    const double floor = percentile(levels, 0.95) - wordFloorDb;
    std::vector<Span> words;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        if (levels[k] <= floor) {
            continue;
        }
        // end is one past a word's last frame, so gaps of up to 10 quiet frames are joined: a word
        // ending at 40 absorbs a loud frame at 50, but one at 51 starts a new word.
        if (!words.empty() && k - words.back().end <= bridgedFrames) {
            words.back().end = k + 1;
        } else {
            words.push_back({k, k + 1});
        }
    }
    return words;
}

double loudestDb(const std::vector<std::int16_t>& samples, double fromSeconds, double toSeconds) {
    double loudest = silenceDb;
    const std::size_t end = std::min(sampleAt(toSeconds), samples.size());
    // Windows start 10 ms apart and each spans 100 ms, so the last ones reach past toSeconds.
    for (std::size_t first = sampleAt(fromSeconds); first < end; first += frameSamples) {
        loudest = std::max(loudest, levelDb(samples, first, windowSamples));
    }
    return loudest;
}

// Frame numbers count 10 ms units, and one datagram is expected per two frames: over 1 s there are
// 50 slots, and 40 datagrams in range give 0.8.
double speechSlotShare(const SentVoice& sent, double fromSeconds, double toSeconds) {
    const auto from = std::int64_t(fromSeconds * 100), to = std::int64_t(toSeconds * 100);
    if (to <= from) {
        return 0;
    }
    const auto carried =
        std::count_if(sent.datagramFrames.begin(), sent.datagramFrames.end(),
                      [&](std::int64_t frame) { return frame >= from && frame < to; });
    return double(carried) / (double(to - from) / 2);
}

std::vector<SecondFigures> secondsOf(const SentVoice& sent, double fromSeconds, double toSeconds) {
    std::vector<SecondFigures> seconds;
    // The last second may be short: from 0 to 2.5 gives entries at 0, 1 and 2, the last covering 2
    // to 2.5.
    for (double at = fromSeconds; at < toSeconds; at += 1) {
        const double end = std::min(toSeconds, at + 1);
        seconds.push_back({at, loudestDb(sent, at, end), speechSlotShare(sent, at, end)});
    }
    return seconds;
}

std::string timeline(const std::vector<SecondFigures>& seconds, double referenceDb,
                     const char* below) {
    std::string text;
    char line[160];
    for (const SecondFigures& second : seconds) {
        std::snprintf(line, sizeof line,
                      "    %5.1f s: loudest 100 ms %6.1f dBFS, %s %5.1f dB, speech in %3.0f %% of "
                      "slots\n",
                      second.atSeconds, second.loudestDb, below, referenceDb - second.loudestDb,
                      100 * second.speechSlots);
        text += line;
    }
    return text;
}

// Every start from fromFrame to toFrame is scored by the Pearson correlation of the overlapping
// envelopes, and the best start wins. A flat window scores -1, which still beats the initial -2,
// and the result is fromFrame if no start is examined.
std::size_t locate(const std::vector<std::int16_t>& clip, const std::vector<std::int16_t>& sent,
                   std::size_t fromFrame, std::size_t toFrame) {
    const std::vector<double> a = envelope(clip), b = envelope(sent);
    std::size_t best = fromFrame;
    double bestScore = -2;
    for (std::size_t start = fromFrame; start <= toFrame && start < b.size(); ++start) {
        const std::size_t n = std::min(a.size(), b.size() - start);
        double meanA = 0, meanB = 0;
        for (std::size_t i = 0; i < n; ++i) {
            meanA += a[i];
            meanB += b[start + i];
        }
        meanA /= double(n);
        meanB /= double(n);
        double ab = 0, aa = 0, bb = 0;
        for (std::size_t i = 0; i < n; ++i) {
            ab += (a[i] - meanA) * (b[start + i] - meanB);
            aa += (a[i] - meanA) * (a[i] - meanA);
            bb += (b[start + i] - meanB) * (b[start + i] - meanB);
        }
        const double score = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : -1;
        if (score > bestScore) {
            bestScore = score;
            best = start;
        }
    }
    return best;
}

// aloneFrame and bothFrame are the frame offsets in the recording where the clip sounds alone and
// over the far end.
DoubleTalk compareDoubleTalk(const std::vector<std::int16_t>& clip,
                             const std::vector<std::int16_t>& sent, std::size_t aloneFrame,
                             std::size_t bothFrame) {
    DoubleTalk result;
    const std::vector<double> levels = frameLevels(sent);
    auto levelAt = [&](std::size_t frame) {
        return frame < levels.size() ? levels[frame] : silenceDb;
    };
    for (const Span& word : wordsOf(clip)) {
        const std::size_t count = (word.end - word.first) * frameSamples;
        result.words.push_back({double(word.first) / 100,
                                levelDb(sent, (aloneFrame + word.first) * frameSamples, count),
                                levelDb(sent, (bothFrame + word.first) * frameSamples, count)});
        int run = 0;
        // The loop runs one step past the word's end, so that a run lasting to the word's end
        // still closes. A run of 6 frames becomes a hole of 60 ms starting at its first frame;
        // runs shorter than 5 frames are dropped.
        for (std::size_t k = word.first; k <= word.end; ++k) {
            const double alone = levelAt(aloneFrame + k), both = levelAt(bothFrame + k);
            if (k < word.end && alone > heardAloneDb && both < alone - holeDropDb) {
                ++run;
                continue;
            }
            if (run >= minHoleFrames) {
                result.holes.push_back({double(k - std::size_t(run)) / 100, run * 10});
            }
            run = 0;
        }
    }
    return result;
}

std::string DoubleTalk::summary() const {
    std::string text;
    char line[128];
    for (const Word& word : words) {
        std::snprintf(line, sizeof line,
                      "    word at %5.2f s: alone %6.1f dBFS, with the far end %6.1f dBFS\n",
                      word.atSeconds, word.aloneDb, word.bothDb);
        text += line;
    }
    for (const Hole& hole : holes) {
        std::snprintf(line, sizeof line, "    hole at %5.2f s: %d ms\n", hole.atSeconds,
                      hole.lengthMs);
        text += line;
    }
    return text;
}

}  // namespace zundial::test
