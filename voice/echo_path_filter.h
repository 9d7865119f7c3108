// A model of the room's echo as a short adaptive filter (NLMS) over the far end, placed where the
// echo lies: what the microphone heard minus the filter's estimate of the echo leaves the near
// talker whole, sample by sample, where the packaged canceller's suppression cuts them while
// both talk. It serves to tell the near talker from the echo and to carry their voice through
// double talk; it is not the canceller of the far end talking alone.
//
// Two filters (a background one that learns all the time and a foreground one that is used): the
// background is spoilt by the near talker's voice whenever both talk, and only once it leaves
// less than the foreground on sound it has not learnt from, the mark of an echo it learnt
// better, is it copied over. The foreground is never taught by double talk.
//
// Capture thread only; nothing allocated after construction.
#pragma once

#include <array>
#include <cstdint>

#include "voice/speech_codec.h"

namespace zundial::voice {

class EchoPathFilter {
public:
    // 32 ms of the room: the echo's first, strongest part behind the lead.
    static constexpr int taps = 256;
    // How far ahead of the echo's place the span begins, for a room that spreads the echo a
    // little both ways (resampling devices) and for a lag found a few samples late.
    static constexpr int lead = 32;
    // The far end for one captured buffer: window[i + taps - 1 - k] is the far end's sample that
    // reaches the microphone's sample i after k samples of the span.
    static constexpr int windowSamples = samplesPerFrame + taps - 1;
    using Window = std::array<float, windowSamples>;

    struct Levels {
        double micDb = -120;      // what the microphone heard
        double echoDb = -120;     // the foreground's estimate of the echo in it
        double residueDb = -120;  // what the foreground left
        double farDb = -120;      // the far end that reaches the microphone in this buffer
        // How well what the foreground left follows its estimate of the echo (normalized
        // correlation, 0 to 1, with the estimate's first differences): a room that changed or an
        // echo that moved leaves a residue shaped like the echo, a near talker does not.
        double residueFollowsEcho = 0;
        // The foreground was replaced after this buffer by a background that takes far more of
        // the echo: the room changed and was learnt again.
        bool relearnt = false;
    };

    void reset();
    // One captured buffer: fills `residue` with what the foreground leaves of `mic`, teaches the
    // background, and copies it over when it has learnt the echo better.
    Levels process(const Window& far, const std::int16_t* mic, float* residue);

private:
    // The background's step: quick, for a room that changed is learnt again within a second.
    static constexpr float step = 0.5f;
    // Buffers in a row the background must leave less than the foreground before it is copied.
    static constexpr int betterFramesToCopy = 3;
    static constexpr double betterByDb = 1;
    static constexpr double learntDb = 6;
    static constexpr double relearntByDb = 6;
    static constexpr double lostHoldDb = 10;

    // Kept reversed (weights_[taps - 1 - k] is the k-th sample's of the span), so that the
    // estimate and the update run over both arrays in one direction.
    std::array<float, taps> background_{};
    std::array<float, taps> foreground_{};
    std::array<float, taps> snapshot_{};
    int betterFrames_ = 0;
};

}  // namespace zundial::voice
