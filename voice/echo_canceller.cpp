#include "voice/echo_canceller.h"

#include <algorithm>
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
// What the canceller leaves below this is not worth matching against the far end.
constexpr double inaudibleDb = -65;

void prepareFrame(webrtc::AudioFrame& frame) {
    frame.sample_rate_hz_ = platform::waveSampleRate;
    frame.samples_per_channel_ = samplesPerFrame;
    frame.num_channels_ = 1;
}

}  // namespace

EchoCanceller::EchoCanceller()
    : processing_(webrtc::AudioProcessing::Create()),
      nearFrame_(std::make_unique<webrtc::AudioFrame>()),
      farFrame_(std::make_unique<webrtc::AudioFrame>()),
      lag_(std::make_unique<EchoLagTracker>()),
      farPast_(std::make_unique<std::int16_t[]>(EchoLagTracker::historySamples)) {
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
    lag_->reset();
    lockstep_ = false;
    usableFrames_ = 0;
    nearCount_ = 0;
    speakerHolds_ = 0;
    std::fill_n(farPast_.get(), EchoLagTracker::historySamples, std::int16_t{0});
    farCount_ = 0;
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
        keepFarEnd(far);
        speakerHolds_ += samplesPerFrame;
        gate_.farEndBuffer(ownVoice ? silenceDb : farDb);
        if (!lockstep_) {
            // Until the echo is found, the filter gets the far end as it comes and finds the
            // echo behind it by itself; but for the first moments it waits for the echo's place
            // instead, so as not to learn the echo where it would have to learn it again.
            feedFarEnd(ownVoice || usableFrames_ < lockWaitFrames ? nullptr : far);
        }
        farEnd_.pop();
    }
    if (farFrames > 0) {
        // The speaker's buffers come in bursts as datagrams arrive: the last burst's loudness
        // stands for the speaker until the next.
        farAmplitude_ = farAmplitudes / farFrames;
        // What the speaker told it still held when it was given the last one: a burst that came
        // late found it still playing, not dry.
        speakerHolds_ = std::max<long long>(speakerHolds_,
                                            (speakerQueueMs_.load(std::memory_order_relaxed) + 10) *
                                                (platform::waveSampleRate / 1000));
    }
    // The speaker plays 10 ms while the microphone hears 10 ms. When it has run dry (the far
    // end's pauses, a late network) it plays silence that no buffer stands for; the far end's
    // past gets that silence too, so that it keeps time with the microphone and the echo keeps
    // its place behind it.
    speakerHolds_ -= samplesPerFrame;
    if (speakerHolds_ < 0) {
        keepFarEnd(silence_);
        speakerHolds_ = 0;
    }
    // The echo is looked for only where there can be one.
    lag_->nearEnd(samples, samplesPerFrame, !ownVoice);
    nearCount_ += samplesPerFrame;
    usableFrames_ += ownVoice ? 0 : 1;
    if (lag_->locked()) {
        // From now on the filter gets one buffer of the far end for each captured one, taken
        // from the far end's past where the echo in this buffer came from, a little ahead: the
        // echo then keeps its place for the filter however the sound server moves it. Should
        // the echo be lost again, its last known place holds.
        lockstep_ = true;
    }
    if (lockstep_) {
        feedFarEnd(ownVoice ? nullptr : farEndAheadOfEcho());
    }
    std::memcpy(nearFrame_->data_, samples, samplesPerFrame * sizeof(std::int16_t));
    prepareFrame(*nearFrame_);
    const double beforeDb = levelDb(samples, samplesPerFrame);
    path_.next(farAmplitude_, std::pow(10.0, beforeDb / 20));
    // Needed whatever the mode: the estimating canceller takes it only as a first guess.
    processing_->set_stream_delay_ms(lockstep_ ? lockstepDelayMs
                                               : speakerQueueMs_.load(std::memory_order_relaxed) +
                                                     devicesLatencyMs);
    if (processing_->ProcessStream(nearFrame_.get()) == webrtc::AudioProcessing::kNoError) {
        std::memcpy(samples, nearFrame_->data_, samplesPerFrame * sizeof(std::int16_t));
        // How well what is left still follows the far end's waveform: the gate takes what
        // follows it for echo. Matched only where that decides and something audible is left,
        // since that costs.
        const double afterDb = levelDb(samples, samplesPerFrame);
        lag_->keepCleaned(samples, samplesPerFrame);
        const double farEndMatch =
            !ownVoice && afterDb > inaudibleDb && gate_.decidedByMatch(beforeDb, afterDb)
                ? lag_->echoInCleaned()
                : 0;
        gate_.apply(samples, samplesPerFrame, beforeDb, afterDb, farEndMatch);
    }
}

void EchoCanceller::keepFarEnd(const std::int16_t* far) {
    lag_->farEnd(far, samplesPerFrame);
    for (int i = 0; i < samplesPerFrame; ++i) {
        farPast_[farCount_++ % EchoLagTracker::historySamples] = far[i];
    }
}

void EchoCanceller::feedFarEnd(const std::int16_t* far) {
    if (far == nullptr) {
        std::memset(farFrame_->data_, 0, samplesPerFrame * sizeof(std::int16_t));
    } else {
        std::memcpy(farFrame_->data_, far, samplesPerFrame * sizeof(std::int16_t));
    }
    prepareFrame(*farFrame_);
    processing_->AnalyzeReverseStream(farFrame_.get());
}

const std::int16_t* EchoCanceller::farEndAheadOfEcho() {
    // The far end's sample whose echo is the first of this captured buffer, then a lead.
    const long long start = nearCount_ - samplesPerFrame - lag_->lag() + echoLeadSamples;
    for (int i = 0; i < samplesPerFrame; ++i) {
        const long long at = start + i;
        // Not come yet (the speaker's buffers are late) or no longer kept: silence.
        const bool kept =
            at >= 0 && at < farCount_ && at >= farCount_ - EchoLagTracker::historySamples;
        shiftedFar_[i] = kept ? farPast_[at % EchoLagTracker::historySamples] : 0;
    }
    return shiftedFar_;
}

}  // namespace zundial::voice
