#include "platform/pulse/pulse_wave_output.h"

#include <algorithm>

#include "platform/pulse/pulse_device_list.h"
#include "platform/pulse/pulse_phone_playback.h"
#include "platform/pulse/pulse_stream.h"
#include "platform/pulse/pulse_volume_scale.h"
#include "platform/pulse/wave_header_flags.h"

namespace zundial::platform {
namespace {

// The sink runs about 20 ms ahead of what is heard, but every written buffer goes to the server
// at once (a stream takes more than it asks for, up to its maximum length), so that a stall of
// the server is caught up from what it already holds instead of being filled with silence.
// Playback starts once 20 ms are there and stops when the stream runs dry, until 20 ms are there
// again.
constexpr pa_buffer_attr playbackBuffering{static_cast<std::uint32_t>(-1), waveBytesFor(20),
                                           static_cast<std::uint32_t>(-1), waveBytesFor(10),
                                           static_cast<std::uint32_t>(-1)};
constexpr pa_stream_flags_t playbackFlags = static_cast<pa_stream_flags_t>(
    PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
// How often buffers are checked for having been heard.
constexpr pa_usec_t tickUsec = 5000;
constexpr std::int64_t bytesPerSecond = waveSampleRate * waveFrameBytes;

}  // namespace

PulseWaveOutput::PulseWaveOutput() : PulseWaveOutput(PulseContext::shared()) {}

PulseWaveOutput::PulseWaveOutput(std::shared_ptr<PulseContext> context)
    : context_(std::move(context)) {}

PulseWaveOutput::~PulseWaveOutput() {
    PulseContext::Lock lock(*context_);
    if (tick_ != nullptr) {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(context_->mainloop());
        api->time_free(tick_);
        tick_ = nullptr;
    }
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
                               onWritable,
                               this};
    int result = openPulseStream(*context_, device, request, stream_);
    if (result == WaveOk) {
        writeOffset_ = 0;
        playingHead_ = 0;
        playingCount_ = 0;
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(context_->mainloop());
        timeval due;
        pa_timeval_add(pa_gettimeofday(&due), tickUsec);
        tick_ = api->time_new(api, &due, onTick, this);
        pa_stream_set_underflow_callback(stream_, onUnderflow, this);
        PulsePhonePlayback::of(context_)->streamOpened(*context_, stream_);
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
        // What is written next plays from where playback stands now.
        writeOffset_ = playedBytes();
    }
    finishAll();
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
    if (tick_ != nullptr) {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(context_->mainloop());
        api->time_free(tick_);
        tick_ = nullptr;
    }
    closePulseStream(stream_);
    open_ = false;
    return WaveOk;
}

// Main loop thread: the server wants more data; a moment to look at what has been heard.
void PulseWaveOutput::onWritable(pa_stream*, std::size_t, void* self) {
    static_cast<PulseWaveOutput*>(self)->markPlayed();
}

// Main loop thread: the stream has played everything written to it. The stream position heard
// stops short of the end by the sink's latency once nothing follows, so the last buffers are
// finished here.
void PulseWaveOutput::onUnderflow(pa_stream*, void* self) {
    static_cast<PulseWaveOutput*>(self)->finishAll();
}

// Main loop thread, every few milliseconds while open.
void PulseWaveOutput::onTick(pa_mainloop_api* api, pa_time_event* event, const struct timeval*,
                             void* self) {
    static_cast<PulseWaveOutput*>(self)->markPlayed();
    timeval due;
    pa_timeval_add(pa_gettimeofday(&due), tickUsec);
    api->time_restart(event, &due);
}

// Under the lock: the stream position now being heard, in bytes.
std::int64_t PulseWaveOutput::playedBytes() const {
    pa_usec_t usec = 0;
    if (stream_ == nullptr || pa_stream_get_time(stream_, &usec) < 0) {
        return 0;
    }
    return static_cast<std::int64_t>(usec) * bytesPerSecond / 1'000'000;
}

// Under the lock: a buffer is done once all of it has been heard.
void PulseWaveOutput::markPlayed() {
    std::int64_t played = playedBytes();
    while (playingCount_ > 0 && playing_[playingHead_].end <= played) {
        markDone(*playing_[playingHead_].header);
        playingHead_ = (playingHead_ + 1) % playingCapacity;
        --playingCount_;
    }
}

void PulseWaveOutput::finishAll() {
    while (playingCount_ > 0) {
        markDone(*playing_[playingHead_].header);
        playingHead_ = (playingHead_ + 1) % playingCapacity;
        --playingCount_;
    }
}

}  // namespace zundial::platform
