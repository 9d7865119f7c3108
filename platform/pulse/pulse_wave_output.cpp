#include "platform/pulse/pulse_wave_output.h"

#include <algorithm>

#include "platform/pulse/pulse_device_list.h"
#include "platform/pulse/pulse_phone_playback.h"
#include "platform/pulse/pulse_stream.h"
#include "platform/pulse/pulse_volume_scale.h"
#include "platform/pulse/wave_header_flags.h"

namespace zundial::platform {
namespace {

// Every written buffer goes to the server at once (a stream takes more than it asks for, up to
// its maximum length), so that a stall of the phone is bridged by what the server already holds.
// The server plays once 20 ms are there, at first and after running dry. What it asks for in
// between does not matter, so it need not ask often: a target of 60 ms lets the sink wake
// seldom while keeping its own latency, which adds to the delay, small.
constexpr pa_buffer_attr playbackBuffering{static_cast<std::uint32_t>(-1), waveBytesFor(60),
                                           waveBytesFor(20), waveBytesFor(20),
                                           static_cast<std::uint32_t>(-1)};
constexpr pa_stream_flags_t playbackFlags = PA_STREAM_ADJUST_LATENCY;
constexpr std::int64_t bytesPerSecond = waveSampleRate * waveFrameBytes;
// Up to this many buffers queued, each is handed back alone.
constexpr std::size_t handBackSinglyUpTo = 4;

}  // namespace

PulseWaveOutput::PulseWaveOutput() : PulseWaveOutput(PulseContext::shared()) {}

PulseWaveOutput::PulseWaveOutput(std::shared_ptr<PulseContext> context)
    : context_(std::move(context)), heard_(bytesPerSecond) {}

PulseWaveOutput::~PulseWaveOutput() {
    PulseContext::Lock lock(*context_);
    follower_.stop();
    dropTimingRequest();
    heardAlarm_.reset();
    closePulseStream(stream_);
    playingCount_ = 0;  // the buffers may be gone already: their flags are left alone
    open_ = false;
}

std::vector<std::u16string> PulseWaveOutput::deviceNames() {
    return pulseDeviceDescriptions(*context_, PulseDirection::Playback);
}

int PulseWaveOutput::open(int device) {
    if (context_->onMainloopThread() || open_) {
        return WaveError;
    }
    PulseContext::Lock lock(*context_);
    PulseStreamRequest request{PulseDirection::Playback,
                               "Zundial speaker",
                               playbackBuffering,
                               playbackFlags,
                               nullptr,
                               this,
                               std::nullopt};
    PulsePhonePlayback::of(context_)->prepareStream(request);
    int result = openPulseStream(*context_, device, request, stream_);
    if (result == WaveOk) {
        heardAlarm_.emplace(pa_threaded_mainloop_get_api(context_->mainloop()), onHeardDue,
                            this);  // not set yet
        if (!heardAlarm_->valid()) {
            // Without it no buffer would ever be handed back: the speaker fails to open instead
            // of playing once and then standing still.
            heardAlarm_.reset();
            closePulseStream(stream_);
            return WaveError;
        }
        writeOffset_ = 0;
        playingHead_ = 0;
        playingCount_ = 0;
        heard_ = HeardPosition(bytesPerSecond);
        pa_stream_set_started_callback(stream_, onStarted, this);
        pa_stream_set_underflow_callback(stream_, onUnderflow, this);
        PulsePhonePlayback::of(context_)->streamOpened(*context_, stream_);
        if (device == 0) {
            follower_.start(stream_, PulseDirection::Playback);
        }
        open_ = true;
    }
    return result;
}

// The phone plays at one volume: this sets it for each of the phone's playback streams on the
// connection, this one's included, and for those it opens later.
int PulseWaveOutput::setVolume(std::uint32_t volume) {
    if (context_->onMainloopThread()) {
        return WaveError;
    }
    PulseContext::Lock lock(*context_);
    return PulsePhonePlayback::of(context_)->setVolume(*context_,
                                                       pulseVolumeFromLevel(volume & 0xFFFF))
               ? WaveOk
               : WaveError;
}

int PulseWaveOutput::prepareHeader(WaveHeader& header) {
    return prepareWaveHeader(open_, header);
}

int PulseWaveOutput::unprepareHeader(WaveHeader& header) {
    return unprepareWaveHeader(open_, header);
}

int PulseWaveOutput::write(WaveHeader& header) {
    if (!open_) {
        return WaveInvalidHandle;
    }
    if (!(header.flags.load() & WhdrPrepared)) {
        return WaveUnprepared;
    }
    PulseContext::Lock lock(*context_);
    if (stream_ == nullptr) {
        return WaveInvalidHandle;
    }
    if (!pulseStreamReady(stream_)) {
        return WaveError;  // the server has gone away
    }
    // Whole samples only; a stray odd byte at the end of a buffer is not played.
    std::size_t bytes = header.bufferLength / waveFrameBytes * waveFrameBytes;
    if (pa_stream_write(stream_, header.data, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        return WaveError;
    }
    writeOffset_ += static_cast<std::int64_t>(bytes);
    markQueued(header);
    if (playingCount_ == playingCapacity) {
        markDone(header);  // more than the phone ever queues: not tracked
    } else {
        playing_[(playingHead_ + playingCount_++) % playingCapacity] = {&header, writeOffset_};
        if (playingCount_ == 1) {
            armHeardTimer();
        }
    }
    return WaveOk;
}

int PulseWaveOutput::reset() {
    if (!open_) {
        return WaveInvalidHandle;
    }
    PulseContext::Lock lock(*context_);
    // What the server still holds is dropped too: after a reset the next call starts afresh.
    if (pulseStreamReady(stream_)) {
        sendPulseRequest(pa_stream_flush(stream_, nullptr, nullptr));
    }
    // What is written next plays once the server starts again, after what was dropped.
    heard_.dropped(writeOffset_);
    finishAll();
    armHeardTimer();
    return WaveOk;
}

int PulseWaveOutput::close() {
    if (context_->onMainloopThread()) {
        return WaveError;
    }
    if (!open_) {
        return WaveInvalidHandle;
    }
    PulseContext::Lock lock(*context_);
    if (playingCount_ != 0) {
        return WaveStillPlaying;
    }
    heardAlarm_.reset();
    follower_.stop();
    dropTimingRequest();
    closePulseStream(stream_);
    open_ = false;
    return WaveOk;
}

// Under the lock: the latest timing request, cancelled if it is still waiting for its answer.
void PulseWaveOutput::dropTimingRequest() {
    if (timingRequest_ == nullptr) {
        return;
    }
    if (pa_operation_get_state(timingRequest_) == PA_OPERATION_RUNNING) {
        pa_operation_cancel(timingRequest_);
    }
    pa_operation_unref(timingRequest_);
    timingRequest_ = nullptr;
}

// Main loop thread: the server has started to play, at first or after running dry. How long its
// sink holds what it reads is asked once per start: it changes with the other streams.
void PulseWaveOutput::onStarted(pa_stream* stream, void* self) {
    auto& output = *static_cast<PulseWaveOutput*>(self);
    output.heard_.started(output.nowUsec());
    output.dropTimingRequest();  // an older answer would be no news now
    output.timingRequest_ = pa_stream_update_timing_info(stream, onTiming, self);
    output.markHeard();
}

// Main loop thread: the stream has played everything written before the point the server names;
// what was written after it waits for the next start.
void PulseWaveOutput::onUnderflow(pa_stream* stream, void* self) {
    auto& output = *static_cast<PulseWaveOutput*>(self);
    output.heard_.ranDry(pa_stream_get_underflow_index(stream), output.writeOffset_);
    output.markHeard();
}

// Main loop thread: the server's timing report asked for at a start.
void PulseWaveOutput::onTiming(pa_stream* stream, int success, void* self) {
    auto& output = *static_cast<PulseWaveOutput*>(self);
    if (output.stream_ != stream || !success) {
        return;
    }
    if (const pa_timing_info* timing = pa_stream_get_timing_info(stream)) {
        output.heard_.setSinkLatency(static_cast<std::int64_t>(timing->sink_usec));
        output.markHeard();
    }
}

// Main loop thread: the oldest busy buffer should have been heard by now.
void PulseWaveOutput::onHeardDue(void* self) {
    static_cast<PulseWaveOutput*>(self)->markHeard();
}

std::int64_t PulseWaveOutput::nowUsec() const {
    return static_cast<std::int64_t>(pa_rtclock_now());
}

// Under the lock: every buffer heard by now is done; the timer waits for the next one.
void PulseWaveOutput::markHeard() {
    std::int64_t heard = heard_.heard(nowUsec(), writeOffset_);
    while (playingCount_ > 0 && playing_[playingHead_].end <= heard) {
        markDone(*playing_[playingHead_].header);
        playingHead_ = (playingHead_ + 1) % playingCapacity;
        --playingCount_;
    }
    armHeardTimer();
}

// Under the lock: while the server plays, wakes when the oldest busy buffer will have been
// heard; otherwise it sleeps until the server starts or runs dry.
void PulseWaveOutput::armHeardTimer() {
    if (!heardAlarm_ || stream_ == nullptr) {
        return;
    }
    if (playingCount_ == 0 || !heard_.playing()) {
        heardAlarm_->cancel();
        return;
    }
    // With few buffers queued, each is done as soon as it has been heard: a client that keeps
    // few queued (the tuning page's looped clip) refills from that. With more, they are handed
    // back in pairs: the client still has plenty in hand, and the sound thread wakes half as
    // often for them.
    const std::size_t waitFor = playingCount_ > handBackSinglyUpTo ? 1 : 0;
    heardAlarm_->setAt(
        heard_.heardAtUsec(playing_[(playingHead_ + waitFor) % playingCapacity].end));
}

void PulseWaveOutput::finishAll() {
    while (playingCount_ > 0) {
        markDone(*playing_[playingHead_].header);
        playingHead_ = (playingHead_ + 1) % playingCapacity;
        --playingCount_;
    }
}

}  // namespace zundial::platform
