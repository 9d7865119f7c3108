#include "voice/echo_canceller.h"

#include <cmath>
#include <cstring>

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include "platform/wave_device.h"

namespace zundial::voice {
namespace {

// What the sound server and the room add to the speaker's own queue, as the phone reports it:
// about a period of playback and one of capture.
constexpr int devicesLatencyMs = 30;
constexpr double silenceDb = -120;

void prepareFrame(webrtc::AudioFrame& frame) {
    frame.sample_rate_hz_ = platform::waveSampleRate;
    frame.samples_per_channel_ = samplesPerFrame;
    frame.num_channels_ = 1;
}

}  // namespace

EchoCanceller::EchoCanceller()
    : processing_(webrtc::AudioProcessing::Create()),
      nearFrame_(std::make_unique<webrtc::AudioFrame>()),
      farFrame_(std::make_unique<webrtc::AudioFrame>()) {
    configure();
    prepareFrame(*nearFrame_);
    prepareFrame(*farFrame_);
}

EchoCanceller::~EchoCanceller() = default;

void EchoCanceller::configure() {
    webrtc::Config config;
    // The longer filter holds the echo of a room and a sound server's buffering together.
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(delay_ == EchoDelay::Estimated));
    processing_->SetExtraOptions(config);
    processing_->Initialize(platform::waveSampleRate, platform::waveSampleRate,
                            platform::waveSampleRate, webrtc::AudioProcessing::kMono,
                            webrtc::AudioProcessing::kMono, webrtc::AudioProcessing::kMono);
    processing_->high_pass_filter()->Enable(true);
    webrtc::EchoCancellation* echo = processing_->echo_cancellation();
    echo->enable_drift_compensation(false);
    // Its own suppression cuts the near talker in double talk the harder it is set; the faint
    // remains it leaves are held down after it (ResidualEchoGate), where the near talker's voice
    // is told apart.
    echo->set_suppression_level(webrtc::EchoCancellation::kModerateSuppression);
    echo->Enable(true);

    processing_->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh);
    processing_->noise_suppression()->Enable(true);
}

void EchoCanceller::startCall() {
    farEnd_.clear();
    gate_.reset();
    path_.reset();
    farAmplitude_ = 0;
    speakerQueueMs_.store(0, std::memory_order_relaxed);
    // A fresh start: the filter of the last call's room would only mislead the new one.
    configure();
}

void EchoCanceller::cleanNearEnd(std::int16_t* samples) {
    if (!enabled()) {
        return;
    }
    // What the speaker was given since the last captured buffer, in its order. A far end that
    // is the near talker's own voice come back goes to the canceller as silence, and so does the
    // far end's first 200 ms of voice, until that can be told: a room's echo passes that long at
    // the start of a call, but an operator that echoes does not cut the near talker's first
    // words.
    const bool ownVoice = !path_.decided() || path_.farEndIsOwnVoice();
    double farAmplitudes = 0;
    int farFrames = 0;
    for (const std::int16_t* far = farEnd_.front(); far != nullptr; far = farEnd_.front()) {
        const double farDb = levelDb(far, samplesPerFrame);
        farAmplitudes += std::pow(10.0, farDb / 20);
        ++farFrames;
        if (ownVoice) {
            std::memset(farFrame_->data_, 0, samplesPerFrame * sizeof(std::int16_t));
        } else {
            std::memcpy(farFrame_->data_, far, samplesPerFrame * sizeof(std::int16_t));
        }
        farEnd_.pop();
        gate_.farEndBuffer(ownVoice ? silenceDb : farDb);
        prepareFrame(*farFrame_);
        processing_->AnalyzeReverseStream(farFrame_.get());
    }
    if (farFrames > 0) {
        // The speaker's buffers come in bursts as datagrams arrive: the last burst's loudness
        // stands for the speaker until the next.
        farAmplitude_ = farAmplitudes / farFrames;
    }
    std::memcpy(nearFrame_->data_, samples, samplesPerFrame * sizeof(std::int16_t));
    prepareFrame(*nearFrame_);
    const double beforeDb = levelDb(samples, samplesPerFrame);
    path_.next(farAmplitude_, std::pow(10.0, beforeDb / 20));
    // Needed whatever the mode: the estimating canceller takes it only as a first guess.
    processing_->set_stream_delay_ms(speakerQueueMs_.load(std::memory_order_relaxed) +
                                     devicesLatencyMs);
    if (processing_->ProcessStream(nearFrame_.get()) == webrtc::AudioProcessing::kNoError) {
        std::memcpy(samples, nearFrame_->data_, samplesPerFrame * sizeof(std::int16_t));
        gate_.apply(samples, samplesPerFrame, beforeDb, levelDb(samples, samplesPerFrame));
    }
}

}  // namespace zundial::voice
