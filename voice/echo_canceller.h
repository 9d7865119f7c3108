// Cleans the microphone's sound before it is encoded: the speaker's sound that the microphone
// hears back (echo cancellation, with what the speaker was given as the far end), steady noise
// such as a fan's (noise suppression), and rumble (a high-pass filter). 8000 Hz, 10 ms frames.
//
// The window thread hands it every buffer it gives the speaker; the capture thread takes those
// before it cleans each captured buffer, so the canceller itself runs on the capture thread
// only and the two chains of the voice path share nothing else.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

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
    void configure();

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
};

}  // namespace zundial::voice
