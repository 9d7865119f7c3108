// Where the echo lies behind the far end, to the sample, found from the two streams' waveforms.
//
// The canceller's filter holds the echo only as long as the echo keeps its place behind the far
// end. A sound server can move it by a few milliseconds several times a second (PipeWire drops
// or adds one of its periods when the rates of two devices part), and the filter, after each
// move, leaks while it learns the room again. This tracker finds the echo's place by matching
// what the microphone heard against the far end's recent past, so that the far end can be handed
// to the filter shifted by each move and the echo keeps its place for the filter.
//
// Places are counted in stream positions: the echo of the far end's sample at position p turns
// up in the microphone's stream at position p + lag(), whatever bursts either stream came in.
// Capture thread only; nothing allocated after construction.
#pragma once

#include <array>
#include <cstdint>

namespace zundial::voice {

class EchoLagTracker {
public:
    // The far end's past kept for matching: a little over a second.
    static constexpr int historySamples = 8192;
    // The longest lag looked for: the speaker's queue, the sound server and the room.
    static constexpr int longestLag = 4800;

    void reset();
    // Each 10 ms buffer the speaker was given, in its order.
    void farEnd(const std::int16_t* samples, int count);
    // Each 10 ms buffer the microphone heard, after the far end's buffers given before it.
    // `look` is false while the far end cannot be echoed (it is the near talker's own voice come
    // back, or silence): the buffer is kept, but no match is tried.
    void nearEnd(const std::int16_t* samples, int count, bool look = true);

    // After nearEnd(): what the canceller left of that buffer.
    void keepCleaned(const std::int16_t* samples, int count);
    // How much of what the canceller left lately matches the far end around the echo's place
    // (0 to 1, normalized correlation); 0 before the place is found.
    double echoInCleaned();

    bool locked() const { return locked_; }
    // The echo's lag in samples; only meaningful once locked.
    int lag() const { return lag_; }
    // How many times the lag moved since the call started (first found not counted).
    int moves() const { return moves_; }

private:
    struct Match {
        int lag = 0;
        double score = -1;  // normalized correlation, -1 to 1
    };
    // The most places a coarse match hands to the fine one: the echo's among them, and those
    // where a voice's pitch repeats.
    static constexpr int coarseCandidates = 5;
    // The coarse streams are pre-emphasized, low-passed below 1 kHz and keep every 4th sample: a 2
    // kHz stream whose match costs a sixteenth of the full one's, and finds where to match to the
    // sample.
    static constexpr int decimation = 4;
    // keep() sums the coarse stream's samples four at a time.
    static_assert(decimation == 4);
    static constexpr int coarseHistory = historySamples / decimation;

    // A stream's coarse companion: a triangle over 7 samples (two running sums of 4), kept
    // for every 4th sample.
    struct CoarseStream {
        std::array<float, coarseHistory> ring{};
        std::array<float, decimation> raw{};
        std::array<float, decimation> sums{};
    };

    struct Ring {
        const float* data;
        int size;
        long long count;  // samples written so far
    };
    static Ring fullRing(const std::array<float, historySamples>& ring, long long count) {
        return {ring.data(), historySamples, count};
    }
    // The best match over lags `from` to `to` (in `near`'s and `far`'s own samples) of the
    // `window` samples ending at `near.count`; keeps the best `most` places at least 2 lags apart
    // in `best`, best first, and returns how many. None when either is too quiet to match.
    int scan(const Ring& near, const Ring& far, int window, int from, int to, Match* best,
             int most);
    // The best match over lags `from` to `to`: coarse over the whole range, then to the sample
    // around the coarse match's best places. `cleaned` matches what the canceller left instead
    // of what the microphone heard.
    Match bestMatch(bool cleaned, int window, int from, int to);
    void analyse();
    // Keeps the sample at stream position `at`: pre-emphasized in `ring`, low-passed in
    // `coarse`.
    static void keep(std::array<float, historySamples>& ring, CoarseStream& coarse, long long at,
                     float sample, float previous);

    // Pre-emphasized streams: speech's low notes and a fan's rumble weigh less, so that the
    // match is sharp to the sample.
    std::array<float, historySamples> far_{};
    std::array<float, historySamples> near_{};
    std::array<float, historySamples> cleaned_{};
    CoarseStream farCoarse_;
    CoarseStream nearCoarse_;
    CoarseStream cleanedCoarse_;
    float cleanedPrevious_ = 0;
    // Scratch for one match, copied out of the rings.
    std::array<float, historySamples> nearWindow_{};
    std::array<float, historySamples> farSpan_{};
    long long farCount_ = 0;
    long long nearCount_ = 0;
    float farPrevious_ = 0;
    float nearPrevious_ = 0;
    int framesSinceAnalysis_ = 0;

    bool locked_ = false;
    int lag_ = 0;
    int moves_ = 0;
    // A place seen once, waiting for a second look to agree.
    bool pending_ = false;
    int pendingLag_ = 0;
    int lostLooks_ = 0;
};

}  // namespace zundial::voice
