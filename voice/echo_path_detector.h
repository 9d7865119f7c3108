// Where the far end's voice comes from, told from the loudness of the two streams, 10 ms at a
// time, compared at delays up to 640 ms either way:
// - the microphone follows the speaker (a room, laptop speakers): echo to cancel;
// - the speaker follows the microphone (an operator that echoes, or any far end that plays the
//   near talker back): the far end is the near talker's own voice come back. Cancelling it
//   would take that voice for echo and cut the near talker's words, so the canceller is not
//   given it as its far end.
// Capture thread only; nothing allocated.
#pragma once

#include <array>

namespace zundial::voice {

// The smoothed correlation of a signal with another one's past, at each delay.
class LaggedCorrelation {
public:
    static constexpr int lags = 64;  // 640 ms: the speaker's queue, the network and the room

    // Each 10 ms: the leading signal's amplitude, then the following one's; returns the
    // strongest correlation over the delays, -1 to 1.
    double next(double leading, double following);

private:
    std::array<double, lags> history_{};  // the leading signal, newest at position_
    int position_ = 0;
    std::array<double, lags> crossSum_{}, leadingMean_{}, leadingSquare_{};
    double followingMean_ = 0, followingSquare_ = 0;
};

class EchoPathDetector {
public:
    void reset() { *this = EchoPathDetector{}; }
    // Each 10 ms: the amplitude of what the speaker was given, and of what the microphone heard.
    void next(double farAmplitude, double nearAmplitude);

    // Until the far end has talked for a while nothing can be told; then whether it is the near
    // talker's own voice.
    bool decided() const { return farVoiceFrames_ >= decidingFrames; }
    bool farEndIsOwnVoice() const { return ownVoice_; }
    static constexpr int decidingFrames = 20;

private:
    LaggedCorrelation echoPath_;     // the microphone behind the speaker
    LaggedCorrelation ownEchoPath_;  // the speaker behind the microphone
    double echo_ = 0, ownEcho_ = 0;
    bool ownVoice_ = false;
    int frames_ = 0;
    int farVoiceFrames_ = 0;
};

}  // namespace zundial::voice
