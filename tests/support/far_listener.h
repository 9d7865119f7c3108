// Listening to what the phone sends as the far party hears it: the local operator's recording
// (--record) of one call, on the phone's own capture clock, judged on a time line of 10 ms and
// 100 ms levels rather than as one figure for the whole call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zundial::test {

// Levels are in dB below full scale (a full-scale sine is -3); digital silence is this.
inline constexpr double silenceDb = -100;

// The operator's recording: what was sent, silence where nothing came, and where each speech
// datagram's first frame lies (in 10 ms frames from the start).
struct SentVoice {
    std::vector<std::int16_t> samples;
    std::vector<std::int64_t> datagramFrames;
    double seconds() const { return double(samples.size()) / 8000; }
};

// Reads FILE and FILE.datagrams; empty samples when the file cannot be read.
SentVoice loadSentVoice(const std::filesystem::path& file);

// The level of `count` samples from `first` on (what lies beyond the end counts as silence).
double levelDb(const std::vector<std::int16_t>& samples, std::size_t first, std::size_t count);

// The runs of 10 ms frames where a clean clip speaks (its words, with gaps under 100 ms bridged),
// as [first, end) frame pairs.
struct Span {
    std::size_t first = 0, end = 0;
};
std::vector<Span> wordsOf(const std::vector<std::int16_t>& clip);

// The time line of one stretch of what was sent, [fromSeconds, toSeconds): its loudest 100 ms in
// each second and its speech datagrams per 20 ms slot there.
struct SecondFigures {
    double atSeconds;
    double loudestDb;    // of its 100 ms windows
    double speechSlots;  // share of its 20 ms slots that carried a speech datagram
};
std::vector<SecondFigures> secondsOf(const SentVoice& sent, double fromSeconds, double toSeconds);

// The loudest 100 ms window of samples in [fromSeconds, toSeconds), the whole of them by default.
// A talker's level and that of their echo are both taken this way, so that the coupling loss
// compares like with like.
double loudestDb(const std::vector<std::int16_t>& samples, double fromSeconds = 0,
                 double toSeconds = 1e9);
inline double loudestDb(const SentVoice& sent, double fromSeconds, double toSeconds) {
    return loudestDb(sent.samples, fromSeconds, toSeconds);
}
// The share of the 20 ms slots in [fromSeconds, toSeconds) that carried a speech datagram.
double speechSlotShare(const SentVoice& sent, double fromSeconds, double toSeconds);

// One line per second, with how far each second's loudest 100 ms lies below a reference level:
// the far end's own loudest 100 ms gives the coupling loss.
std::string timeline(const std::vector<SecondFigures>& seconds, double referenceDb,
                     const char* below = "coupling loss");

// Where `clip` lies in `sent`, its first frame, by the best match of their envelopes with the
// clip starting between fromFrame and toFrame.
std::size_t locate(const std::vector<std::int16_t>& clip, const std::vector<std::int16_t>& sent,
                   std::size_t fromFrame, std::size_t toFrame);

// The near talker's words in two stretches of what was sent: alone (at aloneFrame) and while the
// far end talked (at bothFrame). Each word's level in both, and the holes: runs of 10 ms frames
// inside words where the talker came through alone (above -50 dBFS) but 20 dB or more below that
// while both talked.
struct DoubleTalk {
    struct Word {
        double atSeconds;  // in the clip
        double aloneDb, bothDb;
    };
    std::vector<Word> words;
    struct Hole {
        double atSeconds;  // in the clip
        int lengthMs;
    };
    std::vector<Hole> holes;
    std::string summary() const;
};
DoubleTalk compareDoubleTalk(const std::vector<std::int16_t>& clip,
                             const std::vector<std::int16_t>& sent, std::size_t aloneFrame,
                             std::size_t bothFrame);

}  // namespace zundial::test
