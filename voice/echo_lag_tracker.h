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
    void nearEnd(const std::int16_t* samples, int count);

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
    // The best match over lags `from` to `to`; a score of -1 when too quiet to match.
    Match bestMatch(int from, int to);
    Match bestMatch(const std::array<float, historySamples>& nearRing, int window, int from,
                    int to);
    void analyse();

    // Pre-emphasized streams: speech's low notes and a fan's rumble weigh less, so that the
    // match is sharp to the sample.
    std::array<float, historySamples> far_{};
    std::array<float, historySamples> near_{};
    std::array<float, historySamples> cleaned_{};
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
