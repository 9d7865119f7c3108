// Cleans the microphone's sound before it is encoded: the speaker's sound that the microphone
// hears back (echo cancellation, with what the speaker was given as the far end), steady noise
// such as a fan's (noise suppression), and rumble (a high-pass filter). 8000 Hz, 10 ms frames.
//
// The window thread hands it every buffer it gives the speaker; the capture thread takes those
// before it cleans each captured buffer, so the canceller itself runs on the capture thread
// only and the two chains of the voice path share nothing else.
//
// Once the echo's place behind the far end is found (EchoLagTracker), the filter gets the far
// end in step with the microphone, one buffer for each captured one, taken from where the echo
// comes from: a sound server that moves the echo by a few milliseconds then no longer undoes
// what the filter learnt.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "voice/echo_lag_tracker.h"
#include "voice/echo_path_detector.h"
#include "voice/far_end_queue.h"
#include "voice/residual_echo_gate.h"

namespace webrtc {
class AudioProcessing;
class AudioFrame;
}  // namespace webrtc

namespace zundial::voice {

// How the canceller finds where the echo lies behind the far end: by itself, from the two
// streams' sound, or from the delay the phone reports (what the speaker holds plus the devices'
// latency).
enum class EchoDelay { Estimated, Reported };

class EchoCanceller {
public:
    EchoCanceller();
    ~EchoCanceller();
    EchoCanceller(const EchoCanceller&) = delete;
    EchoCanceller& operator=(const EchoCanceller&) = delete;

    // Window thread, between calls. Off, the microphone's sound goes to the encoder untouched.
    void setEnabled(bool on) { enabled_.store(on, std::memory_order_relaxed); }
    bool enabled() const { return enabled_.load(std::memory_order_relaxed); }
    // Window thread, between calls; it holds from the next call on.
    void setDelay(EchoDelay delay) { delay_ = delay; }

    // Window thread, before capture starts for a call: the last call's room and far end are
    // forgotten.
    void startCall();
    // Window thread: a buffer handed to the speaker (speech or silence), behind `queuedMs` of
    // sound the speaker still holds.
    void feedFarEnd(const std::int16_t* samples, int queuedMs) {
        if (enabled()) {
            speakerQueueMs_.store(queuedMs, std::memory_order_relaxed);
            farEnd_.push(samples);
        }
    }
    // Capture thread: cleans one captured buffer in place.
    void cleanNearEnd(std::int16_t* samples);

    // Capture thread: whether the buffer last cleaned held only what was left of the echo while
    // the far end talked, which the voice detector's hangover would still send as speech.
    bool lastBufferResidue() const { return enabled() && gate_.closed(); }

private:
    // Once the echo is found, the far end goes to the filter this far ahead of its echo (60 ms):
    // room for the echo to come a few of a sound server's periods sooner before the tracker sees
    // it, and for the canceller's own suppression to see the far end's end before its echo's;
    // yet short, since what the filter was given before a move is given from the old place.
    static constexpr int echoLeadSamples = 480;
    static constexpr int lockstepDelayMs = 20;
    // How long the filter waits for the echo's place once the far end may be cancelled (10 ms
    // buffers): the tracker finds it within a few hundred milliseconds of the far end's voice.
    static constexpr int lockWaitFrames = 100;

    void configure();
    // Keeps 10 ms the speaker played in the far end's past.
    void keepFarEnd(const std::int16_t* far);
    // Hands the filter 10 ms of the far end; null for silence.
    void feedFarEnd(const std::int16_t* far);
    // The far end's 10 ms whose echo the microphone hears next, from the far end's past.
    const std::int16_t* farEndAheadOfEcho();

    EchoDelay delay_ = EchoDelay::Estimated;
    std::atomic<bool> enabled_{true};
    FarEndQueue farEnd_;
    std::atomic<int> speakerQueueMs_{0};
    // Capture thread.
    ResidualEchoGate gate_;
    EchoPathDetector path_;
    double farAmplitude_ = 0;
    std::unique_ptr<webrtc::AudioProcessing> processing_;
    // Reused for every frame: each holds room for far more than 10 ms.
    std::unique_ptr<webrtc::AudioFrame> nearFrame_;
    std::unique_ptr<webrtc::AudioFrame> farFrame_;
    std::unique_ptr<EchoLagTracker> lag_;
    bool lockstep_ = false;
    int usableFrames_ = 0;  // captured buffers since the far end may be cancelled
    long long nearCount_ = 0;
    // What the speaker still holds by the microphone's clock, in samples.
    long long speakerHolds_ = 0;
    const std::int16_t silence_[samplesPerFrame] = {};
    // The far end's past as the speaker was given it, for the shifted copy the filter gets.
    std::unique_ptr<std::int16_t[]> farPast_;
    long long farCount_ = 0;
    std::int16_t shiftedFar_[samplesPerFrame] = {};
};

}  // namespace zundial::voice
